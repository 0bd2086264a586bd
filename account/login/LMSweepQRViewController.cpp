/*
 * Runs a camera reader behind a dark frame and turns what it reads into a login confirmation.
 * viewDidLoad builds the layers; viewDidAppear starts the reader and the sweep and lifts the
 * loading cover. A non-empty read stops both, is checked and perhaps sent, and both are then
 * scheduled again whatever the check said. The answer arrives separately in OnSubmitQRLoginResult,
 * which takes it as the answer to sentCode_. The sweep keeps itself going: the end of one pass
 * starts the next as long as the tagged line is in the view.
 */
#include "account/login/LMSweepQRViewController.h"

#include "account/LMAccountScreens.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "widgets/LMCoverView.h"
#include "widgets/LMFontCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Url.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

using LMAccountScreens::screenHeight;

namespace {

std::shared_ptr<ui::View> mask(const ui::Rect& frame) {
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(ui::Color::blackColor());
    view->setAlpha(0.7);
    return view;
}

}  // namespace

LMSweepQRViewController::LMSweepQRViewController() { setShouldShowBaseImageView(false); }

LMSweepQRViewController::~LMSweepQRViewController() {
    // scanStop goes through view(), so it runs only when there is a loaded view to tidy.
    if (isViewLoaded()) scanStop();
    if (readerView_) {
        // The reader was given a plain pointer to this screen; it is cleared before the stop so
        // that no read reaches an object being destroyed.
        readerView_->setReaderDelegate(nullptr);
        readerView_->stop();
    }
}

bool LMSweepQRViewController::isPassportCode(const std::string& text) {
    // The member's password goes with the code: only to the passport service itself.
    const std::string passport = LMServiceConfig::passportRoot();
    // An empty passport root refuses every code, whatever its text.
    return !passport.empty() && foundation::Url::sameOrigin(text, passport);
}

void LMSweepQRViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(LMLocalizedString("LMSweepQRViewController2", "二维码登录"));
    const double h = screenHeight();
    view().setFrame(ui::Rect(0, 0, 320, h - 64));
    view().setBackgroundColor(ui::Color::blackColor());

    readerView_ = std::make_shared<LMBarcodeReaderView>(ui::Rect(0, 0, 320, h));
    readerView_->setReaderDelegate(this);
    // The crop is in fractions, not points: across, 35 / 320 = 0.109 and 250 / 320 = 0.781 are the
    // left edge and width of the window between the side masks.
    readerView_->setScanCrop({35.0 / 320, 35.0 / (h - 20), 250.0 / 320, (h - 145) / (h - 20)});
    readerView_->setZoom(kZoom);
    view().addSubview(readerView_);

    // Four strips leave a clear window from x 35 to 285 and y 35 to h - 154. With h = 568 that is
    // 250 by 379 points, and the bottom strip runs from 414 to 504, the view's lower edge.
    view().addSubview(mask(ui::Rect(0, 0, 35, h - 64)));
    view().addSubview(mask(ui::Rect(35, 0, 250, 35)));
    view().addSubview(mask(ui::Rect(35, h - 154, 250, 90)));
    view().addSubview(mask(ui::Rect(285, 0, 35, h - 64)));

    auto line = std::make_shared<ui::View>(ui::Rect(35, 35, 250, 1.5));
    line->setBackgroundColor(ui::Color::greenColor());
    line->setTag(kScanLineTag);
    line->setHidden(true);
    view().addSubview(line);

    auto hint = std::make_shared<ui::Label>(ui::Rect(0, h - 144, 320, 15));
    hint->setText(LMLocalizedString("LMSweepQRViewController3", "请将二维码图像置于方形区域中央扫描"));
    hint->setFont(LMFontCategory::middleFont());
    hint->setTextColor(ui::Color::whiteColor());
    hint->setTextAlignment(ui::TextAlignment::Center);
    hint->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(hint);

    auto cover = std::make_shared<LMCoverView>(ui::Rect(0, 0, 320, h - 64));
    cover->setTag(kStartCoverTag);
    cover->setBackgroundColor(ui::Color::blackColor());
    cover->setAlpha(1.0);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(ui::Rect(142.5, (h - 99) / 2 - 20, 35, 35));
    spinner->startAnimating();
    cover->addSubview(spinner);
    auto loading = std::make_shared<ui::Label>(ui::Rect(85, spinner->frame().maxY(), 150, 20));
    loading->setText(LMLocalizedString("NETWORK_LOADING", "加载中...."));
    loading->setFont(LMFontCategory::middleBoldFont());
    loading->setTextColor(ui::Color::whiteColor());
    loading->setTextAlignment(ui::TextAlignment::Center);
    loading->setBackgroundColor(ui::Color::clearColor());
    cover->addSubview(loading);
    // Opaque, added last and raised a level, the cover hides the reader and the masks until
    // viewDidAppear or scanStop removes it.
    cover->setStackingLevel(kOverlayLevel);
    view().addSubview(cover);
}

void LMSweepQRViewController::viewDidAppear(bool animated) {
    LMHallBaseViewController::viewDidAppear(animated);
    if (readerView_) readerView_->start();
    scanStart();
    // A tag search can return the view it starts from; the second test keeps the screen's own view
    // from being removed.
    if (ui::View* cover = view().viewWithTag(kStartCoverTag); cover && cover != &view()) cover->removeFromSuperview();
}

void LMSweepQRViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    // Restarts still waiting would start the camera behind another screen.
    foundation::RunLoop::main().cancelAll(token_);
    if (readerView_) readerView_->stop();
    scanStop();
}

// Looks the line up by tag at each call instead of keeping a pointer, since scanStop takes it out
// and scanStart may make another. Null means there is no line to sweep.
ui::View* LMSweepQRViewController::scanLine() const {
    ui::View* line = const_cast<LMSweepQRViewController*>(this)->view().viewWithTag(kScanLineTag);
    return line == &const_cast<LMSweepQRViewController*>(this)->view() ? nullptr : line;
}

void LMSweepQRViewController::scanShow() {
    if (ui::View* line = scanLine()) line->setHidden(false);
}

void LMSweepQRViewController::scanHidden() {
    if (ui::View* line = scanLine()) line->setHidden(true);
}

// Makes the line again if scanStop removed it, then sends it down the window once: with h = 568,
// from y 35 to 414 in 5 seconds.
void LMSweepQRViewController::scanStart() {
    ui::View* line = scanLine();
    if (!line) {
        auto made = std::make_shared<ui::View>(ui::Rect(35, 35, 250, 1.5));
        made->setBackgroundColor(ui::Color::greenColor());
        made->setTag(kScanLineTag);
        view().addSubview(made);
        line = made.get();
    }
    scanShow();
    const ui::Rect frame = line->frame();
    // Set before the animation is opened, so the line jumps to the top at once and only the way
    // down is animated.
    line->setFrame(ui::Rect(frame.x(), 35, frame.width(), 3));
    LMViewUitily& utility = LMViewUitily::defaultUitily();
    utility.moveViewAnimations(kSweepSeconds, false);
    // The callback can outlive the screen, so it holds a weak pointer and does nothing once the
    // screen is gone.
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    ui::View::setAnimationDidStop([self](const std::string&, bool finished, void*) {
        // A finished pass starts the next; a stopped one does not.
        auto screen = std::dynamic_pointer_cast<LMSweepQRViewController>(self.lock());
        if (finished && screen && screen->scanLine()) screen->scanStart();
    });
    line->setFrame(ui::Rect(frame.x(), screenHeight() - 154, frame.width(), 3));
    utility.commitAnimations();
}

void LMSweepQRViewController::scanStop() {
    if (ui::View* cover = view().viewWithTag(kStartCoverTag); cover && cover != &view()) cover->removeFromSuperview();
    ui::View* line = scanLine();
    if (!line) return;
    line->setHidden(true);
    // Ends the pass under way. The removal below matters too: a callback that comes afterwards
    // finds no line and starts no new pass.
    LMViewUitily::defaultUitily().removeAnimationsWithView(line);
    const ui::Rect frame = line->frame();
    line->setFrame(ui::Rect(frame.x(), 35, frame.width(), 3));
    line->removeFromSuperview();
}

// Uses only the first symbol of a read. An empty read leaves the reader running; any other stops
// it first, so the same code is not reported again while it is being handled.
void LMSweepQRViewController::readerViewDidReadSymbols(LMBarcodeReaderView& readerView,
                                                       const std::vector<std::string>& symbols, const ui::ImagePtr&) {
    if (symbols.empty()) return;
    const std::string& text = symbols.front();
    readerView.stop();
    scanStop();
    if (!isPassportCode(text)) {
        addTipView(LMLocalizedString("ERROR_SWEEPQR_LOGIN", "不是一个有效的Lumora登录二维码！"));
    } else if (text != confirmedCode_) {
        // Noted before the call, so that the answer finds its code however soon it comes. A code
        // equal to confirmedCode_ skips this branch without a tip.
        sentCode_ = text;
        if (LMOMGWebClientManager::defaultWebClient().submitQRLogin(text) == 1001)
            LMViewUitily::defaultUitily().noNetWorkTip();
    }
    // Reached after a refused, a sent and an already confirmed code alike, so scanning resumes in
    // each case. The tasks hold a bare this and are scheduled under token_, through which
    // viewWillDisappear cancels them.
    foundation::RunLoop& loop = foundation::RunLoop::main();
    loop.schedule(token_, "startReader", kReaderRestart, [this] {
        if (readerView_) readerView_->start();
    });
    loop.schedule(token_, "scanStart", kSweepRestart, [this] { scanStart(); });
}

void LMSweepQRViewController::OnSubmitQRLoginResult(const std::optional<foundation::Json>& answer) {
    // Only loginState 1 counts as success; no answer or another value ends in the failure tip.
    // confirmedCode_ is then left as it was, so the same code can be sent again.
    if (answer && foundation::json::intValue(*answer, "loginState") == 1) {
        confirmedCode_ = sentCode_;
        addTipView(LMLocalizedString("USER_LOGINUSER_SUS", "登录成功"));
        if (auto* nav = lmNavigationController()) nav->popToRootViewControllerAnimated(true);
        return;
    }
    addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！"));
}
