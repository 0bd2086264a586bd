// The photos of one album full screen, one page per photo, swiped sideways over three
// recycled image views, with a top bar (back, "n/m", share) that a tap shows or hides. A
// photo can be pinched between 1x and 3x, shared, or saved to the photo album. Presented
// modally by the photo detail screen. Main thread; its timer and loads end with it.
#pragma once

#include "LumoraModel/model/LMPhotoItem.h"
#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "widgets/WebImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>
#include <vector>

class LMRankShowScrollPhotoViewController : public LMHallBaseViewController,
                                            public LMOtherWebClientDelegate,
                                            public ui::ScrollViewDelegate {
public:
    static constexpr int kAlbumCount = 1000;
    static constexpr double kRestDelay = 0.3;
    static constexpr double kBarSlide = 0.5;
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 3;
    static constexpr const char* kFacebookEntry = "faceb";
    static constexpr const char* kTwitterEntry = "twitte";
    static constexpr const char* kSaveEntry = "savephoto";

    // The page nearest to a horizontal offset for pages `width` wide.
    static int pageForOffset(double offsetX, double width);

    LMRankShowScrollPhotoViewController();
    ~LMRankShowScrollPhotoViewController() override;

    // Set by the opener.
    std::vector<std::shared_ptr<LMPhotoItem>> _photoPages;
    std::string photoID;
    std::string photoAlbumID;
    std::shared_ptr<LMPhotoUserItem> photoUserItem;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return ui::kInterfaceOrientationMaskAll; }

    // The image shared and saved: the last one loaded for the current page (none at first).
    const ui::ImagePtr& currentImage() const { return currentImage_; }
    int currentPageIndex() const { return _currentPageIndex; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<ui::ImageView>& prevPageView() const { return _prevPageView; }
    const std::shared_ptr<ui::ImageView>& currentPageView() const { return _currentPageView; }
    const std::shared_ptr<ui::ImageView>& nextPageView() const { return _nextPageView; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& headBackView() const { return headBackView_; }
    // The photo URL each view shows or waits for ("" when cleared).
    std::string pathOf(const ui::ImageView& view) const;
    bool hasPendingFullLoad() const { return _delayTimer != 0; }

    void layoutPages();
    void fullLoad();
    void toggleBar();
    void pinch(double scale);
    void shareButtonAction();
    void backButtonAction();
    // The share sheet's own entries.
    void shareTo(int shareType, ui::ViewController& presenter);
    void savePhoto();

    void OnGetSpacePhotoScorll(const Photos& photos) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

private:
    void searchIndex();
    void setTitleText();
    void frameViews();
    void scheduleFullLoad();
    void cancelFullLoad();
    // Loads page `index` into the view (cleared when there is no such page or path).
    void loadInto(const std::shared_ptr<ui::ImageView>& view, int index, bool current);
    void giveUpDelegate();
    std::string shareText() const;

    ui::ImagePtr currentImage_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> headBackView_;
    std::shared_ptr<ui::ScrollView> _scrollView;
    std::shared_ptr<ui::ImageView> _prevPageView;
    std::shared_ptr<ui::ImageView> _currentPageView;
    std::shared_ptr<ui::ImageView> _nextPageView;
    int _currentPageIndex = 0;
    foundation::RunLoop::TimerId _delayTimer = 0;
    std::map<const ui::ImageView*, std::string> paths_;
    std::map<const ui::ImageView*, std::shared_ptr<WebImageLoader::Load>> loads_;
    foundation::OwnerToken token_;  // last
};
