/*
 * Pages through an album with three image views that swap the roles of previous, current and next
 * as the scroll offset crosses half a page. The photos come from the opener or, if it gave none,
 * from a web request; searchIndex then picks the starting page and layoutPages places the views.
 * Scrolling loads only the view that was recycled, and once it rests a short timer runs fullLoad,
 * which reloads the current page and its neighbours and supplies currentImage_. Sharing and saving
 * both use that image.
 */
#include "showwall/LMRankShowScrollPhotoViewController.h"

#include "LumoraModel/model/LMUitily.h"
#include "account/tools/LMShareViewController.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "widgets/LMShareSheetView.h"
#include "platform/kits/ShareKit.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "showwall/LMRankShowDetailsSupport.h"
#include "showwall/ShiftSubviewsForStatusBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using showwall_details::other;

namespace {

// Passed on by shareTo as the editor's share type.
constexpr int kShareFacebook = 1;
constexpr int kShareTwitter = 2;

}  // namespace

// Rounds to the nearest page, switching at the half. With width 320, offset 150 gives
// floor(-10/320)+1 = 0 and offset 170 gives floor(10/320)+1 = 1. A width that is not positive or
// an offset that is not finite gives 0. The result may be negative or past the last page, so the
// caller checks it against the album.
int LMRankShowScrollPhotoViewController::pageForOffset(double offsetX, double width) {
    if (!(width > 0) || !std::isfinite(offsetX)) return 0;
    const double page = std::floor((offsetX - width / 2) / width) + 1;
    // Clamped before the cast, because converting a double outside the range of int is undefined
    // behaviour.
    return static_cast<int>(std::clamp(page, -1e9, 1e9));
}

LMRankShowScrollPhotoViewController::LMRankShowScrollPhotoViewController() { _photoPages.reserve(10); }

// The timer and the image loads have callbacks that capture this, so they are cancelled here. An
// entry in loads_ may be null, because loadInto resets it when a view has no photo.
LMRankShowScrollPhotoViewController::~LMRankShowScrollPhotoViewController() {
    giveUpDelegate();
    cancelFullLoad();
    for (auto& [view, load] : loads_)
        if (load) load->cancel();
    if (_scrollView) _scrollView->setDelegate(nullptr);
}

// Clears the shared client's delegate only while it is still this screen, so another screen's
// registration survives.
void LMRankShowScrollPhotoViewController::giveUpDelegate() {
    if (other().delegate() == this) other().setDelegate(nullptr);
}

void LMRankShowScrollPhotoViewController::loadView() {
    const double H = ui::Screen::mainScreen().bounds().height();
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, H));
    setView(root);
    ShiftSubviewsForStatusBar(*root);

    _scrollView = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, H));
    _scrollView->setBackgroundColor(ui::Color::blackColor());
    _scrollView->setPagingEnabled(true);
    _scrollView->setContentSize(ui::Size{320, H});
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() == ui::kGestureRecognized) toggleBar();
    });
    // Lets touches through to the views below as well as to the tap recognizer.
    tap->setCancelsTouchesInView(false);
    _scrollView->addGestureRecognizer(tap);
    root->addSubview(_scrollView);

    // All three start in the same place; frameViews spreads them out once the page is known. Each
    // has its own pinch recognizer, but pinch() scales whichever view is current at that moment,
    // since the roles move between the views.
    for (auto* slot : {&_prevPageView, &_currentPageView, &_nextPageView}) {
        auto page = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, H));
        page->setBackgroundColor(ui::Color::clearColor());
        page->setUserInteractionEnabled(true);
        page->setMultipleTouchEnabled(true);
        page->addGestureRecognizer(std::make_shared<ui::PinchGestureRecognizer>([this](ui::GestureRecognizer& r) {
            pinch(static_cast<ui::PinchGestureRecognizer&>(r).scale());
        }));
        _scrollView->addSubview(page);
        *slot = page;
    }

    // Added to the root after the scroll view, so the bar stays on top and does not move with the
    // pages.
    headBackView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 44));
    headBackView_->setBackgroundColor(ui::Color::redColor());
    auto barPicture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 44));
    barPicture->setImage(LMImageCategory::imageWithName("nav_bar_bgImage"));
    headBackView_->addSubview(barPicture);
    auto back = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    back->setFrame(ui::Rect(10, 0, 44, 44));
    back->setImage(LMImageCategory::imageWithName("nav_bar_back"));
    back->addTarget(this, [this](ui::Control&, const ui::Event*) { backButtonAction(); }, ui::kControlEventTouchUpInside);
    headBackView_->addSubview(back);
    auto share = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    share->setFrame(ui::Rect(266, 0, 44, 44));
    share->setImage(LMImageCategory::imageWithName("showscroll_share"));
    share->addTarget(this, [this](ui::Control&, const ui::Event*) { shareButtonAction(); },
                     ui::kControlEventTouchUpInside);
    headBackView_->addSubview(share);
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 11, 320, 20));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    headBackView_->addSubview(titleLabel_);
    root->addSubview(headBackView_);
}

void LMRankShowScrollPhotoViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    _scrollView->setDelegate(this);
    // With no photos from the opener the album is requested, and OnGetSpacePhotoScorll does the
    // steps below when it arrives.
    if (_photoPages.empty()) {
        addLoadView(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
        other().setDelegate(this);
        other().getSpacePhotoScorllPhoto(photoAlbumID, "1", 0, kAlbumCount);
        return;
    }
    // Comes before the title and the layout, which both read _currentPageIndex.
    searchIndex();
    setTitleText();
    layoutPages();
}

void LMRankShowScrollPhotoViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(true);
}

// Undoes the hiding done in viewWillAppear, so the next screen has a visible status bar.
void LMRankShowScrollPhotoViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    auto& application = ui::Application::sharedApplication();
    application.setStatusBarStyle(ui::StatusBarStyle::BlackOpaque);
    application.setStatusBarHidden(false);
}

// The timer and the delegate are dropped before dismissal, so neither a delayed load nor a late
// album answer reaches a screen on its way out.
void LMRankShowScrollPhotoViewController::backButtonAction() {
    cancelFullLoad();
    giveUpDelegate();
    dismissViewControllerAnimated(false);
}

// Null entries are skipped, and if several photos share the id the last one wins. Without a match
// _currentPageIndex keeps its value, which is why the album answer sets it to 0 first.
void LMRankShowScrollPhotoViewController::searchIndex() {
    for (size_t i = 0; i < _photoPages.size(); ++i)
        if (_photoPages[i] && _photoPages[i]->photo_id == photoID) _currentPageIndex = static_cast<int>(i);
}

void LMRankShowScrollPhotoViewController::setTitleText() {
    titleLabel_->setText(std::to_string(_currentPageIndex + 1) + "/" + std::to_string(_photoPages.size()));
}

void LMRankShowScrollPhotoViewController::OnGetSpacePhotoScorll(const Photos& photos) {
    removeLoadViewWithTitle();
    _photoPages = photos;
    _currentPageIndex = 0;
    searchIndex();
    setTitleText();
    if (!_photoPages.empty()) layoutPages();
}

void LMRankShowScrollPhotoViewController::OnGetSpaceAllErrorCode(const std::string&, const std::string& errorMessage) {
    removeLoadViewWithTitle();
    addTipView(errorMessage);
}

// Puts the current view at its page and the others one width to either side: at index 2 with width
// 320 they stand at 320, 640 and 960.
void LMRankShowScrollPhotoViewController::frameViews() {
    const double width = _scrollView->frame().width();
    const double height = _scrollView->frame().height();
    const double x = width * _currentPageIndex;
    _currentPageView->setFrame(ui::Rect(x, 0, width, height));
    _prevPageView->setFrame(ui::Rect(x - width, 0, width, height));
    _nextPageView->setFrame(ui::Rect(x + width, 0, width, height));
}

// Needs _currentPageIndex set first. The offset then maps back to the same page, e.g. 640 gives
// floor(480/320)+1 = 2, so a scroll callback caused by it returns early and swaps no views.
void LMRankShowScrollPhotoViewController::layoutPages() {
    const double width = _scrollView->frame().width();
    const double height = _scrollView->frame().height();
    _scrollView->setContentSize(ui::Size{width * static_cast<double>(_photoPages.size()), height});
    _scrollView->setContentOffset(ui::Point{width * _currentPageIndex, 0});
    frameViews();
    for (auto* view : {_prevPageView.get(), _currentPageView.get(), _nextPageView.get()}) view->setAlpha(1);
    fullLoad();
}

std::string LMRankShowScrollPhotoViewController::pathOf(const ui::ImageView& view) const {
    const auto found = paths_.find(&view);
    return found == paths_.end() ? std::string() : found->second;
}

// Cancels the view's earlier load, records the new path, then starts the new load. An index
// outside the album, a null photo or an empty path clears the view, so callers can pass page - 1
// or page + 1 without checking the ends.
void LMRankShowScrollPhotoViewController::loadInto(const std::shared_ptr<ui::ImageView>& view, int index,
                                                   bool current) {
    if (auto& old = loads_[view.get()]) old->cancel();
    loads_[view.get()].reset();
    const bool exists = index >= 0 && index < static_cast<int>(_photoPages.size()) && _photoPages[index] &&
                        !_photoPages[index]->photo_path.empty();
    const std::string path = exists ? _photoPages[index]->photo_path : std::string();
    if (paths_[view.get()] != path) {
        // Another photo: the pinch of the last one does not carry over.
        view->setTransform(ui::AffineTransform::identity());
        if (!exists) view->setImage(nullptr);
    }
    // Recorded before the load starts, because the callback accepts an image only if the view's
    // path still matches.
    paths_[view.get()] = path;
    if (!exists) return;
    std::weak_ptr<ui::ImageView> weak = view;
    loads_[view.get()] = WebImageLoader::shared().loadImage(path, [this, weak, path, current](ui::ImagePtr image) {
        auto shown = weak.lock();
        // Drops a failed load, a view that is gone, and an image for a path the view has since
        // given up.
        if (!image || !shown || pathOf(*shown) != path) return;
        // The image is kept as loaded for sharing and saving; the view gets a copy scaled to its
        // frame.
        if (current) currentImage_ = image;
        shown->setImage(UIImage_Additions::scaleImagetoSize(*image, shown->frame().size));
    });
}

// Loads all the pages around the current one, whether or not they were loaded before. A path that
// has not changed keeps its pinch. At either end of the album the missing neighbour is left out,
// so a single photo causes a single load.
void LMRankShowScrollPhotoViewController::fullLoad() {
    // The timer has fired by the time it calls this, so its id is cleared and hasPendingFullLoad
    // turns false.
    _delayTimer = 0;
    if (_photoPages.empty()) return;
    const int last = static_cast<int>(_photoPages.size()) - 1;
    loadInto(_currentPageView, _currentPageIndex, true);
    if (_currentPageIndex > 0) loadInto(_prevPageView, _currentPageIndex - 1, false);
    if (_currentPageIndex < last) loadInto(_nextPageView, _currentPageIndex + 1, false);
}

// Runs on every scroll step and acts only when the nearest page changes; offsets beyond the first
// or last page are ignored.
void LMRankShowScrollPhotoViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const int page = pageForOffset(scrollView.contentOffset().x, scrollView.frame().width());
    const int count = static_cast<int>(_photoPages.size());
    if (page == _currentPageIndex || page < 0 || page >= count) return;
    // One page forward: with views on pages 1, 2 and 3, moving to 3 makes 2 the previous and 3 the
    // current view, and the one that held page 1 is reused for page 4. The photo coming into view
    // is already in place, so only one load is needed.
    if (page == _currentPageIndex + 1) {
        auto oldPrev = _prevPageView;
        _prevPageView = _currentPageView;
        _currentPageView = _nextPageView;
        _nextPageView = oldPrev;
        loadInto(_nextPageView, page + 1, false);
    } else if (page == _currentPageIndex - 1) {
        auto oldNext = _nextPageView;
        _nextPageView = _currentPageView;
        _currentPageView = _prevPageView;
        _prevPageView = oldNext;
        loadInto(_prevPageView, page - 1, false);
    } else {
        // A jump of several pages: all three views take the pages around the new one.
        loadInto(_prevPageView, page - 1, false);
        loadInto(_currentPageView, page, true);
        loadInto(_nextPageView, page + 1, false);
    }
    // Set before frameViews, which computes positions from it. The view that is now current keeps
    // its place, and only the recycled one moves.
    _currentPageIndex = page;
    frameViews();
    if (page == 0) loadInto(_prevPageView, -1, false);
    setTitleText();
}

void LMRankShowScrollPhotoViewController::cancelFullLoad() {
    if (_delayTimer != 0) foundation::RunLoop::main().cancel(_delayTimer);
    _delayTimer = 0;
}

// Replaces a timer still waiting, so at most one is pending and the delay counts from the latest
// stop.
void LMRankShowScrollPhotoViewController::scheduleFullLoad() {
    cancelFullLoad();
    _delayTimer = foundation::RunLoop::main().schedule(token_, "fullLoad", kRestDelay, [this] { fullLoad(); });
}

// A new drag postpones the full load until the scrolling rests again.
void LMRankShowScrollPhotoViewController::scrollViewWillBeginDragging(ui::ScrollView&) { cancelFullLoad(); }

void LMRankShowScrollPhotoViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // When the view goes on gliding, scrollViewDidEndDecelerating starts the timer instead.
    if (!willDecelerate) scheduleFullLoad();
}

void LMRankShowScrollPhotoViewController::scrollViewDidEndDecelerating(ui::ScrollView&) { scheduleFullLoad(); }

// Limits the scale to 1 to 3, so 0.5 becomes 1 and 5 becomes 3. The transform is replaced, not
// multiplied by the one before it.
void LMRankShowScrollPhotoViewController::pinch(double scale) {
    if (!std::isfinite(scale)) return;
    const double clamped = std::clamp(scale, kMinScale, kMaxScale);
    _currentPageView->setTransform(ui::AffineTransform::scale(clamped, clamped));
}

void LMRankShowScrollPhotoViewController::toggleBar() {
    // To show the bar, it is made visible and placed just above the edge before it slides down.
    if (headBackView_->isHidden()) {
        headBackView_->setHidden(false);
        headBackView_->setFrame(ui::Rect(0, -44, 320, 44));
        ui::View::animate(kBarSlide, [this] { headBackView_->setFrame(ui::Rect(0, 0, 320, 44)); });
    } else {
        // Hidden only after the slide has finished, or the movement would not be seen. The
        // callbacks hold the bar itself and not this, so they can still run after the screen is
        // gone.
        auto bar = headBackView_;
        ui::View::animate(kBarSlide, [bar] { bar->setFrame(ui::Rect(0, -44, 320, 44)); },
                          [bar](bool) { bar->setHidden(true); });
    }
}

// Replaces the first "%@" of the localized text with the owner's nickname, or with nothing when
// photoUserItem is null. A translation without the marker is used unchanged.
std::string LMRankShowScrollPhotoViewController::shareText() const {
    std::string text =
        LMLocalizedString("SHARE_MESSAGE_PHOTO", "%@靓照,我刚刚在#Lumora 秀舞台#发了靓照，小伙伴们快来一起玩耍吧！");
    const std::string nick = photoUserItem ? photoUserItem->space_nick : std::string();
    if (const size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, nick);
    return text;
}

// Registers three entries of its own with the share kit, then opens the sheet with the kit's
// networks followed by those three. The names in the list must match the registered ones.
void LMRankShowScrollPhotoViewController::shareButtonAction() {
    auto& kit = kits::ShareKit::shared();
    kit.setAppKey(LMUitily::defaultUitily().shareAppKey());
    kit.registerTarget(foundation::Json(kFacebookEntry), "facebook", "sns_icon_facebook", "sns_icon_facebook",
                       [this](const std::any& presenter) {
                           // The pointer form of any_cast gives null for another type instead of
                           // throwing, and the second test catches a null controller.
                           if (auto* screen = std::any_cast<ui::ViewController*>(&presenter); screen && *screen)
                               shareTo(kShareFacebook, **screen);
                       });
    kit.registerTarget(foundation::Json(kTwitterEntry), "twitter", "sns_icon_twitter", "sns_icon_twitter",
                       [this](const std::any& presenter) {
                           if (auto* screen = std::any_cast<ui::ViewController*>(&presenter); screen && *screen)
                               shareTo(kShareTwitter, **screen);
                       });
    kit.registerTarget(foundation::Json(kSaveEntry), "保存相册", "savephoto", "savephoto",
                       [this](const std::any&) { savePhoto(); });
    kits::ShareKit::Record record;
    record.text = shareText();
    // No photo yet: the share goes without a picture.
    if (currentImage_) record.picture = currentImage_->pngData();
    record.wxMessageType = 2;
    LMShareSheetView::showKitSheet(*this, std::move(record),
                                   {kits::ShareKit::kQzone, kits::ShareKit::kChirplet, kits::ShareKit::kTencentWeibo,
                                    kits::ShareKit::kRenren, kits::ShareKit::kWechatSession,
                                    kits::ShareKit::kWechatTimeline, kFacebookEntry, kTwitterEntry, kSaveEntry});
}

// Opens the editor from the controller the sheet supplied, inside its own navigation controller.
// The image may be null if no photo has loaded yet.
void LMRankShowScrollPhotoViewController::shareTo(int shareType, ui::ViewController& presenter) {
    auto editor = std::make_shared<LMShareViewController>();
    editor->setShareType(shareType);
    editor->setShareImage(currentImage_);
    editor->setShareText(shareText());
    presenter.presentViewController(std::make_shared<LMNavigationController>(editor), true);
}

// Saves the image as it was loaded, not the scaled copy on screen; before the first load there is
// only a tip.
void LMRankShowScrollPhotoViewController::savePhoto() {
    if (!currentImage_) return addTipView(LMLocalizedString("ERROR_VIDEO_NOT_OPEN", "当前麦没有视频，请稍后尝试！"));
    LMUitily::defaultUitily().savePhotosAlbum(currentImage_->pngData());
}
