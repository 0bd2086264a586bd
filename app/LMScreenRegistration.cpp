// Fills the table of the screens the floors open. Linked into every program with screens,
// so the table is filled before main.
#include "account/profile/LMChangeInfoViewController.h"
#include "account/tools/LMFeedBackViewController.h"
#include "account/login/LMLoginViewController.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "account/purse/MYWebViewController.h"
#include "screenbase/LMScreenMakers.h"
#include "hall/LMMainViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "room/LMNewMediaViewController.h"
#include "showwall/LMRankShowPhotoViewController.h"

namespace {

// The variable exists for its initializer, which fills the shared table during static
// initialization; its value carries no information. Each entry hides a concrete screen class
// behind a function, so code that opens a screen needs only the table and not that screen's
// header.
const bool registered = [] {
    LMScreenMakers& makers = LMScreenMakers::shared();
    makers.login = [](int loginType) { return std::make_shared<LMLoginViewController>(loginType); };
    // A null screen gives false, because dynamic_cast of a null pointer is null.
    makers.isLogin = [](const ui::ViewController* screen) {
        return dynamic_cast<const LMLoginViewController*>(screen) != nullptr;
    };
    makers.registration = [](bool isFinish) {
        auto screen = std::make_shared<LMRegisterViewController>();
        screen->setIsFinish(isFinish);
        return screen;
    };
    makers.recharge = [](bool isFinish) {
        auto screen = std::make_shared<LMRechargeViewController>();
        screen->setIsFinish(isFinish);
        return screen;
    };
    makers.webPage = [](const std::string& url, const std::string& title, const ui::Rect& frame,
                        std::optional<int> webType, const std::vector<std::shared_ptr<LMUserItem>>& users) {
        auto screen = std::make_shared<MYWebViewController>(url, title, frame);
        // The users count only together with a web type: given three users and no type, the page
        // is returned with none of them added.
        if (webType) {
            screen->setWebViewType(*webType);
            for (const auto& user : users) screen->packageUserArray().push_back(user);
        }
        return screen;
    };
    makers.profileEditor = [] { return std::make_shared<LMChangeInfoViewController>(); };
    // Answers null for a null screen or one of another class. The result is a plain pointer that
    // does not keep the text view alive.
    makers.feedbackInput = [](const ui::ViewController* screen) -> ui::Responder* {
        const auto* feedback = dynamic_cast<const LMFeedBackViewController*>(screen);
        return feedback ? feedback->inputTextView().get() : nullptr;
    };
    makers.home = [] { return std::make_shared<LMMainViewController>(); };
    makers.userHome = [] { return std::make_shared<LMUserHomeViewController>(); };
    makers.photoRanking = [] { return std::make_shared<LMRankShowPhotoViewController>(); };
    makers.room = [] { return std::make_shared<LMNewMediaViewController>(); };
    return true;
}();

}  // namespace
