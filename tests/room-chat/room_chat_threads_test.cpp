// Bursts of public lines from the simulated service, filed on the room kernel's and the room
// manager's threads: while the main thread reloads and scrolls the public list, and while it
// does not run at all.
#include "RoomChatPeerSupport.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "richtext/YXTextStyleLabel.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "platform/foundation/RunLoop.h"
#include "room/LMPublicMessageCell.h"

#include <chrono>
#include <thread>

namespace {

using namespace room_chat_test;
using M = LMRoomWebClientManager;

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

// A room that sends faster than the screen shows: while the main loop does not run, the
// kernel's network thread waits once the hand-off to the main thread is full (the room's
// socket is not read meanwhile), so nothing piles up beyond it; once the loop runs, every line
// is filed and the list ends with the last of them, in order.
TEST_F(RoomChatThreads, AFloodWaitsInTheBoundedHandOffAndEveryLineComesThrough) {
    launchAndLogIn();
    enterRoom();
    auto& manager = LMRoomWebClientManager::defaultWebClient();
    auto& loop = foundation::RunLoop::main();
    const size_t pendingBefore = loop.pendingCount();
    constexpr int kLines = 3000;
    const auto reply = service().post("/chatroom/flood", {{"rate", 100000}, {"seconds", kLines / 100000.0}});
    ASSERT_TRUE(reply.ok) << reply.error;
    const auto lastFiled = [&] {
        const auto list = room->publicMessageList();
        return !list.empty() && list.back()->content() == "Flood " + std::to_string(kLines);
    };
    // The loop stands still: until the network thread is held, or (without a bound) every line
    // was filed and handed on. Generous: one of them comes within a moment.
    for (int i = 0; i < 20000 && manager.handOff().heldThreads() == 0 && !lastFiled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(manager.handOff().heldThreads(), 1u);
    EXPECT_LE(manager.handOff().waiting(), M::kHandOffCapacity + 2);
    EXPECT_LT(loop.pendingCount(), pendingBefore + 100) << "the lines piled up in the main loop";
    EXPECT_FALSE(lastFiled());

    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.02);
        return lastFiled() && !screen->publicRows().empty() && screen->publicRows().back()->content() ==
                                                                   "Flood " + std::to_string(kLines);
    })) << "the last line did not come";
    const auto list = room->publicMessageList();
    ASSERT_EQ(list.size(), 50u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->content().value_or(""), "Flood " + std::to_string(kLines - 49 + static_cast<int>(i)));
    EXPECT_LE(manager.handOff().mostWaiting(), M::kHandOffCapacity + 2);
}

}  // namespace
