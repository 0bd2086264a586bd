/*
 * Edits a text and posts it, with an optional picture, to Twitter or Facebook as shareType_ says.
 * Loading checks whether the account is bound and starts the binding if not; sendButtonClick
 * refuses to post until isBand_ is set. isloadHttp_ blocks a second post while one is running. The
 * ends of a post meet in cancelButtonClick, which clears that flag and closes the screen after a
 * delay. Twitter posts run on a background queue and come back to the main run loop before
 * touching the screen.
 */
#include "account/tools/LMShareViewController.h"

#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "account/login/TwitterAuthorizationViewController.h"
#include "widgets/LMFontCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace {

constexpr double kStripHeight = 33;

// The background queue of Twitter posts; it lives as long as the process and is joined at exit.
foundation::OperationQueue& postQueue() {
    static foundation::OperationQueue queue("share-post");
    return queue;
}

// Sets the service root again at each call, so it belongs on the main thread, unlike twitter()
// below.
kits::FacebookLogin& facebook() {
    LMOMGWebClientManager::defaultWebClient().pointClientsAtService();
    return LMOMGWebClientManager::defaultWebClient().facebook();
}
// Any thread: the client's service root is set on the main thread before a post starts.
kits::TwitterLoginClient& twitter() { return LMOMGWebClientManager::defaultWebClient().twitter(); }

// No image gives an empty string, which postToTwitter takes as "no picture". The string holds raw
// PNG bytes, zeros included, and is not text.
std::string bytesOf(const ui::ImagePtr& image) {
    if (!image) return {};
    const std::vector<uint8_t> png = image->pngData();
    return std::string(png.begin(), png.end());
}

}  // namespace

LMShareViewController::LMShareViewController() = default;

LMShareViewController::~LMShareViewController() {
    if (inputTextView_) inputTextView_->setDelegate(nullptr);
    foundation::NotificationCenter::defaultCenter().removeObserver(token_);
}

// Counts a wide unit as one and two narrow ones as one, rounding up. "ab 你" has two narrow, one
// blank and one wide unit: 1 + ceil(3 / 2) = 3. It works on UTF-16 units, so an emoji outside the
// basic plane counts as 2, and a line break counts as narrow.
int LMShareViewController::nimbraCountWord(const std::string& text) {
    const std::u16string units = foundation::toUtf16(text);
    int narrow = 0, blank = 0, wide = 0;
    for (char16_t unit : units) {
        if (unit == 32 || unit == 9) {
            ++blank;
        } else if (unit < 128) {
            ++narrow;
        } else {
            ++wide;
        }
    }
    // Spaces and tabs alone count as 0; they add to the length only beside other characters.
    if (narrow + wide == 0) return 0;
    return wide + static_cast<int>(std::ceil(static_cast<float>(narrow + blank) / 2.0f));
}

void LMShareViewController::loadView() {
    LMHallBaseViewController::loadView();
    view().setFrame(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64));
}

void LMShareViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    view().setBackgroundColor(ui::Color::whiteColor());
    // A first frame only; keyboardWillShow sets the real one from the keyboard's height.
    inputTextView_ = std::make_shared<XXYUiTextView>(ui::Rect(13, 50, 422, 110));
    inputTextView_->setFont(LMFontCategory::middleFont());
    inputTextView_->setDelegate(this);
    view().addSubview(inputTextView_);

    // Not added to the view: it becomes the text view's accessory at the end of this method and so
    // travels with the keyboard.
    keyHeadView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kStripHeight));
    keyHeadView_->setBackgroundColor(ui::Color::white(0.92));
    bangdingLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 6, 65, 21));
    bangdingLabel_->setBackgroundColor(ui::Color::clearColor());
    bangdingLabel_->setFont(LMFontCategory::middleFont());
    keyHeadView_->addSubview(bangdingLabel_);
    wordCountLabel_ = std::make_shared<ui::Label>(ui::Rect(182, 6, 133, 21));
    wordCountLabel_->setBackgroundColor(ui::Color::clearColor());
    wordCountLabel_->setFont(LMFontCategory::middleFont());
    wordCountLabel_->setText(LMLocalizedString("LMShareViewControlle1", "还可以输入140字"));
    keyHeadView_->addSubview(wordCountLabel_);

    setTitle(LMLocalizedString("LMShareViewController2", "分享"));
    // Outside an LMNavigationController the cast gives null and the screen has no publish or
    // cancel item.
    if (auto* navigation = dynamic_cast<LMNavigationController*>(navigationController())) {
        navigation->setUpRightItem(LMLocalizedString("LMShareViewControlle2", "发布"), "",
                                   [this](ui::ViewController&) { sendButtonClick(); });
        navigation->setUpFinishItem(LMLocalizedString("ALERT_BUTTON_CAN", "取消"));
    }

    isloadHttp_ = false;
    inputTextView_->setText(shareText_);
    inputTextView_->becomeFirstResponder();

    // The strip's labels have to exist by now, because setBound writes to one of them.
    if (shareType_ == kTwitter) {
        const bool bound = loadAccessToken().has_value();
        setBound(bound);
        // Deferred through the run loop because the authorization screen is shown from this one,
        // which is still loading here.
        if (!bound) foundation::RunLoop::main().schedule(token_, "twitterOpenSession", kTwitterBindDelay, [this] { twitterOpenSession(); });
    } else if (shareType_ == kFacebook) {
        const bool bound = facebook().isOpen();
        setBound(bound);
        if (!bound) facebookOpenSession();
    }
    inputTextView_->setInputAccessoryView(keyHeadView_);
}

void LMShareViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Removed before adding, so two appearances without a disappearance between them still leave
    // one observer.
    foundation::NotificationCenter::defaultCenter().removeObserver(token_, ui::kKeyboardWillShowNotification);
    // The window is known only once the view is in it: the sender is checked on arrival.
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, ui::kKeyboardWillShowNotification, nullptr, [this](const foundation::Notification& notification) {
            // A notification without a sender is accepted; one from another window is ignored, so
            // a keyboard there does not resize this editor.
            if (notification.object == nullptr || notification.object == view().window()) keyboardWillShow(notification);
        });
    // Replaces the label's fixed starting text with the count for the shared text set at loading.
    calculateTextViewWordCount();
}

void LMShareViewController::viewDidAppear(bool animated) {
    LMHallBaseViewController::viewDidAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    // Made first responder at loading; that takes effect once the editor is in the window.
    if (!focused_) {
        focused_ = true;
        if (!inputTextView_->isFirstResponder()) inputTextView_->becomeFirstResponder();
    }
}

void LMShareViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    foundation::NotificationCenter::defaultCenter().removeObserver(token_, ui::kKeyboardWillShowNotification);
}

// Fits the editor into the space above the keyboard and its strip. In a view 504 high with a
// keyboard of 216 the height is 504 - 216 - 33 - 5 = 250. Without keyboard data the frame stays as
// it was.
void LMShareViewController::keyboardWillShow(const foundation::Notification& notification) {
    const auto* info = notification.info<ui::KeyboardInfo>();
    if (!info) return;
    inputTextView_->setFrame(
        ui::Rect(10, 10, 300, view().bounds().height() - info->frameEnd.height() - kStripHeight - 5));
}

// Keeps the flag that sendButtonClick tests and the label the user sees in step; change isBand_
// through here.
void LMShareViewController::setBound(bool bound) {
    isBand_ = bound;
    bangdingLabel_->setText(bound ? LMLocalizedString("LMShareViewController1", "已绑定")
                                  : LMLocalizedString("LMShareViewController", "未绑定"));
}

void LMShareViewController::updateTTUI() { setBound(true); }

void LMShareViewController::calculateTextViewWordCount() {
    const int n = nimbraCountWord(inputTextView_->text());
    // Held between 0 and kMaxWords, so a text over the limit shows 0 and not a negative number.
    const int left = n <= 0 ? kMaxWords : (n >= kMaxWords ? 0 : kMaxWords - n);
    wordCountLabel_->setText(
        LMFormat::format(LMLocalizedString("SHARE_VIEW_WORD_COUNT", "还可以输入%d字"), {left}));
}

bool LMShareViewController::textViewShouldBeginEditing(ui::TextView& textView) {
    // The keyboard is shared between text inputs and must be told which one it now serves.
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&textView);
    return true;
}

void LMShareViewController::textViewDidChange(ui::TextView&) { calculateTextViewWordCount(); }

bool LMShareViewController::textViewShouldChangeTextInRange(ui::TextView& textView, foundation::Utf16Range,
                                                            const std::string& text) {
    // An empty replacement is a deletion. It has to pass even at the limit, or a full text could
    // not be shortened.
    if (text.empty()) return true;
    // Looks at the text as it stands before the change, not at the result of the change.
    return nimbraCountWord(textView.text()) < kMaxWords;
}

void LMShareViewController::storeAccessToken(const std::string& body) {
    LMOMGWebClientManager::defaultWebClient().storeAccessToken(body);
}

// An empty result means no stored Twitter token; viewDidLoad takes that as not bound.
std::optional<std::string> LMShareViewController::loadAccessToken() {
    return LMOMGWebClientManager::defaultWebClient().loadAccessToken();
}

// Asks for a session and marks the account bound only when the state is the open one. A failed
// login brings an alert; any other error ends without a message, and isBand_ keeps its value in
// both cases.
void LMShareViewController::facebookOpenSession() {
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    facebook().openActiveSession(
        {"status_update"}, true,
        [self, this](kits::FacebookLogin&, kits::FacebookLogin::State state,
                     const std::optional<kits::FacebookLogin::Error>& error) {
            if (self.expired()) return;
            if (error) {
                if (error->code == kFacebookLoginFailed)
                    LMViewUitily::defaultUitily().showAlerTitle(
                        LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), this,
                        LMLocalizedString("ALERT_MESSAGE_BAND_ERROR", "授权应用失败，请确定设置中是否允许授权应用"),
                        LMLocalizedString("ALERT_BUTTON_OK", "确定"), {});
                return;
            }
            if (static_cast<int>(state) == kFacebookSessionOpen) {
                setBound(true);
                inputTextView_->becomeFirstResponder();
            }
        });
}

void LMShareViewController::twitterOpenSession() {
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    TwitterAuthorizationViewController::showFrom(*this, [self, this](bool success) {
        if (!success) return;
        // The binding is marked from the run loop, after the authorization callback has returned.
        foundation::RunLoop::main().post(token_, [this] { updateTTUI(); });
        (void)self;
    });
}

// The order of the checks matters: empty text is ignored, then an unbound account starts binding,
// then a running post is reported. Binding does not send the text afterwards; the user has to
// press again.
void LMShareViewController::sendButtonClick() {
    if (inputTextView_->text().empty()) return;
    if (!isBand_) {
        addTipView(LMLocalizedString("SHARE_NEED_BIND_ERROR", "请先绑定"));
        if (shareType_ == kTwitter) twitterOpenSession();
        if (shareType_ == kFacebook) facebookOpenSession();
        return;
    }
    if (isloadHttp_) {
        addTipView(LMLocalizedString("NETWORK_LOADING_REPEAT_ERROR", "数据正在请求中，请稍后"));
        return;
    }
    // Leaves before the flag and the loading view are set, since for another type no post would
    // follow to clear them.
    if (shareType_ != kTwitter && shareType_ != kFacebook) return;
    // Stays set until cancelButtonClick, which the ends of a post have to reach or later presses
    // would be refused.
    isloadHttp_ = true;
    addLoadView(LMLocalizedString("NETWORK_LOADING_SUB", "正在提交..."));
    inputTextView_->resignFirstResponder();
    if (shareType_ == kTwitter) {
        postToTwitter();
    } else {
        postToFacebook();
    }
}

void LMShareViewController::postToTwitter() {
    // Text and picture are copied on the main thread, so the background block reads no member of
    // the screen.
    const std::string text = inputTextView_->text();
    const std::string picture = bytesOf(shareImage_);
    LMOMGWebClientManager::defaultWebClient().pointClientsAtService();
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    postQueue().addOperationWithBlock([self, text, picture] {
        // No in-reply-to id: a tweet with a picture is no reply to anyone.
        const std::optional<kits::TwitterLoginClient::Error> error =
            picture.empty() ? twitter().postTweet(text) : twitter().postTweet(text, picture, "");
        const bool posted = !error.has_value();
        // Posted without the screen's token, so the activity indicator is switched off even if the
        // screen has gone by then.
        foundation::RunLoop::main().post([self, posted] {
            ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
            // The locked pointer keeps the screen alive through both calls below.
            auto screen = std::static_pointer_cast<LMShareViewController>(self.lock());
            if (!screen) return;
            screen->cancelButtonClick();
            screen->showResult(posted);
        });
    });
}

// The fallback picture is for the photo request, which is posted with a picture; the share sheet
// asks without it and may get an empty string.
std::string LMShareViewController::pictureData(bool withFallback) const {
    if (shareImage_) return bytesOf(shareImage_);
    return withFallback ? bytesOf(ui::Image::named(kFallbackPicture)) : std::string();
}

// Tries three ways in turn: the share dialog, then the share sheet, then a direct photo request.
// The next one is tried only if the one before could not be presented, so one press takes one way.
void LMShareViewController::postToFacebook() {
    const std::string text = inputTextView_->text();
    const std::string link = LMUitily::defaultUitily().appLicationURL();
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    kits::FacebookLogin::ShareParams params;
    params.link = link;
    params.name = kFacebookName;
    params.description = text;
    const auto call = facebook().presentShareDialog(
        params, [self, this](const kits::FacebookLogin::PendingCall&, const foundation::Json&,
                             const std::optional<kits::FacebookLogin::Error>& error) {
            if (self.expired()) return;
            showResult(!error.has_value());
            cancelButtonClick();
        });
    // A call object means that the dialog is up and its callback will finish the post.
    if (call) return;
    const bool sheetShown =
        facebook().presentShareSheet(text, pictureData(false), link, [self, this](int result, const auto&) {
            if (self.expired()) return;
            // Any other result closes the screen without a message, so a sheet the user dismissed
            // is not reported as a failure.
            if (result == kits::FacebookLogin::kSheetDone) showResult(true);
            cancelButtonClick();
        });
    if (sheetShown) {
        LUMORA_LOG("ios6 系统分享");
        return;
    }
    facebook().startGraphRequest("me/photos", {{"message", text}, {"picture", pictureData(true)}}, "POST",
                                 [self, this](const foundation::Json&, const std::optional<kits::FacebookLogin::Error>& error) {
                                     if (self.expired()) return;
                                     showResult(!error.has_value());
                                     cancelButtonClick();
                                 });
}

void LMShareViewController::showResult(bool posted) {
    addTipView(posted ? LMLocalizedString("SHARE_SUB_SUS", "分享成功")
                      : LMLocalizedString("SHARE_SUB_ERR", "分享失败，请稍后在试"));
}

// Despite its name it ends finished posts too, after success and failure alike. The flag and the
// loading view go at once; the closing waits kCloseDelay, which leaves time to read the result
// tip.
void LMShareViewController::cancelButtonClick() {
    isloadHttp_ = false;
    removeLoadViewWithTitle();
    foundation::RunLoop::main().schedule(token_, "logOutViewContro", kCloseDelay, [this] { logOutViewContro(); });
}

void LMShareViewController::logOutViewContro() { dismissViewControllerAnimated(true); }
