// A burst of public lines from the simulated service, filed on the room kernel's and the
// room manager's threads, while the main thread reloads and scrolls the public list.
#include "RoomChatPeerSupport.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "richtext/YXTextStyleLabel.h"
#include "room/LMPublicMessageCell.h"

namespace {

using namespace room_chat_test;

class RoomChatThreads : public RoomChatPeerTest {};

TEST_F(RoomChatThreads, ABurstOfLinesWhileTheListReloadsAndScrolls) {
    launchAndLogIn();
    enterRoom();
    constexpr int kLines = 120;
    playLines({"chat", "flower"}, kLines);
    auto* table = screen->publicTableView();
    const auto lastShown = [&] {
        for (const auto& item : screen->publicRows())
            if (item->content().value_or("") == "Line " + std::to_string(kLines - 1)) return true;
        return false;
    };
    int rounds = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Reload, scroll to the top and back while the lines arrive.
            ++rounds;
            screen->refresh();
            table->setContentOffset(ui::Point{0, rounds % 2 ? 0.0 : table->contentSize().height / 2});
            driver->advance(0.02);
            return lastShown();
        },
        60))
        << "the last line did not arrive";
    // The room keeps the newest 50; every row the table shows is one of them.
    screen->refresh();
    EXPECT_EQ(table->numberOfRowsInSection(0), 50);
    EXPECT_EQ(screen->publicRows().size(), 50u);
    for (const auto& cell : table->visibleCells()) {
        auto row = std::dynamic_pointer_cast<LMPublicMessageCell>(cell);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->publicMessageView()->bodyLabel()->displayedText().empty());
    }
}

}  // namespace
