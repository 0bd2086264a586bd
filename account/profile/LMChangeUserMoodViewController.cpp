/*
 * Builds the signature editor in code, keeps the typed text within its limit and sends it off as a
 * profile change. Each edit passes through textViewDidChange, which trims the text and updates the
 * counter, so submitAcition can send the text view's content as it stands. The outcome comes in
 * two steps: a return code at once, then OnChgUserInfo when the request is answered. The loading
 * view put up in the first step is taken down in the second.
 */
#include "account/profile/LMChangeUserMoodViewController.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

LMChangeUserMoodViewController::LMChangeUserMoodViewController() = default;

LMChangeUserMoodViewController::~LMChangeUserMoodViewController() {
    // The text view is shared through textView() and may outlive this object, while its delegate
    // is a plain pointer back here.
    if (textView_) textView_->setDelegate(nullptr);
}

void LMChangeUserMoodViewController::loadView() {
    LMHallBaseViewController::loadView();
    const double height = ui::Screen::mainScreen().bounds().height();
    // The 64 points left off are the height of the status bar and navigation bar together.
    view().setFrame(ui::Rect(0, 0, 320, height - 64));

    auto background = std::make_shared<ui::ImageView>(ui::Rect(15, 13.5, 290, height - 379));
    background->setBackgroundColor(ui::Color::clearColor());
    background->setImage(LMImageCategory::imageWithName("BG_textView_input"));
    view().addSubview(background);

    textView_ = std::make_shared<XXYUiTextView>(ui::Rect(20, 18.5, 280, height - 389));
    textView_->setBackgroundColor(ui::Color::clearColor());
    textView_->setFont(ui::Font::system(14));
    textView_->setTextColor(ui::Color::blackColor());
    // The delegate is set before focus is requested below, so that textViewShouldBeginEditing can
    // direct the keyboard to this text view.
    textView_->setDelegate(this);
    view().addSubview(textView_);
    textView_->becomeFirstResponder();

    const ui::Rect text = textView_->frame();
    wordNumLabel_ = std::make_shared<ui::Label>(ui::Rect(260, text.y() + text.height() - 45, 30, 20));
    wordNumLabel_->setBackgroundColor(ui::Color::clearColor());
    wordNumLabel_->setFont(ui::Font::system(16));
    wordNumLabel_->setTextColor(ui::Color::rgb255(200, 200, 200));
    // No text is loaded into the editor here, so the count of characters left starts at the full
    // limit.
    wordNumLabel_->setText(std::to_string(kMaxLength));
    textView_->addSubview(wordNumLabel_);

    submitButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    submitButton_->setBackgroundColor(ui::Color::clearColor());
    submitButton_->setFrame(ui::Rect(15, text.y() + text.height() + 10, 290, 44));
    submitButton_->setTitle(LMLocalizedString("LMChangeUserMoodViewController", "提交"));
    submitButton_->setTitleColor(ui::Color::whiteColor());
    if (auto image = LMImageCategory::imageWithName("blue_Button_BgF"))
        submitButton_->setBackgroundImage(image->stretchable(6, 6));
    submitButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { submitAcition(); },
                             ui::kControlEventTouchUpInside);
    view().addSubview(submitButton_);
}

void LMChangeUserMoodViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    // The cast also gives null when there is no navigation controller, and then the back item is
    // left out.
    if (auto* navigation = dynamic_cast<LMNavigationController*>(navigationController()))
        navigation->setUpBackItem(LMLocalizedString("LMSettingsViewController2", "个人资料"));
    setTitle(LMLocalizedString("LMChangeUserMoodViewController1", "签名"));
}

void LMChangeUserMoodViewController::viewDidAppear(bool animated) {
    LMHallBaseViewController::viewDidAppear(animated);
    // Made first responder while loading, before the view was in the window: that takes
    // effect now, so the keyboard opens with the screen.
    if (!focused_ && textView_) {
        // The flag limits this to the first appearance; coming back to the screen later does not
        // force the keyboard open.
        focused_ = true;
        if (!textView_->isFirstResponder()) textView_->becomeFirstResponder();
    }
}

bool LMChangeUserMoodViewController::textViewShouldBeginEditing(ui::TextView& textView) {
    // The input view is one shared instance, so it has to be pointed at this text view before
    // editing starts.
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&textView);
    return true;
}

void LMChangeUserMoodViewController::textViewDidChange(ui::TextView& textView) {
    // The limit counts UTF-16 units, not bytes or visible characters: a common Chinese character
    // takes one unit, an emoji outside the basic plane two. With 39 letters and such an emoji
    // there are 41 units; the cut to 40 leaves half a pair, which is dropped, so 39 remain and the
    // counter shows 1.
    std::u16string units = foundation::toUtf16(textView.text());
    if (units.size() >= static_cast<size_t>(kMaxLength)) {
        units.resize(kMaxLength);
        // A pair cut in half loses its first half too.
        if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
        textView.setText(foundation::fromUtf16(units));
    }
    wordNumLabel_->setText(std::to_string(kMaxLength - static_cast<int>(units.size())));
}

void LMChangeUserMoodViewController::submitAcition() {
    // The code tells whether the request started: 1 means it is under way and OnChgUserInfo will
    // follow, while 1001 and 1002 are answered here with a tip and leave the text in place for
    // another try.
    const int result =
        LMOMGWebClientManager::defaultWebClient().changeUserInfoWithType(kMoodType, textView_->text());
    if (result == 1) {
        addLoadView(LMLocalizedString("NETWORK_LOADING_SUB", "正在提交..."));
    } else if (result == 1001) {
        LMViewUitily::defaultUitily().noNetWorkTip();
    } else if (result == 1002) {
        addTipView(LMLocalizedString("TIP_SEND_CHECK_ILLEGAL_WORD_MOOD", "用户签名中存在非法字符，请重新输入！"));
    }
}

void LMChangeUserMoodViewController::OnChgUserInfo(bool success, const std::string&, int) {
    // The loading view goes first in both cases, so that after a failure the tip is visible and
    // the user can edit and submit again.
    removeLoadViewWithTitle();
    if (success) {
        if (navigationController()) navigationController()->popViewControllerAnimated(true);
    } else {
        addTipView(LMLocalizedString("REPORT_SUB_ERR", "提交失败，请重新提交！"));
    }
}
