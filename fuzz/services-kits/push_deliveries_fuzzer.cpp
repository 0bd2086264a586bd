// The push registration service's answer to a deliveries request (a JSON array of
// payloads), fetched by the push kit through the HTTP client from a local server that
// answers with the input as the body. Each payload the kit delivers reaches the web
// manager's remote-notification handling, as the application delegate hands it on. Only
// objects are delivered, no more than the body has '{', and no more version checks start
// than payloads arrive.
#include "fuzz/support/ManagersHarness.h"
#include "fuzz/support/LoopbackAnswer.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/PushRegistration.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace {

struct App : kits::PushRegistrationDelegate {
    size_t delivered = 0;
    void didReceiveRemoteNotification(const foundation::Json& userInfo) override {
        if (!userInfo.is_object()) __builtin_trap();
        ++delivered;
        LMWebClientManager::defaultWebClient().receiveRemoteNotification(userInfo);
    }
};

App g_app;
size_t g_versionChecks = 0;

fuzz_support::LoopbackAnswer& server() {
    static fuzz_support::LoopbackAnswer* const made = new fuzz_support::LoopbackAnswer;
    return *made;
}

void prepare() {
    fuzz_support::FuzzHome("lumora-push-deliveries-fuzz");
    // The version check is counted and fails at once; the deliveries come over real HTTP, on
    // the real clock.
    fuzz_support::StartManagers(
        [](foundation::HttpRequest request, foundation::HttpClient::Completion done) {
            if (request.url.find("get_update_info.fcgi") != std::string::npos) ++g_versionChecks;
            foundation::RunLoop::main().post([done] {
                foundation::HttpResponse failed;
                failed.status = 500;
                done(failed);
            });
        },
        false);
    kits::PushRegistration& push = kits::PushRegistration::shared();
    push.setServiceRoot("http://127.0.0.1:" + std::to_string(server().port()) + "/pushRegistration/");
    push.setTimeout(2);
    push.setDelegate(&g_app);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool ready = (prepare(), true);
    (void)ready;
    const std::string body(reinterpret_cast<const char*>(bytes), size);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    g_app.delivered = 0;
    g_versionChecks = 0;
    std::thread serving = server().Serve(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    kits::PushRegistration::shared().fetchDeliveries();
    foundation::RunLoop& loop = foundation::RunLoop::main();
    while (foundation::HttpClient::shared().pendingCount() > 0) {
        loop.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    loop.runUntilIdle();
    serving.join();

    if (g_app.delivered > static_cast<size_t>(std::count(body.begin(), body.end(), '{'))) __builtin_trap();
    if (g_versionChecks > g_app.delivered) __builtin_trap();
    if (!LMWebClientManager::defaultWebClient().requestList().empty()) __builtin_trap();
    return 0;
}
