// The table through which the screen floors open screens: in a program with screens every
// maker is filled and makes the screen its callers expect, with what they pass.
#include "ShellTestSupport.h"

#include "LumoraModel/model/LMUserItem.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "account/tools/LMFeedBackViewController.h"
#include "account/login/LMLoginViewController.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "account/purse/MYWebViewController.h"
#include "screenbase/LMRoomBaseViewController.h"
#include "screenbase/LMScreenMakers.h"
#include "hall/LMMainViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "room/LMNewMediaViewController.h"
#include "showwall/LMRankShowPhotoViewController.h"

namespace {

using shell_test::ShellTest;
using Screen = std::shared_ptr<ui::ViewController>;
using Users = std::vector<std::shared_ptr<LMUserItem>>;

// Each instantiation is a plain function, so its address fits the last column of the case table
// below. A null screen gives false, because dynamic_cast of a null pointer is null; a maker that
// returns nothing therefore fails its check instead of crashing the test.
template <class Made>
bool is(const Screen& screen) {
    return dynamic_cast<Made*>(screen.get()) != nullptr;
}

class ScreenMakersTest : public ShellTest {
protected:
    // A const reference to the shared table, not a copy: the tests read the makers the program
    // itself uses and cannot refill them.
    const LMScreenMakers& makers = LMScreenMakers::shared();
};

TEST_F(ScreenMakersTest, EveryMakerMakesItsScreen) {
    const ui::Rect frame(0, 0, 320, 400);
    // The screens are all made while this list is built, before the first check, and the list's
    // shared pointers keep them alive until the test ends.
    const std::vector<std::tuple<const char*, Screen, bool (*)(const Screen&)>> cases = {
        {"login", LMScreenMakers::make(makers.login, 0), is<LMLoginViewController>},
        {"registration", LMScreenMakers::make(makers.registration, false), is<LMRegisterViewController>},
        {"recharge", LMScreenMakers::make(makers.recharge, false), is<LMRechargeViewController>},
        {"web page", LMScreenMakers::make(makers.webPage, "http://x/", "t", frame, std::nullopt, Users{}),
         is<MYWebViewController>},
        {"profile editor", LMScreenMakers::make(makers.profileEditor), is<LMChangeInfoViewController>},
        {"home", LMScreenMakers::make(makers.home), is<LMMainViewController>},
        {"user home", LMScreenMakers::make(makers.userHome), is<LMUserHomeViewController>},
        {"photo ranking", LMScreenMakers::make(makers.photoRanking), is<LMRankShowPhotoViewController>},
        {"room", LMScreenMakers::make(makers.room), is<LMNewMediaViewController>},
    };
    // EXPECT rather than ASSERT lets the loop go on after a wrong screen, and the name tells which
    // maker failed.
    for (const auto& [name, screen, isExpected] : cases) EXPECT_TRUE(isExpected(screen)) << name;
}

TEST_F(ScreenMakersTest, MakersTakeWhatTheirCallersPass) {
    // Type 1, not the 0 used in the table above, shows that the argument reaches the screen. The
    // cast gives null for another class, hence the ASSERT before the first use.
    auto login = std::dynamic_pointer_cast<LMLoginViewController>(LMScreenMakers::make(makers.login, 1));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type(), 1);
    // Both values are needed: a maker that ignored its argument and always made false would pass
    // the first round and fail the second.
    for (bool isFinish : {false, true}) {
        auto registration = std::dynamic_pointer_cast<LMRegisterViewController>(makers.registration(isFinish));
        auto recharge = std::dynamic_pointer_cast<LMRechargeViewController>(makers.recharge(isFinish));
        ASSERT_TRUE(registration && recharge);
        EXPECT_EQ(registration->isFinish(), isFinish);
        EXPECT_EQ(recharge->isFinish(), isFinish);
    }
    const Users users{std::make_shared<LMUserItem>()};
    const ui::Rect frame(0, 0, 320, 400);
    // The same users go to both pages. With type 3 the page keeps the type and the users; without
    // a type it reports 0 and an empty list, so the users count only together with a type.
    auto typed = std::dynamic_pointer_cast<MYWebViewController>(makers.webPage("http://x/", "t", frame, 3, users));
    auto plain =
        std::dynamic_pointer_cast<MYWebViewController>(makers.webPage("http://x/", "t", frame, std::nullopt, users));
    ASSERT_TRUE(typed && plain);
    EXPECT_EQ(typed->webViewType(), 3);
    // Comparing vectors of shared pointers compares addresses: the page must hold this very user
    // object, not an equal one.
    EXPECT_EQ(typed->packageUserArray(), users);
    EXPECT_EQ(plain->webViewType(), 0);
    EXPECT_TRUE(plain->packageUserArray().empty());
}

TEST_F(ScreenMakersTest, RecognisersAnswerOnlyForTheirScreen) {
    auto login = makers.login(0);
    auto feedback = std::make_shared<LMFeedBackViewController>();
    // Called for its effect, ahead of asking for the input view. The ASSERT after it matters: with
    // a null input, the comparison with feedbackInput below could pass as null against null.
    feedback->view();
    ASSERT_TRUE(feedback->inputTextView());
    EXPECT_TRUE(makers.isLogin(login.get()));
    EXPECT_FALSE(makers.isLogin(feedback.get()));
    // Null is a valid question for both recognisers: isLogin answers false and feedbackInput
    // answers null.
    EXPECT_FALSE(makers.isLogin(nullptr));
    EXPECT_EQ(makers.feedbackInput(feedback.get()), feedback->inputTextView().get());
    EXPECT_EQ(makers.feedbackInput(login.get()), nullptr);
    EXPECT_EQ(makers.feedbackInput(nullptr), nullptr);
}

}  // namespace
