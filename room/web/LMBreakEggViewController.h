// The golden-egg game of a live room: smash an egg by hand or automatically towards a
// target grade, cash it out, share the win. The service decides every outcome; the screen
// shows its replies on one of five boards and plays the egg animations. Main thread.
#pragma once

#include "widgets/CB_ToolbarView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "room/FrameGifImageView.h"

#include <array>
#include <cstdint>
#include <vector>
#include <memory>
#include <optional>
#include <string>

// The screen is its own callback target: egg replies come in through LMOtherWebClientDelegate,
// while the picker asks for its rows and reports the choice through the two picker interfaces.
// Neither may keep the screen as its delegate once it is destroyed.
class LMBreakEggViewController : public LMHallBaseViewController,
                                 public LMOtherWebClientDelegate,
                                 public ui::PickerViewDataSource,
                                 public ui::PickerViewDelegate {
public:
    // The values run from 0 to 4 and index boards_, titleLabels_ and valueLabels_, so kBoardCount
    // comes out as 5 and sizes those arrays. Add a new board before kBoardCount and leave no gaps
    // in the numbering.
    enum Board { BeginBoard, KeepBreakingBoard, AutoBoard, BrokenBoard, MaxBoard, kBoardCount };
    static constexpr int kCoverTag = 1317;
    static constexpr int kPickerSheetTag = 9090;
    static constexpr int kCashOutAlertTag = 1000;
    static constexpr int kShareSheetTag = 10000;
    static constexpr int kMaxGrade = 10;
    static constexpr double kCloseDelay = 2.5;
    static constexpr double kHammerLeg = 0.5;
    static constexpr double kCountdownTick = 0.5;
    // A path with no host, so it has to be joined to a server address before it can be opened.
    static constexpr const char* kRulesPath = "1/2013/0529/665.html";

    LMBreakEggViewController();
    ~LMBreakEggViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Buttons.
    void beginButtonClick();
    void autoButtonClick();
    void autoStopButtonClick();
    void paycashButtonClick();
    void endButtonClick();
    void selectNumberButton();
    void appInfoButton();

    // Boards.
    void creatBeginView();
    void creatNoAutoBreakView();
    void creatAutoBreakView();
    void creatAgainOrOverView();
    void creatMaxEggView();
    void removeAllEggSubView();

    // Rounds.
    void getUserEggOldState();
    void startTimer();
    void updateTimeAfterLabel();
    void gifAnimationFinish(int code);
    void updateBalanceLabel();
    void showShareView();
    ui::ImagePtr getScreen();
    static std::string eggName(int grade);
    // The bytes of the bundle file of that name (empty when there is none), for the frame
    // player's data form.
    static std::vector<uint8_t> getImageDataWithName(const std::string& name);

    // The optional separates a missing reply from one that came back empty, so check that it holds
    // a string before reading it. OnBeginEggCheck and OnEndEggCheck take the same form.
    void OnUserEggState(const std::optional<std::string>& reply) override;
    void OnBeginEggCheck(const std::optional<std::string>& reply) override;
    void OnEndEggCheck(const std::optional<std::string>& reply) override;
    void OnOMGUserBalance() override;
    // Runs in place of the inherited handler, so an alert whose tag is not this screen's own has
    // to be passed up. LMBaseViewController's handler is where the upgrade, leave-room and
    // room-password answers are acted on.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // Picker.
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    std::optional<std::string> pickerViewTitleForRow(ui::PickerView&, int row, int component) override;
    void pickerViewDidSelectRow(ui::PickerView&, int row, int component) override;
    void didFinashed();
    void didCanceled();

    // Readers for tests.
    int currentEggid() const { return currentEggid_; }
    int maxeggCount() const { return maxeggCount_; }
    bool isAutoBreakEgg() const { return isAutoBreakEgg_; }
    bool isLodingHttp() const { return isLodingHttp_; }
    int targetGrade() const;
    // The board on the view now, if any.
    std::optional<Board> shownBoard() const;
    // The index is not checked, so it must name a real board: BrokenBoard reads slot 3, while
    // kBoardCount would read past the end. The pointer is borrowed, and null while the slot is
    // empty.
    ui::View* board(Board which) const { return boards_[which].get(); }
    // The view readers from here on return a reference to the member itself. Copy the pointer to
    // keep a view beyond the screen's life, and expect null before the view has been made.
    const std::shared_ptr<ui::Label>& useLabel() const { return useLabel_; }
    const std::shared_ptr<ui::Label>& balancePointLabel() const { return balancePointLabel_; }
    const std::shared_ptr<ui::Label>& afterTimeLabel() const { return afterTimeLabel_; }
    const std::shared_ptr<ui::Button>& numberButon() const { return numberButon_; }
    const std::shared_ptr<ui::ImageView>& eggBackgroundImageView() const { return eggBackgroundImageView_; }
    const std::shared_ptr<FrameGifImageView>& gifImageView() const { return gifImageView_; }
    const std::shared_ptr<ui::ImageView>& hammerImageView() const { return hammerImageView_; }
    const std::shared_ptr<ui::PickerView>& picker() const { return picker_; }
    // Title and value labels of the keep-breaking, automatic and maximum boards.
    ui::Label& titleLabel(Board which) const;
    // A reference cannot say that there is no label, so ask just for the boards named above.
    ui::Label& valueLabel(Board which) const;
    const ui::ImagePtr& screenImage() const { return screenImage_; }
    int shareEggid() const { return shareEggid_; }
    int sharePaynum() const { return sharePaynum_; }

private:
    // An incomplete type is enough for the member below, since a shared_ptr takes its deleter
    // where the object is created.
    class ToolbarForwarder;
    std::shared_ptr<ui::View> makeBoard(Board which);
    void showBoard(Board which);
    void playEgg(const char* prefix, int code);
    void sharePlatform(const std::string& platform);
    void failedRound(const char* tipKey, const char* tipFallback);
    void closeLater();
    void afterRound();
    void sendSmash();
    void setEggPicture(int grade);
    bool isFourInch() const;
    double boardHeight() const;
    void releaseDelegates();

    int64_t theUserID_ = 0;
    std::string eggRoomId_;
    bool isLodingHttp_ = false;
    bool isAutoBreakEgg_ = false;
    int currentTimerTag_ = 3;
    int currentEggid_ = 0;
    int maxeggCount_ = 0;
    int oldNumber_ = 5;
    int shareEggid_ = 0;
    int sharePaynum_ = 0;
    bool stateKnown_ = false;
    ui::ImagePtr screenImage_;

    std::shared_ptr<ui::Label> useLabel_;
    std::shared_ptr<ui::Label> balancePointLabel_;
    std::shared_ptr<ui::Button> numberButon_;
    std::shared_ptr<ui::ImageView> eggBackgroundImageView_;
    std::shared_ptr<FrameGifImageView> gifImageView_;
    std::shared_ptr<ui::ImageView> hammerImageView_;
    std::shared_ptr<ui::Label> afterTimeLabel_;
    std::array<std::shared_ptr<ui::View>, kBoardCount> boards_;
    std::array<std::shared_ptr<ui::Label>, kBoardCount> titleLabels_;
    std::array<std::shared_ptr<ui::Label>, kBoardCount> valueLabels_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<ToolbarForwarder> toolbarForwarder_;
    // Declared last and so destroyed first among the members: the token goes while the labels,
    // boards and state still exist. Keep it at the end when adding fields.
    foundation::OwnerToken eggToken_;
};
