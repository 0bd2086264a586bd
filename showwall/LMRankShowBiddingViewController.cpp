/*
 * Lets the user pick a number of roses, confirm it and send it as a bid for a place in the show.
 * The amount is built as text in countString_, either from two wheels or from the older dial
 * picker. Requests go out through the shared object behind other(), which answers to one delegate,
 * so the screen registers itself before asking and withdraws when destroyed. The first successful
 * reply sets infoArrived_, which opens submitbutton; bidding_ closes it again from the
 * confirmation until an answer or an error comes.
 */
#include "showwall/LMRankShowBiddingViewController.h"

#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "showwall/LMRankShowDetailsSupport.h"

#include <cmath>

using showwall_details::other;

namespace {

const std::vector<std::string>& leftEntries() {
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> list;
        for (int i = 1; i <= 99; ++i) list.push_back(std::to_string(i));
        return list;
    }();
    return entries;
}

// Zeros to be joined behind the left number as text, which is why the entries are strings: "12"
// and "00" read "1200".
const std::vector<std::string>& rightEntries() {
    static const std::vector<std::string> entries{"", "0", "00", "000", "0000"};
    return entries;
}

// The old system's wheels answer through a kept-alive delegate: it forwards while the
// screen lives.
class DialForwarder : public DialTimePickerViewDelegate {
public:
    explicit DialForwarder(LMRankShowBiddingViewController* screen) : screen_(screen) {}
    void DialTimePickerViewSelect(const std::string& amount) override {
        if (screen_) screen_->DialTimePickerViewSelect(amount);
    }
    // Called by the screen's destructor, because the forwarder may live longer than the screen it
    // points to; selections arriving later are dropped.
    void clear() { screen_ = nullptr; }

private:
    LMRankShowBiddingViewController* screen_;
};

std::shared_ptr<ui::Label> centred(const ui::Rect& frame, const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(10));
    label->setTextColor(colour);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

// Joins the entries of two rows: rows 11 and 2 give "12" + "00" = "1200". A row outside its list
// adds nothing, so a negative or too large row does no harm to the other half.
std::string LMRankShowBiddingViewController::bidText(int leftRow, int rightRow) {
    const auto& left = leftEntries();
    const auto& right = rightEntries();
    const std::string l = leftRow >= 0 && leftRow < static_cast<int>(left.size()) ? left[leftRow] : std::string();
    const std::string r = rightRow >= 0 && rightRow < static_cast<int>(right.size()) ? right[rightRow] : std::string();
    return l + r;
}

LMRankShowBiddingViewController::LMRankShowBiddingViewController()
    : leftMutableArray_(leftEntries()), rightMutableArray_(rightEntries()) {}

LMRankShowBiddingViewController::~LMRankShowBiddingViewController() {
    stopTimer();
    // Another screen may have registered itself since, and its registration must stay.
    if (other().delegate() == this) other().setDelegate(nullptr);
    // The picker holds this screen as data source and delegate through raw pointers and is shared,
    // so both are cleared here.
    if (picker_) {
        picker_->setDataSource(nullptr);
        picker_->setDelegate(nullptr);
    }
    if (dialPicker_)
        if (auto forwarder = std::dynamic_pointer_cast<DialForwarder>(dialPicker_->delegate())) forwarder->clear();
}

void LMRankShowBiddingViewController::loadView() {
    LMHallBaseViewController::loadView();
    const double screenHeight = ui::Screen::mainScreen().bounds().height();
    const double rootHeight = screenHeight - 64;
    view().setFrame(ui::Rect(0, 0, 320, rootHeight));
    view().setBackgroundColor(ui::Color::rgb255(238, 238, 238));
    // The content leaves 120 points at the bottom for the arrow and the submit button. On a
    // 480-point screen the root is 416 high and the content 296.
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 320, rootHeight - 120));
    content->setBackgroundColor(ui::Color::whiteColor());
    view().addSubview(content);

    auto header = std::make_shared<ui::ImageView>(ui::Rect(0, 9, 320, 55));
    header->setImage(LMImageCategory::imageWithName("showBidding_bg"));
    content->addSubview(header);
    const std::vector<std::string> captions{
        LMLocalizedString("LMRankShowBiddingViewControlle1", "第一名刷玫瑰"),
        LMLocalizedString("LMRankShowBiddingViewControlle2", "您当前刷玫瑰数"),
        LMLocalizedString("LMRankShowBiddingViewControlle3", "剩余玫瑰")};
    // Collected in the order of the captions, which the three assignments after the loop depend
    // on. The columns start at x = 10, 110 and 210.
    std::vector<std::shared_ptr<ui::Label>> values;
    for (size_t i = 0; i < captions.size(); ++i) {
        const double x = 10 + 100.0 * static_cast<double>(i);
        auto caption = centred(ui::Rect(x, 15, 100, 24), ui::Color::rgb255(51, 51, 51));
        caption->setText(captions[i]);
        content->addSubview(caption);
        auto value = centred(ui::Rect(x, 39, 100, 24), ui::Color::rgb255(255, 120, 160));
        content->addSubview(value);
        values.push_back(value);
    }
    firstFlowerLabel_ = values[0];
    useFlowerLabel_ = values[1];
    blaneLabel_ = values[2];

    const double version = foundation::doubleValue(ui::Device::currentDevice().systemVersion());
    // Systems from 7 on get the standard picker with this screen as its delegate; older ones get
    // the dial picker, which reports a finished amount through DialForwarder.
    if (version >= 7) {
        picker_ = std::make_shared<ui::PickerView>(ui::Rect(0, 69, 320, 216));
        picker_->setShowsSelectionIndicator(true);
        picker_->setBackgroundColor(ui::Color::clearColor());
        picker_->setDataSource(this);
        picker_->setDelegate(this);
        content->addSubview(picker_);
    } else {
        dialPicker_ = std::make_shared<DialTimePickerView>(ui::Rect(10, 69, 300, 200));
        dialPicker_->setDelegate(std::make_shared<DialForwarder>(this));
        view().addSubview(dialPicker_);
    }

    const double contentBottom = content->frame().height();
    // Added after the standard picker, whose frame reaches down to 69 + 216 = 285, so the line at
    // 236 and the rules from 242 lie above its lower part.
    auto line = std::make_shared<ui::ImageView>(ui::Rect(0, 236, 320, 1));
    line->setImage(LMImageCategory::imageWithName("showBidding_line"));
    content->addSubview(line);
    // A 480-point screen leaves 296 - 10 - 242 = 44 points for the rules; the lower bound of 0
    // prevents a negative height on shorter ones.
    rulesView_ = std::make_shared<ui::TextView>(ui::Rect(0, 242, 320, std::max(0.0, contentBottom - 10 - 242)));
    rulesView_->setTag(kRulesTag);
    rulesView_->setTextColor(ui::Color::rgb255(146, 146, 146));
    rulesView_->setEditable(false);
    rulesView_->setText(LMLocalizedString(
        "LMRankShowBiddingViewControlle5",
        "抢位规则\n1.手机充值每达1元获赠1朵玫瑰。\n2.刷玫瑰将获得展示自己的机会,享受明星级关注。\n3."
        "展示按玫瑰数量而定,每天展示六期,每期4小时。\n4.展示期内追加玫瑰可提升自己排名,将在下一期显示。\n"));
    content->addSubview(rulesView_);

    auto arrow = std::make_shared<ui::ImageView>(ui::Rect((320 - 19) / 2.0, contentBottom + 5, 19, 9));
    arrow->setImage(LMImageCategory::imageWithName("showBidding_arrow"));
    view().addSubview(arrow);
    auto submit = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    submit->setFrame(ui::Rect((320 - 75) / 2.0, rootHeight - 23 - 75, 75, 75));
    submit->setBackgroundImage(LMImageCategory::imageWithName("showBidding_subbutton"));
    submit->setTitle(LMLocalizedString("LMRankShowBiddingViewControlle4", "抢位"));
    submit->setTitleColor(ui::Color::whiteColor());
    submit->addTarget(this, [this](ui::Control&, const ui::Event*) { submitbutton(); }, ui::kControlEventTouchUpInside);
    view().addSubview(submit);

    // The rules creep only where they do not fit: on 480-point screens.
    if (screenHeight <= kScrollingScreenHeight)
        timer_ = foundation::RunLoop::main().schedule(token_, "rules", kScrollInterval, [this] { resetText(); },
                                                      kScrollInterval);
}

void LMRankShowBiddingViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const std::string title = LMLocalizedString("LMRankShowBiddingViewControlle4", "抢位");
    setTitle(title);
    if (auto* nav = lmNavigationController()) {
        nav->setUpTitleView(title);
        // The action receives the top controller and checks its type instead of capturing this
        // screen, so it does nothing when another kind of screen is on top.
        nav->setUpRightItem("", "showBidding_charge", [](ui::ViewController& top) {
            if (auto* screen = dynamic_cast<LMRankShowBiddingViewController*>(&top)) screen->moreFunctionList();
        });
    }
}

// Registers and asks for the figures at each appearance, so they are also refreshed on the way
// back from a screen that covered this one, such as the recharge view.
void LMRankShowBiddingViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    other().setDelegate(this);
    other().getUserFlowerInfo(showwall_details::myId());
}

// May be called repeatedly: the id is reset to 0, and 0 is not cancelled.
void LMRankShowBiddingViewController::stopTimer() {
    if (timer_ != 0) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

// Each tick moves the rules up by n points, where n is how often the measured text height h fits
// into the content. With h = 16 and a content height of 160, n is 10: from a count of 0, sixteen
// ticks reach 160 and the next one jumps back to the top and stops the timer.
void LMRankShowBiddingViewController::resetText() {
    if (ui::Screen::mainScreen().bounds().height() > kScrollingScreenHeight) return;
    const ui::Font font = rulesView_->font();
    const double h = std::floor(font.sizeOf(rulesView_->text()).height);
    // Guards the division below; without a measurable height there is nothing to scroll.
    if (!(h > 0)) return stopTimer();
    const double n = std::floor(rulesView_->contentSize().height / h);
    if (count_ >= n * h) {
        rulesView_->setContentOffset(ui::Point{0, 0});
        stopTimer();
        return;
    }
    count_ += static_cast<int>(n);
    // The animation block holds the text view itself, so it does not depend on the screen staying
    // alive.
    auto rules = rulesView_;
    const double y = count_;
    ui::View::animate(kScrollAnimation, [rules, y] { rules->setContentOffset(ui::Point{0, y}); });
}

int LMRankShowBiddingViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    return static_cast<int>(component == 0 ? leftMutableArray_.size() : rightMutableArray_.size());
}

// Builds a new label for each call and ignores the view offered for reuse. A row outside the list
// gives a label without text.
std::shared_ptr<ui::View> LMRankShowBiddingViewController::pickerViewViewForRow(ui::PickerView&, int row,
                                                                               int component,
                                                                               std::shared_ptr<ui::View>) {
    const auto& entries = component == 0 ? leftMutableArray_ : rightMutableArray_;
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, component == 0 ? 60 : 90, 20));
    if (row >= 0 && row < static_cast<int>(entries.size())) label->setText(entries[row]);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::system(14));
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

// Replaces the half belonging to the wheel that moved and joins it with the stored other half:
// with "7" on the left, choosing "000" on the right makes "7000". Rows outside the list leave the
// amount alone.
void LMRankShowBiddingViewController::pickerViewDidSelectRow(ui::PickerView&, int row, int component) {
    const auto& entries = component == 0 ? leftMutableArray_ : rightMutableArray_;
    if (row < 0 || row >= static_cast<int>(entries.size())) return;
    (component == 0 ? leftString_ : righteString_) = entries[row];
    countString_ = leftString_ + righteString_;
}

// The dial delivers the whole amount, so the two halves kept for the wheels are not involved.
void LMRankShowBiddingViewController::DialTimePickerViewSelect(const std::string& amount) { countString_ = amount; }

void LMRankShowBiddingViewController::submitbutton() {
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    // The bid's type depends on the current bid: nothing goes out before it is known.
    if (!infoArrived_ || bidding_) return;
    std::string message = "是否出价%@";
    // The literal must keep its placeholder: replace throws std::out_of_range when find returns
    // npos.
    message.replace(message.find("%@"), 2, countString_);
    auto alert = std::make_shared<ui::AlertView>(
        LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), message, this, LMLocalizedString("ALERT_BUTTON_CAN", "取消"),
        std::vector<std::string>{LMLocalizedString("ALERT_BUTTON_OK", "确定")});
    alert->setTag(kConfirmTag);
    alert->show();
}

// Handles its own confirmation by tag and passes other alerts to the base class. Button 1 is the
// OK button; any other index sends nothing.
void LMRankShowBiddingViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    if (alertView.tag() != kConfirmTag) return LMHallBaseViewController::alertViewClickedButtonAtIndex(alertView, buttonIndex);
    if (buttonIndex != 1) return;
    // Set before the request goes out, so that an answer arriving at once can clear it again.
    bidding_ = true;
    addLoadViewEXT(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    other().setDelegate(this);
    // The last argument is 0 while the user's current figure is zero and 1 when this bid adds to
    // an existing one.
    other().getUserFlowerGrabtop(showwall_details::myId(), countString_, cur_ == 0 ? 0 : 1);
}

// Called for successful replies alone, both to the first query and to a bid. It keeps cur_ for the
// type of the next bid and lets submitbutton proceed from now on.
void LMRankShowBiddingViewController::showFigures(const foundation::Json& reply) {
    firstFlowerLabel_->setText(std::to_string(foundation::json::intValue(reply, "top1")));
    useFlowerLabel_->setText(std::to_string(foundation::json::intValue(reply, "cur")));
    blaneLabel_->setText(std::to_string(foundation::json::intValue(reply, "amount")));
    cur_ = foundation::json::longLongValue(reply, "cur");
    infoArrived_ = true;
}

void LMRankShowBiddingViewController::OnGetUserFlowerInfo(const foundation::Json& reply) {
    if (foundation::json::boolValue(reply, "result"))
        showFigures(reply);
    else
        addTipView(showwall_details::messageText(reply));
}

// Ends the bid whatever the result, so the user can try again. The message is shown in both cases,
// but a refused bid leaves the old figures standing.
void LMRankShowBiddingViewController::OnGetUserFlowerGrabTopRoseRank(const foundation::Json& reply) {
    bidding_ = false;
    removeLoadViewWithTitleEXT();
    if (foundation::json::boolValue(reply, "result")) showFigures(reply);
    addTipView(showwall_details::messageText(reply));
}

// Clears bidding_ and the loading view just as a bid's reply does; otherwise a failed request
// would keep submitbutton blocked.
void LMRankShowBiddingViewController::OnGetSpaceAllErrorCode(const std::string&, const std::string& errorMessage) {
    bidding_ = false;
    removeLoadViewWithTitleEXT();
    addTipView(errorMessage);
}

// Guests get the registration prompt here too, as in submitbutton, and do not reach the recharge
// view.
void LMRankShowBiddingViewController::moreFunctionList() {
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    LMViewUitily::defaultUitily().enterRechargeViewPush(false);
}
