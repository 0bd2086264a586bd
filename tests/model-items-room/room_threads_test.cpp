// One room shared the way the running client shares it: a writer thread as the room
// kernel's network thread (users, messages, microphones), an engine thread looking up
// speakers by channel, a reader thread as the screens taking snapshots, and the main loop
// running the calls posted to the screens. Runs for LUMORA_ROOM_STRESS_SECONDS (default 2)
// and checks the lists' bounds and that every thread got through.

#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using room_test::makeUser;
using MessagePtr = std::shared_ptr<LMBaseMessageItem>;

// atof returns 0 for text that is not a number, so an unset variable, "abc", "0" and "-1" all give
// the default of 2 seconds.
double stressSeconds() {
    const char* text = std::getenv("LUMORA_ROOM_STRESS_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

// A screen: told on the main thread, it reads the room at once.
class ScreenServices : public room_test::RoomServices {
public:
    // Reading the room from inside the callback means that the room must not hold a non-recursive
    // lock while it makes this call, or the read would hang.
    void roomDelegateOnUserEnter(int64_t userId) override {
        ++entered;
        // The network thread only adds users with ids 100 to 399, so an id of 0 here would mean
        // the announcement lost its user.
        if (userId == 0) ++enteredWithoutId;
        readRoom();
    }
    void roomDelegateOnPrivateChatNotify(std::shared_ptr<LMBaseMessageItem> message) override {
        ++privateChats;
        if (message) message->showMessageContent();
        readRoom();
    }

    std::atomic<int> entered{0}, enteredWithoutId{0}, privateChats{0};

private:
    // The local shared pointers keep the user and the room alive for the whole read. With no
    // current user or no room there is nothing to read.
    void readRoom() {
        const auto user = currentUserItem();
        const auto room = user ? user->currentRoomItem() : nullptr;
        if (!room) return;
        room->publicMessageList();
        room->numUnreadMessage();
        room->userList();
    }
};

// The last digit of i picks the kind of message, so ten rounds in a row cover every branch, with 9
// falling to the default. The caller passes 1 as me and an id from 100 to 399 as userId.
MessagePtr nextMessage(uint64_t i, int64_t me, int64_t userId) {
    switch (i % 10) {
    case 0: {
        auto line = std::make_shared<LMMessageItem>();
        line->setMessageWithChatType(0, userId, 0, std::nullopt, std::string("c"), std::string("hello"));
        return line;
    }
    case 1: {
        auto whisper = std::make_shared<LMMessageItem>();
        whisper->setMessageWithChatType(2, userId, me, std::nullopt, std::nullopt, std::string("psst"));
        return whisper;
    }
    case 2: {  // a hidden user
        auto whisper = std::make_shared<LMMessageItem>();
        // In this branch i % 400 takes the 40 values 2, 12 and so on up to 392. The senders are
        // therefore 100002 to 100392, ids that the network thread never adds to the room.
        whisper->setMessageWithChatType(2, 100000 + static_cast<int64_t>(i % 400), me, std::nullopt, std::nullopt,
                                        std::string("?"));
        return whisper;
    }
    case 3: {
        auto loud = std::make_shared<LMLoudSpeakMessageItem>();
        loud->setFromId(userId, std::nullopt, 1, 0, 0, false, false, 4, std::nullopt, std::string("loud"));
        return loud;
    }
    case 4:
        return std::make_shared<LMFlowerMessageItem>(userId, me, static_cast<int32_t>(i % 5));
    case 5:
        // Sender and receiver are swapped compared with the case above, so flowers go out from the
        // logged-in user as well as in.
        return std::make_shared<LMFlowerMessageItem>(me, userId, 1);
    case 6:
        return std::make_shared<LMFireWorksMessageItem>(userId, std::nullopt, 100000172, 1, 10);
    case 7: {
        auto gift = std::make_shared<LMGiftMessagetItem>();
        // i % 20 is 7 or 17 here, so gift messages alternate between chat types 8 and 1.
        gift->setChatType(i % 20 == 7 ? 8 : 1);
        gift->setFromId(userId, std::nullopt, me, std::nullopt, nullptr, 1, 0);
        // The marks are 7, 17, 27, 37 and 47. The screen thread searches for 0 to 49, so it asks
        // for marks that were used and for marks that never were.
        gift->setPackMark(static_cast<int32_t>(i % 50));
        return gift;
    }
    case 8:
        return std::make_shared<LMPublicNoticeMessageItem>(userId, me, 12, std::string("r"));
    default: {
        auto award = std::make_shared<LMMessageItem>();
        award->setMessageWithChatType(11, userId, me, std::nullopt, std::nullopt, std::string("award"));
        award->setChatType(11);
        return award;
    }
    }
}

// Three threads work on one room without any lock of their own, so whatever protects the lists has
// to be inside the room. The services, the user and the room are connected before the first thread
// starts, and the final checks run after all three have been joined.
TEST(RoomUnderThreads, NetworkEngineAndScreenThreadsShareOneRoom) {
    model_test::TestHome home;
    auto services = std::make_shared<ScreenServices>();
    LMServices::install(services);
    auto me = std::make_shared<LMCurrentUserItem>();
    me->setID(1);
    auto room = std::make_shared<LMCurrentRoomItem>(int64_t{7});
    me->setCurrentRoomItem(room);
    services->setCurrentUser(me);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> written{0}, lookedUp{0}, read{0};
    std::atomic<int> boundsBroken{0};

    std::thread network([&] {
        for (uint64_t i = 0; !stop.load(); ++i) {
            const int64_t userId = 100 + static_cast<int64_t>(i % 300);
            // The ids go round 100 to 399. An absent user is added, and a present one is removed
            // in every seventh round. As 300 leaves 6 when divided by 7, each id meets a removal
            // round once in seven laps, so users keep leaving and coming back.
            if (!room->isExistUser(userId)) {
                auto user = makeUser(userId, i % 3 == 0 ? std::nullopt : std::optional<std::string>("u"),
                                     static_cast<int32_t>(i % 4));
                // The product is 64 bits wide and the cast keeps its low 32 bits, so neighbouring
                // users get very different state flags. For i = 1 the state is -1640531535.
                user->setState(static_cast<int32_t>(i * 2654435761u));
                room->addUserItem(user);
            } else if (i % 7 == 0) {
                // The lookup after the check still finds the user, because this is the only thread
                // that adds or removes users.
                room->removeUserItem(room->userItemWithId(userId));
            }
            room->addMessageItem(nextMessage(i, 1, userId));
            // Microphones are numbered from 1 and stop at 16. Reading the count and then adding is
            // sound only while no other thread adds microphones.
            if (i % 50 == 0 && room->numMic() < 16)
                room->addMicInfoItem(std::make_shared<LMMicInfoItem>(room->numMic() + 1, true, 0, 0, 0, 0));
            if (i % 10 == 0) {
                auto speaker = makeUser(userId, std::string("s"));
                // i is a multiple of 10 here, so the index is either -2 or 8, one negative and one
                // ordinary.
                speaker->setMicIndex(static_cast<int32_t>(i % 20) - 2);
                auto audio = std::make_shared<LMAvsAudioInfoItem>();
                // Multiples of 10 modulo 32 give only the 16 even channels. The engine thread asks
                // for all 32, so half of its lookups are for channels that no speaker has.
                audio->setMulChannelID(static_cast<uint32_t>(i % 32));
                speaker->setAudioInfoItem(audio);
                room->addSpeakerItem(speaker);
                room->setMicOpenState(i % 20 < 10, static_cast<int32_t>(i % 20) - 2);
            }
            if (i % 200 == 0) room->sortUserList();
            if (i % 5000 == 4999) room->clearUserData();
            ++written;
        }
    });
    std::thread engine([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            // The shared pointer keeps the speaker alive during the update, even if the network
            // thread takes it out of the room in the meantime.
            if (const auto speaker = room->speakerItemWithChannelID(i % 32)) speaker->setNetworkState(0.25f, i % 32);
            room->speakerItemWithMicIndex(static_cast<int32_t>(i % 16));
            ++lookedUp;
        }
    });
    std::thread screen([&] {
        for (uint64_t i = 0; !stop.load(); ++i) {
            // The loop runs over its own copy of the list, so the writer can add and drop entries
            // meanwhile. The messages in it are still shared with the room.
            const auto publicList = room->publicMessageList();
            for (const auto& message : publicList) {
                message->showMessageContent();
                message->fromName();
                message->control();
            }
            const auto partners = room->privateMessageList();
            for (const auto& partner : partners) partner->unReadMessageNum();
            // Each pass tests the limits while the writer is adding. A list that went over its
            // limit only for a moment would be missed by the checks at the end.
            if (publicList.size() > LMCurrentRoomItem::kMaxPublicMessages ||
                room->speakerMessageList().size() > LMCurrentRoomItem::kMaxSpeakerMessages ||
                partners.size() > LMCurrentRoomItem::kMaxPrivatePartners)
                ++boundsBroken;
            for (const auto& user : room->userList()) user->name();
            for (const auto& mic : room->micList()) mic->speakerUserItem();
            room->searchResult("1", static_cast<int32_t>(i % 3));
            room->numUnreadMessage();
            room->isExistUnreadMessage();
            room->userItemWithGiftPackMark(static_cast<int32_t>(i % 50));
            // Marking as read and sorting the managers change the room from this thread, so it is
            // a second writer and not just a reader. They fall on different rounds, 0 and 50 of
            // each hundred.
            if (i % 100 == 0) room->setAllPrivateMessageRead();
            if (i % 100 == 50) room->sortManagerUserList();
            ++read;
        }
    });

    // The main thread runs what was posted to the screens until the time is up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    // Calls posted to the screens run only when this loop is drained. Draining it during the run
    // makes the callbacks read the room while the other threads change it.
    while (std::chrono::steady_clock::now() < end) {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread loops end only on this flag, so setting it after a join would hang the test.
    stop = true;
    network.join();
    engine.join();
    screen.join();
    // Calls posted after the last pass are still waiting. They must run before the counters are
    // checked and before the user is taken away.
    foundation::RunLoop::main().runUntilIdle();

    EXPECT_GT(written.load(), 0u);
    EXPECT_GT(lookedUp.load(), 0u);
    EXPECT_GT(read.load(), 0u);
    EXPECT_EQ(boundsBroken.load(), 0);
    EXPECT_LE(room->publicMessageList().size(), LMCurrentRoomItem::kMaxPublicMessages);
    EXPECT_LE(room->privateMessageList().size(), LMCurrentRoomItem::kMaxPrivatePartners);
    EXPECT_GT(services->entered.load(), 0);
    EXPECT_EQ(services->enteredWithoutId.load(), 0);
    for (const auto& partner : room->privateMessageList())
        EXPECT_LE(partner->privateMessageList().size(), static_cast<std::size_t>(LMUserItem::kMaxPrivateMessages));

    // The services hold the user and the user holds the room, so both links are undone to leave
    // nothing of this room for later tests.
    services->setCurrentUser(nullptr);
    LMServices::install(nullptr);
}

// Each update reads the stored list, changes it and stores it again. If two updates overlapped,
// the later store would wipe out the earlier gift and the total would fall below 50. The id
// ranges, 1000 to 1024 and 2000 to 2024, don't meet, so no gift can replace another by id.
TEST(LocalGiftListUnderThreads, ConcurrentUpdatesAreNotLost) {
    model_test::TestHome home;
    constexpr int kPerThread = 25;
    const auto adder = [](int64_t first) {
        return [first] {
            for (int64_t id = first; id < first + kPerThread; ++id) {
                LMGiftItem::modifyLocalGiftList([id](std::vector<std::shared_ptr<LMGiftItem>>& gifts) {
                    auto gift = std::make_shared<LMGiftItem>();
                    gift->setID(id);
                    gifts.push_back(gift);
                    return true;
                });
            }
        };
    };
    std::thread one(adder(1000));
    std::thread two(adder(2000));
    one.join();
    two.join();
    EXPECT_EQ(LMUitily::defaultUitily().localGiftList().objectsAs<LMGiftItem>().size(), 2u * kPerThread);
}

}  // namespace
