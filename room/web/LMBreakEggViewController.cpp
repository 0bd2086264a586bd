/*
 * Runs an egg-smashing game in which the service decides the outcome and this screen shows it. A
 * state reply picks the board of buttons to show; a smash takes the boards away, swings the hammer
 * and sends a request. The reply stores the new grade and texts and starts an animation, whose
 * numeric code decides on finishing which board comes back. Auto mode repeats that loop behind a
 * countdown until the target or top grade is reached or the run is stopped. The grade, the auto
 * flag and the busy flag are shared by these steps, so each reply must update them before it picks
 * a board or an animation.
 */
#include "room/web/LMBreakEggViewController.h"

#include "LumoraModel/model/LMCurrentContext.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMApplicationShell.h"
#include "platform/ui/Image.h"
#include "platform/ui/Resources.h"
#include "widgets/LMShareSheetView.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/kits/ShareKit.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "room/LMRoomSidePage.h"
#include "room/web/LMAppInfoWebViewController.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Names for the two delayed tasks kept under eggToken_. Separate keys let startTimer and
// autoStopButtonClick cancel the countdown without touching a pending close.
constexpr const char* kCloseKey = "close";
constexpr const char* kCountdownKey = "countdown";

// A localisation key and the text to use when the lookup has nothing for it.
struct GradeName {
    const char* key;
    const char* fallback;
};
// Indexed by grade, so the order matters. The key suffix is the grade plus 2: grade 0 uses the key
// ending in 2, grade 10 the one ending in 12.
constexpr GradeName kGradeNames[LMBreakEggViewController::kMaxGrade + 1] = {
    {"LMBreakEggViewControlle2", "白蛋"},  {"LMBreakEggViewControlle3", "纹蛋"},  {"LMBreakEggViewControlle4", "木蛋"},
    {"LMBreakEggViewControlle5", "瓷蛋"},  {"LMBreakEggViewControlle6", "铜蛋"},  {"LMBreakEggViewControlle7", "银蛋"},
    {"LMBreakEggViewControlle8", "金蛋"},  {"LMBreakEggViewControlle9", "福蛋"},  {"LMBreakEggViewControlle10", "禄蛋"},
    {"LMBreakEggViewControlle11", "寿蛋"}, {"LMBreakEggViewControlle12", "金鸡"},
};

std::string text(const char* key, const char* fallback) { return LMLocalizedString(key, fallback); }

// A reply body whose "result" is "success"; nullopt otherwise.
std::optional<foundation::Json> successBody(const std::string& body) {
    // A body that does not parse, one that is not an object and one that reports failure all end
    // in the same nullopt, so callers show one message for the three.
    auto parsed = foundation::json::parse(body);
    if (!parsed || !parsed.value().is_object()) return std::nullopt;
    if (foundation::json::stringValue(parsed.value(), "result") != "success") return std::nullopt;
    return parsed.value();
}

// The reply's grade when it is one (0 to 10).
std::optional<int> gradeOf(const foundation::Json& reply) {
    const foundation::Json* grade = foundation::json::member(reply, "eggid");
    if (!grade || grade->is_null()) return std::nullopt;
    // The value is checked as text before it is read as a number, so that something unreadable is
    // not taken for grade 0. "10" passes, "-1" and "3.5" stop at a character that is not a digit,
    // and "11" passes the digits but fails the range test below.
    const std::string asText = foundation::json::stringValue(*grade);
    if (asText.empty()) return std::nullopt;
    for (char c : asText)
        if (c < '0' || c > '9') return std::nullopt;
    const int value = foundation::json::intValue(*grade);
    if (value < 0 || value > LMBreakEggViewController::kMaxGrade) return std::nullopt;
    return value;
}

std::string field(const foundation::Json& reply, const char* key) { return foundation::json::stringValue(reply, key); }

// Gives the look shared by this screen's labels: clear background and centred text. The two lines
// at the top of the screen switch to left alignment afterwards.
std::shared_ptr<ui::Label> label(const ui::Rect& frame, double size, ui::Color color) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    l->setBackgroundColor(ui::Color::clearColor());
    l->setTextAlignment(ui::TextAlignment::Center);
    return l;
}

}  // namespace

// Hands the picker sheet's buttons to the screen while it is there.
class LMBreakEggViewController::ToolbarForwarder : public CB_ToolbarViewDelegate {
public:
    explicit ToolbarForwarder(LMBreakEggViewController* owner) : owner(owner) {}
    void didFinashed(CB_ToolbarView&) override {
        if (owner) owner->didFinashed();
    }
    void didCanceled(CB_ToolbarView&) override {
        if (owner) owner->didCanceled();
    }
    // Not owning. The screen's destructor clears it, so a button press that arrives later finds
    // null and does nothing.
    LMBreakEggViewController* owner;
};

// The user and room are read once, here, and every egg request of this screen uses them. Without a
// signed-in user or a current room the members keep their initial values.
LMBreakEggViewController::LMBreakEggViewController() {
    if (auto user = LMWebClientManager::defaultWebClient().currentUserItem()) theUserID_ = user->ID();
    if (auto room = LMCurrentContext::currentRoom()) eggRoomId_ = std::to_string(room->ID());
}

// releaseDelegates may already have run in viewWillDisappear; a second run does no harm because it
// clears only what still points here. The picker and the forwarder hold raw pointers to this
// screen, so they are cut as well.
LMBreakEggViewController::~LMBreakEggViewController() {
    releaseDelegates();
    if (toolbarForwarder_) toolbarForwarder_->owner = nullptr;
    if (picker_) {
        picker_->setDataSource(nullptr);
        picker_->setDelegate(nullptr);
    }
}

// The managers and the main alert are shared, so each delegate is cleared only while it is still
// this screen; another screen may have taken the slot since.
void LMBreakEggViewController::releaseDelegates() {
    auto& other = LMOtherWebClientManager::defaultWebClient();
    if (other.delegate() == this) other.setDelegate(nullptr);
    if (LMManagerSeam::accountDelegate() == this) LMManagerSeam::setAccountDelegate(nullptr);
    if (auto alert = LMViewUitily::defaultUitily().mainAlert(); alert && alert->delegate() == this)
        alert->setDelegate(nullptr);
    foundation::NotificationCenter::defaultCenter().removeObserver(eggToken_);
    // Drops both the delayed close and the countdown, whose callbacks capture this.
    foundation::RunLoop::main().cancelAll(eggToken_);
    if (gifImageView_) gifImageView_->setImage(nullptr);
}

// True for a screen 568 points high at scale 2: 568 * 2 = 1136 and 320 * 2 = 640. The second test
// really checks the scale, since the width is a constant. Rounding avoids comparing doubles
// exactly.
bool LMBreakEggViewController::isFourInch() const {
    const auto& screen = ui::Screen::mainScreen();
    return std::lround(screen.bounds().height() * screen.scale()) == 1136 && std::lround(screen.scale() * 320) == 640;
}

// The screen height less the 64 points that viewDidLoad also takes off and the 50 points at which
// a board starts. On a 568 point screen this is 454, so a board ends at 50 + 454 = 504, the bottom
// of the view.
double LMBreakEggViewController::boardHeight() const { return ui::Screen::mainScreen().bounds().height() - 114; }

// Gives an empty name for a grade outside the table instead of reading past its end.
std::string LMBreakEggViewController::eggName(int grade) {
    if (grade < 0 || grade > kMaxGrade) return {};
    return text(kGradeNames[grade].key, kGradeNames[grade].fallback);
}

// The button's title is the only place the target is stored, so whatever sets the title also sets
// where auto mode stops. Before the button exists the target is 5.
int LMBreakEggViewController::targetGrade() const {
    return numberButon_ ? std::atoi(numberButon_->displayedTitle().c_str()) : 5;
}

// Views are added from back to front, so the order of the blocks is the stacking order. The layout
// is 320 points wide, with the lower elements placed from the bottom edge.
void LMBreakEggViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const double h = ui::Screen::mainScreen().bounds().height();
    const double v = h - 64;
    view().setFrame(ui::Rect(0, 0, 320, v));
    const char* backName = isFourInch() ? "eggback1.jpg" : "eggback.jpg";
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, v));
    background->setImage(ui::Image::named(backName));
    view().addSubview(background);

    const ui::Color cream = ui::Color::rgb255(253, 240, 220);
    useLabel_ = label(ui::Rect(25, 5, 270, 20), 14, cream);
    useLabel_->setTextAlignment(ui::TextAlignment::Left);
    view().addSubview(useLabel_);
    balancePointLabel_ = label(ui::Rect(25, 30, 270, 20), 14, cream);
    balancePointLabel_->setTextAlignment(ui::TextAlignment::Left);
    view().addSubview(balancePointLabel_);
    updateBalanceLabel();

    auto rules = std::make_shared<ui::Button>(ui::Rect(320 - 49, 16, 24, 24));
    rules->setImage(ui::Image::named("eggInfoButton"));
    rules->addTarget(this, [this](ui::Control&, const ui::Event*) { appInfoButton(); }, ui::kControlEventTouchUpInside);
    view().addSubview(rules);

    numberButon_ = std::make_shared<ui::Button>(ui::Rect(215, v - 60, 72, 18));
    numberButon_->setBackgroundImage(ui::Image::named("eggNumberButon"));
    numberButon_->setTitle("5");
    numberButon_->titleLabel().setFont(ui::Font::boldSystem(12));
    numberButon_->setTitleColor(ui::Color::rgb255(61, 88, 100), ui::kControlStateNormal);
    numberButon_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    numberButon_->addTarget(this, [this](ui::Control&, const ui::Event*) { selectNumberButton(); },
                            ui::kControlEventTouchUpInside);
    view().addSubview(numberButon_);

    const ui::Rect eggFrame((320 - 190) / 2.0, v - 326, 190, 220);
    // The still egg and the animation share one frame, so that one can take the other's place
    // without a jump.
    eggBackgroundImageView_ = std::make_shared<ui::ImageView>(eggFrame);
    view().addSubview(eggBackgroundImageView_);
    gifImageView_ = std::make_shared<FrameGifImageView>(eggFrame);
    gifImageView_->setHidden(true);
    view().addSubview(gifImageView_);
    hammerImageView_ = std::make_shared<ui::ImageView>(ui::Rect(320 - 104, v - 356, 74, 134));
    hammerImageView_->setImage(ui::Image::named("hammerImageView"));
    view().addSubview(hammerImageView_);

    auto caption = label(ui::Rect(0, v - 35, 320, 20), 20, ui::Color::rgb255(210, 0, 0));
    caption->setText(text("LMBreakEggViewController", "凿蛋成功奖励翻4倍"));
    view().addSubview(caption);

    // The boards are built up front but not attached. Reply handlers can therefore write to the
    // labels of a board that is not on screen yet, and showBoard only has to swap views.
    for (int b = 0; b < kBoardCount; ++b) boards_[b] = makeBoard(static_cast<Board>(b));

    // Same picture as the background, laid over the unfilled controls, and it takes the touches
    // meant for them. OnUserEggState removes it at the first successful reply.
    auto cover = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, v));
    cover->setImage(ui::Image::named(backName));
    cover->setTag(kCoverTag);
    cover->setUserInteractionEnabled(true);
    view().addSubview(cover);

    if (auto* nav = lmNavigationController()) {
        nav->setUpBackItem("返回");
        nav->setUpTitleView(text("LMNewMediaViewController4", "凿金蛋"));
    }
    // The int carried by the notification is the code that playEgg handed to the animation view. A
    // notification without an int is ignored.
    foundation::NotificationCenter::defaultCenter().addObserver(
        eggToken_, FrameGifImageView::kFinishNotification, nullptr, [this](const foundation::Notification& n) {
            if (const int* code = n.info<int>()) gifAnimationFinish(*code);
        });
    addLoadView(text("NETWORK_LOADING", "加载中...."));
    // Taken before the first request, so balance answers reach OnOMGUserBalance from the start.
    LMManagerSeam::setAccountDelegate(this);
    getUserEggOldState();
}

// Builds one board and stores its labels under the same index. Vertical positions count from the
// board's bottom: with a height of 454 the button row sits at 454 - 95 = 359, which is 409 in the
// screen's view.
std::shared_ptr<ui::View> LMBreakEggViewController::makeBoard(Board which) {
    const double b = boardHeight();
    auto board = std::make_shared<ui::View>(ui::Rect(0, 50, 320, b));
    board->setBackgroundColor(ui::Color::clearColor());
    const ui::Rect titleFrame(25, isFourInch() ? b - 415 : b - 355, 270, 37);
    const ui::Rect valueFrame(87, b - 205, 145, 35);
    // A tag of 0 leaves a strip untagged. Tags 8 to 11 matter, because showBoard finds the strips
    // of the two boards it may have to hide by them.
    auto addStrips = [&](int titleTag, int valueTag, bool withValue) {
        auto strip = std::make_shared<ui::ImageView>(titleFrame);
        strip->setImage(ui::Image::named("titleBgImageView"));
        if (titleTag) strip->setTag(titleTag);
        board->addSubview(strip);
        titleLabels_[which] = label(ui::Rect(47, titleFrame.y(), 226, 37), 24, ui::Color::rgb255(255, 234, 0));
        strip->addSubview(titleLabels_[which]);
        // The label's parent is the strip, so its frame is relative to it: 22 here is 47 on the
        // board, less the strip's own 25.
        titleLabels_[which]->setFrame(ui::Rect(22, 0, 226, 37));
        if (!withValue) return;
        auto valueStrip = std::make_shared<ui::ImageView>(valueFrame);
        valueStrip->setImage(ui::Image::named("paycashBgImageView"));
        if (valueTag) valueStrip->setTag(valueTag);
        board->addSubview(valueStrip);
        valueLabels_[which] = label(ui::Rect(0, 0, 145, 35), 14,
                                    which == MaxBoard ? ui::Color::redColor() : ui::Color::rgb255(77, 43, 14));
        valueStrip->addSubview(valueLabels_[which]);
    };
    // One button of a board. The image name also serves as the accessibility label.
    struct Press {
        const char* image;
        std::function<void()> action;
    };
    std::vector<Press> presses;
    switch (which) {
        case BeginBoard:
            presses = {{"eggbginButton", [this] { beginButtonClick(); }}, {"eggAutoButton", [this] { autoButtonClick(); }}};
            break;
        case KeepBreakingBoard:
            addStrips(8, 9, true);
            presses = {{"eggKeepButton", [this] { beginButtonClick(); }},
                       {"eggPaycashButton", [this] { paycashButtonClick(); }},
                       {"eggAutoButton", [this] { autoButtonClick(); }}};
            break;
        case AutoBoard:
            addStrips(10, 11, true);
            afterTimeLabel_ = label(ui::Rect(87, b - 265, 145, 50), 30, ui::Color::redColor());
            afterTimeLabel_->setHidden(true);
            board->addSubview(afterTimeLabel_);
            presses = {{"eggkeepStopButton", [this] { autoStopButtonClick(); }}};
            break;
        case BrokenBoard:
            // This board has a title but no value strip, so no value label is stored for it.
            addStrips(12, 0, false);
            titleLabels_[which]->setText(text("LMBreakEggViewController1", "鸡蛋被你凿坏了"));
            presses = {{"eggagainButton", [this] { creatBeginView(); }}, {"eggendButton", [this] { endButtonClick(); }}};
            break;
        case MaxBoard:
            addStrips(0, 0, true);
            presses = {{"eggmaxButton", [this] { paycashButtonClick(); }}};
            break;
        default: break;
    }
    // Left edges for buttons 80 points wide on a 320 point board. One button is centred at (320 -
    // 80) / 2 = 120; three stand 96 apart, leaving gaps of 16.
    static const double kTwo[] = {60, 180}, kThree[] = {24, 120, 216}, kOne[] = {120};
    const double* xs = presses.size() == 3 ? kThree : presses.size() == 2 ? kTwo : kOne;
    for (size_t i = 0; i < presses.size(); ++i) {
        auto button = std::make_shared<ui::Button>(ui::Rect(xs[i], b - 95, 80, 31));
        button->setBackgroundImage(ui::Image::named(presses[i].image));
        button->setAccessibilityLabel(presses[i].image);
        // Copied out because presses is local to this call while the button keeps its handler.
        auto action = presses[i].action;
        button->addTarget(this, [action](ui::Control&, const ui::Event*) { action(); }, ui::kControlEventTouchUpInside);
        board->addSubview(button);
    }
    return board;
}

// Both accessors expect a label that makeBoard created. BeginBoard has neither kind, and
// BrokenBoard has a title only, so those must not be asked for.
ui::Label& LMBreakEggViewController::titleLabel(Board which) const { return *titleLabels_.at(which); }
ui::Label& LMBreakEggViewController::valueLabel(Board which) const { return *valueLabels_.at(which); }

// A board counts as shown while it has a parent view. The result is nullopt before the first state
// reply and while a smash is under way, when the boards are detached.
std::optional<LMBreakEggViewController::Board> LMBreakEggViewController::shownBoard() const {
    for (int b = 0; b < kBoardCount; ++b)
        if (boards_[b] && boards_[b]->superview()) return static_cast<Board>(b);
    return std::nullopt;
}

// Boards are only detached, not destroyed, so their labels keep their texts. autoButtonClick and
// autoStopButtonClick rely on that when they copy texts from one board to another.
void LMBreakEggViewController::removeAllEggSubView() {
    for (auto& board : boards_)
        if (board) board->removeFromSuperview();
}

// Swaps the attached board. For the two boards tagged in pairs, the strips are hidden at grade 0,
// where there is no title or value to show, for example when auto mode starts on a new egg.
// currentEggid_ must therefore be up to date before the call.
void LMBreakEggViewController::showBoard(Board which) {
    if (which == KeepBreakingBoard || which == AutoBoard) {
        const int first = which == KeepBreakingBoard ? 8 : 10;
        for (int tag : {first, first + 1})
            if (auto* strip = boards_[which]->viewWithTag(tag)) strip->setHidden(currentEggid_ == 0);
    }
    removeAllEggSubView();
    view().addSubview(boards_[which]);
    // A board reaches down to the bottom of the view and would lie over the target button, so the
    // button is raised after each swap. The cover, if still there, goes above both.
    view().bringSubviewToFront(numberButon_.get());
    if (auto* cover = view().viewWithTag(kCoverTag); cover && cover != &view()) view().bringSubviewToFront(cover);
}

// Resets the picture as well, because after a broken egg the still image shows the shell. The
// grade is left alone.
void LMBreakEggViewController::creatBeginView() {
    setEggPicture(0);
    showBoard(BeginBoard);
}
void LMBreakEggViewController::creatNoAutoBreakView() { showBoard(KeepBreakingBoard); }
void LMBreakEggViewController::creatAutoBreakView() { showBoard(AutoBoard); }
void LMBreakEggViewController::creatAgainOrOverView() { showBoard(BrokenBoard); }
void LMBreakEggViewController::creatMaxEggView() { showBoard(MaxBoard); }

// The file name follows the grade: grade 3 shows egg_3.png.
void LMBreakEggViewController::setEggPicture(int grade) {
    eggBackgroundImageView_->setImage(ui::Image::named("egg_" + std::to_string(grade) + ".png"));
}

void LMBreakEggViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    if (auto* nav = lmNavigationController()) nav->showNavigationbar(true);
    // A recharge made from here answered the recharge centre's balance question, not ours.
    if (balancePointLabel_) updateBalanceLabel();
}

// Runs when another page is pushed as well as when this one is popped. An auto run stops in both
// cases, so the countdown sends no smash from behind another page; the delegates are given up only
// once the screen has left the stack.
void LMBreakEggViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    // The picker sheet hangs on the window, not on this view, so it would stay up if it were not
    // removed here.
    if (auto* window = ui::Window::keyWindow())
        if (auto* sheet = window->viewWithTag(kPickerSheetTag); sheet && sheet != window) sheet->removeFromSuperview();
    LMRoomSidePage::hideBarsOverRoom(lmNavigationController());
    if (isAutoBreakEgg_) autoStopButtonClick();
    if (LMRoomSidePage::leftStack(*this, navigationController())) releaseDelegates();
}

// --- Requests --------------------------------------------------------------------------------

void LMBreakEggViewController::getUserEggOldState() {
    // The manager is shared and has one delegate slot, so this screen claims it again before each
    // request; otherwise the reply could go to whoever set it last.
    auto& manager = LMOtherWebClientManager::defaultWebClient();
    manager.setDelegate(this);
    manager.getUserEggState(std::to_string(theUserID_), eggRoomId_);
}

// Reached from the end of the hammer swing and from the end of the countdown. It does not look at
// the busy flag; the buttons that start a round do.
void LMBreakEggViewController::sendSmash() {
    auto& manager = LMOtherWebClientManager::defaultWebClient();
    manager.setDelegate(this);
    manager.beginEggCheck(std::to_string(theUserID_), eggRoomId_);
}

// Leaves the tip on screen for kCloseDelay before closing. The task belongs to eggToken_, so
// leaving earlier cancels it.
void LMBreakEggViewController::closeLater() {
    foundation::RunLoop::main().schedule(eggToken_, kCloseKey, kCloseDelay, [this] {
        // Only this screen, never the one under it.
        if (auto* nav = navigationController(); nav && nav->topViewController() == this) endButtonClick();
    });
}

// Answers the first load, the reload after a failed round and the reload after a cash-out. Both
// flags are cleared first, so no path out of here leaves the screen busy or in auto mode. Any
// failure shows a tip and closes the screen shortly after.
void LMBreakEggViewController::OnUserEggState(const std::optional<std::string>& reply) {
    isLodingHttp_ = false;
    isAutoBreakEgg_ = false;
    auto fail = [this](const char* key, const char* fallback) {
        addTipView(text(key, fallback));
        closeLater();
        removeLoadViewWithTitle();
    };
    if (!reply) return fail("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！");
    const auto body = successBody(*reply);
    if (!body) return fail("ERROR_JSON", "解析数据错误");
    // Removed once the reply is a success, before the grade is checked. With no usable grade the
    // screen is therefore uncovered while it waits to close.
    if (auto* cover = view().viewWithTag(kCoverTag); cover && cover != &view()) cover->removeFromSuperview();
    const auto grade = gradeOf(*body);
    if (!grade) return fail("BREAK_EGG_LOAD_GRADE_ERR", "无法获取当前等级");
    stateKnown_ = true;
    currentEggid_ = *grade;
    // Capped so that picker rows and names stay within the grade table: a service limit of 12
    // would be used as 10.
    maxeggCount_ = std::min(foundation::json::intValue(*body, "maxegg"), kMaxGrade);
    useLabel_->setText(LMRoomSidePage::fill(text("BREAK_EGG_USE_UPOINT", "凿蛋消耗:%@Zu"), {field(*body, "price")}));
    setEggPicture(currentEggid_);
    const std::string name = eggName(currentEggid_), grade_ = field(*body, "eggid");
    const std::string price = LMRoomSidePage::fill(text("BREAK_EGG_PRICE", "价值:%@币"), {field(*body, "paycash")});
    // The payout is tested first: nothing to cash out means a fresh start whatever the grade.
    // Otherwise the top grade gets its own board, and any other grade gets the keep-or-cash board.
    // With a limit of 10, grade 3 and a payout of 50, stat 1 gives the raised title and any other
    // stat the fallen one.
    if (foundation::json::intValue(*body, "paycash") <= 0) {
        creatBeginView();
    } else if (currentEggid_ == maxeggCount_) {
        titleLabels_[MaxBoard]->setText(LMRoomSidePage::fill(text("BREAK_EGG_SUC", "恭喜凿出%@(%@级)"), {name, grade_}));
        valueLabels_[MaxBoard]->setText(price);
        creatMaxEggView();
    } else {
        const bool raised = foundation::json::intValue(*body, "stat") == 1;
        titleLabels_[KeepBreakingBoard]->setText(
            raised ? LMRoomSidePage::fill(text("BREAK_EGG_SUC", "恭喜凿出%@(%@级)"), {name, grade_})
                   : LMRoomSidePage::fill(text("BREAK_EGG_FALSE", "蛋变回%@(%@级)"), {name, grade_}));
        valueLabels_[KeepBreakingBoard]->setText(price);
        creatNoAutoBreakView();
    }
    removeLoadViewWithTitle();
}

// After a smash the boards are off the view, so the tip alone would leave the player without
// buttons. The state request brings back a board that matches the service, or closes the screen if
// it fails too.
void LMBreakEggViewController::failedRound(const char* key, const char* fallback) {
    addTipView(text(key, fallback));
    getUserEggOldState();
}

// Asks for the balance again after each round, failed ones included. The delegate is claimed again
// first because the recharge centre may have taken it.
void LMBreakEggViewController::afterRound() {
    LMManagerSeam::setAccountDelegate(this);
    LMManagerSeam::GetUserValue();
    // The back item stays usable throughout.
}

// The prefix picks the animation and the code says what follows it in gifAnimationFinish: 0 and 1
// the keep-or-cash board, 2 the broken board, 3 the top board, 4 another auto round, 5 the same
// after the egg broke.
void LMBreakEggViewController::playEgg(const char* prefix, int code) { gifImageView_->setImageName(prefix, code); }

void LMBreakEggViewController::OnBeginEggCheck(const std::optional<std::string>& reply) {
    // The flag drops before the animation has run. The boards are still detached at that point, so
    // none of their buttons can start a second round meanwhile.
    isLodingHttp_ = false;
    const auto body = reply ? successBody(*reply) : std::nullopt;
    const auto grade = body ? gradeOf(*body) : std::nullopt;
    const int stat = body ? foundation::json::intValue(*body, "stat") : 0;
    const std::string statText = body ? field(*body, "stat") : "";
    // The number alone cannot tell a real 0 from a missing or unreadable stat, so the text is
    // compared. A grade is required for 1 and 0 but not for -2.
    const bool knownStat = statText == "1" || statText == "0" || statText == "-2";
    if (!reply) {
        isAutoBreakEgg_ = false;
        failedRound("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！");
    } else if (!body || !knownStat || (stat != -2 && !grade)) {
        // A reply the screen cannot show leaves the state to the service.
        isAutoBreakEgg_ = false;
        failedRound("ERROR_JSON", "解析数据错误");
    } else if (stat == -2) {
        // Too little balance: no animation follows, so the board has to be put back here. This
        // test must come before the flag is cleared, because only an auto run has its latest texts
        // on AutoBoard; the other board would still show those from before the run.
        if (isAutoBreakEgg_) {
            titleLabels_[KeepBreakingBoard]->setText(titleLabels_[AutoBoard]->text());
            valueLabels_[KeepBreakingBoard]->setText(valueLabels_[AutoBoard]->text());
        }
        isAutoBreakEgg_ = false;
        if (currentEggid_ != 0) creatNoAutoBreakView();
        else creatBeginView();
        LMViewUitily::defaultUitily().balanceNoEnoughAlert();
    } else {
        // Set before the branches below, which compare it with the limit and the target;
        // gifAnimationFinish reads it again for the picture.
        currentEggid_ = *grade;
        useLabel_->setText(LMRoomSidePage::fill(text("BREAK_EGG_USE_UPOINT", "凿蛋消耗:%@Zu"), {field(*body, "price")}));
        const std::string name = eggName(currentEggid_), gradeText = field(*body, "eggid");
        const std::string raisedTitle = LMRoomSidePage::fill(text("BREAK_EGG_SUC", "恭喜凿出%@(%@级)"), {name, gradeText});
        const std::string downTitle = LMRoomSidePage::fill(text("BREAK_EGG_FALSE", "蛋变回%@(%@级)"), {name, gradeText});
        const std::string price = LMRoomSidePage::fill(text("BREAK_EGG_PRICE", "价值:%@币"), {field(*body, "paycash")});
        auto setTexts = [&](Board which, const std::string& title) {
            titleLabels_[which]->setText(title);
            valueLabels_[which]->setText(price);
        };
        if (stat == 1) {
            if (!isAutoBreakEgg_) {
                // In manual play a raise ends on the top board at the limit and on the
                // keep-or-cash board below it. The texts are written now, while the board itself
                // waits for the animation.
                const bool top = currentEggid_ == maxeggCount_;
                setTexts(top ? MaxBoard : KeepBreakingBoard, raisedTitle);
                playEgg("up_", top ? 3 : 0);
            } else {
                setTexts(AutoBoard, raisedTitle);
                // The limit is tested before the target, so a target equal to the limit ends on
                // the top board.
                if (currentEggid_ == maxeggCount_) {
                    isAutoBreakEgg_ = false;
                    setTexts(MaxBoard, raisedTitle);
                    playEgg("up_", 3);
                } else if (currentEggid_ >= targetGrade()) {
                    isAutoBreakEgg_ = false;
                    setTexts(KeepBreakingBoard, raisedTitle);
                    playEgg("up_", 0);
                } else {
                    playEgg("up_", 4);
                }
            }
        } else if (isAutoBreakEgg_) {
            // A fall does not end an auto run. Above grade 0 it goes on with the lower egg; at
            // grade 0 code 5 clears the old texts and goes on with a new one.
            if (currentEggid_ > 0) {
                setTexts(AutoBoard, downTitle);
                playEgg("down_", 4);
            } else {
                setEggPicture(0);
                playEgg("over_", 5);
            }
        } else if (currentEggid_ > 0) {
            setTexts(KeepBreakingBoard, downTitle);
            playEgg("down_", 1);
        } else {
            // The still egg is taken away so that it does not show behind the breaking animation
            // in the same frame.
            eggBackgroundImageView_->setImage(nullptr);
            playEgg("over_", 2);
        }
    }
    // Reached on every path, including the failed ones and the one short of balance.
    afterRound();
}

void LMBreakEggViewController::gifAnimationFinish(int code) {
    // Done first, because case 2 has to replace this picture with the broken shell.
    setEggPicture(currentEggid_);
    switch (code) {
        case 0:
        case 1: creatNoAutoBreakView(); break;
        case 2:
            creatAgainOrOverView();
            eggBackgroundImageView_->setImage(ui::Image::named("over_9.png"));
            break;
        case 3: creatMaxEggView(); break;
        case 5:
            titleLabels_[AutoBoard]->setText("");
            valueLabels_[AutoBoard]->setText("");
            [[fallthrough]];
        case 4:
            // The flag can change while the animation plays: opening the rules page stops the run
            // through viewWillDisappear. The stop path is then taken again to put up the right
            // board.
            if (isAutoBreakEgg_) {
                creatAutoBreakView();
                startTimer();
            } else {
                autoStopButtonClick();
            }
            break;
        default: break;
    }
}

// --- Buttons ---------------------------------------------------------------------------------

void LMBreakEggViewController::beginButtonClick() {
    // A second tap is ignored until the reply arrives. Taking the boards away also removes the
    // buttons during the swing.
    if (isLodingHttp_) return;
    isLodingHttp_ = true;
    removeAllEggSubView();
    // The hammer turns 60 degrees and back, each leg lasting kHammerLeg. The request goes out in
    // the completion of the second leg, so a reply cannot start its animation during the swing.
    ui::View::animate(kHammerLeg, 0, ui::kAnimationCurveLinear,
        [this] { hammerImageView_->setTransform(ui::AffineTransform::rotation(-M_PI / 3)); },
        [this](bool) {
            ui::View::animate(kHammerLeg, 0, ui::kAnimationCurveLinear,
                [this] { hammerImageView_->setTransform(ui::AffineTransform::identity()); },
                [this](bool) { sendSmash(); });
        });
}

void LMBreakEggViewController::autoButtonClick() {
    // Tested before the busy flag is set, so a refusal changes nothing. At grade 5 with a target
    // of 5 the run would have nothing to do.
    if (currentEggid_ >= targetGrade()) {
        addTipView(text("BREAK_EGG_GRADE_ERR", "当前等级无法自动凿蛋，请重新选择"));
        return;
    }
    if (isLodingHttp_) return;
    isLodingHttp_ = true;
    removeAllEggSubView();
    isAutoBreakEgg_ = true;
    // An egg already in play carries its title and value over to AutoBoard; a new egg starts with
    // empty texts, and showBoard hides its strips.
    const bool fromEgg = currentEggid_ != 0;
    titleLabels_[AutoBoard]->setText(fromEgg ? titleLabels_[KeepBreakingBoard]->text() : "");
    valueLabels_[AutoBoard]->setText(fromEgg ? valueLabels_[KeepBreakingBoard]->text() : "");
    creatAutoBreakView();
    startTimer();
}

// Cancels first so that two countdowns cannot run together. The same interval is the first delay
// and the repeat.
void LMBreakEggViewController::startTimer() {
    foundation::RunLoop::main().cancel(eggToken_, kCountdownKey);
    foundation::RunLoop::main().schedule(eggToken_, kCountdownKey, kCountdownTick, [this] { updateTimeAfterLabel(); },
                                         kCountdownTick);
}

// Counts down one step a tick. Starting at 3, the ticks show 3, 2 and 1; the fourth reaches 0,
// hides the label, resets the counter for the next round and sends the smash.
void LMBreakEggViewController::updateTimeAfterLabel() {
    const int shown = currentTimerTag_;
    afterTimeLabel_->setHidden(false);
    afterTimeLabel_->setText(std::to_string(shown));
    --currentTimerTag_;
    if (shown > 0) return;
    currentTimerTag_ = 3;
    // The task repeats, so without this it would begin a new count while the reply is pending.
    foundation::RunLoop::main().cancel(eggToken_, kCountdownKey);
    afterTimeLabel_->setHidden(true);
    if (!isAutoBreakEgg_) return;
    // Takes the stop button away for as long as the request and its animation last.
    removeAllEggSubView();
    sendSmash();
}

// Serves the stop button, viewWillDisappear and an animation that ends after the run was stopped.
// The counter goes back to 3 so the next run does not begin partway through.
void LMBreakEggViewController::autoStopButtonClick() {
    isAutoBreakEgg_ = false;
    foundation::RunLoop::main().cancel(eggToken_, kCountdownKey);
    isLodingHttp_ = false;
    currentTimerTag_ = 3;
    if (afterTimeLabel_) afterTimeLabel_->setHidden(true);
    if (currentEggid_ == 0) {
        creatBeginView();
        return;
    }
    creatNoAutoBreakView();
    // KeepBreakingBoard may still hold texts from before the run, so the latest ones are copied
    // over.
    titleLabels_[KeepBreakingBoard]->setText(titleLabels_[AutoBoard]->text());
    valueLabels_[KeepBreakingBoard]->setText(valueLabels_[AutoBoard]->text());
}

void LMBreakEggViewController::paycashButtonClick() {
    if (isLodingHttp_) return;
    isLodingHttp_ = true;
    // Taken before the request, while the egg and its board are still on view; the picture goes
    // with a later share.
    screenImage_ = getScreen();
    auto& manager = LMOtherWebClientManager::defaultWebClient();
    manager.setDelegate(this);
    manager.endEggCheck(std::to_string(theUserID_), eggRoomId_);
}

// Draws at scale 1 and shifts the view up by 50 points. The cost and balance lines, which end at
// 50, fall outside the picture, and its lower edge meets the bottom of the view.
ui::ImagePtr LMBreakEggViewController::getScreen() {
    const double b = boardHeight();
    ui::Canvas canvas(ui::Size{320, b}, 1);
    canvas.translate(0, -50);
    view().layer().renderInContext(canvas);
    return canvas.makeImage();
}

void LMBreakEggViewController::OnEndEggCheck(const std::optional<std::string>& reply) {
    isLodingHttp_ = false;
    isAutoBreakEgg_ = false;
    const auto body = reply ? successBody(*reply) : std::nullopt;
    const auto grade = body ? gradeOf(*body) : std::nullopt;
    if (!reply) {
        failedRound("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！");
    } else if (!body || !grade) {
        failedRound("BREAK_EGG_END_ERR", "收获奖励失败");
    } else {
        // Kept apart from currentEggid_, because closing the alert reloads the state while the
        // share text still needs the grade that was cashed out.
        shareEggid_ = *grade;
        sharePaynum_ = foundation::json::intValue(*body, "paynum");
        std::vector<std::string> buttons{text("ALERT_BUTTON_OK", "确定")};
        // The share button is added from grade 4 up and lands at index 1, which the alert handler
        // tests. At grade 3 the list holds the OK button alone.
        if (shareEggid_ >= 4) buttons.push_back(text("ALERT_BUTTTON_SHARE_OK", "确定并分享"));
        auto& utility = LMViewUitily::defaultUitily();
        utility.showAlerTitle(text("ALERT_BUTTON_TITLE", "提示"), this,
                              LMRoomSidePage::fill(text("BREAK_EGG_END", "恭喜您将鸡蛋凿到%@(%@级)，获得%@Zu奖励"),
                                                   {eggName(shareEggid_), field(*body, "eggid"), field(*body, "paynum")}),
                              "", buttons);
        // The tag lets the click handler tell this alert from those it passes on to the base
        // class.
        if (auto alert = utility.mainAlert()) alert->setTag(kCashOutAlertTag);
    }
    afterRound();
}

void LMBreakEggViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    if (alertView.tag() != kCashOutAlertTag) return LMHallBaseViewController::alertViewClickedButtonAtIndex(alertView, buttonIndex);
    if (buttonIndex == 1) showShareView();
    // The cashed-out egg is gone, so its texts are cleared, and the state request then decides the
    // next board.
    titleLabels_[KeepBreakingBoard]->setText("");
    valueLabels_[KeepBreakingBoard]->setText("");
    getUserEggOldState();
}

// The sheet calls back with the chosen platform, or with nothing. The share values are zeroed in
// both cases, after sharePlatform has built its text from them.
void LMBreakEggViewController::showShareView() {
    auto sheet = std::make_shared<LMShareSheetView>(LMApplicationShell::uMShareArray(),
                                                    [this](const std::optional<std::string>& platform) {
                                                        if (platform) sharePlatform(*platform);
                                                        shareEggid_ = 0;
                                                        sharePaynum_ = 0;
                                                    });
    sheet->setTag(kShareSheetTag);
    sheet->showInView(view());
}

void LMBreakEggViewController::sharePlatform(const std::string& platform) {
    const auto room = LMCurrentContext::currentRoom();
    const std::string roomName = room ? room->name().value_or("") : "";
    const std::string roomId = room ? std::to_string(room->ID()) : "0";
    kits::ShareKit::Record record;
    // Six values for the six placeholders of the template, in the same order and all passed as
    // text. Without a room the name is empty and the number is 0.
    record.text = LMRoomSidePage::fill(
        text("BREAK_EGG_SHARE_MESSAGE", "我正在%@(%lld)房间玩#凿金蛋游戏#，已经凿到%@(%d级)，获得%dZu奖励，大家一起来玩吧%@"),
        {roomName, roomId, eggName(shareEggid_), std::to_string(shareEggid_), std::to_string(sharePaynum_),
         LMUitily::defaultUitily().appLicationURL()});
    if (screenImage_) record.picture = screenImage_->pngData();
    record.wxMessageType = 2;
    auto& kit = kits::ShareKit::shared();
    // The platform was already picked in this screen's own sheet, so the kit gets just that one
    // and it is tapped in code. The tap has to follow the presentation.
    kit.presentSheet(std::any(static_cast<ui::ViewController*>(this)), record, {platform},
                     LMShareSheetView::resultTip(*this));
    kit.tapTarget(platform);
}

void LMBreakEggViewController::endButtonClick() {
    // Pops only while this screen is on top, so a repeated tap during the transition does not
    // remove the page below.
    if (auto* nav = navigationController(); nav && nav->topViewController() == this) nav->popViewControllerAnimated(true);
}

// The address is set before the push so that it is there when the page loads its view. The push
// also ends a running auto round through viewWillDisappear.
void LMBreakEggViewController::appInfoButton() {
    auto page = std::make_shared<LMAppInfoWebViewController>();
    page->setShouldShowTabBar(false);
    page->setUrl(LMServiceConfig::roomWebRoot() + kRulesPath);
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

// Shows the balance held by the current user object and sends no request; without a user it shows
// 0.
void LMBreakEggViewController::updateBalanceLabel() {
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    char line[160];
    std::snprintf(line, sizeof line, "%lld", static_cast<long long>(user ? user->userBalance() : 0));
    balancePointLabel_->setText(LMRoomSidePage::fill(text("CURRENT_BALANCEPOINT", "当前余额:%lld Zu"), {line}));
}

void LMBreakEggViewController::OnOMGUserBalance() { updateBalanceLabel(); }

// Gives an empty vector when the resource is not found, and also when its file cannot be opened,
// since the stream then yields no bytes.
std::vector<uint8_t> LMBreakEggViewController::getImageDataWithName(const std::string& name) {
    const std::string path = ui::resourcePath(name);
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- Picker ----------------------------------------------------------------------------------

int LMBreakEggViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) {
    // One row for each grade from 4 to the limit: a limit of 10 gives 7 rows, a limit of 3 gives
    // none. Until a state reply has set the limit, the count rests on its initial value.
    return maxeggCount_ >= 4 ? maxeggCount_ - 3 : 0;
}

std::optional<std::string> LMBreakEggViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    // Row 0 is grade 4 and row 6 is grade 10; a row past the grade table gives an empty title.
    const int grade = row + 4;
    return grade <= kMaxGrade ? std::to_string(grade) : std::string();
}

// Writes the choice straight into the button while the wheel is used, so the target changes before
// the sheet is confirmed. didCanceled undoes it.
void LMBreakEggViewController::pickerViewDidSelectRow(ui::PickerView& picker, int row, int component) {
    numberButon_->setTitle(pickerViewTitleForRow(picker, row, component).value_or(""));
}

void LMBreakEggViewController::selectNumberButton() {
    // Remembered before the wheel can overwrite the title, for didCanceled to restore.
    oldNumber_ = targetGrade();
    if (!picker_) {
        picker_ = std::make_shared<ui::PickerView>(ui::Rect(0, 44, 320, 216));
        picker_->setShowsSelectionIndicator(true);
        picker_->setDataSource(this);
        picker_->setDelegate(this);
    }
    // The picker is kept between openings while the limit may have changed with a newer state
    // reply, so its rows are read again.
    picker_->reloadAllComponents();
    // Row 1 ("5") when there is one.
    if (pickerViewNumberOfRowsInComponent(*picker_, 0) > 1) picker_->selectRow(1, 0, false);
    const double h = ui::Screen::mainScreen().bounds().height();
    auto sheet = std::make_shared<CB_ToolbarView>();
    // Starts just below the screen and slides up by its own height of 260, made of 44 points for
    // the toolbar and 216 for the picker.
    sheet->setFrame(ui::Rect(0, h, 320, 260));
    sheet->setTag(kPickerSheetTag);
    if (!toolbarForwarder_) toolbarForwarder_ = std::make_shared<ToolbarForwarder>(this);
    sheet->setDelegate(toolbarForwarder_);
    sheet->addSubview(picker_);
    if (auto* window = ui::Window::keyWindow()) {
        // Removes a sheet that is still up, so opening twice leaves one on the window.
        if (auto* old = window->viewWithTag(kPickerSheetTag); old && old != window) old->removeFromSuperview();
        window->addSubview(sheet);
        ui::View::animate(0.5, [sheet, h] { sheet->setFrame(ui::Rect(0, h - 260, 320, 260)); });
    }
}

void LMBreakEggViewController::didFinashed() {
    // The wheel opens on row 1 by code, and the title is changed only by the selection callback.
    // If the title was "7" and the player confirms without turning the wheel, this sets the "5"
    // that the wheel shows.
    if (picker_ && pickerViewNumberOfRowsInComponent(*picker_, 0) > 1 && picker_->selectedRowInComponent(0) == 1)
        numberButon_->setTitle("5");
    if (auto* window = ui::Window::keyWindow())
        if (auto* sheet = window->viewWithTag(kPickerSheetTag); sheet && sheet != window) sheet->removeFromSuperview();
}

void LMBreakEggViewController::didCanceled() {
    // Puts back the target from before the sheet opened, whatever rows were passed on the way.
    numberButon_->setTitle(std::to_string(oldNumber_));
    if (auto* window = ui::Window::keyWindow())
        if (auto* sheet = window->viewWithTag(kPickerSheetTag); sheet && sheet != window) sheet->removeFromSuperview();
}
