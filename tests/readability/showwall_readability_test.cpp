// The show wall's spaces and details read as a person sees them, in the launched
// application against the simulated service: a space with its signature, a photo's detail,
// the photo pager and its share sheet, the message board, followers, giving and bidding.
#include "tests/readability/ReadabilitySupport.h"
#include "tests/showwall-details/ShowwallDetailsFixture.h"

#include "showwall/LMRankShowBiddingViewController.h"
#include "showwall/LMRankShowCommentsViewController.h"
#include "showwall/LMRankShowFollowerViewController.h"
#include "showwall/LMRankShowGivingViewController.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"
#include "showwall/LMRankShowReviewViewController.h"
#include "showwall/LMRankShowScrollPhotoViewController.h"

namespace {

using namespace showwall_details_test;
using readability_test::expectReadable;

// Each test launches the application as a member, brings a screen to the front and hands the
// driver to expectReadable with a name for what is shown. A screen is read only after it has had
// time to fill: some tests poll with waitUntil, others move the driver's clock by a fixed amount.
// Where a test visits several screens, it pops each one before pushing the next, since all of them
// share the fixture's navigation stack.
class ShowWallReadability : public DetailsTest {};

TEST_F(ShowWallReadability, SpaceWithItsSignature) {
    launchAsMember();
    auto screen = std::make_shared<LMRankShowPhotoInfoViewController>();
    auto item = std::make_shared<LMPhotoUserItem>();
    item->space_uid = kOwner;
    screen->setPhotoUserItem(item);
    screen->setShouldShowBaseImageView(false);
    push(screen);
    // The fans filled in show that the details have arrived, and the missing overlay that nothing
    // covers them. ASSERT ends the test here, so a half-loaded screen is not judged.
    ASSERT_TRUE(waitUntil([&] { return !screen->photoUserItem()->space_fans.empty() && !overlayShown(*screen); }));
    driver->advance(1);
    // Without this the check could pass on a screen that lacks the very text the test is about.
    ASSERT_TRUE(driver->findByText("每晚八点见"));
    expectReadable(*driver, "space");
}

TEST_F(ShowWallReadability, PagerAndItsShareSheet) {
    launchAsMember();
    auto pager = std::make_shared<LMRankShowScrollPhotoViewController>();
    pager->photoAlbumID = "a5";
    pager->photoID = "p5-1";
    pager->photoUserItem = std::make_shared<LMPhotoUserItem>(kOwner, "小雪", "", true);
    stack()->topViewController()->presentViewController(pager, false);
    // Photo p5-1 is expected as the second of five. The title can be right before the picture is
    // there, hence the separate wait for currentImage.
    ASSERT_TRUE(waitUntil([&] { return pager->titleLabel()->text() == "2/5"; }));
    ASSERT_TRUE(waitUntil([&] { return pager->currentImage() != nullptr; }));
    expectReadable(*driver, "pager");
    // The sheet opens over the same pager; the second name keeps its findings apart from those of
    // the plain pager.
    pager->shareButtonAction();
    expectReadable(*driver, "pager-share");
}

TEST_F(ShowWallReadability, DetailsBoardAndRoses) {
    launchAsMember();
    {
        auto screen = std::make_shared<LMRankShowCommentsViewController>();
        screen->currentType = LMRankShowCommentsViewController::kPhoto;
        screen->photoAlbumID = "a5";
        screen->photoID = "p5-2";
        screen->photoPath = "";
        screen->messageTime = "1400000000";
        screen->spaceUserID = kOwner;
        screen->photoUserItem = std::make_shared<LMPhotoUserItem>(kOwner, "小雪", "", true);
        screen->setShouldShowBaseImageView(false);  // as the space pushes it
        push(screen);
        // A non-empty entry for the comments path alone is not enough: the overlay may still cover
        // the screen.
        ASSERT_TRUE(waitUntil([&] { return !space("photo/comments.php").empty() && !overlayShown(*screen); }));
        expectReadable(*driver, "photo-detail");
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
    {
        auto board = std::make_shared<LMRankShowReviewViewController>();
        board->spaceId = kOwner;
        push(board);
        ASSERT_TRUE(waitUntil([&] { return !space("space/messages.php").empty() && !overlayShown(*board); }));
        expectReadable(*driver, "message-board");
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
    {
        auto giving = std::make_shared<LMRankShowGivingViewController>();
        giving->spaceId = kOwner;
        giving->setShouldShowBaseImageView(false);  // as the space pushes it
        push(giving);
        // No condition is polled for this screen or the next; the clock moves by 2 and what stands
        // then is read.
        driver->advance(2);
        expectReadable(*driver, "giving");
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
    {
        auto bidding = std::make_shared<LMRankShowBiddingViewController>();
        bidding->setShouldShowBaseImageView(false);  // as the ranking pushes it
        push(bidding);
        driver->advance(2);
        expectReadable(*driver, "bidding");
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
}

}  // namespace
