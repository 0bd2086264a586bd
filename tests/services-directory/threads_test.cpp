// The directory services' work off the main thread: address lookups started from other
// threads, the hot-word requests and the start-image download on background queues.
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/services-directory/DirectoryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace directory_test;

// An empty subclass that gives the threading tests a suite name of their own.
class DirectoryThreadsTest : public DirectoryTest {};

TEST_F(DirectoryThreadsTest, AddressLookupsStartedOnOtherThreadsAreSentAndAnsweredOnTheMainThread) {
    logIn(true);
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int64_t room : {10001, 10002, 10003, 10004}) {
        // The room is captured by value because the loop variable changes while the threads run.
        // The counter is atomic because four threads add to it.
        threads.emplace_back([&, room] { accepted += web().loginRoomWithID(room) ? 1 : 0; });
    }
    // The join blocks the main thread, so the callbacks can be expected only in the wait that
    // follows.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(accepted.load(), 4);
    ASSERT_TRUE(waitUntil([&] { return screen.count("enterRoom") == 4; }));
    EXPECT_EQ(webRequests("roomList").size(), 4u);
    EXPECT_TRUE(web().requestList().empty());
}

TEST_F(DirectoryThreadsTest, HotWordsAnsweredOnTheBackgroundQueueReachTheScreenOnTheMainThread) {
    // Three rounds of two requests make the six events awaited below; repeating the calls lets
    // background answers overlap.
    for (int i = 0; i < 3; ++i) {
        web().getSearchHotWord();
        web().getSearchAnchorsHotWord();
    }
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 6; }));
    EXPECT_EQ(screen.count("OnSearchHotWord"), 3u);
    EXPECT_EQ(screen.count("OnSearchAnchorsHotWord"), 3u);
}

TEST_F(DirectoryThreadsTest, TheStartImageIsDownloadedInTheBackgroundAndStoredOnTheMainThread) {
    other().getDefautImageData();
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    // The wait watches just the image path. Reading the identifier next relies on it being stored
    // by the time the path can be seen.
    ASSERT_TRUE(waitUntil([&] { return defaults.stringForKey("DefalutImage").has_value(); }));
    const std::string identifier = *defaults.stringForKey("DefalutImageMD5");
    EXPECT_EQ(defaults.stringForKey("DefalutImage"), (foundation::paths::documents() / (identifier + ".png")).string());
    EXPECT_TRUE(std::filesystem::exists(foundation::paths::documents() / (identifier + ".png")));
}

}  // namespace
