// The program's own share screen for Facebook (1) and Twitter (2): a text of at most 140
// counted units with an optional picture, posted once the service is bound (binding on the
// spot when it is not). Shown as the root of a navigation stack presented modally; it
// closes itself 3.0 s after a post ends. The Twitter post runs on a background queue and
// comes back to the main loop without blocking it; a screen gone by then hears nothing.
// Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "textinput/XXYUiTextView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <memory>
#include <optional>
#include <string>

class LMShareViewController : public LMHallBaseViewController, public ui::TextViewDelegate {
public:
    static constexpr int kFacebook = 1;
    static constexpr int kTwitter = 2;
    static constexpr int kMaxWords = 140;
    static constexpr double kCloseDelay = 3.0;
    static constexpr double kTwitterBindDelay = 3.0;
    static constexpr int kFacebookSessionOpen = 513;
    static constexpr int kFacebookLoginFailed = 2;
    static constexpr const char* kFacebookName = "Lumora";
    static constexpr const char* kFallbackPicture = "icon2.png";

    LMShareViewController();
    ~LMShareViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int shareType() const { return shareType_; }
    void setShareType(int type) { shareType_ = type; }
    const ui::ImagePtr& shareImage() const { return shareImage_; }
    void setShareImage(ui::ImagePtr image) { shareImage_ = std::move(image); }
    const std::string& shareText() const { return shareText_; }
    void setShareText(std::string text) { shareText_ = std::move(text); }

    const std::shared_ptr<XXYUiTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<ui::View>& keyHeadView() const { return keyHeadView_; }
    const std::shared_ptr<ui::Label>& bangdingLabel() const { return bangdingLabel_; }
    const std::shared_ptr<ui::Label>& wordCountLabel() const { return wordCountLabel_; }
    bool isBand() const { return isBand_; }
    bool isloadHttp() const { return isloadHttp_; }

    void sendButtonClick();
    void facebookOpenSession();
    void twitterOpenSession();
    void updateTTUI();
    void calculateTextViewWordCount();
    // The counted length of a text: wide UTF-16 units count 1, narrow ones and blanks half
    // (rounded up together); blanks alone count nothing.
    static int nimbraCountWord(const std::string& text);
    void cancelButtonClick();
    void logOutViewContro();
    void keyboardWillShow(const foundation::Notification& notification);
    void storeAccessToken(const std::string& body);
    std::optional<std::string> loadAccessToken();

    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    void textViewDidChange(ui::TextView& textView) override;
    bool textViewShouldChangeTextInRange(ui::TextView& textView, foundation::Utf16Range range,
                                         const std::string& text) override;

private:
    void setBound(bool bound);
    void showResult(bool posted);
    void postToTwitter();
    void postToFacebook();
    std::string pictureData(bool withFallback) const;

    int shareType_ = 0;
    ui::ImagePtr shareImage_;
    std::string shareText_;
    std::shared_ptr<XXYUiTextView> inputTextView_;
    std::shared_ptr<ui::View> keyHeadView_;
    std::shared_ptr<ui::Label> bangdingLabel_;
    std::shared_ptr<ui::Label> wordCountLabel_;
    bool isBand_ = false;
    bool isloadHttp_ = false;
    bool focused_ = false;
    foundation::OwnerToken token_;
};
