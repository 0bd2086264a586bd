/*
 * Builds the feedback form and takes a note from typing to result. The button and the Done key
 * both end in submitFeedBack, which puts up a tagged cover if the web client accepts the text.
 * OnFeedBackResult then finds that cover by tag and hands over to the success or the failure
 * display, both of which end in hideLoadView. No member points at the cover or its pictures, so
 * the tags are the link between these steps.
 */
#include "account/tools/LMFeedBackViewController.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace {
// U+2006 takes three bytes in UTF-8 (E2 80 86), so it is held as a string and replaced as one, not
// as a single char.
constexpr const char* kSixPerEmSpace = "\u2006";

// The box's and the tip's words for a note's result.
std::string resultText(bool success) {
    return success ? LMLocalizedString("ERROR_RECHARGE_RESULT_SUC", "提交成功！")
                   : LMLocalizedString("ERROR_RECHARGE_RESULT_2", "提交失败，请您重新尝试！");
}

}  // namespace

LMFeedBackViewController::LMFeedBackViewController() { setShowsDarkBaseImage(true); }

// The text view is shared through inputTextView() and may outlive this screen, so its delegate
// pointer is cleared here. It is null if viewDidLoad never ran.
LMFeedBackViewController::~LMFeedBackViewController() {
    if (inputTextView_) inputTextView_->setDelegate(nullptr);
}

void LMFeedBackViewController::loadView() {
    LMHallBaseViewController::loadView();
    // On a screen 568 high the view becomes 504 high. viewDidLoad places the two contact lines
    // from this height, so the frame has to be set first.
    view().setFrame(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64));
}

void LMFeedBackViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(LMLocalizedString("LMSettingsViewController8", "意见反馈"));

    inputTextView_ = std::make_shared<XXYUiTextView>(ui::Rect(10, 13.5, 300, 130));
    inputTextView_->setEditable(true);
    inputTextView_->setFont(LMFontCategory::middleFont());
    inputTextView_->setReturnKeyType(ui::ReturnKeyType::Done);
    inputTextView_->setBackgroundColor(ui::Color::whiteColor());
    inputTextView_->layer().setCornerRadius(5);
    inputTextView_->setClipsToBounds(true);
    inputTextView_->setDelegate(this);
    view().addSubview(inputTextView_);

    wordNumLabel_ = std::make_shared<ui::Label>(ui::Rect(245, 118.5, 40, 20));
    wordNumLabel_->setTextAlignment(ui::TextAlignment::Right);
    wordNumLabel_->setFont(LMFontCategory::maxBoldFont());
    wordNumLabel_->setTextColor(ui::Color::rgb255(240, 147, 97));
    wordNumLabel_->setBackgroundColor(ui::Color::clearColor());
    // The counter starts at the full 50 because the text view starts empty; textViewDidChange
    // keeps it up to date from then on.
    wordNumLabel_->setText(std::to_string(kMaxLength));
    view().addSubview(wordNumLabel_);  // over the text view's lower right corner, not scrolled with it

    auto submit = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    submit->setFrame(ui::Rect(10, 153.5, 300, 40));
    submit->setTitle(LMLocalizedString("LMChangeUserMoodViewController", "提交"));
    submit->setTitleColor(ui::Color::whiteColor());
    if (auto image = LMImageCategory::imageWithName("blue_Button_BgF")) submit->setBackgroundImage(image->stretchable(6, 6));
    submit->addTarget(this, [this](ui::Control&, const ui::Event*) { submitFeedBack(); }, ui::kControlEventTouchUpInside);
    view().addSubview(submit);

    const double height = view().bounds().height();
    const std::string lines[] = {LMLocalizedString("WEI_XIN_TEXT", "官方微信:Lumora"),
                                 LMLocalizedString("QQ_QUN_TEXT", std::string("官方QQ群:") + kQQGroupNumber)};
    // Heights pair with the texts above by index. In a view 504 high the lines stand at 419 and
    // 449.
    const double ys[] = {height - 85, height - 55};
    for (int i = 0; i < 2; ++i) {
        auto label = std::make_shared<ui::Label>(ui::Rect(0, ys[i], 320, 20));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::whiteColor());
        label->setFont(LMFontCategory::maxFont());
        label->setBackgroundColor(ui::Color::clearColor());
        label->setText(lines[i]);
        view().addSubview(label);
    }
}

bool LMFeedBackViewController::textViewShouldBeginEditing(ui::TextView& textView) {
    // The keyboard object is shared with other text inputs, so it is pointed at this text view
    // before editing is allowed.
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&textView);
    return true;
}

bool LMFeedBackViewController::textViewShouldChangeTextInRange(ui::TextView&, foundation::Utf16Range,
                                                               const std::string& text) {
    // A change that is exactly one line break counts as the Done key: it submits, and false keeps
    // the break out of the text. A pasted "a\nb" is not equal to it and goes in as text.
    if (text == "\n") {
        submitFeedBack();
        return false;
    }
    return true;
}

// Cuts the text to kMaxLength UTF-16 units, not characters, so an emoji outside the basic plane
// uses two. With 49 letters and such an emoji there are 51 units; the cut to 50 leaves half the
// pair, which is dropped too, so 49 units stay and the counter shows 1.
void LMFeedBackViewController::textViewDidChange(ui::TextView& textView) {
    std::u16string units = foundation::toUtf16(textView.text());
    if (units.size() >= static_cast<size_t>(kMaxLength)) {
        units.resize(kMaxLength);
        // A pair cut in half loses its first half too.
        if (units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
        textView.setText(foundation::fromUtf16(units));
    }
    // Counts the units after the cut, so the number stays between 0 and 50.
    wordNumLabel_->setText(std::to_string(kMaxLength - static_cast<int>(units.size())));
}

void LMFeedBackViewController::submitFeedBack() {
    if (inputTextView_->text().empty()) {
        addTipView(LMLocalizedString("TIP_SEND_CHAT_MES_NULL", "发送信息不能为空"), 30);
        return;
    }
    const std::string text = LMStringCategory::replaceAllString(inputTextView_->text(), kSixPerEmSpace, "");
    // A false return means that no request is under way, so no cover is put up and the text stays
    // for another try.
    if (!LMOMGWebClientManager::defaultWebClient().sendFeedBackContent(text)) {
        LMViewUitily::defaultUitily().noNetWorkTipWithDis(30);
        return;
    }
    addloadingview();
}

// Covers the whole view with a clear layer and draws a white box on it at the text view's own
// frame. Everything hangs under the cover, so hideLoadView clears the lot by removing that one
// view.
void LMFeedBackViewController::addloadingview() {
    inputTextView_->resignFirstResponder();
    auto cover = std::make_shared<ui::View>(view().bounds());
    cover->setBackgroundColor(ui::Color::clearColor());
    cover->setTag(kBoxCoverTag);
    auto box = std::make_shared<ui::View>(ui::Rect(10, 13.5, 300, 130));
    box->setBackgroundColor(ui::Color::whiteColor());
    box->setAlpha(0.7);
    box->layer().setCornerRadius(10);
    cover->addSubview(box);
    // Centred in the box: (300 - 90) / 2 = 105. The holder is what gets turned, so both pictures
    // inside it share one rotation.
    auto holder = std::make_shared<ui::View>(ui::Rect(105, 10, 90, 90));
    holder->setTag(kHolderTag);
    auto loading = std::make_shared<ui::ImageView>(holder->bounds());
    loading->setImage(ui::Image::named("feed_back_loading.png"));
    loading->setTag(kLoadingPictureTag);
    holder->addSubview(loading);
    auto error = std::make_shared<ui::ImageView>(holder->bounds());
    error->setImage(ui::Image::named("feed_back_error.png"));
    error->setTag(kErrorPictureTag);
    // Lies invisible over the sending picture until updateImageView fades one into the other.
    error->setAlpha(0);
    holder->addSubview(error);
    box->addSubview(holder);
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 100, 300, 20));
    label->setTag(kBoxLabelTag);
    // Dark: the box is white, and so is the text view under it.
    label->setTextColor(ui::Color::blackColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(LMLocalizedString("NETWORK_LOADING_SUB", "正在提交..."));
    box->addSubview(label);
    view().addSubview(cover);
    setIsloading(true);
    startAnimation();
}

void LMFeedBackViewController::startAnimation() { turnLoadingPicture(true); }

void LMFeedBackViewController::OnFeedBackResult(bool success) {
    // Without a cover there is no send waiting for an answer here, so the result is dropped.
    if (!view().viewWithTag(kBoxCoverTag)) return;
    // The box lies off the window while the side menu has moved the screen aside: the
    // result is told by a tip as well, which shows over the menu.
    if (isMovedAsideByMenu())
        addTipView(resultText(success), 30);
    if (success) {
        updateImgeViewSus();
    } else {
        updateImageView();
    }
}

// Reuses the sending picture's view for the success image, then empties the text for the next
// note. The casts give null if a view is gone, and that step is skipped.
void LMFeedBackViewController::updateImgeViewSus() {
    setIsloading(false);
    if (auto* loading = dynamic_cast<ui::ImageView*>(view().viewWithTag(kLoadingPictureTag)))
        loading->setImage(ui::Image::named("feed_back_sus.png"));
    if (auto* label = dynamic_cast<ui::Label*>(view().viewWithTag(kBoxLabelTag)))
        label->setText(resultText(true));
    // Set directly to 50 to match the text emptied below, without relying on a textViewDidChange
    // call.
    wordNumLabel_->setText(std::to_string(kMaxLength));
    hideLoadViewLater();
    inputTextView_->setText("");
}

// Fades from the sending picture to the error picture and does the rest when the fade ends. The
// screen counts as loading until then, and the box goes about 1.5 s after the result: 0.5 s of
// fade plus kResultSeconds. The typed text is left alone so that it can be sent again.
void LMFeedBackViewController::updateImageView() {
    ui::View* loading = view().viewWithTag(kLoadingPictureTag);
    ui::View* error = view().viewWithTag(kErrorPictureTag);
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    ui::View::animate(
        0.5,
        [loading, error] {
            if (loading) loading->setAlpha(0);
            if (error) error->setAlpha(1);
        },
        [self, this](bool) {
            // The screen may be destroyed during the fade; the weak pointer is tested before the
            // bare this is used.
            if (self.expired()) return;
            setIsloading(false);
            // Turned views are set upright so that the error picture does not stay at the angle
            // where the turning stopped.
            for (int tag : {kLoadingPictureTag, kErrorPictureTag, kHolderTag})
                if (ui::View* picture = view().viewWithTag(tag)) picture->setTransform(ui::AffineTransform::identity());
            if (auto* label = dynamic_cast<ui::Label*>(view().viewWithTag(kBoxLabelTag)))
                label->setText(resultText(false));
            hideLoadViewLater();
        });
}

void LMFeedBackViewController::hideLoadViewLater() {
    foundation::RunLoop::main().schedule(performToken(), "hideLoadView", kResultSeconds, [this] { hideLoadView(); });
}

// Does nothing if the cover is already gone. Once it is removed, a further OnFeedBackResult finds
// no cover and returns at once.
void LMFeedBackViewController::hideLoadView() {
    if (ui::View* holder = view().viewWithTag(kHolderTag)) holder->setTransform(ui::AffineTransform::identity());
    if (ui::View* cover = view().viewWithTag(kBoxCoverTag)) cover->removeFromSuperview();
}
