// The room's public chat with the real managers and kernels against the simulated service:
// every kind of public line the server plays shows with its look (a gift between others
// does not), a typed line reaches the server with its target, kind and text and comes back
// into the list, and a tap on a name makes that user the target of the next whisper, which
// opens its conversation.
#include "RoomChatPeerSupport.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "room/LMPublicMessageCell.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include <map>
#include <set>

namespace {

using namespace room_chat_test;
using S = LMNewMediaViewController;

const json kEveryKind = {"chat", "arrival", "flower", "broadcast", "fireworks", "notice", "gift_others"};

class RoomChatPeer : public RoomChatPeerTest {
protected:
    std::set<int> typesIn(const std::vector<std::shared_ptr<LMBaseMessageItem>>& items) const {
        std::set<int> types;
        for (const auto& item : items) types.insert(item->chatType());
        return types;
    }
    YXTextStyleLabel* lineContaining(const std::string& part) {
        for (auto* label : driver->findAll<YXTextStyleLabel>())
            if (label->displayedText().find(part) != std::string::npos) return label;
        return nullptr;
    }
    std::string buttonTitle() const { return screen->msgUserListbutton()->titleForState(ui::kControlStateNormal); }
};

struct Look {
    ui::Color colour;
    std::set<int64_t> names;
    bool picture;
};

TEST_F(RoomChatPeer, EveryPublicKindShowsWithItsLookAndAGiftBetweenOthersDoesNot) {
    launchAndLogIn();
    enterRoom();
    playLines(kEveryKind);
    const std::set<int> shown = {0, 5, 6, 7, 9, 10};
    ASSERT_TRUE(waitUntil([&] { return typesIn(room->publicMessageList()) == shown; }))
        << "the room filed " << ::testing::PrintToString(typesIn(room->publicMessageList()));
    // One more line: the list reloads with everything filed so far.
    playLines({"chat"}, 1, false);
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return typesIn(screen->publicRows()) == shown && screen->publicRows().size() == 7;
    })) << "the list holds " << ::testing::PrintToString(typesIn(screen->publicRows()));

    const ui::Color green = ui::Color::rgb255(81, 214, 115);
    const std::map<int, Look> looks = {
        {0, {ui::Color::rgb255(247, 239, 175), {kAnchor}, false}},
        {5, {ui::Color::blackColor(), {kAnchor}, true}},
        {6, {ui::Color::whiteColor(), {kGuest, kAnchor}, true}},
        {7, {green, {}, false}},
        {9, {green, {kFan}, true}},
        {10, {green, {kAnchor, kFan}, true}},
    };
    auto* table = screen->publicTableView();
    for (int row = 0; row < static_cast<int>(screen->publicRows().size()); ++row) {
        auto cell = std::dynamic_pointer_cast<LMPublicMessageCell>(
            screen->tableViewCellForRowAtIndexPath(*table, ui::IndexPath{0, row}));
        ASSERT_TRUE(cell);
        const int type = screen->publicRows()[static_cast<size_t>(row)]->chatType();
        const YXTextStyleLabel& label = *cell->publicMessageView()->bodyLabel();
        const Look& look = looks.at(type);
        SCOPED_TRACE("chat type " + std::to_string(type) + ": " + label.displayedText());
        EXPECT_FALSE(label.displayedText().empty());
        ASSERT_TRUE(label.textColor());
        EXPECT_NEAR(label.textColor()->red(), look.colour.red(), 0.01);
        EXPECT_NEAR(label.textColor()->green(), look.colour.green(), 0.01);
        EXPECT_NEAR(label.textColor()->blue(), look.colour.blue(), 0.01);
        std::set<int64_t> names;
        bool picture = false;
        const auto list = label.attributionList();
        for (const auto& a : list ? *list : std::vector<std::shared_ptr<YXAttribution>>{}) {
            if (auto box = std::dynamic_pointer_cast<YXAttributionBoxText>(a)) names.insert(box->tag());
            picture = picture || a->attributionType() == kYXAttributionImage;
        }
        EXPECT_EQ(names, look.names);
        EXPECT_EQ(picture, look.picture);
    }
    EXPECT_TRUE(lineContaining("Welcome everyone"));
    widget_test::expectSnapshotWithContent(*driver, "room-chat-public-kinds");
}

TEST_F(RoomChatPeer, TypedLinesReachTheServerAndANameTapChoosesTheWhisperTarget) {
    launchAndLogIn();
    enterRoom();
    playLines({"chat"});
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return lineContaining("Welcome everyone") != nullptr;
    }));

    // A tap on the list below its lines brings the bar (once tips of the entry are gone). The
    // room takes no touch while its bars fade out, five seconds after the entry (the room is
    // laid out inside that animation), and how late the line came moves the tap into it: the
    // tap waits until a touch there reaches the list.
    driver->advance(4.5);
    ASSERT_TRUE(driver->waitUntilTouchReaches(ui::Point{180, 450}, *screen->publicTableView()));
    driver->tap(ui::Point{180, 450});
    driver->advance(0.8);
    ui::View* hit = driver->window().hitTest(ui::Point{180, 450}, nullptr);
    ASSERT_TRUE(screen->isShowInputView()) << "the tap reached " << (hit ? hit->typeName() : "nothing") << " tag "
                                           << (hit ? hit->tag() : 0);
    ASSERT_TRUE(driver->tap(*screen->chatTextField()));
    driver->advance(0.5);
    ASSERT_TRUE(driver->typeText("大家好 hello"));
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    EXPECT_EQ(screen->chatTextField()->text(), "");
    EXPECT_TRUE(waitUntil([&] { return serverGot(0, 0, "大家好 hello"); })) << chatRequests().dump();
    EXPECT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return lineContaining("大家好 hello") != nullptr;
    })) << "the line did not come back into the list";

    // The anchor's name in its line: the anchor becomes the target.
    auto* line = lineContaining("Welcome everyone");
    ASSERT_TRUE(line);
    driver->tap(line->convertPoint(ui::Point{15, 7}, nullptr));
    driver->advance(0.8);
    EXPECT_EQ(buttonTitle(), "Anchor Lin");
    ASSERT_TRUE(driver->tap(*screen->chatButton()));
    ASSERT_FALSE(screen->isPublic());
    ASSERT_TRUE(driver->tap(*screen->chatTextField()));
    driver->advance(0.5);
    ASSERT_TRUE(driver->typeText("just for you"));
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    EXPECT_TRUE(waitUntil([&] { return serverGot(kAnchor, 2, "just for you"); })) << chatRequests().dump();
    // The whisper opens its conversation on the private tab.
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return screen->isChatView();
    })) << "no conversation";
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kPrivateTab);
    ASSERT_TRUE(screen->chatUserItem());
    EXPECT_EQ(screen->chatUserItem()->ID(), kAnchor);
}

}  // namespace
