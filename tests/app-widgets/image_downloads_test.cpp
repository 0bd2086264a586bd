// URL photos and buttons in reused cells, downloading from the simulated picture host
// through the web manager's queue: each cell ends with the picture it was given last, a
// picture is fetched once, and answers that are no picture leave the placeholder.
#include "PictureHostTest.h"

#include "LumoraModel/model/LMDownImageOperation.h"

namespace {

using namespace picture_host;

class ImageDownloadsTest : public PictureHostTest {};

TEST_F(ImageDownloadsTest, ThirtyReusedCellsEndWithTheirLastPictures) {
    auto cells = makeCells(30);
    // Row 3's picture is held back until every later one has come.
    script({{"route", "pictures/3.png"}, {"delay", 30}});
    // Three screens of rows scroll by without waiting: cell i shows row i, then 30 + i,
    // then 60 + i, while the earlier rows' pictures are still arriving. Photos keep their
    // pictures with the room pictures (save type 2), buttons in Documents (1); a button
    // shows picture 100 + row.
    for (int screen = 0; screen < 3; ++screen) {
        for (int i = 0; i < 30; ++i) {
            const int row = screen * 30 + i;
            cells[i].photo->setImageViewWithPath(pictureUrl(row), 2);
            cells[i].button->setImageViewWithPath(pictureUrl(100 + row), 1);
        }
        foundation::RunLoop::main().runUntilIdle();
    }
    ASSERT_TRUE(waitUntil([&] { return downloads().operationCount() == 1; }, 20));
    ASSERT_TRUE(waitUntil([&] { return webRequests("pictures", "3.png").size() == 1; }));
    EXPECT_EQ(cells[3].photoColour(), colourOf(63));
    webCommand("release");
    ASSERT_TRUE(waitForDownloads());
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].photoColour(), colourOf(60 + i));
        EXPECT_EQ(cells[i].buttonColour(), colourOf(160 + i));
    }
    // Every picture was fetched, once, and kept, even for rows that had scrolled away.
    auto counts = requestCounts();
    EXPECT_EQ(counts.size(), 180u);
    for (const auto& [path, count] : counts) EXPECT_EQ(count, 1) << path;
    for (int row : {0, 29, 59}) {
        EXPECT_TRUE(LMDownImageOperation::localPathForUrl(pictureUrl(row), 2)) << row;
        EXPECT_TRUE(LMDownImageOperation::localPathForUrl(pictureUrl(100 + row), 1)) << row;
    }

    // Scrolling back to the top: the pictures come from the cache at once.
    for (int i = 0; i < 30; ++i) {
        cells[i].photo->setImageViewWithPath(pictureUrl(i), 2);
        cells[i].button->setImageViewWithPath(pictureUrl(100 + i), 1);
        EXPECT_EQ(cells[i].photoColour(), colourOf(i)) << i;
        EXPECT_EQ(cells[i].buttonColour(), colourOf(100 + i)) << i;
    }
    ASSERT_TRUE(waitForDownloads());
    EXPECT_EQ(webRequests("pictures").size(), 180u);
}

TEST_F(ImageDownloadsTest, CellsAskingForAPictureOnItsWayShareOneRequest) {
    auto cells = makeCells(6);
    script({{"route", "pictures/7.png"}, {"delay", 30}});
    const std::string url = pictureUrl(7);
    for (int i = 0; i < 3; ++i) {
        cells[i].photo->setImageViewWithPath(url, 2);
        cells[i].button->setImageViewWithPath(url, 1);
    }
    ASSERT_TRUE(waitUntil([&] { return webRequests("pictures", "7.png").size() == 1; }));
    // More cells scroll to the same row while the host holds the answer.
    for (int i = 3; i < 6; ++i) {
        cells[i].photo->setImageViewWithPath(url, 2);
        cells[i].button->setImageViewWithPath(url, 1);
    }
    EXPECT_EQ(cells[5].photo->image(), placeholder());
    webCommand("release");
    ASSERT_TRUE(waitForDownloads());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].photoColour(), colourOf(7));
        EXPECT_EQ(cells[i].buttonColour(), colourOf(7));
    }
    EXPECT_EQ(webRequests("pictures", "7.png").size(), 1u);
}

TEST_F(ImageDownloadsTest, AnswersThatAreNoPictureLeaveThePlaceholder) {
    const struct {
        const char* what;
        std::string path;
        nlohmann::json script;  // null: the host's own answer
    } cases[] = {
        {"no such picture", "missing.png", nullptr},
        {"answered 404", "11.png", {{"status", 404}, {"body", "gone"}}},
        {"a web page", "12.png", {{"body", "<html><body>no picture</body></html>"}, {"charset", "utf-8"}}},
        {"server error", "13.png", {{"fault", "500"}}},
        {"cut short", "14.png", {{"fault", "truncate"}}},
        {"connection dropped", "15.png", {{"fault", "drop"}}},
        {"broken picture", "16.png", {{"fault", "malformed"}}},
        {"stalled", "17.png", {{"fault", "stall"}}},
    };
    const int count = static_cast<int>(std::size(cases));
    auto cells = makeCells(count + 1);
    for (int k = 0; k < count; ++k) {
        if (!cases[k].script.is_null()) {
            nlohmann::json args = cases[k].script;
            args["route"] = "pictures/" + cases[k].path;
            // Every request: the photo's and the button's downloads may both be made.
            args["count"] = 0;
            script(args);
        }
        cells[k].photo->setImageViewWithPath(pictureUrl(cases[k].path), 2);
        cells[k].button->setImageViewWithPath(pictureUrl(cases[k].path), 1);
    }
    // A good picture behind them: the queue gets past the failures and the stall.
    cells[count].photo->setImageViewWithPath(pictureUrl(18), 2);
    ASSERT_TRUE(waitUntil([&] { return cells[count].photoColour() == colourOf(18); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto counts = requestCounts();
        for (const auto& c : cases)
            if (!counts.count(c.path)) return false;
        return true;
    }));
    // The last case stalls. The host ends it without a picture, and then any second try
    // (a second download, or the HTTP client trying the closed connection again).
    const std::string stalled = cases[count - 1].path;
    EXPECT_EQ(cells[count - 1].photo->image(), placeholder());
    for (int round = 0; round < 4 && downloads().operationCount() > 0; ++round) {
        const size_t seen = webRequests("pictures", stalled).size();
        webCommand("release");
        waitUntil([&] {
            return downloads().operationCount() == 0 || webRequests("pictures", stalled).size() > seen;
        });
    }
    ASSERT_TRUE(waitForDownloads());
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(cases[k].what);
        EXPECT_EQ(cells[k].photo->image(), placeholder());
        EXPECT_EQ(cells[k].button->backgroundImageForState(ui::kControlStateNormal), placeholder());
        EXPECT_FALSE(LMDownImageOperation::localPathForUrl(pictureUrl(cases[k].path), 2));
        // The cell still takes its next row's picture.
        cells[k].photo->setImageViewWithPath(pictureUrl(20 + k), 2);
    }
    ASSERT_TRUE(waitForDownloads());
    for (int k = 0; k < count; ++k) EXPECT_EQ(cells[k].photoColour(), colourOf(20 + k)) << cases[k].what;
}

}  // namespace
