// The statistics service's answers to the promotion manager's reports. The first byte picks
// the report (even: the install report, odd: a new user's online time) and how it ends (an
// answer or a 500); the rest is the answer's body. The install stays unconfirmed unless the
// answer says so: the stored installation time is kept as it was or removed, never changed,
// and removed only by an answer that holds a "1".
#include "fuzz/support/ManagersHarness.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMPromotionManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

foundation::HttpResponse g_answer;
int g_sent = 0;
const auto kInstalled = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

void prepare() {
    fuzz_support::FuzzHome("lumora-promotion-fuzz");
    fuzz_support::StartManagers([](foundation::HttpRequest, foundation::HttpClient::Completion done) {
        ++g_sent;
        foundation::RunLoop::main().post([done] { done(g_answer); });
    });
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    auto user = std::make_shared<LMCurrentUserItem>();
    user->setID(50001);
    user->setName(std::string("fuzz"));
    user->setIsNew(true);
    web.setCurrentUserItem(user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool ready = (prepare(), true);
    (void)ready;
    if (size < 1) return 0;
    g_answer = foundation::HttpResponse();
    g_answer.status = bytes[0] / 2 % 4 == 3 ? 500 : 200;
    g_answer.body.assign(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    g_sent = 0;

    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    defaults.setDate(LMPromotionManager::kSetupDateKey, kInstalled);
    LMPromotionManager& promotion = LMPromotionManager::defaultManager();
    promotion.resetForTesting();
    if (bytes[0] % 2 == 0) {
        promotion.sendSetuptime();
    } else {
        promotion.start();
        foundation::RunLoop::main().advance(90);
        promotion.sendPromotion(false);
    }
    foundation::RunLoop::main().runUntilIdle();

    if (g_sent != 1) __builtin_trap();
    if (!LMWebClientManager::defaultWebClient().requestList().empty()) __builtin_trap();
    const auto stored = defaults.dateForKey(LMPromotionManager::kSetupDateKey);
    if (stored && *stored != kInstalled) __builtin_trap();
    if (!stored && (bytes[0] % 2 != 0 || g_answer.status != 200 || g_answer.body.find('1') == std::string::npos))
        __builtin_trap();
    if (promotion.validTime() != 0) __builtin_trap();  // every measured stay was reported
    return 0;
}
