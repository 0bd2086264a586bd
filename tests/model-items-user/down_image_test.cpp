// Image downloads against a local HTTP server: storing by save type, the URL notification
// on the main thread, picture traffic, one download per URL in flight and two at a time,
// answers that are no image, time and size limits, and file names that stay inside their
// folder whatever the URL says.
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMRecommentAppItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include "tests/model-items-user/ItemsTestSupport.h"
#include "tests/model-items-user/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using model_test::InstalledItemsFake;
using model_test::LocalHttpServer;
using model_test::TestHome;
using model_test::testImage;

namespace {

namespace fs = std::filesystem;

// Comparing sizes first keeps the subtraction from wrapping when tail is the longer string; such a
// pair yields false.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Serves as the server's handler and is also called directly by tests to learn which body a path
// should deliver, so its answer must depend on the path alone.
LocalHttpServer::Reply serve(const std::string& path) {
    LocalHttpServer::Reply reply;
    // Without a '?' find gives npos and substr keeps the whole path, so "/q.png?file=../../q.png"
    // and "/q.png" are answered alike.
    const std::string bare = path.substr(0, path.find('?'));
    // Holding is independent of the chain below: "/held/1.png" is held and still gets the PNG body
    // from the last branch.
    if (bare.rfind("/held/", 0) == 0) reply.hold = true;
    if (bare == "/html") {
        reply.contentType = "text/html";
        reply.body = "<html><body>Not here</body></html>";
    } else if (bare == "/missing.png") {
        // The body is a real picture, so only the status can be the reason for turning this answer
        // down.
        reply.status = 404;
        reply.body = testImage("small.png");
    } else if (bare == "/drip.png") {
        reply.body = testImage("small.png");
        reply.dripMilliseconds = 100;
    } else if (endsWith(bare, ".gif")) {
        reply.body = testImage("small.gif");
    } else if (endsWith(bare, ".jpg")) {
        reply.body = testImage("small.jpg");
    } else {
        reply.body = testImage("small.png");
    }
    return reply;
}

// Counts the URL notifications of the names it watches, and whether each came on the main
// thread.
class Announcements {
public:
    // Has to run before the URL is queued, or its notification may be missed. The callback
    // captures this, so the object must stay where it is while its observations live.
    void watch(const std::string& url) {
        observations_.push_back(foundation::NotificationCenter::defaultCenter().observe(
            url, nullptr, [this, url](const foundation::Notification& notification) {
                // The counters are plain members without a lock; tests read them after finish()
                // has drained the run loop.
                ++count_[url];
                if (!foundation::RunLoop::main().isMainThread()) ++offMain_;
                // A notification without an image payload still counts, but leaves last_
                // untouched, so image() can be null while count() is 1.
                if (auto image = notification.info<std::shared_ptr<const LMDownloadedImage>>()) last_[url] = *image;
            }));
    }
    int count(const std::string& url) const {
        // Looking up with find keeps the method const and gives 0 for a URL that was never
        // announced.
        auto found = count_.find(url);
        return found == count_.end() ? 0 : found->second;
    }
    int total() const {
        int sum = 0;
        for (const auto& [url, n] : count_) sum += n;
        return sum;
    }
    int offMain() const { return offMain_; }
    std::shared_ptr<const LMDownloadedImage> image(const std::string& url) const {
        auto found = last_.find(url);
        return found == last_.end() ? nullptr : found->second;
    }

private:
    std::vector<foundation::NotificationCenter::Observation> observations_;
    std::map<std::string, int> count_;
    std::map<std::string, std::shared_ptr<const LMDownloadedImage>> last_;
    int offMain_ = 0;
};

class DownImageTest : public ::testing::Test {
protected:
    // Runs after the members are built, so services exists when flow is handed to it. The test
    // keeps its own pointer to flow to read the totals that downloads add to.
    DownImageTest() {
        LMUitily::defaultUitily().setIsWWANStatu(true);
        flow = std::make_shared<LMFlowNumItem>();
        services->setFlowNumItem(flow);
    }
    // The limits and the WWAN state belong to the process, not to this fixture, so both are put
    // back here to keep one test's settings from reaching the next.
    ~DownImageTest() override {
        LMDownImageOperation::setDownloadLimits({});
        LMUitily::defaultUitily().setIsWWANStatu(false);
    }

    foundation::OperationQueue& queue() { return services->downImageQueue(); }

    // Returns false when an operation for the same URL is already waiting or running; the save
    // type plays no part in that.
    bool add(const std::string& url, int saveType) {
        return LMDownImageOperation::addOperationUnlessQueued(queue(),
                                                              std::make_shared<LMDownImageOperation>(url, saveType));
    }
    // The order matters: downloads must end first, and only then can the main run loop deliver
    // what they posted. Checking counts after the wait alone could find notifications still
    // pending.
    void finish() {
        queue().waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
    }

    // Every file under the home but the settings and the traffic archive.
    std::set<fs::path> storedFiles() const {
        std::set<fs::path> files;
        // The directory iterator throws on a missing folder, so a home that was never created
        // counts as holding no files.
        if (!fs::exists(home.home())) return files;
        for (const auto& entry : fs::recursive_directory_iterator(home.home())) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().filename().string();
            if (name == "path_flowNumItem" || name == "defaults.json" || name == "secrets.json") continue;
            files.insert(entry.path());
        }
        return files;
    }

    // Declared first, so the home is set up before the members below and torn down after them.
    TestHome home;
    InstalledItemsFake services;
    LocalHttpServer server{serve};
    Announcements announced;
    std::shared_ptr<LMFlowNumItem> flow;
};

TEST_F(DownImageTest, StoresAnnouncesAndCountsByType) {
    struct Case {
        int saveType;
        const char* path;
        fs::path folder;  // empty: nothing stored
    };
    // The rows cover three picture formats and, with save type 0, a download that is announced but
    // not written to disk.
    const Case cases[] = {
        {LMDownImageOperation::kSaveAtDocuments, "/gift/12_a_t.png", home.home() / "Documents"},
        {LMDownImageOperation::kSaveAtTemporaryRoomPic, "/room/88.jpg", home.home() / "tmp" / "RoomPic"},
        {LMDownImageOperation::kSaveAtUserPhoto, "/photo/5_32001.gif", home.home() / "Documents" / "userPhoto"},
        {0, "/other/9.png", {}},
    };
    int64_t counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server.url(c.path);
        announced.watch(url);
        ASSERT_TRUE(add(url, c.saveType));
        finish();

        EXPECT_EQ(announced.count(url), 1);
        const auto image = announced.image(url);
        ASSERT_NE(image, nullptr);
        // Asking the handler directly gives the exact bytes the server sends for this path.
        const std::string expected = serve(c.path).body;
        EXPECT_EQ(image->data, expected);
        EXPECT_EQ(image->imageUrl, url);
        EXPECT_EQ(image->info.width, 5u);
        // The total runs across the rows, so after the second row it is the size of the PNG plus
        // that of the JPEG. The unstored picture of the last row adds to it too.
        counted += static_cast<int64_t>(expected.size());
        EXPECT_EQ(flow->todayFlowNumPic, counted);

        const std::string name = LMDownImageOperation::localFileNameForUrl(url);
        if (c.folder.empty()) {
            EXPECT_FALSE(image->file.has_value());
            continue;
        }
        ASSERT_TRUE(image->file.has_value());
        EXPECT_EQ(*image->file, c.folder / name);
        EXPECT_EQ(model_test::readFile(c.folder / name), expected);
    }
    // Three of the four rows name a folder; a fourth file would mean that save type 0 had written
    // something.
    EXPECT_EQ(storedFiles().size(), 3u);
    EXPECT_EQ(announced.offMain(), 0);
}

TEST_F(DownImageTest, AnswersThatAreNoImageGiveNothing) {
    const std::string urls[] = {
        server.url("/html"),
        server.url("/missing.png"),
        "http://127.0.0.1:1/refused.png",
        "file:///etc/hostname",
        "",
    };
    for (const std::string& url : urls) {
        announced.watch(url);
        // The result is ignored because the test only cares that nothing comes out, whether a URL
        // is refused at once or fails while loading.
        add(url, LMDownImageOperation::kSaveAtDocuments);
    }
    finish();
    EXPECT_EQ(announced.total(), 0);
    EXPECT_TRUE(storedFiles().empty());
    // The HTML page and the 404 answer do carry bodies, yet neither may add to the traffic.
    EXPECT_EQ(flow->todayFlowNum, 0);
}

TEST_F(DownImageTest, OneDownloadPerUrlInFlightAndTwoAtATime) {
    const std::string first = server.url("/held/1.png");
    std::vector<std::string> urls = {first};
    for (int i = 2; i <= 5; ++i) urls.push_back(server.url("/held/" + std::to_string(i) + ".png"));
    for (const auto& url : urls) announced.watch(url);

    EXPECT_TRUE(add(first, 1));
    EXPECT_FALSE(add(first, 1)) << "the same URL is queued already";
    for (std::size_t i = 1; i < urls.size(); ++i) EXPECT_TRUE(add(urls[i], 2));
    // Waiting until two requests have reached the server makes sure the next add meets a running
    // download, not one that is still queued.
    ASSERT_TRUE(server.waitForInFlight(2));
    // Save type 3 differs from the 1 used before, which shows that the URL alone decides what is a
    // duplicate.
    EXPECT_FALSE(add(first, 3)) << "the same URL is downloading";
    // Give a third download the chance to start, were the queue wider.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must come before finish(), which would otherwise wait on held answers. It also has to cover
    // later requests, since the three still queued and the repeat at the end get no release of
    // their own.
    server.release();
    finish();

    EXPECT_EQ(server.requests("/held/1.png"), 1);
    // Five distinct URLs make five requests; the two refused adds made none.
    EXPECT_EQ(server.totalRequests(), 5);
    EXPECT_EQ(server.maxInFlight(), 2);
    for (const auto& url : urls) EXPECT_EQ(announced.count(url), 1) << url;

    // Once finished, the URL may be fetched again.
    EXPECT_TRUE(add(first, 1));
    finish();
    EXPECT_EQ(server.requests("/held/1.png"), 2);
    EXPECT_EQ(announced.count(first), 2);
}

TEST_F(DownImageTest, GiftPicturesJoinTheArchivedGiftList) {
    // Gift pictures downloading side by side must all reach the list.
    std::vector<std::string> urls;
    // Six gifts on a queue that runs two at a time let downloads overlap while they add to the
    // shared list.
    for (int64_t id = 1; id <= 6; ++id) {
        auto gift = std::make_shared<LMGiftItem>();
        gift->setID(id);
        gift->setName("gift");
        urls.push_back(server.url("/gift/" + std::to_string(id) + "_a_t.png"));
        auto operation = std::make_shared<LMDownImageOperation>(urls.back(), LMDownImageOperation::kSaveAtDocuments);
        // Set before queueing, because the operation may start as soon as it is in the queue.
        operation->setObjectItem(gift);
        ASSERT_TRUE(LMDownImageOperation::addOperationUnlessQueued(queue(), operation));
    }
    // Another kind of item, or another save type, only stores the file.
    auto app = std::make_shared<LMDownImageOperation>(server.url("/app.png"), LMDownImageOperation::kSaveAtDocuments);
    app->setObjectItem(std::make_shared<LMRecommentAppItem>());
    LMDownImageOperation::addOperationUnlessQueued(queue(), app);
    auto roomGift = std::make_shared<LMDownImageOperation>(server.url("/gift/99_a_t.png"),
                                                           LMDownImageOperation::kSaveAtTemporaryRoomPic);
    // This gift has no ID set, so if it were listed, its default ID would show up beside 1 to 6 in
    // the comparison below.
    roomGift->setObjectItem(std::make_shared<LMGiftItem>());
    LMDownImageOperation::addOperationUnlessQueued(queue(), roomGift);
    finish();

    std::set<int64_t> listed;
    for (const auto& gift : LMUitily::defaultUitily().localGiftList().objectsAs<LMGiftItem>()) listed.insert(gift->ID());
    // Comparing sets leaves out the order, which depends on which download ends first.
    EXPECT_EQ(listed, (std::set<int64_t>{1, 2, 3, 4, 5, 6}));
    for (const auto& url : urls) EXPECT_TRUE(LMDownImageOperation::localPathForUrl(url, 1).has_value()) << url;
    EXPECT_TRUE(LMDownImageOperation::localPathForUrl(server.url("/app.png"), 1).has_value());
    // The lookup goes by save type as well as URL: a picture stored under type 1 is not found
    // under type 2.
    EXPECT_FALSE(LMDownImageOperation::localPathForUrl(server.url("/app.png"), 2).has_value());
}

TEST_F(DownImageTest, TimeAndSizeLimitsEndADownload) {
    const std::string slow = server.url("/drip.png");   // 112 bytes, one per 0.1 s
    // The handler has no special case for this path, so it sends the same 112-byte picture as the
    // slow one, only without the delay.
    const std::string large = server.url("/large.png");
    announced.watch(slow);
    announced.watch(large);
    // The large picture breaks the size limit with 112 bytes against 100. The slow one would need
    // about 11 seconds against 1 allowed, while its gaps of 0.1 seconds stay far below the stall
    // limit.
    LMDownImageOperation::setDownloadLimits({.totalSeconds = 1, .stallSeconds = 10, .maxBytes = 100});
    add(slow, 1);
    add(large, 1);
    finish();
    EXPECT_EQ(announced.total(), 0);
    EXPECT_TRUE(storedFiles().empty());

    // Within the limits the same image arrives.
    LMDownImageOperation::setDownloadLimits({.totalSeconds = 60, .stallSeconds = 10, .maxBytes = 1000});
    add(large, 1);
    finish();
    EXPECT_EQ(announced.count(large), 1);
}

TEST_F(DownImageTest, HostileUrlNamesStayInsideTheFolder) {
    const std::vector<std::string> paths = {
        "/a/../../../escape.png",
        "/..",
        "/%2e%2e/%2e%2e/up.png",
        "/x/..%2f..%2f..%2fetc%2fpasswd",
        "/x/.hidden.png",
        "/x/name%00.png",
        "/x/" + std::string(300, 'n') + ".png",
        "/one/same.png",
        "/two/same.png",
        "/q.png?file=../../q.png",
        "/q.png?file=../../r.png",
        "/dir/",
    };
    // Pairs by index with folders below; i % 3 picks from both, so the twelve paths are spread
    // four to each folder. Keep the two arrays in the same order.
    const int types[] = {LMDownImageOperation::kSaveAtDocuments, LMDownImageOperation::kSaveAtTemporaryRoomPic,
                         LMDownImageOperation::kSaveAtUserPhoto};
    const fs::path folders[] = {home.home() / "Documents", home.home() / "tmp" / "RoomPic",
                                home.home() / "Documents" / "userPhoto"};
    std::set<std::string> names;
    std::set<fs::path> expected;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string url = server.url(paths[i]);
        const std::string name = LMDownImageOperation::localFileNameForUrl(url);
        SCOPED_TRACE(paths[i] + " -> " + name);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.front(), '.');
        EXPECT_LE(name.size(), 128u);
        // insert reports false for a name seen before. "/one/same.png" and "/two/same.png" share
        // their last component, and the two "/q.png" URLs differ only in the query, yet each needs
        // its own file.
        EXPECT_TRUE(names.insert(name).second) << "two URLs share a file";
        expected.insert(folders[i % 3] / name);
        announced.watch(url);
        ASSERT_TRUE(add(url, types[i % 3]));
    }
    finish();
    // The handler answers even "/.." and "/dir/" with a picture, so each path must lead to one
    // notification.
    EXPECT_EQ(announced.total(), static_cast<int>(paths.size()));
    // Comparing whole sets catches both a missing file and one written anywhere else under the
    // home.
    EXPECT_EQ(storedFiles(), expected);
    // Nothing was written beside the home.
    for (const auto& entry : fs::directory_iterator(home.root()))
        EXPECT_TRUE(entry.path() == home.home() || entry.path() == home.resources()) << entry.path();
}

TEST(DownImageNames, KeepTheLastPathComponentReadable) {
    // The first 32 characters are taken from the function's own result, so the next check fixes
    // the dash and the readable part, not the digest's value.
    const std::string digest = LMDownImageOperation::localFileNameForUrl("http://h/a/b/photo.png").substr(0, 32);
    EXPECT_EQ(LMDownImageOperation::localFileNameForUrl("http://h/a/b/photo.png"), digest + "-photo.png");
    // Query and fragment are dropped from the readable part: "12_a_t.png?v=3#top" ends as
    // "12_a_t.png".
    EXPECT_TRUE(endsWith(LMDownImageOperation::localFileNameForUrl("http://h/p/12_a_t.png?v=3#top"), "-12_a_t.png"));
    // Escapes are not decoded; each percent sign turns into an underscore, so "%E5%9B%BE.png"
    // becomes "_E5_9B_BE.png".
    EXPECT_TRUE(endsWith(LMDownImageOperation::localFileNameForUrl("http://h/p/%E5%9B%BE.png"), "-_E5_9B_BE.png"));
    // A URL without a path has no last component, which leaves the bare 32 characters with no
    // dash.
    EXPECT_EQ(LMDownImageOperation::localFileNameForUrl("http://h").size(), 32u);
    // Only the host differs here, so the digest must cover more than the path.
    EXPECT_NE(LMDownImageOperation::localFileNameForUrl("http://h/a/x.png"),
              LMDownImageOperation::localFileNameForUrl("http://g/a/x.png"));
}

}  // namespace
