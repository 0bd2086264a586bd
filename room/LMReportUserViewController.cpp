/*
 * Shows a form to report a user from the current room: both ids, a reason box with a countdown and
 * a submit button. The button and the keyboard's Done key both end in submitFeedBack, which joins
 * ids and reason into one text and hands it to the web client. The answer arrives later in
 * OnFeedBackResult, which either leaves the page or asks for another try. The reported user's id
 * must be set before the view loads, since its label is written then.
 */
#include "room/LMReportUserViewController.h"

#include "LumoraModel/model/LMCurrentContext.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Screen.h"
#include "room/LMRoomSidePage.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Gives 0 when no room is current, and that 0 then appears in the label and the report.
int64_t currentRoomId() {
    auto room = LMCurrentContext::currentRoom();
    return room ? room->ID() : 0;
}

std::shared_ptr<ui::Label> idLabel(const ui::Rect& frame, const std::string& text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(16));
    label->setTextColor(ui::Color::rgb255(200, 200, 200));
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setText(text);
    return label;
}

}  // namespace

LMReportUserViewController::LMReportUserViewController() { setShowsDarkBaseImage(true); }

// The text view is shared and may outlive this page, so it must not keep a pointer to it; a
// delegate set by someone else is left alone.
LMReportUserViewController::~LMReportUserViewController() {
    if (inputTextView_ && inputTextView_->delegate() == this) inputTextView_->setDelegate(nullptr);
}

void LMReportUserViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const double screenHeight = ui::Screen::mainScreen().bounds().height();
    view().setFrame(ui::Rect(0, 0, 320, screenHeight - 113));
    // Height of the reason box, on which everything below depends: on a screen taller than 480 the
    // button starts at 185, otherwise at 125.
    const double t = screenHeight > 480 ? 128 : 68;
    if (auto* nav = lmNavigationController()) {
        nav->setUpTitleView(LMLocalizedString("LMReportUserViewController", "举报"));
        nav->setUpBackItem("返回");
    }

    char roomLine[128];
    // fill takes its values as strings, even for a %lld place, so the number is printed first.
    std::snprintf(roomLine, sizeof roomLine, "%" PRId64, currentRoomId());
    view().addSubview(idLabel(ui::Rect(15, 5, 300, 20),
                              LMRoomSidePage::fill(LMLocalizedString("LMReportUserViewControlle2", "违规房间ID:%lld"), {roomLine})));
    view().addSubview(idLabel(ui::Rect(15, 25, 300, 20),
                              LMRoomSidePage::fill(LMLocalizedString("LMReportUserViewControlle1", "违规用户ID:%@"), {reportUserId_})));

    auto background = std::make_shared<ui::ImageView>(ui::Rect(15, 50, 290, t));
    background->setImage(LMImageCategory::imageWithName("BG_reportTextView_input"));
    view().addSubview(background);

    inputTextView_ = std::make_shared<ui::PlaceholderTextView>(ui::Rect(20, 52, 280, t));
    inputTextView_->setPlaceholder(LMLocalizedString("LMReportUserViewController1", "举报理由"));
    inputTextView_->setFont(ui::Font::system(14));
    inputTextView_->setBackgroundColor(ui::Color::clearColor());
    inputTextView_->setEditable(true);
    inputTextView_->setReturnKeyType(ui::ReturnKeyType::Done);
    inputTextView_->setDelegate(this);
    view().addSubview(inputTextView_);

    // Added after the text view so that it draws over its lower right corner.
    wordNumLabel_ = std::make_shared<ui::Label>(ui::Rect(245, 52 + t - 25, 40, 20));
    wordNumLabel_->setFont(ui::Font::system(16));
    wordNumLabel_->setTextColor(ui::Color::grayColor());
    wordNumLabel_->setTextAlignment(ui::TextAlignment::Right);
    wordNumLabel_->setText(std::to_string(kReasonLimit));
    view().addSubview(wordNumLabel_);

    submitButton_ = std::make_shared<ui::Button>(ui::Rect(15, 52 + t + 5, 290, 44));
    submitButton_->setTitle("提交");
    submitButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    submitButton_->setBackgroundImage(LMImageCategory::imageWithName("Btn_login"));
    submitButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { submitFeedBack(); },
                             ui::kControlEventTouchUpInside);
    view().addSubview(submitButton_);
}

void LMReportUserViewController::viewDidAppear(bool animated) {
    LMHallBaseViewController::viewDidAppear(animated);
    // The keyboard comes up as soon as the screen is on the window.
    if (inputTextView_) inputTextView_->becomeFirstResponder();
}

// Pairs with viewWillDisappear: the status and navigation bars are visible only while this page
// shows, and hidden again for the screen it gives way to.
void LMReportUserViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    if (auto* nav = lmNavigationController()) nav->setNavigationBarHidden(false, false);
}

void LMReportUserViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(true);
    if (auto* nav = lmNavigationController()) nav->setNavigationBarHidden(true, false);
    // Gives up the account delegate only when the page has left the stack. Merely covered, it
    // stays registered and can still get its result; a delegate that has since replaced it is not
    // cleared.
    if (LMRoomSidePage::leftStack(*this, navigationController()) && LMManagerSeam::accountDelegate() == this)
        LMManagerSeam::setAccountDelegate(nullptr);
}

void LMReportUserViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    // The delegate goes before the view is released. Other methods test these members for null
    // because of this reset, and viewDidLoad creates them anew.
    if (inputTextView_) inputTextView_->setDelegate(nullptr);
    inputTextView_.reset();
    wordNumLabel_.reset();
}

bool LMReportUserViewController::textViewShouldChangeTextInRange(ui::TextView&, foundation::Utf16Range,
                                                                  const std::string& replacement) {
    // Only a lone line break counts as the Done key; returning false keeps it out of the reason.
    // Pasted text with line breaks among other characters goes in as it is.
    if (replacement == "\n") {
        submitFeedBack();
        return false;
    }
    return true;
}

void LMReportUserViewController::textViewDidChange(ui::TextView& textView) {
    std::string text = textView.displayedText();
    if (foundation::utf16Length(text) >= kReasonLimit) {
        // Never half of a surrogate pair.
        text = foundation::utf16Substring(text, 0, kReasonLimit);
        textView.setText(text);
    }
    // Counted again after the cut, which may not land exactly on the limit when a pair sits there.
    // The min keeps the unsigned subtraction from wrapping below zero.
    const size_t length = foundation::utf16Length(text);
    if (wordNumLabel_) wordNumLabel_->setText(std::to_string(kReasonLimit - std::min(length, kReasonLimit)));
}

void LMReportUserViewController::submitFeedBack() {
    if (!inputTextView_) return;
    const std::string typed = inputTextView_->displayedText();
    if (typed.empty()) {
        addTipView(LMLocalizedString("REPORT_SEND_ERROR", "内容不能为空，请填写！"), kTipY);
        return;
    }
    // Spaces are taken out after the check: a reason of spaces only goes out empty.
    const std::string reason = LMStringCategory::replaceAllString(typed, " ", "");
    // Read again at submit, so the report names the room current now, while the label keeps the
    // one from loading. An int64 needs at most 20 characters and the end mark, so 32 is enough.
    char roomId[32];
    std::snprintf(roomId, sizeof roomId, "%" PRId64, currentRoomId());
    // The values follow the order of the places in the text: room 12, user 34 and "spam ad" give
    // "房间:12,用户:34 spamad" with the default wording.
    const std::string report =
        LMRoomSidePage::fill(LMLocalizedString("LMReportUserViewControlle3", "房间:%lld,用户:%@ %@"), {roomId, reportUserId_, reason});
    // 0 means the request did not start, so no result will follow and the tip is shown at once.
    // The typed reason stays in the box.
    if (LMOMGWebClientManager::defaultWebClient().sendReportContent(report) == 0) {
        LMViewUitily::defaultUitily().noNetWorkTipWithDis(kTipY);
    }
}

void LMReportUserViewController::OnFeedBackResult(bool success) {
    if (success) {
        // A late answer must not pop some other page, so success counts only while this one is on
        // top.
        auto* nav = lmNavigationController();
        if (!nav || nav->topViewController() != this) return;
        // The tip stays on the room screen this returns to.
        nav->popViewControllerAnimated(true);
        // Read after the pop, so the top is now the screen below; one that is not an
        // LMBaseViewController gets no tip.
        if (auto* screen = dynamic_cast<LMBaseViewController*>(nav->topViewController()))
            screen->addTipView(LMLocalizedString("REPORT_SUB_SUS", "举报成功，如经核实，该用户将被禁言或禁播"));
        return;
    }
    // The page and the typed reason stay, ready to be submitted again.
    addTipView(LMLocalizedString("REPORT_SUB_ERR", "提交失败，请重新提交！"), kTipY);
}
