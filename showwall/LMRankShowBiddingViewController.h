// Bidding roses for a place on the show wall: a two-wheel amount (1-99 and up to four
// zeros), a confirmation, and the first place's, the user's current and remaining roses
// from the service. On 480-point screens the rules text creeps down every 0.8 s. Main
// thread; the timer ends with the screen.
#pragma once

#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "widgets/DialTimePickerView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <string>
#include <vector>

// The controller is its own picker data source and delegate as well as the service's delegate, so
// wheel moves, replies and alert clicks all arrive on this one object and share the members below.
class LMRankShowBiddingViewController : public LMHallBaseViewController,
                                        public LMOtherWebClientDelegate,
                                        public ui::PickerViewDataSource,
                                        public ui::PickerViewDelegate {
public:
    static constexpr int kRulesTag = 10010;
    static constexpr double kScrollInterval = 0.8;
    // Shorter than kScrollInterval: a movement of 0.3 s ends 0.5 s before the next 0.8 s step is
    // due. Keep it the smaller of the two.
    static constexpr double kScrollAnimation = 0.3;
    static constexpr double kScrollingScreenHeight = 480;

    // The bid of the wheels' rows (row 0 of each: "1" and "").
    static std::string bidText(int leftRow, int rightRow);

    LMRankShowBiddingViewController();
    ~LMRankShowBiddingViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The accessors down to dialPicker return references to the members, not copies: they show
    // later changes and must not outlive the controller. The pointers have no initialiser, so they
    // are null until something assigns them.
    const std::vector<std::string>& leftMutableArray() const { return leftMutableArray_; }
    const std::vector<std::string>& rightMutableArray() const { return rightMutableArray_; }
    const std::string& countString() const { return countString_; }
    const std::shared_ptr<ui::Label>& firstFlowerLabel() const { return firstFlowerLabel_; }
    const std::shared_ptr<ui::Label>& useFlowerLabel() const { return useFlowerLabel_; }
    const std::shared_ptr<ui::Label>& blaneLabel() const { return blaneLabel_; }
    const std::shared_ptr<ui::TextView>& rulesView() const { return rulesView_; }
    const std::shared_ptr<ui::PickerView>& picker() const { return picker_; }
    const std::shared_ptr<DialTimePickerView>& dialPicker() const { return dialPicker_; }
    // 0 stands for "no timer", so whatever ends the timer must also set timer_ back to 0, or this
    // goes on reporting it as running.
    bool isTimerRunning() const { return timer_ != 0; }
    int count() const { return count_; }

    void submitbutton();
    void moreFunctionList();
    void resetText();
    void DialTimePickerViewSelect(const std::string& amount);

    void OnGetUserFlowerInfo(const foundation::Json& reply) override;
    void OnGetUserFlowerGrabTopRoseRank(const foundation::Json& reply) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 2; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    std::shared_ptr<ui::View> pickerViewViewForRow(ui::PickerView&, int row, int component,
                                                   std::shared_ptr<ui::View> reusing) override;
    // The wheels take 60 + 90 = 150 points together; the right one is wider because it holds up to
    // four zeros against two digits on the left.
    double pickerViewWidthForComponent(ui::PickerView&, int component) override { return component == 0 ? 60 : 90; }
    double pickerViewRowHeightForComponent(ui::PickerView&, int) override { return 30; }
    void pickerViewDidSelectRow(ui::PickerView&, int row, int component) override;

private:
    static constexpr int kConfirmTag = 7310;
    void showFigures(const foundation::Json& reply);
    void stopTimer();

    std::vector<std::string> leftMutableArray_;
    std::vector<std::string> rightMutableArray_;
    // These three defaults match row 0 of both wheels, "1" and "", so the bid is already
    // consistent before a wheel has moved. Change them together with the first rows.
    std::string leftString_ = "1";
    std::string righteString_;
    std::string countString_ = "1";
    std::shared_ptr<ui::Label> firstFlowerLabel_;
    std::shared_ptr<ui::Label> useFlowerLabel_;
    std::shared_ptr<ui::Label> blaneLabel_;
    std::shared_ptr<ui::TextView> rulesView_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<DialTimePickerView> dialPicker_;
    foundation::RunLoop::TimerId timer_ = 0;
    int count_ = 0;
    bool infoArrived_ = false;
    long long cur_ = -1;
    bool bidding_ = false;
    // Members are destroyed in reverse order of declaration, so the token goes first, while the
    // views and strings above it still exist. A member added below it would be gone before it.
    foundation::OwnerToken token_;  // last
};
