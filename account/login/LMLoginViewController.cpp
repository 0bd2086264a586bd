/*
 * Lays out the login form in code and carries a login from the tap to its answer. The own-account
 * login goes through LMViewUitily and the outside services through the shared web client. A
 * started login shows the loading view, and OnLoginWithType removes it, then closes the stack,
 * shows a tip or stays silent. QQ, Chirplet and Facebook also set a time-out on the main run loop,
 * which the answer cancels; Twitter first asks for authorization on a page of its own. The form
 * slides up while a field is edited and back when the keyboard hides.
 */
#include "account/login/LMLoginViewController.h"

#include "account/LMAccountScreens.h"

#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "account/login/LMAccountInput.h"
#include "account/login/LMRegisterViewController.h"
#include "account/login/TwitterAuthorizationViewController.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>

using LMAccountScreens::account;
using LMAccountScreens::loggingInText;

namespace {

// Names the pending time-out on the main run loop. Scheduling and cancelling must use the same key
// together with token_, or an answer would not stop the tip.
constexpr const char* kTimeoutKey = "removeLoadViews";

std::shared_ptr<ui::ImageView> picture(const ui::Rect& frame, const std::string& name) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(LMImageCategory::imageWithName(name));
    view->setBackgroundColor(ui::Color::clearColor());
    return view;
}

// The form's icons reach into the fields beside them: a field's text starts a few points
// after its icon's right edge.
void startPastIcon(ui::TextField& field, const ui::View& icon) {
    constexpr double kGap = 4;
    // For the name field the icon ends at 20 + 40 = 60 and the field starts at 55, so the inset is
    // 60 + 4 - 55 = 9 points.
    const double inset = std::max(0.0, icon.frame().maxX() + kGap - field.frame().x());
    // An icon that ends at least the gap before the field needs no spacer.
    if (inset <= 0) return;
    auto spacer = std::make_shared<ui::View>(ui::Rect(0, 0, inset, field.frame().height()));
    spacer->setBackgroundColor(ui::Color::clearColor());
    // Keeps the spacer out of touch handling, so a tap on it can still reach the field.
    spacer->setUserInteractionEnabled(false);
    field.setLeftView(spacer);
    field.setLeftViewMode(ui::TextFieldViewMode::Always);
}

}  // namespace

LMLoginViewController::LMLoginViewController() : LMLoginViewController(0) {}

// Type 0 fills the form from the saved account at load; other types start with empty fields.
LMLoginViewController::LMLoginViewController(int viewType) : viewType_(viewType) {
    nameTextField_ = nullptr;
    passwordTextField_ = nullptr;
}

// The fields are shared objects and may outlive the screen, so their pointer to it is cleared.
// They are null if the view never loaded or was unloaded.
LMLoginViewController::~LMLoginViewController() {
    if (nameTextField_) nameTextField_->setDelegate(nullptr);
    if (passwordTextField_) passwordTextField_->setDelegate(nullptr);
}

// A screen 480 points high gives 416. The first layout and moveContentTo both use this height, so
// sliding the form does not resize it.
double LMLoginViewController::rootHeight() const { return ui::Screen::mainScreen().bounds().height() - 64; }

void LMLoginViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    // Covers a keyboard that closes in other ways than by the return key: whenever it is about to
    // hide, the form goes back down.
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, ui::kKeyboardWillHideNotification, nullptr,
        [this](const foundation::Notification&) { keyboardWillHide(); });
    if (auto* nav = lmNavigationController()) nav->setUpFinishItem(LMLocalizedString("ALERT_BUTTON_CAN", "取消"));
    setTitle(LMLocalizedString("USER_LOGIN_TEXT", "登录"));

    const double w = 320, h = rootHeight();
    view().setFrame(ui::Rect(0, 0, w, h));
    theContentView_ = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
    theContentView_->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(theContentView_);
    ui::View& content = *theContentView_;

    // The frames below build on one another, so a change here moves the rest. The panel starts at
    // x = (320 - 280) / 2 = 20, y = 20; the logo ends at 95, the name icon spans 100 to 140, the
    // password icon 145 to 185, the login button 195 to 235 and the register button 245 to 285,
    // just inside the panel's end at 287.5.
    auto background = picture(ui::Rect((w - 280) / 2, 20, 280, 267.5), "BG_login");
    content.addSubview(background);
    const ui::Rect back = background->frame();
    auto logo = picture(ui::Rect(back.x(), back.y(), back.width(), 75), "BG_login_logo");
    content.addSubview(logo);

    auto nameIcon = picture(ui::Rect(back.x(), logo->frame().maxY() + 5, 40, 40), "Icon_username");
    content.addSubview(nameIcon);
    nameTextField_ = LMAccountInput::makeTextField(ui::Rect(55, logo->frame().maxY() + 12, 240, 25), 16, this);
    nameTextField_->setPlaceholder(LMLocalizedString("LMLoginViewController5", "Lumora帐号/用户名"));
    nameTextField_->setKeyboardType(ui::KeyboardType::ASCIICapable);
    startPastIcon(*nameTextField_, *nameIcon);
    content.addSubview(nameTextField_);

    auto passwordIcon = picture(ui::Rect(back.x(), nameIcon->frame().maxY() + 5, 40, 40), "Icon_password");
    content.addSubview(passwordIcon);
    passwordTextField_ =
        LMAccountInput::makeTextField(ui::Rect(55, nameIcon->frame().maxY() + 12, 240, 25), 16, this);
    passwordTextField_->setPlaceholder(LMLocalizedString("LMLoginViewController6", "密码"));
    passwordTextField_->setSecureTextEntry(true);
    startPastIcon(*passwordTextField_, *passwordIcon);
    content.addSubview(passwordTextField_);

    // Makes a button whose tap calls the given method of this screen. The method pointer is copied
    // into the handler, since the handler runs long after this function has returned.
    const auto button = [this](const ui::Rect& frame, const std::string& backgroundName, void (LMLoginViewController::*action)()) {
        auto made = std::make_shared<ui::Button>(frame);
        // The stretchable picture keeps its 6 point edges as it fills the wide button, so the
        // corners are not distorted. Without a picture the background stays unset.
        if (auto image = LMImageCategory::imageWithName(backgroundName)) made->setBackgroundImage(image->stretchable(6, 6));
        made->addTarget(
            this, [this, action](ui::Control&, const ui::Event*) { (this->*action)(); }, ui::kControlEventTouchUpInside);
        return made;
    };
    auto login = button(ui::Rect((w - 270) / 2, passwordIcon->frame().maxY() + 10, 270, 40), "blue_Button_BgF",
                        &LMLoginViewController::loginAction);
    login->setTitle(LMLocalizedString("USER_LOGIN_TEXT", "登录"));
    login->setTitleColor(ui::Color::whiteColor());
    login->titleLabel().setFont(LMFontCategory::maxBoldFont());
    content.addSubview(login);
    auto registration = button(ui::Rect((w - 270) / 2, login->frame().maxY() + 10, 270, 40), "green_button_bgF",
                               &LMLoginViewController::registerAction);
    registration->setTitle(LMLocalizedString("USER_REGISTER_TEXT", "注册"));
    registration->setTitleColor(ui::Color::blackColor());
    registration->titleLabel().setFont(LMFontCategory::maxFont());
    content.addSubview(registration);

    // This part is placed from the bottom edge instead. With a height of 416 the strip starts at
    // 346, the caption at 318 and the service buttons at 361.
    auto strip = picture(ui::Rect(0, h - 70, w, 70), "other_Login_bgF");
    content.addSubview(strip);
    auto caption = std::make_shared<ui::Label>(ui::Rect(0, strip->frame().y() - 28, w, 20));
    caption->setText(LMLocalizedString("LMLoginViewController2", "使用以下帐号登录"));
    caption->setFont(LMFontCategory::middleFont());
    caption->setTextAlignment(ui::TextAlignment::Center);
    caption->setTextColor(ui::Color::rgb255(74, 68, 65));
    caption->setBackgroundColor(ui::Color::clearColor());
    content.addSubview(caption);

    struct Outside {
        double x;
        const char* image;
        void (LMLoginViewController::*action)();
    };
    // The buttons are 40 wide and start 70 apart, which leaves gaps of 30 and a margin of 35 on
    // both sides of the 320 point width.
    const Outside outside[] = {{35, "Btn_qq_login", &LMLoginViewController::txLoginAction},
                               {105, "Btn_chirplet_login", &LMLoginViewController::chirpletLoginAction},
                               {175, "Btn_tt_login", &LMLoginViewController::ttLoginAction},
                               {245, "Btn_fb_login", &LMLoginViewController::fbLoginAction}};
    for (const Outside& entry : outside) {
        auto made = button(ui::Rect(entry.x, h - 55, 40, 40), "", entry.action);
        made->setBackgroundImage(LMImageCategory::imageWithName(entry.image));
        // The pressed picture is found by name: "Btn_qq_login" needs a partner called
        // "Btn_qq_login_select". A new service needs both pictures.
        made->setBackgroundImage(LMImageCategory::imageWithName(std::string(entry.image) + "_select"),
                                 ui::kControlStateHighlighted);
        content.addSubview(made);
    }

    // Prefilled from the saved account, unless an account is being added.
    auto& defaults = foundation::UserDefaults::standard();
    // A missing entry reads as an empty string, which leaves its field empty below.
    const std::string savedName = defaults.stringForKey("UDID").value_or("");
    const std::string savedPassword = defaults.stringForKey("Password").value_or("");
    nameTextField_->setText(!savedName.empty() && viewType_ == 0 ? savedName : "");
    passwordTextField_->setText(!savedPassword.empty() && viewType_ == 0 ? savedPassword : "");
}

// Decides on each appearance, not just at load, because the login state and the network may have
// changed while another screen was on top.
void LMLoginViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    auto* nav = lmNavigationController();
    if (!nav) return;
    // Someone not logged in and online leaves only by logging in (or registering).
    if (account().isLogin()) {
        nav->setLeftItemShow();
    } else if (LMUitily::defaultUitily().examineNetWorkStatus()) {
        nav->setLeftItemHide();
    } else {
        // Offline a login cannot go through, so the user is not held on this screen.
        nav->setLeftItemShow();
    }
}

// Once this has run the fields are null until the view loads again, which is why loginAction and
// the destructor check them.
void LMLoginViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    if (nameTextField_) nameTextField_->setDelegate(nullptr);
    if (passwordTextField_) passwordTextField_->setDelegate(nullptr);
    nameTextField_.reset();
    passwordTextField_.reset();
}

// Slides the form so that its top is at y: 0 is the resting place, a negative value lifts it. Does
// nothing before the view has loaded.
void LMLoginViewController::moveContentTo(double y) {
    if (!theContentView_) return;
    LMViewUitily& utility = LMViewUitily::defaultUitily();
    // The frame must be set between this call and commitAnimations, or the change would not be
    // part of the slide.
    utility.moveViewAnimations(kFormSlide, false);
    theContentView_->setFrame(ui::Rect(0, y, 320, rootHeight()));
    utility.commitAnimations();
}

// --- Own account ---------------------------------------------------------------------------------

void LMLoginViewController::loginAction() {
    if (!nameTextField_ || !passwordTextField_) return;
    // The distance is 60 while either field has the focus and -1 otherwise. It has to be read
    // here, before the focus is given up below.
    const double distance = nameTextField_->isFirstResponder() || passwordTextField_->isFirstResponder() ? 60 : -1;
    // On false nothing more happens: the form keeps its place and its focus, and no loading view
    // goes up that would then wait for an answer.
    if (!LMViewUitily::defaultUitily().loginWithUserName(nameTextField_->text(), passwordTextField_->text(), false,
                                                          distance))
        return;
    // This path sets no time-out of its own; the loading view stays until OnLoginWithType is
    // called.
    addFullLoadView(loggingInText(), 0.7);
    moveContentTo(0);
    // Giving up the focus may hide the keyboard and so call moveContentTo(0) again, which ends at
    // the same frame.
    passwordTextField_->resignFirstResponder();
    nameTextField_->resignFirstResponder();
}

void LMLoginViewController::registerAction() {
    // On this screen's own stack, above it.
    if (auto* nav = lmNavigationController()) nav->pushViewController(std::make_shared<LMRegisterViewController>(), true);
}

// --- Outside services -----------------------------------------------------------------------------

void LMLoginViewController::startOutsideLogin(double timeout) {
    addFullLoadView(loggingInText(), 0.7);
    // Drops a time-out left from an earlier tap, so that a second try gets its full time and is
    // not cut short by the first.
    foundation::RunLoop::main().cancel(token_, kTimeoutKey);
    foundation::RunLoop::main().schedule(token_, kTimeoutKey, timeout, [this] { removeLoadViews(); });
}

// The time-out is set before the service is called, here and in the two methods below. Should the
// answer come during the call itself, OnLoginWithType then finds a time-out to cancel; in the
// other order it would be set after the answer and show a false tip.
void LMLoginViewController::txLoginAction() {
    startOutsideLogin(kQQTimeout);
    account().qqLogin();
}

void LMLoginViewController::chirpletLoginAction() {
    startOutsideLogin(kChirpletTimeout);
    account().nimbrachirpletLogin();
}

void LMLoginViewController::fbLoginAction() {
    startOutsideLogin(kFacebookTimeout);
    account().fbLogin();
}

// Differs from the other services: the stored token is removed first, then the authorization page
// opens, and the loading view waits until the user has authorized. No time-out is set on this
// path.
void LMLoginViewController::ttLoginAction() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey(LMOMGWebClientManager::kTwitterTokenKey);
    // The authorization page may answer after this screen is gone, so the callback holds it weakly
    // and does nothing if it no longer exists.
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    TwitterAuthorizationViewController::showFrom(*this, [self](bool authorized) {
        auto screen = std::dynamic_pointer_cast<LMLoginViewController>(self.lock());
        if (!screen) return;
        if (!authorized) {
            // Taken through the usual result path as code 5; as no reason is given, the tip text
            // is empty.
            screen->OnLoginWithType(5, 0, std::nullopt);
            return;
        }
        screen->addFullLoadView(loggingInText(), 0.7);
        kits::TwitterLoginClient& twitter = account().twitter();
        // The verifier is optional and is passed on as it is, even when nothing is stored.
        const std::optional<std::string> verifier =
            foundation::UserDefaults::standard().stringForKey("accessTokenShow");
        const int result = account().logInWithTwitterAccessToken(twitter.accessTokenKey(), twitter.tokenSecret(), verifier);
        // 101 is the one result that leaves the loading view up to wait for an answer. Others are
        // handled at once as if they were the answer: 1000, for example, removes the loading view
        // and shows the time-out tip.
        if (result != 101) screen->OnLoginWithType(result, 0, std::nullopt);
    });
}

// Runs when the time-out passes with no answer. It only updates the screen and does not stop the
// request, so a late answer still goes through OnLoginWithType and can still close the stack.
void LMLoginViewController::removeLoadViews() {
    addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！"));
    removeFullLoadView();
}

// --- Results --------------------------------------------------------------------------------------

void LMLoginViewController::OnLoginWithType(int code, int64_t, const std::optional<std::string>& failReason) {
    // Any answer ends the wait: no time-out tip follows it.
    foundation::RunLoop::main().cancel(token_, kTimeoutKey);
    // Removed before the code is looked at, so that the silent codes free the form too.
    removeFullLoadView();
    switch (code) {
        case 1: {
            // The flag is stored before done() closes the stack, so code that runs as a result of
            // the closing already finds it set.
            auto& defaults = foundation::UserDefaults::standard();
            defaults.setBool("isLogin", true);
            if (auto* nav = lmNavigationController()) nav->done();
            break;
        }
        case 2: addTipView(LMLocalizedString("ERROR_LogInUser_Password_error", "您的用户名或密码输入错误，请重试！")); break;
        // Both codes show the reason that came with the answer; a missing one becomes an empty
        // text.
        case 5:
        case -97: addTipView(failReason.value_or("")); break;
        // These three end the wait without a tip: the loading view is gone and the form stays as
        // it was.
        case 104:
        case 106:
        case -50: break;
        case 1000: addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！")); break;
        // Codes not listed above end here, so a new code gets the general failure tip until it has
        // a case of its own.
        default: addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！")); break;
    }
}

// --- Form movement --------------------------------------------------------------------------------

bool LMLoginViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // Must come before editing starts, since the name and password fields share one keyboard and
    // it would otherwise keep typing into the previous field.
    LMAccountInput::moveKeyboardTo(field);
    return true;
}

// Lifts the form by 44 points. Going from one field to the other sets the same frame again, so the
// lift does not add up.
void LMLoginViewController::textFieldDidBeginEditing(ui::TextField&) { moveContentTo(-44); }

// Return closes the keyboard and lowers the form; it does not start a login, which needs the
// button.
bool LMLoginViewController::textFieldShouldReturn(ui::TextField& field) {
    moveContentTo(0);
    field.resignFirstResponder();
    return true;
}

// May follow a slide already made by loginAction or the return key; the target is fixed, so a
// repeat changes nothing.
void LMLoginViewController::keyboardWillHide() { moveContentTo(0); }
