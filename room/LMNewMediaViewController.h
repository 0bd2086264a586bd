// The live room screen: the video pager of the room's microphones with the top bar and the
// control bar over it (the gift marquee and the award banner beside them), and below, the
// column of four tabs with the pane of the selected one: public chat (100), private chats
// (101), user list (102) and room applications (103). One instance lasts a whole room visit.
//
// Made by the UI utility after a room login and pushed without animation. The back button
// keeps the room entered; the room menu leaves it.
//
// Threads: everything runs on the main thread except playMicVideo, which the media manager
// calls on the engine's video playout thread. A frame finds its microphone's view through
// a map from microphone index to view that the pager changes under a lock; a view leaves
// the map before the pager lets it go, so no frame reaches a destroyed view.
//
// What later parts of the room fill in (input bar, badge, pane contents, marquee,
// recommended rooms, sharing, room applications) are the virtual hooks at the end.
#pragma once

#include "widgets/CB_ToolbarView.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMRoomBaseViewController.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/kits/ShareKit.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "room/LMRecommendView.h"
#include "room/LMTouchTableView.h"
#include "widgets/MYShowBoxScrollView.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/ui/TextField.h"
#include "room/LMShowPublicMessageView.h"
#include "room/XXYSubTitleView.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LMCurrentRoomItem;
class LMCurrentUserItem;
class LMBaseMessageItem;
class LMGiftItem;
class LMImageView;
class LMMicInfoItem;
class LMRoomItem;
class LMShowVideoView;
class LMUserItem;
class MYShowBoxScrollView;
class TextFlowView;

namespace kits {
class ShareKit;
}
namespace ui {
class Button;
class ImageView;
class Label;
class PickerView;
class TextField;
}  // namespace ui

class LMNewMediaViewController : public LMRoomBaseViewController,
                                 public LMMediaWebclientMangerDelegate,
                                 public ui::TableViewDelegate,
                                 public ui::TableViewDataSource,
                                 public ui::GestureRecognizerDelegate,
                                 public ui::ActionSheetDelegate,
                                 public ui::SearchBarDelegate,
                                 public ui::SearchDisplayDelegate,
                                 public TouchTableViewDelegate,
                                 public LMShowPublicMessageViewDelegate,
                                 public LMRecommendViewDelegate,
                                 public ui::PickerViewDataSource,
                                 public ui::PickerViewDelegate,
                                 public CB_ToolbarViewDelegate,
                                 public XXYPoPoverViewDelegate {
public:
    // Tabs.
    static constexpr int kPublicTab = 100;
    static constexpr int kPrivateTab = 101;
    static constexpr int kUserListTab = 102;
    static constexpr int kAppsTab = 103;
    // View tags.
    static constexpr int kMicOrderButtonTag = 200;
    static constexpr int kManagerButtonTag = 201;
    static constexpr int kEverybodyButtonTag = 202;
    static constexpr int kSearchButtonTag = 203;
    static constexpr int kManagerLineTag = 204;
    static constexpr int kEverybodyLineTag = 205;
    static constexpr int kFirstAppTag = 30;
    static constexpr int kPublicTableTag = 1000;
    static constexpr int kChatListTableTag = 1010;
    static constexpr int kUserListTableTag = 1020;
    static constexpr int kChatTableTag = 1030;
    static constexpr int kVideoPlaceholderTag = 1315;
    static constexpr int kSwipeHintTag = 1314;
    static constexpr int kVideoViewTagBase = 2003;
    static constexpr int kGiftCountPickerTag = 9090;
    static constexpr int kGuestSheetTag = 9997;
    static constexpr int kPowerSheetTag = 9998;
    static constexpr int kMemberSheetTag = 9999;
    // Layout and timing.
    static constexpr double kPagerWidth = 320;
    static constexpr double kPagerHeight = 264;
    static constexpr double kPageHeight = 260;
    static constexpr double kBarSeconds = 0.3;
    static constexpr double kBarsShownSeconds = 5.0;
    static constexpr double kPlayDelaySeconds = 1.0;
    static constexpr double kAudioOpenDelaySeconds = 1.0;
    static constexpr double kFullScreenHeightSwitch = 480;
    // The user-defaults key of the swipe hint and its value once a swipe was made.
    static constexpr const char* kSwipeHintKey = "one";
    static constexpr int64_t kSwipeHintDone = 1314;
    static constexpr int kNoGift = 9999;

    LMNewMediaViewController();
    ~LMNewMediaViewController() override;

    // --- Life cycle -------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // --- Layout (this screen's parts) ---------------------------------------------------------
    void addTopNavView();
    void addSubTitleView();
    void addbigSurpriseView();
    void addControlVideoView();
    void addMainView();

    // --- Overlay bars ---------------------------------------------------------------------------
    void showTopNavAndcontrolVideoView();
    void hideTopNavAndcontrolVideoView();
    void tapVideo();
    void tapVideoTwo() {}
    void updateVideoBGImageView();
    // The back button: the room stays entered.
    void dismissView();

    // --- Room and application events ------------------------------------------------------------
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;
    // An entry that ends in no room (a failed login, a password not given): the room is left
    // and the hall shows.
    void leaveForTheHall();
    void OnMicList(const void* nil) override;
    void OnSpeakerList() override;
    void OnMicOrderList() override;
    void OnApplicationDidEnterBackground() override;
    void OnApplicationWillEnterForeground() override;
    void OnApplicationWillResignActive() override;
    void OnNetWorkStatus(int networkType) override;

    // --- Video pager ------------------------------------------------------------------------------
    void addvideoView();
    void setUpVideoViews();
    void updateVideoStates();
    void updateAudioStates();
    void updateCurrentSpickerInfo();
    void switchIsOpenVideo();
    void switchIsOpenAudio();
    void openShouldPlayVideo();
    void updateScrollViewOfSet();
    // Engine thread: a frame for the watched microphone's view.
    void playMicVideo(const char* pixels, int width, int height, int micIndex) override;
    void OnAudioMessageStart(int micIndex) override;
    void OnMediaMessageStart(int micIndex) override;
    void openAudioMicOfIndex(int micIndex);
    void openAudioMicOfIndexPart(int micIndex);
    // The pager's page number for the current offset.
    int currentPage() const;
    // The video view of a microphone in the pager (null when none).
    LMShowVideoView* videoViewForMic(int micIndex) const;

    // Scroll views of the screen: the pager's page change and the conversation's pull.
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // --- Full-screen video ------------------------------------------------------------------------
    void showFullVideoView();
    void receivedRotate();

    // --- Tabs, panes, chat target -------------------------------------------------------------------
    void selectedLeftButton(ui::Button& button);
    void updatLeftButtonImageWithTag(int tag);
    void creatLeftButtonView(int tag);
    void CreatOtherSubView();
    void updateBOOLvariable();
    void addRecentOBJ(int64_t userId);
    // Once the room's users were renewed (a login from the room's prompt, a reconnection round),
    // the room files new lines on its new item of each user, while the chat targets held here
    // (the input bar's list, the open conversation, the chosen user) are the old items: each
    // takes the room's item of its id where the room knows it (only those of `userId` when
    // given). The list keeps its length and order. Also each time the screen shows: the users
    // may have come while another screen lay over it.
    void renewChatTargets(std::optional<int64_t> userId = std::nullopt);
    // Tab spacing of the tab column for a screen height.
    static double tabSpacing(double screenHeight);
    // The room applications for a power: their texts and tags, in order.
    struct RoomApp {
        std::string text;
        int tag = 0;
    };
    static std::vector<RoomApp> roomApps(int power);

    // --- Room menu and leaving ------------------------------------------------------------------------
    void showRoomSettings();
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void saveAnchors();
    void saveRoom();
    void limitGift();
    void switchHermitAction();
    void tipLogOutAlertView();
    void showRegisterAlert();
    ui::ImagePtr screenshotForViewController();
    // The menu's items for the current user: the sheet's tag and the other buttons' titles.
    struct MenuSheet {
        int tag = 0;
        std::vector<std::string> items;
    };
    MenuSheet roomMenu() const;
    // A saveRoom result turned into what the user sees: "" (nothing), a tip, or the
    // no-network tip (kNoNetworkTip).
    static constexpr const char* kNoNetworkTip = "<no network>";
    static std::string saveRoomTip(int result, int vipLevel, int peerLevel);

    // --- Tables, gestures, search (contents come with later parts) -------------------------------
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& path) override;

    // --- User list, search, user card and private chats ----------------------------------------------
    double tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& path) override;
    void OnUserListRefresh() override;
    void OnUserEnter(int64_t userId) override;
    void OnUserLeave(int64_t userId) override;
    void OnUserInfoRefresh(int64_t userId) override;
    void OnPrivateChatNotify(const MessagePtr& message) override;
    void OnUserInfo(int64_t userId) override;
    void OnUserInfoFail(int64_t userId) override;
    void searchDisplayControllerDidBeginSearch(ui::SearchDisplayController& controller) override;
    void searchDisplayControllerWillEndSearch(ui::SearchDisplayController& controller) override;
    void searchDisplayControllerDidShowSearchResultsTableView(ui::SearchDisplayController&, ui::TableView&) override {}
    bool searchDisplayControllerShouldReloadTableForSearchScope(ui::SearchDisplayController&, int) override { return true; }
    bool searchDisplayControllerShouldReloadTableForSearchString(ui::SearchDisplayController& controller,
                                                                 const std::string& text) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void searchResult();
    // The user of a row of the shown list or of the search result; null past its end.
    std::shared_ptr<LMUserItem> currentUserItem(const ui::IndexPath& path) const;
    void updateInfoView();
    void closeButtonClick();
    void showMessageViewAction();
    void showReportViewConAction();
    void showChatViewAction();
    // The gift button of the card (the gift panel's).
    virtual void showGiftListViewAction();
    void refreshWithUserID(int64_t userId);
    void chatViewcloseButtonClick();
    // Whether conversation row `row` of `messages` shows its time.
    static bool showsTime(const std::vector<std::shared_ptr<LMBaseMessageItem>>& messages, size_t row);

    // --- Hooks of the later parts of the room ----------------------------------------------------------
    // Tab 100's refresh is refreshPublic; 101 and 102 are the private chats' and users'.
    virtual void refresh();
    virtual void refreshPublic();
    virtual void tableScrollPositionBottom(bool animated);
    virtual void createInPutView();
    virtual void hideInputView();
    virtual void updateTableViewFrame();
    virtual void createChatView();
    virtual void createUserInfoView();
    virtual void updateBadgeView();
    virtual void updateBadgeViewNot(const foundation::Notification& note);
    virtual void showAndHideInputView();
    virtual void selectUserListTopButton(ui::Button& button);
    virtual void showBreakEggViewController(ui::Button& button);
    virtual void showShareView();
    virtual void showBigSurpriseView();
    virtual void hideBigSurpriseView();
    // The gift marquee: whether its queue holds texts, start (unless running), stop (also
    // empties it).
    virtual bool marqueeHasQueue() const;
    virtual void startMarquee();
    virtual void stopMarquee();

    // --- Public chat (table 1000) and the input bar ---------------------------------------------
    static constexpr int kCheerListTag = 400;
    static constexpr int kTargetListTag = 402;
    static constexpr double kInputBarHeight = 70;
    static constexpr double kInputSlideSeconds = 0.7;
    static constexpr double kKeyboardSlideSeconds = 0.3;
    // A chat line holds at most this many UTF-16 units, a face code counting one.
    static constexpr size_t kChatLimit = 145;
    void OnPublicChatNotify(const MessagePtr& message) override;
    void OnChatLinesUnsent() override;
    void selectedUserID(int64_t userId) override;
    void notSelectedUserID() override;
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) override;
    // A tap on the public list: the name the finger went down on picks its user, elsewhere the
    // bar shows or hides.
    void publicListTapped();
    void showInputView();
    void showAndHideChatInputView() { showAndHideInputView(); }
    void selectedmsgUserLisrButton();
    void selectCellTypeid(int row, XXYPoPoverView* view) override;
    void selectedisChatButton();
    void showChatFace();
    void hideChatFace();
    void createChatFaceView();
    void sendAction();
    void keyboardWillShow(const foundation::Notification& note);
    void keyboardWillHide(const foundation::Notification& note);
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, foundation::Utf16Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    std::shared_ptr<ui::View> styleBoxViewCellWithIndex(int index) override;
    void selectedItemIndex1(ui::Button& button);
    void updateBoxView(ui::View& view, int index) override;
    // The public table's rows as taken at its last reload.
    const std::vector<MessagePtr>& publicRows() const { return publicRows_; }
    // The tip a send result shows ("" for none; the register prompt for 1003 is no tip).
    static std::string sendChatTip(int result);
    // The outcome of a queued line: a refusal shows its tip. While the room reconnects a line
    // turned down (its target not back yet, or not taken for want of a connection; the latter
    // is also filed marked unsent) returns to the empty box for another try, and the tip
    // tells the lost connection.
    void OnSendChatLineResult(int result, const std::string& text) override;
    static std::string sendChatOutcomeTip(int result);

    // --- Gift marquee feeding, award banners --------------------------------------------------------
    // A gift between two other users (chat type 8) for the marquee, as the public-chat
    // handler hands it on: queued after the first appearance while the gift filter is off.
    virtual void addGiftToMarquee(const MessagePtr& message);
    void OnAwardPropInfo(const foundation::Json& entries) override;
    void OnAwardBIGsurpriseInfo(const foundation::Json& award) override;
    static constexpr double kBannerSeconds = 5.0;

    // --- Gift panel ------------------------------------------------------------------------------------
    static constexpr int kGiftPanelTag = 1100;
    static constexpr int kGiftCategoryTagBase = 300;
    static constexpr int kGiftMarkTag = 8888;
    // The hidden-state alert of a gift: no other alert turns the hidden state off.
    static constexpr int kHermitGiftAlertTag = 2010;
    static constexpr int kCheerPopoverTag = 400;
    static constexpr int kGiftCountRows = 13;
    void selectedGiftTopButton(ui::Button& button);
    void selectNumberButton();
    void sendGift();
    // A tap at a point of the screen's view while the panel shows.
    void tapGiftBg(ui::Point location);
    void OnGetGiftListSuc() override;
    void OnSendGiftResult(int result) override;
    // The panel's balance line follows the user's balance: a purchase made on another screen
    // (its coin button opens the recharge centre), a balance answer or notice while in the room.
    void updateGiftBalance();
    void OnBalanceNotify() override;
    void OnOMGUserBalance() override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    // The gift grid's side of the box-grid delegate (the face panel shares it).
    std::shared_ptr<ui::View> giftBoxViewCellWithIndex(int index);
    void selectedGiftTile(ui::Button& button);
    void updateGiftBoxView(ui::View& view, int index);
    void didFinashed(CB_ToolbarView& toolbar) override;
    void didCanceled(CB_ToolbarView& toolbar) override;
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> pickerViewTitleForRow(ui::PickerView& picker, int row, int component) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int row, int component) override;
    // The count picker's row texts ("" past the last row).
    static std::string pickerVIewWithIndex(int row);
    void rechargeAction();

    // --- Cheers ----------------------------------------------------------------------------------------
    void selectedcheerButton();
    // A row of the cheer list (tag 400).
    void selectCheerRow(int row);
    bool sendFlower(int64_t toId, int index);
    static std::vector<std::string> cheerTexts();

    // --- Recommended rooms -------------------------------------------------------------------------------
    void OnMediaRecommentRoomList() override;
    void selectedRecommendViewButtonTag(int index) override;

    // --- Sharing ---------------------------------------------------------------------------------------
    std::vector<std::string> shareToPlatforms();
    kits::ShareKit::Record shareMessage();
    std::string shareText();
    ui::ImagePtr shareImage();
    void savePhotosAlbumSuc(bool saved) override;

    // --- State (properties) ----------------------------------------------------------------------------
    ui::View* topNavView() const { return topNavView_.get(); }
    ui::View* controlVideoView() const { return controlVideoView_.get(); }
    TextFlowView* currentSpickerLabel() const { return currentSpickerLabel_.get(); }
    ui::Button* playButton() const { return playButton_.get(); }
    ui::View* mainView() const { return mainView_.get(); }
    ui::View* leftView() const { return leftView_.get(); }
    ui::View* rightView() const { return rightView_.get(); }
    ui::View* userListView() const { return userListView_.get(); }
    ui::View* userInfoView() const { return userInfoView_.get(); }
    ui::View* chatListView() const { return chatListView_.get(); }
    ui::View* publicView() const { return publicView_.get(); }
    int currentLeftButtonTag() const { return currentLeftButtonTag_; }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    int currentSpeakerCount() const { return currentSpeakerCount_; }
    bool isSetUpVideoView() const { return isSetUpVideoView_; }
    int currentScrollViewTag() const { return currentScrollViewTag_; }
    void setCurrentScrollViewTag(int tag) { currentScrollViewTag_ = tag; }
    const std::vector<std::shared_ptr<LMRoomItem>>& recommendArray() const { return recommendArray_; }
    LMRecommendView* recomendView() const { return recomendView_.get(); }
    bool shouldPlayVideo() const { return shouldPlayVideo_.load(); }
    bool viewDidAppearYES() const { return viewDidAppearYES_; }
    bool shouldCloseVideo() const { return shouldCloseVideo_; }
    void setShouldPlayVideo(bool on) { shouldPlayVideo_.store(on); }
    void setShouldCloseVideo(bool on) { shouldCloseVideo_ = on; }
    bool isShowState() const { return isShowState_; }
    TextFlowView* textPaoma() const { return textPaoma_.get(); }
    ui::ViewController* parentRoomViewController() const { return parentRoomViewController_; }
    void setParentRoomViewController(ui::ViewController* controller) { parentRoomViewController_ = controller; }
    const std::vector<std::string>& umShareArray() const { return umShareArray_; }
    void setUmShareArray(std::vector<std::string> items) { umShareArray_ = std::move(items); }
    LMTouchTableView* publicTableView() const { return publicTableView_.get(); }
    ui::TableView* chatListTableView() const { return chatListTableView_.get(); }
    ui::ImageView* chatMegTagImageView() const { return chatMegTagImageView_.get(); }
    int unreadNum() const { return unreadNum_; }
    int userListType() const { return userListType_; }
    ui::TableView* userListTableView() const { return userListTableView_.get(); }
    ui::SearchDisplayController* searchDC() const { return searchDC_.get(); }
    const std::vector<std::shared_ptr<LMUserItem>>& searchList() const { return searchList_; }
    bool isSearchState() const { return isSearchState_; }
    void setIsSearchState(bool on) { isSearchState_ = on; }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    ui::View* inputView() const { return inputView_.get(); }
    ui::Button* msgUserListbutton() const { return msgUserListbutton_.get(); }
    ui::TextField* chatTextField() const { return chatTextField_.get(); }
    ui::Button* chatButton() const { return chatButton_.get(); }
    ui::Button* faceButton() const { return faceButton_.get(); }
    bool isShowChatFace() const { return isShowChatFace_; }
    bool isPublic() const { return isPublic_; }
    const std::vector<std::shared_ptr<LMUserItem>>& recentArray() const { return recentArray_; }
    int currentRecentTag() const { return currentRecentTag_; }
    const std::shared_ptr<LMUserItem>& currentUserItem() const { return currentUserItem_; }
    void setCurrentUserItem(std::shared_ptr<LMUserItem> user) { currentUserItem_ = std::move(user); }
    bool isUpdateMsgButton() const { return isUpdateMsgButton_; }
    bool isInputState() const { return isInputState_; }
    void setIsInputState(bool on) { isInputState_ = on; }
    const std::shared_ptr<LMUserItem>& userItem() const { return userItem_; }
    bool isUserInfo() const { return isUserInfo_; }
    bool isloadGiftState() const { return isloadGiftState_; }
    int currentGiftTopTag() const { return currentGiftTopTag_; }
    int currentSelectGiftTag() const { return currentSelectGiftTag_; }
    XXYSubTitleView* subTitleView() const { return subTitleView_.get(); }
    ui::View* bigSurpriseView() const { return bigSurpriseView_.get(); }
    ui::Label* bigSupriseLabel() const { return bigSupriseLabel_.get(); }
    ui::View* chatView() const { return chatView_.get(); }
    ui::TableView* chatTableView() const { return chatTableView_.get(); }
    const std::shared_ptr<LMUserItem>& chatUserItem() const { return chatUserItem_; }
    bool isChatView() const { return isChatView_; }
    ui::Label* refreshLabel() const { return refreshLabel_.get(); }
    bool isDragging() const { return isDragging_; }
    ui::View* otherAPPView() const { return otherAPPView_.get(); }
    // The underlines under the user-list buttons 200, 201 and 202.
    const std::vector<std::shared_ptr<ui::ImageView>>& userListLines() const { return userListLines_; }
    ui::View* genieView() const { return genieView_.get(); }
    ui::ImageView* flowerView() const { return flowerView_.get(); }
    bool showChatButton() const { return showChatButton_; }
    void setShowChatButton(bool on) { showChatButton_ = on; }
    const std::vector<std::string>& theSubArray() const { return theSubArray_; }
    kits::ShareKit* socialController() const { return socialController_; }
    void setSocialController(kits::ShareKit* kit) { socialController_ = kit; }
    // Views of the input bar, the user card, the gift panel, the face panel and the
    // conversation's pull header; the later parts make them.
    ui::Label* stateLabel() const { return stateLabel_.get(); }
    ui::Button* giftbutton1() const { return giftbutton1_.get(); }
    ui::Button* sendChatButton() const { return sendChatButton_.get(); }
    ui::Button* cheerButton() const { return cheerButton_.get(); }
    ui::ImageView* inputBGImageView() const { return inputBGImageView_.get(); }
    bool isShowInputView() const { return isShowInputView_; }
    LMImageView* imageView() const { return imageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* idLabel() const { return idLabel_.get(); }
    ui::ImageView* sexImageView() const { return sexImageView_.get(); }
    ui::ImageView* levelImageView() const { return levelImageView_.get(); }
    ui::Label* areaLabel() const { return areaLabel_.get(); }
    ui::Label* ageLabel() const { return ageLabel_.get(); }
    ui::Label* moodContentLabel() const { return moodContentLabel_.get(); }
    ui::Button* registerButton() const { return registerButton_.get(); }
    ui::Button* showMessageButton() const { return showMessageButton_.get(); }
    ui::Button* reportButton() const { return reportButton_.get(); }
    ui::ImageView* powerImageView() const { return powerImageView_.get(); }
    ui::ImageView* cameraImageView() const { return cameraImageView_.get(); }
    ui::View* giftView() const { return giftView_.get(); }
    MYShowBoxScrollView* giftScrollView() const { return giftScrollView_.get(); }
    ui::Label* balanceLabel() const { return balanceLabel_.get(); }
    ui::Button* numberButon() const { return numberButon_.get(); }
    ui::PickerView* pickView() const { return pickView_.get(); }
    ui::View* refreshHeaderView() const { return refreshHeaderView_.get(); }
    MYShowBoxScrollView* chatFaceView() const { return chatFaceView_.get(); }

protected:
    // For the later parts (and tests) that fill these.
    void setChatView(std::shared_ptr<ui::View> view, std::shared_ptr<ui::TableView> table) {
        chatView_ = std::move(view);
        chatTableView_ = std::move(table);
    }
    void setChatUserItem(std::shared_ptr<LMUserItem> user) { chatUserItem_ = std::move(user); }
    void setIsChatView(bool on) { isChatView_ = on; }
    void setIsUserInfo(bool on) { isUserInfo_ = on; }
    void setUserInfoView(std::shared_ptr<ui::View> view) { userInfoView_ = std::move(view); }
    void setChatTextField(std::shared_ptr<ui::TextField> field) { chatTextField_ = std::move(field); }
    void setFaceButton(std::shared_ptr<ui::Button> button) { faceButton_ = std::move(button); }
    void setChatButton(std::shared_ptr<ui::Button> button) { chatButton_ = std::move(button); }
    void setMsgUserListbutton(std::shared_ptr<ui::Button> button) { msgUserListbutton_ = std::move(button); }
    void setRefreshLabel(std::shared_ptr<ui::Label> label) { refreshLabel_ = std::move(label); }
    void setFlowerView(std::shared_ptr<ui::ImageView> view) { flowerView_ = std::move(view); }
    std::vector<std::shared_ptr<LMUserItem>>& mutableRecentArray() { return recentArray_; }

private:
    // The entered room and the user (null outside a room).
    static std::shared_ptr<LMCurrentUserItem> user();
    static std::shared_ptr<LMCurrentRoomItem> room();
    // The watched microphone's entry, when currentMicIndex is inside the list.
    std::shared_ptr<LMMicInfoItem> watchedMic() const;
    // The page count of the pager as last laid out (microphones plus the last page).
    int pageCount() const { return currentSpeakerCount_ + 1; }
    bool recommendPageShown() const;
    void removePages();
    void addTapRecognizers(ui::View& pager);
    void addSwipeHint();
    void showPane(const std::shared_ptr<ui::View>& pane);
    std::shared_ptr<ui::View> makePane();
    void buildPublicPane();
    void buildPrivatePane();
    void buildUserListPane();
    std::shared_ptr<ui::Button> makeTabButton(int index, double spacing);
    std::shared_ptr<ui::Button> makeUserListButton(const ui::Rect& frame, const std::string& title, int tag,
                                                   bool selected);
    void addTarget(ui::Button& button, void (LMNewMediaViewController::*action)());
    void addButtonTarget(ui::Button& button, void (LMNewMediaViewController::*action)(ui::Button&));

    std::shared_ptr<ui::View> topNavView_;
    std::shared_ptr<ui::View> controlVideoView_;
    std::shared_ptr<TextFlowView> currentSpickerLabel_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<ui::View> mainView_;
    std::shared_ptr<ui::View> leftView_;
    std::shared_ptr<ui::View> rightView_;
    std::shared_ptr<ui::View> userListView_;
    std::shared_ptr<ui::View> userInfoView_;
    std::shared_ptr<ui::View> chatListView_;
    std::shared_ptr<ui::View> publicView_;
    int currentLeftButtonTag_ = kPublicTab;
    std::shared_ptr<ui::ScrollView> scrollView_;
    int currentSpeakerCount_ = 0;
    bool isSetUpVideoView_ = false;
    int currentScrollViewTag_ = 0;
    std::vector<std::shared_ptr<LMRoomItem>> recommendArray_;
    std::shared_ptr<LMRecommendView> recomendView_;
    std::atomic<bool> shouldPlayVideo_{false};
    bool viewDidAppearYES_ = false;
    bool shouldCloseVideo_ = false;
    bool isShowState_ = false;
    std::shared_ptr<TextFlowView> textPaoma_;
    ui::ViewController* parentRoomViewController_ = nullptr;
    std::vector<std::string> umShareArray_;
    std::shared_ptr<LMTouchTableView> publicTableView_;
    std::shared_ptr<ui::TapGestureRecognizer> publicTap_;
    std::optional<int64_t> publicTapName_;  // the user whose name the public tap went down on
    std::shared_ptr<ui::TableView> chatListTableView_;
    std::shared_ptr<ui::ImageView> chatMegTagImageView_;
    int unreadNum_ = 0;
    int userListType_ = 0;
    std::shared_ptr<ui::TableView> userListTableView_;
    std::unique_ptr<ui::SearchDisplayController> searchDC_;
    std::vector<std::shared_ptr<LMUserItem>> searchList_;
    bool isSearchState_ = false;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::View> inputView_;
    std::shared_ptr<ui::Button> msgUserListbutton_;
    std::shared_ptr<ui::TextField> chatTextField_;
    std::shared_ptr<ui::Button> chatButton_;
    std::shared_ptr<ui::Button> faceButton_;
    bool isShowChatFace_ = false;
    bool isPublic_ = true;
    bool isShowInputView_ = false;
    std::vector<std::shared_ptr<LMUserItem>> recentArray_;
    int currentRecentTag_ = 0;
    std::shared_ptr<LMUserItem> currentUserItem_;
    bool isUpdateMsgButton_ = false;
    bool isInputState_ = false;
    std::shared_ptr<LMUserItem> userItem_;
    bool isUserInfo_ = false;
    bool isloadGiftState_ = true;
    int currentGiftTopTag_ = 0;
    int currentSelectGiftTag_ = kNoGift;
    std::shared_ptr<XXYSubTitleView> subTitleView_;
    std::shared_ptr<ui::View> bigSurpriseView_;
    std::shared_ptr<ui::Label> bigSupriseLabel_;
    std::shared_ptr<ui::View> chatView_;
    std::shared_ptr<ui::TableView> chatTableView_;
    std::shared_ptr<LMUserItem> chatUserItem_;
    bool isChatView_ = false;
    std::shared_ptr<ui::Label> refreshLabel_;
    bool isDragging_ = false;
    std::shared_ptr<ui::View> otherAPPView_;
    std::vector<std::shared_ptr<ui::ImageView>> userListLines_;
    std::shared_ptr<ui::View> genieView_;
    std::shared_ptr<ui::ImageView> flowerView_;
    bool showChatButton_ = false;
    std::vector<std::string> theSubArray_;
    kits::ShareKit* socialController_ = nullptr;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::Button> giftbutton1_;
    std::shared_ptr<ui::Button> sendChatButton_;
    std::shared_ptr<ui::Button> cheerButton_;
    std::shared_ptr<ui::ImageView> inputBGImageView_;
    std::shared_ptr<LMImageView> imageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> idLabel_;
    std::shared_ptr<ui::ImageView> sexImageView_;
    std::shared_ptr<ui::ImageView> levelImageView_;
    std::shared_ptr<ui::Label> areaLabel_;
    std::shared_ptr<ui::Label> ageLabel_;
    std::shared_ptr<ui::Label> moodContentLabel_;
    std::shared_ptr<ui::Button> registerButton_;
    std::shared_ptr<ui::Button> showMessageButton_;
    std::shared_ptr<ui::Button> reportButton_;
    std::shared_ptr<ui::ImageView> powerImageView_;
    std::shared_ptr<ui::ImageView> cameraImageView_;
    std::shared_ptr<ui::View> giftView_;
    std::shared_ptr<MYShowBoxScrollView> giftScrollView_;
    std::shared_ptr<ui::Label> balanceLabel_;
    std::shared_ptr<ui::Button> numberButon_;
    std::shared_ptr<ui::PickerView> pickView_;
    std::shared_ptr<ui::View> refreshHeaderView_;
    std::shared_ptr<MYShowBoxScrollView> chatFaceView_;
    // The user list's, search's and private chats' table snapshots and height cache.
    struct UsersPane;
    std::shared_ptr<UsersPane> usersPane_;
    UsersPane& usersPane();
    int usersRows(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> usersCell(ui::TableView& table, const ui::IndexPath& path);
    double usersRowHeight(ui::TableView& table, const ui::IndexPath& path);
    void usersDidSelect(ui::TableView& table, const ui::IndexPath& path);
    static bool isUsersTable(int tag);
    void refreshUserList();
    void refreshChatList();
    // The private tab's list of conversations reloaded; the open conversation reloaded and
    // shown at its end. Inside a batch of the room manager's hand-off, once after it.
    void reloadChatListTable();
    void showConversationEnd();

    // Frames: microphone index -> its view in the pager, changed under the lock.
    mutable std::mutex videoViewsLock_;
    std::map<int, std::shared_ptr<LMShowVideoView>> videoViews_;
    bool pagesBuilt_ = false;
    bool observesRotation_ = false;
    bool generatesOrientation_ = false;

    // Table 1000: the public list as taken when the table last counted its rows.
    std::vector<MessagePtr> publicRows_;
    int publicRowCount(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> publicCellForRow(const ui::IndexPath& path);
    double publicHeightForRow(const ui::IndexPath& path);
    void layoutInputBar(bool wide);
    // The chat table of the tab shown fits the bar's state; the conversation's only while one
    // is open, unless closedConversationToo (the bar's hiding gives it back its full height).
    void setChatTableFrame(bool barShown, bool closedConversationToo = false);
    void setFaceButtonImage(bool keyboard);
    std::shared_ptr<LMUserItem> speakerUser() const;
    // On the public tab, the first time after a room login: the speaker becomes the target.
    void offerSpeakerOnce();
    // The gift panel inside giftView_ and the cheer list while it shows.
    std::shared_ptr<ui::View> giftPanel_;
    std::weak_ptr<XXYPoPoverView> cheerPopover_;
    void buildGiftPanel();
    void resetGiftChoice();
    std::shared_ptr<LMGiftItem> chosenGift() const;

    foundation::OwnerToken token_;  // last: timers, posts and observers die with the screen
};
