// The account manager's reply routing. The first byte picks the request the manager sends,
// the second how it ends (an answer, a 500, a transport failure) and the answer's charset;
// the rest is the answer's body, delivered through the request core as the service's would
// be.
#include "fuzz/support/ManagersHarness.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ImageScaler.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Shared with the transport set up in prepare, which copies it when a request is sent; it must be
// complete before the request is made.
foundation::HttpResponse answer;

struct Screen : LMOMGWebClientDelegate {
    // Claims every selector, so a callback the manager asks about first counts as present.
    bool implements(Selector) const override { return true; }
    void OnChgUserPhoto(int result) override {
        if (result != 0 && result != 1 && result != 5) __builtin_trap();
    }
};

// Gives the eight bytes of the PNG signature for any input, so the photo upload needs no real
// picture; the explicit length sets the string's size.
struct FixedScaler : kits::ImageScaler {
    std::optional<std::string> scaledPNG(std::string_view, int, int) override {
        return std::string("\x89PNG\r\n\x1a\n", 8);
    }
};

Screen screen;

void prepare() {
    const std::filesystem::path root = fuzz_support::FuzzHome("lumora-account-fuzz");
    foundation::paths::setResourcesOverride(root / "resources");
    foundation::Json config;
    for (const char* role : {"passport", "pay", "client", "login", "qqBridge", "outsideLogin"})
        config["roots"][role] = std::string("http://fuzz.example/") + role + "/";
    LMServiceConfig::write(root / "services.json", config);
    LMServiceConfig::useFile(root / "services.json");
    fuzz_support::StartManagers([](foundation::HttpRequest, foundation::HttpClient::Completion done) {
        // The answer is posted, not delivered inside the send, so the completion runs from the run
        // loop after the sending call has returned, as with a real network. The copy in the
        // capture keeps this request's answer apart from later changes to the global.
        foundation::RunLoop::main().post([done, response = answer] { done(response); });
    });
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    web.saveDeviceToken(std::vector<uint8_t>{1, 2, 3});
    kits::ImageScaler::install(std::make_shared<FixedScaler>());
    LMOMGWebClientManager::defaultWebClient().setDelegate(&screen);
}

// A new user for each input, so that what one reply changed in the account does not reach the next
// run and a crash can be repeated from its input alone.
std::shared_ptr<LMCurrentUserItem> freshUser() {
    auto user = std::make_shared<LMCurrentUserItem>();
    user->setID(10086);
    user->setName(std::string("fuzz"));
    user->setPassword(std::string("pw"));
    user->setPhoneNum(32000);
    LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
    return user;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // The comma expression runs prepare once, on the first input; the managers then live on
    // through all later runs.
    static const bool ready = (prepare(), true);
    (void)ready;
    // Two bytes are needed for the choices; an input of exactly two gives an empty body.
    if (size < 2) return 0;
    LMOMGWebClientManager& account = LMOMGWebClientManager::defaultWebClient();
    const std::shared_ptr<LMCurrentUserItem> user = freshUser();
    // The position in this list is what the first byte selects: with 14 entries, byte 17 picks
    // index 3, the purchase records. Adding, removing or moving an entry changes what saved inputs
    // exercise.
    const std::function<void()> requests[] = {
        [&] { account.rechargeCardNum("1", "2", "30"); },
        [&] { account.changePassword("new", "old"); },
        [&] { account.sendFeedBackContent("text"); },
        [&] { account.getPurchaseRecordList(true); },
        [&] { account.userRegisterWithName("n", "p", "nick", "1", "138"); },
        [&] {
            account.userRegisterWithName("n", "p", "nick", "1", foundation::HttpCookie{"s", "1"}, "138");
        },
        [&] { account.logInWithChirpletUserName("u", "p"); },
        [&] { account.submitNimbrachirpletLogin("1", "t"); },
        [&] { account.logInWithFaceBookOpenID("1", "t"); },
        [&] { account.logInWithTwitterAccessToken("1-a", "s", "v"); },
        [&] { account.logInWithQQOpenID("o", "t"); },
        [&] { account.uploadPhotoImageWithData("image"); },
        [&] { account.submitQRLogin("http://fuzz.example/passport/qr.php?c=1"); },
        [&] { account.submitPushDeviceToken(); },
    };
    const size_t pick = bytes[0] % (sizeof(requests) / sizeof(requests[0]));
    answer = foundation::HttpResponse();
    // The remainder picks the ending and the quotient the charset, so bytes 0 to 5 cover all six
    // pairs: 4 gives a 500 (4 % 3 = 1) labelled UTF-8 (4 / 3 = 1).
    switch (bytes[1] % 3) {
        case 0: answer.status = 200; break;
        case 1: answer.status = 500; break;
        default:
            answer.error = foundation::HttpError::Connection;
            answer.errorText = "refused";
            break;
    }
    const char* charset = (bytes[1] / 3) % 2 == 0 ? "text/plain; charset=GB18030" : "application/json; charset=UTF-8";
    answer.headers = {{"Content-Type", charset}};
    // The body is set for failures too, and its bytes need not fit the charset named.
    answer.body.assign(reinterpret_cast<const char*>(bytes) + 2, size - 2);
    requests[pick]();
    // Delivers the posted answer and whatever it sets off before the check below.
    foundation::RunLoop::main().runUntilIdle();
    if (user->phoneNum() < 0) __builtin_trap();
    return 0;
}
