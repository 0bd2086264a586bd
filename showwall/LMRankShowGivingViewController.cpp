/*
 * Builds the giving form and drives two requests through the shared web client: one for the user's
 * stock and the first place's count, one for the giving itself. Each appearance claims the
 * client's delegate slot and asks for the stock; the reply fills the labels, reveals the badge and
 * is kept in userInfoDic_, from which the count field takes its upper limit while the user types.
 * Submitting checks the fields, raises giving_ and sends; the reply or the error lowers it again.
 * The client's delegate is a single shared slot, so it is claimed before a request and released on
 * destruction.
 */
#include "showwall/LMRankShowGivingViewController.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "textinput/InputKeyboardView.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "showwall/LMRankShowDetailsSupport.h"

#include <cstdio>

using showwall_details::other;

namespace {

std::string rulesText() {
    return LMLocalizedString("LMRankShowGivingViewControlle6", "秀舞台的展示位置是按玫瑰数量定\n通过手机端每充值1元将赠送1朵玫瑰");
}

std::string firstPlace() { return LMLocalizedString("LMRankShowGivingViewControlle9", "第一名刷玫瑰:"); }

std::shared_ptr<ui::Label> plainLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& colour,
                                      ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

// Offsets count UTF-16 units, and a range reaching past the text is clamped instead of failing.
// For "12" with location 1, length 5 and replacement "3", location stays 1, end becomes 1 + min(5,
// 1) = 2, and the result is "1" + "3" + "" = "13".
std::string LMRankShowGivingViewController::textAfterEdit(const std::string& text, foundation::Utf16Range range,
                                                          const std::string& replacement) {
    const size_t length = foundation::utf16Length(text);
    const size_t location = std::min(range.location, length);
    // The length is clamped against what remains after location before the two are added, so a
    // huge range.length cannot overflow the sum.
    const size_t end = location + std::min(range.length, length - location);
    return foundation::utf16Substring(text, 0, location) + replacement + foundation::utf16Substring(text, end);
}

LMRankShowGivingViewController::LMRankShowGivingViewController() = default;

LMRankShowGivingViewController::~LMRankShowGivingViewController() {
    // Another screen may have claimed the shared client since; its registration must survive, so
    // the slot is emptied only if it still points here.
    if (other().delegate() == this) other().setDelegate(nullptr);
    // The fields are null if loadView() never ran. They are shared pointers and can outlive this
    // screen, so they must not keep a pointer to it.
    if (flowerNumTextField_) flowerNumTextField_->setDelegate(nullptr);
    if (userIdTextField_) userIdTextField_->setDelegate(nullptr);
}

void LMRankShowGivingViewController::loadView() {
    LMHallBaseViewController::loadView();
    const double rootHeight = ui::Screen::mainScreen().bounds().height() - 64;
    view().setFrame(ui::Rect(0, 0, 320, rootHeight));
    view().setBackgroundColor(ui::Color::rgb255(238, 238, 238));

    // The lower 120 points stay free for the arrow and the submit button. On a screen 568 points
    // high, rootHeight is 504 and this view is 384 high; hideKeyKeyboard() restores the same
    // frame.
    contentView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, rootHeight - 120));
    contentView_->setTag(kContentTag);
    contentView_->setBackgroundColor(ui::Color::whiteColor());
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() == ui::kGestureRecognized) hideKeyKeyboard();
    });
    // Lets a touch go on to the view beneath as well, so tapping to hide the keyboard does not
    // swallow touches meant for the fields.
    tap->setCancelsTouchesInView(false);
    contentView_->addGestureRecognizer(tap);
    view().addSubview(contentView_);

    auto strip = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 22));
    strip->setImage(LMImageCategory::imageWithName("showGiving_one_bg"));
    contentView_->addSubview(strip);
    flowerOneLabel_ = plainLabel(ui::Rect(0, 0, 320, 22), LMFontCategory::middleFont(), ui::Color::rgb255(244, 147, 97),
                                 ui::TextAlignment::Center);
    contentView_->addSubview(flowerOneLabel_);

    // The rest of the form hangs from this frame. Its bottom is 18 + 108 = 126, so the badge
    // starts at 126 - 56 = 70 and ends level with the picture.
    const ui::Rect pictureFrame((320 - 107) / 2.0, 18, 107, 108);
    auto picture = std::make_shared<ui::ImageView>(pictureFrame);
    picture->setImage(LMImageCategory::imageWithName("showGiving_bg"));
    contentView_->addSubview(picture);
    badge_ = std::make_shared<ui::ImageView>(ui::Rect(224, pictureFrame.maxY() - 56, 53, 56));
    static_cast<ui::ImageView&>(*badge_).setImage(LMImageCategory::imageWithName("showGiving_flbg"));
    badge_->setTag(kBadgeTag);
    // Stays hidden until a successful stock reply calls startAnimation(), so no total is displayed
    // before one is known.
    badge_->setHidden(true);
    badge_->addSubview(plainLabel(ui::Rect(1.5, 6, 50, 20), ui::Font::system(12), ui::Color::blackColor(),
                                  ui::TextAlignment::Center));
    // Relies on the caption being the subview added last. Adding another view to the badge between
    // these two statements would make the cast hit the wrong object.
    static_cast<ui::Label&>(*badge_->subviews().back()).setText(LMLocalizedString("LMRankShowGivingViewControlle4", "总计"));
    flowerCountLabel_ = plainLabel(ui::Rect(1.5, 26, 50, 20), ui::Font::system(12), ui::Color::blackColor(),
                                   ui::TextAlignment::Center);
    badge_->addSubview(flowerCountLabel_);
    contentView_->addSubview(badge_);

    // Builds one captioned input row and returns its field. The background image and the field
    // share a frame, and the field is added second so that it lies on top and receives the
    // touches. With the picture ending at 126 the rows start at 146 and 186, 40 points apart,
    // which is the caption's height.
    const auto row = [&](double y, const std::string& caption) {
        auto label = plainLabel(ui::Rect(0, y, 100, 40), ui::Font::system(24), ui::Color::blackColor(),
                                ui::TextAlignment::Right);
        label->setText(caption);
        contentView_->addSubview(label);
        auto background = std::make_shared<ui::ImageView>(ui::Rect(110, y + 5, 160, 32));
        background->setImage(LMImageCategory::imageWithName("showGiving_input"));
        contentView_->addSubview(background);
        auto field = std::make_shared<XXYTextField>(ui::Rect(110, y + 5, 160, 32));
        field->setBorderStyle(ui::TextBorderStyle::None);
        field->setTextColor(ui::Color::grayColor());
        field->setTextAlignment(ui::TextAlignment::Center);
        field->setFont(LMFontCategory::maxBoldFont());
        field->setKeyboardType(ui::KeyboardType::NumberPad);
        field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        // Both fields report to this screen, so the delegate methods have to tell them apart by
        // address.
        field->setDelegate(this);
        contentView_->addSubview(field);
        return field;
    };
    flowerNumTextField_ = row(pictureFrame.maxY() + 20, LMLocalizedString("LMRankShowGivingViewControlle1", "玫瑰数:"));
    userIdTextField_ = row(pictureFrame.maxY() + 60, LMLocalizedString("LMRankShowGivingViewControlle2", "赠送ID:"));
    // The recipient is copied here once and the field is then disabled. spaceId must therefore be
    // set before the view loads; a later change would not reach the field, which is what
    // submitbutton() reads.
    userIdTextField_->setText(spaceId);
    userIdTextField_->setEnabled(false);

    const double contentBottom = contentView_->frame().height();
    auto line = std::make_shared<ui::ImageView>(ui::Rect(0, contentBottom - 60, 320, 1));
    line->setImage(LMImageCategory::imageWithName("showBidding_line"));
    contentView_->addSubview(line);
    rulesView_ = std::make_shared<ui::TextView>(ui::Rect(50, contentBottom - 59, 220, 70));
    rulesView_->setTag(kRulesTag);
    rulesView_->setTextColor(ui::Color::rgb255(146, 146, 146));
    rulesView_->setTextAlignment(ui::TextAlignment::Center);
    // The rules stand alone at first; OnGetUserFlowerInfo() puts the first place's line above
    // them.
    rulesView_->setText(rulesText());
    rulesView_->setEditable(false);
    rulesView_->setUserInteractionEnabled(false);
    rulesView_->setBackgroundColor(ui::Color::clearColor());
    contentView_->addSubview(rulesView_);

    auto arrow = std::make_shared<ui::ImageView>(ui::Rect((320 - 19) / 2.0, contentBottom + 5, 19, 9));
    arrow->setImage(LMImageCategory::imageWithName("showBidding_arrow"));
    view().addSubview(arrow);
    auto submit = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    // In the 120-point band under the content, the 75-point button leaves 23 points below it and
    // 120 - 75 - 23 = 22 above, where the arrow sits.
    submit->setFrame(ui::Rect((320 - 75) / 2.0, rootHeight - 23 - 75, 75, 75));
    submit->setBackgroundImage(LMImageCategory::imageWithName("showBidding_subbutton"));
    submit->setTitle(LMLocalizedString("LMRankShowGivingViewControlle5", "赠送"));
    submit->setTitleColor(ui::Color::whiteColor());
    submit->addTarget(this, [this](ui::Control&, const ui::Event*) { submitbutton(); }, ui::kControlEventTouchUpInside);
    view().addSubview(submit);
}

void LMRankShowGivingViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const std::string title = LMLocalizedString("LMRankShowGivingViewControlle3", "赠送鲜花");
    setTitle(title);
    if (auto* nav = lmNavigationController()) {
        nav->setUpTitleView(title);
        // The handler is passed the top controller instead of capturing this, so it holds no
        // pointer to a screen that may be gone. If a different kind of screen is on top, the cast
        // yields null and the tap does nothing.
        nav->setUpRightItem("", "showBidding_charge", [](ui::ViewController& top) {
            if (auto* screen = dynamic_cast<LMRankShowGivingViewController*>(&top)) screen->moreFunctionList();
        });
    }
}

void LMRankShowGivingViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Claimed on each appearance, not once at load, because a screen opened in between may have
    // taken the slot. It has to come before the request so that the answer arrives here.
    other().setDelegate(this);
    other().getUserFlowerInfo(showwall_details::myId());
}

void LMRankShowGivingViewController::OnGetUserFlowerInfo(const foundation::Json& reply) {
    // Stored before the result is checked, since the limit on the count field is read from this
    // object. On failure the labels and the badge keep their present state and the user gets a
    // tip.
    userInfoDic_ = reply;
    if (!foundation::json::boolValue(reply, "result")) {
        addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
        return;
    }
    const int top1 = foundation::json::intValue(reply, "top1");
    const std::string firstLine = firstPlace() + std::to_string(top1) + "朵";
    rulesView_->setText(firstLine + "\n" + rulesText());
    flowerCountLabel_->setText(std::to_string(foundation::json::intValue(reply, "amount")));
    flowerOneLabel_->setText(firstLine);
    startAnimation();
}

void LMRankShowGivingViewController::startAnimation() {
    badge_->setHidden(false);
    auto grow = ui::KeyframeAnimation::make("transform.scale");
    grow.values = {0.1, 1.0};
    grow.duration = 2.5;
    // Together with the forwards fill mode this holds the last keyframe once the 2.5 seconds are
    // over. That keyframe is 1.0, the badge's natural size, so nothing jumps at the end.
    grow.removedOnCompletion = false;
    grow.fillMode = ui::FillMode::Forwards;
    badge_->layer().addAnimation(grow, "grow");
}

bool LMRankShowGivingViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // The keyboard view is shared between fields, so it is pointed at the field about to be edited
    // before editing starts.
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&field);
    return true;
}

// Works out what the text would become and compares that number with the stock before the edit is
// applied. With a stock of 50 and "5" in the field, typing "1" gives 51, so the field is set to
// "50"; typing "0" gives 50 and passes.
bool LMRankShowGivingViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                           foundation::Utf16Range range,
                                                                           const std::string& replacement) {
    if (&field != flowerNumTextField_.get()) return true;
    const long long amount = foundation::json::longLongValue(userInfoDic_, "amount");
    const long long candidate = foundation::longLongValue(textAfterEdit(field.text(), range, replacement));
    if (candidate <= amount) return true;
    field.setText(std::to_string(amount));
    // The capped text is already in place; returning true would apply the typed characters on top
    // of it.
    return false;
}

// The checks run from the guest prompt through empty fields to giving to oneself, and each one
// returns before giving_ is raised, so a refused tap does not block the next.
void LMRankShowGivingViewController::submitbutton() {
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    const std::string recipient = userIdTextField_->text();
    const std::string count = flowerNumTextField_->text();
    if (recipient.empty() || count.empty())
        return addTipView(LMLocalizedString("LMRankShowGivingViewControlle7", "赠送和玫瑰不能为空"));
    // Ids are compared as numbers, because the field holds text while myId() is numeric.
    if (foundation::longLongValue(recipient) == showwall_details::myId())
        return addTipView(LMLocalizedString("LMRankShowGivingViewControlle8", "不能送给自己"));
    // One giving at a time: a second tap waits for the answer of the first.
    if (giving_) return;
    // Raised before the request goes out, so that an answer delivered during the call would still
    // clear it. Both reply handlers lower it; a new way for a giving to end must do so too, or the
    // button stops responding.
    giving_ = true;
    // Claimed again because the slot may have changed hands since the screen appeared.
    other().setDelegate(this);
    other().getUserFlowerGiving(showwall_details::myId(), recipient, count);
}

// On success the remaining stock comes from the service's f_remain and is not computed here. On
// failure the displayed count stays as it was. The user is shown a message in both cases.
void LMRankShowGivingViewController::OnGetUserFlowerGiveRose(const foundation::Json& reply) {
    giving_ = false;
    if (foundation::json::boolValue(reply, "result")) {
        flowerCountLabel_->setText(std::to_string(foundation::json::intValue(reply, "f_remain")));
    } else {
        LUMORA_LOG("%s", foundation::json::stringValue(reply, "msg").c_str());
    }
    addTipView(showwall_details::messageText(reply));
}

void LMRankShowGivingViewController::OnGetSpaceAllErrorCode(const std::string&, const std::string& errorMessage) {
    // A giving that fails in the client ends here and not in OnGetUserFlowerGiveRose(), so the
    // flag must be lowered here as well.
    giving_ = false;
    addTipView(errorMessage);
}

void LMRankShowGivingViewController::moreFunctionList() {
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    LMViewUitily::defaultUitily().enterRechargeViewPush(false);
}

// Puts the content back at its loadView() position and then dismisses the keyboard. Both fields
// are told to resign, so there is no need to know which one is being edited.
void LMRankShowGivingViewController::hideKeyKeyboard() {
    contentView_->setFrame(ui::Rect(0, 0, 320, view().bounds().height() - 120));
    flowerNumTextField_->resignFirstResponder();
    userIdTextField_->resignFirstResponder();
}
