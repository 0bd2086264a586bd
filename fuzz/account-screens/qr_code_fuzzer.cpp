// A scanned QR code's text, as the QR login screen takes it: the screen's check that the code
// is the passport service's, then the login the account manager sends with the member's
// password. The password goes only where the check let it: the address the HTTP client is
// given (escaped by the request core) has the passport service's origin, and a code the
// check refuses sends nothing.
#include "fuzz/support/ManagersHarness.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/login/LMSweepQRViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The passport root of the simulated service the seeds were scanned from.
constexpr const char* kPassportRoot = "http://127.0.0.1:44963/passport/";

std::vector<std::string> sent;

void prepare() {
    const std::filesystem::path root = fuzz_support::FuzzHome("lumora-qr-code-fuzz");
    foundation::Json config;
    config["roots"]["passport"] = kPassportRoot;
    LMServiceConfig::write(root / "services.json", config);
    LMServiceConfig::useFile(root / "services.json");
    fuzz_support::StartManagers([](foundation::HttpRequest request, foundation::HttpClient::Completion done) {
        sent.push_back(request.url);
        foundation::RunLoop::main().post([done] {
            foundation::HttpResponse answer;
            answer.status = 200;
            answer.body = R"({"loginState":1})";
            done(answer);
        });
    });
    auto user = std::make_shared<LMCurrentUserItem>();
    user->setID(10086);
    user->setName(std::string("fuzz"));
    user->setPassword(std::string("pw"));
    LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool ready = (prepare(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    sent.clear();
    const bool passport = LMSweepQRViewController::isPassportCode(text);
    if (passport) LMOMGWebClientManager::defaultWebClient().submitQRLogin(text);
    foundation::RunLoop::main().runUntilIdle();

    if (passport != (sent.size() == 1)) __builtin_trap();
    if (passport && !foundation::Url::sameOrigin(sent.front(), kPassportRoot)) __builtin_trap();
    // The manager keeps its own guard: a code the screen refuses is refused there too.
    if (!passport) {
        LMOMGWebClientManager::defaultWebClient().submitQRLogin(text);
        foundation::RunLoop::main().runUntilIdle();
        if (!sent.empty()) __builtin_trap();
    }
    if (!LMWebClientManager::defaultWebClient().requestList().empty()) __builtin_trap();
    return 0;
}
