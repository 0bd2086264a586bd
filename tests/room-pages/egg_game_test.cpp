// The golden-egg game against the simulated service's scripted rounds: the cover until the
// state reply, a smash by hand with its hammer and animation times, the automatic loop with
// its countdown and its stops, cash-outs and their alerts; and the replies the screen
// cannot show, fed to it directly.
#include "room/web/LMBreakEggViewController.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "room/web/LMAppInfoWebViewController.h"
#include "tests/room-pages/SidePageTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/ShareKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <map>
#include "platform/ui/webview/RecordingWebEngine.h"

#include <gtest/gtest.h>

namespace {

using Board = LMBreakEggViewController::Board;
using side_page_test::SidePageTest;

// Plays the egg game's screen against a local service whose replies are scripted per round. A test
// sets the round, opens the page, waits for the cover to go, presses buttons found by their
// picture names and checks the board that follows. Two kinds of time are involved: the driver's
// clock moves the hammer, the countdown and the animations, while waitFor lets real time pass
// until a reply arrives. Some tests skip the service and hand reply texts to the page's handlers,
// or build the page outside the navigation stack to measure it.
class EggGameTest : public SidePageTest {
protected:
    void SetUp() override {
        SidePageTest::SetUp();
        // The recording engine is in place before any page opens, so the rules page can load its
        // address without a real web view.
        ui::RecordingWebEngine::install();
    }
    void TearDown() override {
        // The page goes first, while the window and the navigation controller still exist. The
        // engine factory is cleared last, when no page is left that could ask for one.
        page.reset();
        SidePageTest::TearDown();
        ui::WebView::setEngineFactory({});
    }
    // Must run before the page opens, because the page asks for its state as soon as it appears.
    // Without smashes or a cash-out, the service is given empty ones.
    void round(const nlohmann::json& state, const nlohmann::json& smashes = nlohmann::json::array(),
               const nlohmann::json& cashout = nlohmann::json::object()) {
        webCommand("eggRound", {{"state", state}, {"smashes", smashes}, {"cashout", cashout}});
    }
    // For example egg(6, 1, 600, 7) is an egg at grade 6, worth 600, one step below a maximum of
    // 7.
    static nlohmann::json egg(int grade, int stat, int paycash, int maxegg = 10) {
        return {{"eggid", grade}, {"stat", stat}, {"price", "100"}, {"paycash", paycash}, {"maxegg", maxegg}};
    }
    // A stat of 1 raises the egg to the given grade and 0 knocks it down to it, where grade 0
    // means broken. The low-balance answer, -2, carries no grade and is written out by the tests
    // themselves.
    static nlohmann::json smash(int stat, int grade, int paycash = 200) {
        return {{"stat", stat}, {"eggid", grade}, {"price", "100"}, {"paycash", paycash}};
    }
    // Returns without waiting for the state reply, so a test can still look at the cover. openAt
    // is the form that waits.
    void open() {
        page = std::make_shared<LMBreakEggViewController>();
        page->setShouldShowTabBar(false);
        nav->pushViewController(page, true);
        driver->advance(0.5);
    }
    bool covered() { return page->view().viewWithTag(LMBreakEggViewController::kCoverTag) != nullptr; }
    // The count grows over the whole test, so callers compare it with the total number of smashes
    // so far.
    size_t requests(const std::string& name) { return webRequests("roomWeb", "eggmobile/" + name).size(); }
    // The buttons are pictures without a text, so the image name serves as their accessibility
    // label.
    ui::Button* button(const char* image) {
        return dynamic_cast<ui::Button*>(driver->findByAccessibilityLabel(image));
    }
    // Returns void because the ASSERT macros can only be used in a function that does. The image
    // name in the message tells which button was missing.
    void press(const char* image) {
        ui::Button* b = button(image);
        ASSERT_NE(b, nullptr) << image;
        ASSERT_TRUE(driver->tap(*b)) << image;
    }
    // The script has to be in place before the page asks for it. Once the cover is gone the state
    // reply has been handled and a board can be relied on.
    void openAt(const nlohmann::json& state, const nlohmann::json& smashes = nlohmann::json::array(),
                const nlohmann::json& cashout = nlohmann::json::object()) {
        round(state, smashes, cashout);
        open();
        ASSERT_TRUE(waitFor([&] { return !covered(); }));
    }

    std::shared_ptr<LMBreakEggViewController> page;
};

TEST_F(EggGameTest, CoverStaysUntilTheStateReplyThenTheBeginBoard) {
    // Grade 0 with nothing to cash out leads to the begin board.
    round(egg(0, 1, 0));
    // The state answer comes late enough to see the cover first.
    webCommand("script", {{"route", "roomWeb/eggmobile/get_useregg.php"}, {"count", 1}, {"delay", 1.5}});
    open();
    EXPECT_TRUE(covered());
    // No board may show under the cover, since the page does not know the grade until the reply is
    // in.
    EXPECT_FALSE(page->shownBoard().has_value());
    ASSERT_TRUE(waitFor([&] { return !covered(); }));
    EXPECT_EQ(page->shownBoard(), Board::BeginBoard);
    EXPECT_EQ(page->useLabel()->text(), "凿蛋消耗:100Zu");
    const auto state = webRequests("roomWeb", "eggmobile/get_useregg.php");
    ASSERT_EQ(state.size(), 1u);
    const auto form = pairs(state[0]["form"]);
    // The form is compared by position, so the order of the parameters is checked along with their
    // values.
    EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"user_id", "900001"}));
    EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"roomid", "10001"}));
    widget_test::expectSnapshotWithContent(*driver, "egg-begin");
}

TEST_F(EggGameTest, TheServicesOwnGameIsPlayedWithoutAScript) {
    // The service's standing egg: the state, smashes by hand and their boards, never the
    // failure of an unreadable reply.
    open();
    ASSERT_TRUE(waitFor([&] { return !covered(); }));
    ASSERT_EQ(page->shownBoard(), Board::BeginBoard);
    // The outcome of these smashes is not scripted, so the loop reads the board and presses the
    // button that belongs to it. An egg at the maximum cannot be smashed further and ends the loop
    // early.
    for (size_t smashes = 1; smashes <= 3; ++smashes) {
        SCOPED_TRACE(smashes);
        if (page->shownBoard() == Board::MaxBoard) break;
        if (page->shownBoard() == Board::BrokenBoard) {
            // A broken egg has to be replaced first; this leads back to a board with a smash
            // button.
            press("eggagainButton");
            driver->advance(0.5);
        }
        press(page->shownBoard() == Board::KeepBreakingBoard ? "eggKeepButton" : "eggbginButton");
        // The wait moves the driver's clock as well, because the request leaves only after the
        // hammer's swing and the board returns only after the animation. Real waiting alone would
        // never get there.
        ASSERT_TRUE(waitFor([&] {
            driver->advance(0.1);
            return requests("egg_check.php") == smashes && page->shownBoard().has_value();
        }));
        EXPECT_EQ(driver->findByText("解析数据错误"), nullptr);
        // A failed state reply closes the page after a delay, so the page still being on top shows
        // that no such failure happened.
        EXPECT_EQ(nav->topViewController(), static_cast<ui::ViewController*>(page.get()));
    }
}

TEST_F(EggGameTest, ManualSmashSwingsTheHammerThenPlaysTheRaise) {
    openAt(egg(0, 1, 0), nlohmann::json::array({smash(1, 1)}));
    // The answer reaches the screen only once the clock has stopped, so the animation's
    // time is counted from its arrival.
    webCommand("script", {{"route", "roomWeb/eggmobile/egg_check.php"}, {"count", 1}, {"delay", 0.3}});
    press("eggbginButton");
    // Pressing hides the boards at once, so a second smash cannot be started while the first is
    // running.
    EXPECT_FALSE(page->shownBoard().has_value());
    driver->advance(0.25);
    // The angle is recovered from the transform's matrix: atan2(b, a) gives -60 degrees a quarter
    // of a second into the swing.
    EXPECT_NEAR(std::atan2(page->hammerImageView()->transform().b, page->hammerImageView()->transform().a), -M_PI / 3, 1e-6);
    driver->advance(0.7);
    // Gives a request sent too early the chance to arrive and be counted. At this point 0.95
    // seconds have passed since the press.
    settle(0.2);
    EXPECT_EQ(requests("egg_check.php"), 0u);
    // This brings the time since the press to 1.05 seconds: the smash is asked for when the
    // swing's full second is over, not at the press.
    driver->advance(0.1);
    ASSERT_TRUE(waitFor([&] { return page->gifImageView()->isPlaying(); }));
    EXPECT_EQ(requests("egg_check.php"), 1u);
    EXPECT_FALSE(page->shownBoard().has_value());
    // The raise animation lasts two seconds. At 1.95 the board must still be away, and at 2.05 it
    // must be back.
    driver->advance(1.95);
    EXPECT_FALSE(page->shownBoard().has_value());
    driver->advance(0.1);
    EXPECT_EQ(page->shownBoard(), Board::KeepBreakingBoard);
    EXPECT_EQ(page->titleLabel(Board::KeepBreakingBoard).text(), "恭喜凿出纹蛋(1级)");
    // The value comes from the smash reply, whose paycash is 200 by default, and not from the
    // opening state, which had 0.
    EXPECT_EQ(page->valueLabel(Board::KeepBreakingBoard).text(), "价值:200币");
    widget_test::expectSnapshotWithContent(*driver, "egg-keep-breaking");
}

TEST_F(EggGameTest, AutomaticFromZeroCountsDownAndStopsAtTheTarget) {
    nlohmann::json smashes = nlohmann::json::array();
    // Each reply raises the egg by one grade and is worth 100 times that grade. No target is set,
    // so the screen's default of 5 applies.
    for (int g = 1; g <= 5; ++g) smashes.push_back(smash(1, g, 100 * g));
    openAt(egg(0, 1, 0), smashes);
    press("eggAutoButton");
    EXPECT_EQ(page->shownBoard(), Board::AutoBoard);
    // At grade 0 there is no result to announce yet, so the title is empty.
    EXPECT_EQ(page->titleLabel(Board::AutoBoard).text(), "");
    for (int g = 1; g <= 5; ++g) {
        SCOPED_TRACE(g);
        std::vector<std::string> shown;
        // The countdown moves every half second: 3 at 0.5, 2 at 1.0, 1 at 1.5, and the smash goes
        // out at 2.0. The short wait after the loop checks that the request has not left while 1
        // is still showing.
        for (int tick = 0; tick < 3; ++tick) {
            driver->advance(0.5);
            shown.push_back(page->afterTimeLabel()->text());
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
        if (g == 1) widget_test::expectSnapshotWithContent(*driver, "egg-countdown");
        settle(0.1);
        EXPECT_EQ(requests("egg_check.php"), static_cast<size_t>(g - 1));
        driver->advance(0.5);
        ASSERT_TRUE(waitFor([&] { return page->gifImageView()->isPlaying(); }));
        EXPECT_EQ(requests("egg_check.php"), static_cast<size_t>(g));
        // Just over the animation's two seconds, so the next countdown has begun but has not shown
        // its first number yet.
        driver->advance(2.05);
    }
    EXPECT_FALSE(page->isAutoBreakEgg());
    EXPECT_EQ(page->shownBoard(), Board::KeepBreakingBoard);
    EXPECT_EQ(page->titleLabel(Board::KeepBreakingBoard).text(), "恭喜凿出银蛋(5级)");
    // Longer than a whole countdown, so a loop that had not stopped would have asked for a sixth
    // smash by now.
    driver->advance(3);
    EXPECT_EQ(requests("egg_check.php"), 5u);
}

TEST_F(EggGameTest, AutomaticStopsAtTheMaximumAndAtLowBalance) {
    // The egg is one grade below its maximum of 7 and the target is set to 9, so it has to be the
    // maximum that stops the loop.
    openAt(egg(6, 1, 600, 7), nlohmann::json::array({smash(1, 7, 700)}));
    page->numberButon()->setTitle("9");
    press("eggAutoButton");
    driver->advance(2.0);
    ASSERT_TRUE(waitFor([&] { return page->gifImageView()->isPlaying(); }));
    driver->advance(2.05);
    EXPECT_EQ(page->shownBoard(), Board::MaxBoard);
    EXPECT_EQ(page->titleLabel(Board::MaxBoard).text(), "恭喜凿出福蛋(7级)");
    EXPECT_FALSE(page->isAutoBreakEgg());
    // The second half needs a new page with a new round, and openAt puts that one in the page's
    // place.
    popPage();

    openAt(egg(2, 1, 200), nlohmann::json::array({nlohmann::json{{"stat", -2}}}));
    press("eggAutoButton");
    driver->advance(2.0);
    ASSERT_TRUE(waitFor([&] { return driver->visibleAlert() != nullptr; }));
    EXPECT_FALSE(page->isAutoBreakEgg());
    EXPECT_EQ(page->shownBoard(), Board::KeepBreakingBoard);
    // The refused smash must not touch the egg: the grade is still the 2 from the opening state,
    // and the board shows that egg again.
    EXPECT_EQ(page->currentEggid(), 2);
}

TEST_F(EggGameTest, CashOutOffersSharingFromGradeFour) {
    struct Case {
        int grade;
        std::vector<std::string> buttons;
    };
    // Grade 3 is the last without the share button and grade 4 the first with it.
    const Case cases[] = {{3, {"确定"}}, {4, {"确定", "确定并分享"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grade);
        // The egg's value is 100 times the grade but the reply pays 40 times. At grade 4 the
        // message must therefore say 160, taken from the reply, and not the 400 on the board.
        openAt(egg(c.grade, 1, 100 * c.grade), nlohmann::json::array(), {{"paynum", 40 * c.grade}});
        press("eggPaycashButton");
        ASSERT_TRUE(waitFor([&] { return driver->visibleAlert() != nullptr; }));
        ui::AlertView* alert = driver->visibleAlert();
        EXPECT_EQ(alert->tag(), LMBreakEggViewController::kCashOutAlertTag);
        std::vector<std::string> titles;
        for (int i = 0; i < alert->numberOfButtons(); ++i) titles.push_back(alert->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, c.buttons);
        EXPECT_NE(alert->message().find("获得" + std::to_string(40 * c.grade) + "Zu奖励"), std::string::npos);
        // The picture is taken at both grades, whether or not sharing is offered, and is as high
        // as a board.
        ASSERT_NE(page->screenImage(), nullptr);
        EXPECT_DOUBLE_EQ(page->screenImage()->size().height, page->board(Board::BeginBoard)->frame().height());
        driver->advance(0.5);  // the alert's appearance
        widget_test::expectSnapshotWithContent(*driver, "egg-cashout-" + std::to_string(c.grade));
        driver->advance(2.5);  // any tip under it
        ASSERT_TRUE(driver->tapAlertButton("确定"));
        ASSERT_TRUE(waitFor([&] { return page->shownBoard() == Board::BeginBoard; }));
        popPage();
    }
}

TEST_F(EggGameTest, ShareAfterCashOutPostsTheGradeAndTheBoardPicture) {
    // Points the share kit at the simulated service, where the test can read the posted form back.
    kits::ShareKit::shared().setServiceRoot(root("share"));
    openAt(egg(4, 1, 400), nlohmann::json::array(), {{"paynum", 160}});
    press("eggPaycashButton");
    ASSERT_TRUE(waitFor([&] { return driver->visibleAlert() != nullptr; }));
    driver->advance(3);
    ASSERT_TRUE(driver->tapAlertButton("确定并分享"));
    driver->advance(0.5);
    ui::ActionSheet* sheet = driver->visibleActionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), LMBreakEggViewController::kShareSheetTag);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->numberOfButtons() - 1), "取消");
    widget_test::expectSnapshotWithContent(*driver, "egg-share-sheet");
    // The title is taken from the kit, so the test presses the same text the sheet was built with.
    const std::string qzone = *kits::ShareKit::displayNameOf(kits::ShareKit::kQzone);
    ASSERT_TRUE(driver->tapActionSheetButton(qzone));
    // The grade is cleared as soon as a platform is chosen, yet the text posted below still says
    // grade 4. It must therefore be read before it is cleared.
    EXPECT_EQ(page->shareEggid(), 0);
    ASSERT_TRUE(waitFor([&] { return !webRequests("share", "share").empty(); }));
    const auto form = pairs(webRequests("share", "share")[0]["form"]);
    std::map<std::string, std::string> fields(form.begin(), form.end());
    EXPECT_EQ(fields["platform"], "qzone");
    EXPECT_NE(fields["text"].find("我正在欢乐大厅(10001)房间玩#凿金蛋游戏#，已经凿到铜蛋(4级)，获得160Zu奖励"),
              std::string::npos);
    // Looks for the signature at position 0 only, so it proves how the picture starts and does not
    // match the same digits further in.
    EXPECT_EQ(fields["picture"].rfind("89504e47", 0), 0u) << "a PNG of the board";
    EXPECT_EQ(fields["wxtype"], "2");
}

// Replies fed to the screen directly, once the service's first state reply is in.
class EggRepliesTest : public EggGameTest {
protected:
    // Each test starts from a shown grade 2 egg. A reply that cannot be used should leave that
    // egg's board standing, and the tables below count on it.
    void SetUp() override {
        EggGameTest::SetUp();
        openAt(egg(2, 1, 200));
    }
};

TEST_F(EggRepliesTest, StateReplies) {
    struct Case {
        const char* name;
        // No value stands for a request that brought no body at all, which has a different tip
        // from a body that cannot be read.
        std::optional<std::string> reply;
        std::optional<Board> board;
        const char* tip;
        int maxegg;
    };
    // The first four replies fail and keep the board from before. The rest succeed: a maxegg of 15
    // is not taken over and 10 stays, a paycash of 0 gives the begin board even at grade 3, and
    // grade 7 of 7 gives the maximum board.
    const Case cases[] = {
        {"no body", std::nullopt, Board::KeepBreakingBoard, "无法连接网络，请配置您的网络重新尝试！", 10},
        {"failed", R"({"result":"fail"})", Board::KeepBreakingBoard, "解析数据错误", 10},
        {"null grade", R"({"result":"success","eggid":null})", Board::KeepBreakingBoard, "无法获取当前等级", 10},
        {"grade out of range", R"({"result":"success","eggid":"12","maxegg":"10","paycash":"5"})",
         Board::KeepBreakingBoard, "无法获取当前等级", 10},
        {"maxegg 15", R"({"result":"success","eggid":"3","stat":"1","maxegg":"15","paycash":"30","price":"9"})",
         Board::KeepBreakingBoard, nullptr, 10},
        {"paycash 0", R"({"result":"success","eggid":"3","stat":"1","maxegg":"10","paycash":"0","price":"9"})",
         Board::BeginBoard, nullptr, 10},
        {"grade at the maximum", R"({"result":"success","eggid":"7","stat":"1","maxegg":"7","paycash":"70","price":"9"})",
         Board::MaxBoard, nullptr, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock stands still in this loop, so the delayed closing that follows a failed state
        // cannot take the page away between cases.
        page->OnUserEggState(c.reply);
        EXPECT_EQ(page->shownBoard(), c.board);
        if (c.tip) {
            EXPECT_NE(driver->findByText(c.tip), nullptr);
        }
        EXPECT_EQ(page->maxeggCount(), c.maxegg);
        // Puts grade 2 and a maximum of 10 back, so that a case which changed them does not decide
        // the next one's result.
        page->OnUserEggState(R"({"result":"success","eggid":"2","stat":"1","maxegg":"10","paycash":"20","price":"9"})");
    }
}

TEST_F(EggRepliesTest, FailedStateClosesOnlyThisScreenAndNotOnceItIsGone) {
    page->OnUserEggState(std::nullopt);
    // The page stays up long enough for its tip to be read and then closes itself, leaving just
    // the hall on the stack.
    driver->advance(2.6);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    openAt(egg(2, 1, 200));
    page->OnUserEggState(std::nullopt);
    // Popped before the delay runs out. The fixture still holds the page, so its delayed closing
    // may well run and must see that the page is no longer on the stack. A blind pop could close
    // somebody else's screen.
    popPage();
    driver->advance(3);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), hall.get());
}

TEST_F(EggRepliesTest, SmashRepliesByHand) {
    struct Case {
        const char* name;
        std::string reply;
        bool plays;
        std::optional<Board> after;
        const char* title;
    };
    const Case cases[] = {
        {"raised", R"({"result":"success","stat":"1","eggid":"3","price":"9","paycash":"30"})", true,
         Board::KeepBreakingBoard, "恭喜凿出瓷蛋(3级)"},
        {"knocked down", R"({"result":"success","stat":"0","eggid":"1","price":"9","paycash":"10"})", true,
         Board::KeepBreakingBoard, "蛋变回纹蛋(1级)"},
        {"broken", R"({"result":"success","stat":"0","eggid":"0","price":"9","paycash":"0"})", true,
         Board::BrokenBoard, "鸡蛋被你凿坏了"},
        {"to the maximum", R"({"result":"success","stat":"1","eggid":"10","price":"9","paycash":"900"})", true,
         Board::MaxBoard, "恭喜凿出金鸡(10级)"},
        {"low balance", R"({"result":"success","stat":"-2"})", false, Board::KeepBreakingBoard, nullptr},
        {"unknown stat", R"({"result":"success","stat":"7","eggid":"3"})", false, std::nullopt, nullptr},
        {"grade out of range", R"({"result":"success","stat":"1","eggid":"11"})", false, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from grade 2, so raised and knocked down are measured from the
        // same egg.
        page->OnUserEggState(R"({"result":"success","eggid":"2","stat":"1","maxegg":"10","paycash":"20","price":"9"})");
        // A real press clears the boards before the reply comes. Doing the same here makes sure
        // that a board seen later was put up by the reply.
        page->removeAllEggSubView();
        page->OnBeginEggCheck(c.reply);
        EXPECT_EQ(page->gifImageView()->isPlaying(), c.plays);
        // Read before the clock moves, because the tip would be gone after the 2.1 seconds that
        // follow.
        const bool failTip = driver->findByText("解析数据错误") != nullptr;
        driver->advance(2.1);
        if (c.after) {
            EXPECT_EQ(page->shownBoard(), c.after);
            // The low-balance case has no title to check: the old board comes back with an alert.
            if (c.title) {
                EXPECT_EQ(page->titleLabel(*c.after).text(), c.title);
            }
            if (c.after == Board::BrokenBoard) {
                // The breaking animation has ten frames, so over_9.png is its last one, and the
                // egg must stay on it when the animation is over.
                EXPECT_EQ(page->eggBackgroundImageView()->image(), ui::Image::named("over_9.png"));
                widget_test::expectSnapshotWithContent(*driver, "egg-broken");
            }
            if (c.after == Board::MaxBoard) widget_test::expectSnapshotWithContent(*driver, "egg-maximum");
        } else {
            // Handled as a failed smash: the tip, and the state asked again.
            EXPECT_TRUE(failTip);
            ASSERT_TRUE(waitFor([&] { return page->shownBoard().has_value(); }));
        }
        // Clears the low-balance alert directly, without an animation, so that it does not cover
        // the next case.
        if (auto* alert = driver->visibleAlert()) alert->dismissWithClickedButtonIndex(0, false);
        driver->advance(3);
    }
}

TEST_F(EggRepliesTest, PickerRowsFollowTheMaximum) {
    struct Case {
        int maxegg;
        int rows;
        const char* last;
    };
    // The rows start at grade 4, so there are maxegg minus 3 of them: 4 gives one row, 7 gives
    // four and 10 gives seven. A maximum of 0 must give no rows and not a negative number.
    const Case cases[] = {{0, 0, nullptr}, {4, 1, "4"}, {7, 4, "7"}, {10, 7, "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxegg);
        page->OnUserEggState(R"({"result":"success","eggid":"0","stat":"1","paycash":"0","price":"9","maxegg":")" +
                             std::to_string(c.maxegg) + "\"}");
        page->numberButon()->setTitle("6");
        page->selectNumberButton();
        driver->advance(0.5);
        ASSERT_NE(page->picker(), nullptr);
        EXPECT_EQ(page->pickerViewNumberOfRowsInComponent(*page->picker(), 0), c.rows);
        if (c.last) {
            EXPECT_EQ(page->pickerViewTitleForRow(*page->picker(), c.rows - 1, 0), c.last);
        }
        if (c.maxegg == 10) widget_test::expectSnapshotWithContent(*driver, "egg-picker");
        page->didFinashed();
        // Done keeps the title unless row 1 ("5") exists and is selected.
        EXPECT_EQ(page->numberButon()->displayedTitle(), c.rows > 1 ? "5" : "6");
        // Cancelling keeps the title as it was, although the picker stands on a row of its own.
        // The sheet must also be gone from the window.
        page->numberButon()->setTitle("8");
        page->selectNumberButton();
        page->didCanceled();
        EXPECT_EQ(page->numberButon()->displayedTitle(), "8");
        EXPECT_EQ(window->viewWithTag(LMBreakEggViewController::kPickerSheetTag), nullptr);
    }
}

TEST_F(EggRepliesTest, BalanceLabelFollowsTheUser) {
    // The handler takes no argument, so the label has to read the new figure from the user.
    user->setUserBalance(4321);
    page->OnOMGUserBalance();
    EXPECT_EQ(page->balancePointLabel()->text(), "当前余额:4321 Zu");
}

TEST_F(EggRepliesTest, AutomaticRefusedAtOrAboveTheTarget) {
    // Grade 5 equals the default target of 5, so there is nothing left to reach. The refusal must
    // leave the mode off and not start a countdown.
    page->OnUserEggState(R"({"result":"success","eggid":"5","stat":"1","maxegg":"10","paycash":"50","price":"9"})");
    press("eggAutoButton");
    EXPECT_FALSE(page->isAutoBreakEgg());
    EXPECT_NE(driver->findByText("当前等级无法自动凿蛋，请重新选择"), nullptr);
}

}  // namespace

namespace {

// Each automatic smash the service answers, from grade 2 with the target 5: the finish
// code the animation ends with, the board then, whether the mode goes on, the texts and
// the egg picture.
TEST_F(EggGameTest, AutomaticSmashReplies) {
    // A missing code means the reply starts no animation, so no finish notice may be posted for
    // that case.
    struct Case {
        const char* name;
        nlohmann::json reply;
        int maxegg;
        std::optional<int> code;  // none: no animation
        Board after;
        bool stillAuto;
        const char* title;  // on the board shown after
        int picture;        // egg_<n>.png
    };
    // The codes tell what comes next: 4 goes on, 0 stops at the target, 3 stops at the maximum and
    // 5 is an egg knocked to nothing. By hand that last one gives the broken board, but here the
    // loop goes on with an empty title. The maximum case uses a maxegg of 4, below the target, so
    // the two stops cannot be confused.
    const Case cases[] = {
        {"raised below the target", smash(1, 3, 300), 10, 4, Board::AutoBoard, true, "恭喜凿出瓷蛋(3级)", 3},
        {"raised to the target", smash(1, 5, 500), 10, 0, Board::KeepBreakingBoard, false, "恭喜凿出银蛋(5级)", 5},
        {"raised to the maximum", smash(1, 4, 400), 4, 3, Board::MaxBoard, false, "恭喜凿出铜蛋(4级)", 4},
        {"knocked down", smash(0, 1, 100), 10, 4, Board::AutoBoard, true, "蛋变回纹蛋(1级)", 1},
        {"knocked to nothing", smash(0, 0, 0), 10, 5, Board::AutoBoard, true, "", 0},
        {"low balance", {{"stat", -2}}, 10, std::nullopt, Board::KeepBreakingBoard, false, "恭喜凿出木蛋(2级)", 2},
        {"unknown outcome", {{"stat", 7}, {"eggid", 3}}, 10, std::nullopt, Board::KeepBreakingBoard, false,
         "恭喜凿出木蛋(2级)", 2},
    };
    std::vector<int> codes;
    // The observer is tied to this token and writes into the local list, so it is removed at the
    // end of the test before the list goes away.
    foundation::OwnerToken token;
    foundation::NotificationCenter::defaultCenter().addObserver(
        token, FrameGifImageView::kFinishNotification, nullptr, [&](const foundation::Notification& n) {
            if (const int* code = n.info<int>()) codes.push_back(*code);
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One observer serves all the cases, so the codes of the case before have to be dropped
        // first.
        codes.clear();
        openAt(egg(2, 1, 200, c.maxegg), nlohmann::json::array({c.reply}));
        press("eggAutoButton");
        driver->advance(2.0);
        // The countdown's two seconds have sent the request. The page's loading flag drops when
        // the reply has been handled, which also covers the replies that start no animation.
        ASSERT_TRUE(waitFor([&] { return !page->isLodingHttp(); })) << "no smash reply";
        if (c.code) {
            EXPECT_TRUE(page->gifImageView()->isPlaying());
            driver->advance(*c.code == 5 ? 1.05 : 2.05);  // "over_" has 10 frames, the others 20
            // Comparing the whole list also catches a finish notice that is posted twice.
            EXPECT_EQ(codes, std::vector<int>{*c.code});
        } else {
            // The board follows the service again: at once, or by the state asked anew.
            ASSERT_TRUE(waitFor([&] { return page->shownBoard().has_value(); }));
            EXPECT_TRUE(codes.empty());
        }
        EXPECT_EQ(page->shownBoard(), c.after);
        EXPECT_EQ(page->isAutoBreakEgg(), c.stillAuto);
        EXPECT_EQ(page->titleLabel(c.after).text(), c.title);
        // The picture follows the grade now held: 3 after a raise to 3, and still 2 when the smash
        // was refused.
        EXPECT_EQ(page->eggBackgroundImageView()->image(), ui::Image::named("egg_" + std::to_string(c.picture) + ".png"));
        if (c.after == Board::AutoBoard) {
            // Counting down again; no broken board in this mode.
            driver->advance(0.5);
            // Half a second later the first number is back, so the loop has really started again
            // and the mode flag is not merely left on.
            EXPECT_EQ(page->afterTimeLabel()->text(), "3");
            EXPECT_EQ(page->board(Board::AutoBoard)->viewWithTag(10)->isHidden(), c.picture == 0);
        }
        // The page is popped even when the mode is still running, so each case ends with its
        // loop's screen off the stack.
        if (auto* alert = driver->visibleAlert()) alert->dismissWithClickedButtonIndex(0, false);
        popPage();
        driver->advance(3);
    }
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(EggGameTest, TheRulesPageOpensAtTheRoomSitesRulesAddress) {
    openAt(egg(0, 1, 0));
    page->appInfoButton();
    driver->advance(0.5);
    auto* rules = dynamic_cast<LMAppInfoWebViewController*>(nav->topViewController());
    ASSERT_NE(rules, nullptr);
    // The address is put together from the configured root and the page's own path, so a change of
    // root carries through to the rules page.
    EXPECT_EQ(rules->url(), LMServiceConfig::roomWebRoot() + LMBreakEggViewController::kRulesPath);
    nav->popViewControllerAnimated(false);
    driver->advance(0.5);
    EXPECT_EQ(nav->topViewController(), page.get());
}

// The fixed views and the boards on both screen heights; only a 640 x 1136 screen mode
// counts as the tall screen.
TEST_F(EggGameTest, LayoutFollowsTheScreenMode) {
    auto& screen = ui::Screen::mainScreen();
    // The screen is shared by the whole process, so its mode is kept here and put back after the
    // loop for the tests that follow.
    const double height = screen.bounds().height(), scale = screen.scale();
    struct Case {
        double height, scale;
        bool tall;
    };
    // The third case has the tall height at scale 1, which is 568 pixels and not 1136. It must get
    // the normal layout, so height alone does not decide.
    const Case cases[] = {{480, 2, false}, {568, 2, true}, {568, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + "@" + std::to_string(c.scale));
        ASSERT_TRUE(screen.configure(c.height, c.scale));
        // The view is 64 lower than the screen and the boards start 50 further down. For 480 that
        // gives v = 416 and b = 366, for 568 it gives 504 and 454.
        const double v = c.height - 64, b = c.height - 114;
        // Built after the screen is configured, since the layout depends on the mode. It is not
        // pushed, so no navigation controller resizes its view.
        auto egg = std::make_shared<LMBreakEggViewController>();
        ui::View& view = egg->view();
        EXPECT_EQ(view.frame(), ui::Rect(0, 0, 320, v));
        EXPECT_EQ(egg->numberButon()->frame(), ui::Rect(215, v - 60, 72, 18));
        EXPECT_EQ(egg->eggBackgroundImageView()->frame(), ui::Rect(65, v - 326, 190, 220));
        // The frame player lies exactly over the egg's picture, so the egg does not jump when an
        // animation starts or ends.
        EXPECT_EQ(egg->gifImageView()->frame(), egg->eggBackgroundImageView()->frame());
        EXPECT_EQ(egg->hammerImageView()->frame(), ui::Rect(216, v - 356, 74, 134));
        ui::View* keep = egg->board(Board::KeepBreakingBoard);
        EXPECT_EQ(keep->frame(), ui::Rect(0, 50, 320, b));
        // The title's offset is the one place in this board that depends on the tall mode: y is 11
        // at 480, 39 at 568 with scale 2, and 99 at 568 with scale 1.
        EXPECT_EQ(keep->viewWithTag(8)->frame(), ui::Rect(25, c.tall ? b - 415 : b - 355, 270, 37));
        EXPECT_EQ(keep->viewWithTag(9)->frame(), ui::Rect(87, b - 205, 145, 35));
        // Collected in subview order, so the comparison also fixes the order from left to right.
        // The buttons are 80 wide and start 96 apart.
        std::vector<ui::Rect> buttons;
        for (const auto& sub : keep->subviews())
            if (dynamic_cast<ui::Button*>(sub.get())) buttons.push_back(sub->frame());
        EXPECT_EQ(buttons, (std::vector<ui::Rect>{ui::Rect(24, b - 95, 80, 31), ui::Rect(120, b - 95, 80, 31),
                                                  ui::Rect(216, b - 95, 80, 31)}));
        EXPECT_EQ(egg->afterTimeLabel()->frame(), ui::Rect(87, b - 265, 145, 50));
        // The state reply has not been handled yet, so the cover is still in place and can be
        // measured.
        ui::View* cover = view.viewWithTag(LMBreakEggViewController::kCoverTag);
        auto* background = dynamic_cast<ui::ImageView*>(cover);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->frame(), ui::Rect(0, 0, 320, v));
        // The cover is the background picture again.
        ASSERT_NE(background->image(), nullptr);
        EXPECT_EQ(background->image(), ui::Image::named(c.tall ? "eggback1.jpg" : "eggback.jpg"));
        // Released before the next mode is set, and the clock is moved on so that nothing this
        // page started is still waiting.
        egg.reset();
        driver->advance(3);
    }
    screen.configure(height, scale);
}

// The bundle's bytes by name, for the frame player's data form.
TEST(EggBundleData, NamedFileBytesOrNothing) {
    struct Case {
        const char* name;
        size_t frames;  // 0: no bytes
    };
    // An unknown name and a path that leads out of the bundle must both give empty bytes, so a
    // caller can test for that before decoding.
    const Case cases[] = {{"rightgo.gif", 3}, {"egg_4.png", 1}, {"no_such_egg.png", 0}, {"../CMakeLists.txt", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = LMBreakEggViewController::getImageDataWithName(c.name);
        EXPECT_EQ(bytes.empty(), c.frames == 0);
        if (c.frames == 0) continue;
        auto image = ui::Image::fromData(bytes.data(), bytes.size());
        ASSERT_NE(image, nullptr);
        // Decoding the bytes and counting the frames shows that the file came back whole: three
        // for the animated picture and one for the still one.
        EXPECT_EQ(image->frames().size(), c.frames);
    }
}

}  // namespace
