/*
 * Gives a finite list of activities endless paging: the strip holds n + 2 pages and jumps, without
 * animation, between a copy and the page it duplicates. homeScrollView builds the strip and dots
 * and queues updateScrollView, whose repeating timer drives handleMaxShowTimer; a swipe ends in
 * scrollViewDidEndDecelerating. The scroll offset is the state they share: timer, swipe and tap
 * derive the activity index from it, activity i lying on page i + 1. They also read the list's
 * current size, so after a change to slideImages_ the strip has to be rebuilt with CreatUI.
 */
#include "hall/XXYBannerView.h"

#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "widgets/LMImageView.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Url.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBannerCacheType = 1;

// The activity's text under the key; nullopt when missing or not a text.
std::optional<std::string> bannerText(const foundation::Json& activity, std::string_view key) {
    const foundation::Json* value = foundation::json::member(activity, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return foundation::json::stringValue(*value);
}

}  // namespace

XXYBannerView::XXYBannerView(const ui::Rect& frame) : ui::View(frame) { slideImages_.reserve(10); }

// The strip is handed out as a shared pointer and may outlive the banner, so its pointer back here
// is cleared. The scheduled calls capture a bare this and must not run afterwards either.
XXYBannerView::~XXYBannerView() {
    if (scrollView_) scrollView_->setDelegate(nullptr);
    foundation::RunLoop::main().cancelAll(token_);
}

void XXYBannerView::CreatUI() { homeScrollView(); }

void XXYBannerView::homeScrollView() {
    // A rebuild replaces the strip and the dots.
    if (scrollView_) {
        scrollView_->setDelegate(nullptr);
        scrollView_->removeFromSuperview();
    }
    if (pageControl_) pageControl_->removeFromSuperview();
    const double w = bounds().width();
    const double h = bounds().height();
    const int n = static_cast<int>(slideImages_.size());

    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, w, h));
    scrollView_->setPagingEnabled(true);
    scrollView_->setBounces(true);
    scrollView_->setDelegate(this);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setUserInteractionEnabled(true);
    scrollView_->setBackgroundColor(ui::Color::clearColor());

    // The row of dots has 15 points per activity, centred at the bottom edge: with w = 320 and n =
    // 4 it starts at (320 - 60) / 2 = 130 and is 60 wide.
    pageControl_ = std::make_shared<ui::PageControl>(ui::Rect((w - 15.0 * n) / 2, h - 15, 15.0 * n, 15));
    pageControl_->setBackgroundColor(ui::Color::clearColor());
    pageControl_->setNumberOfPages(n);
    pageControl_->setCurrentPage(0);
    setCurrentPage(0);

    // Page 0 is a copy of the last activity, pages 1..n the activities, page n + 1 a copy
    // of the first.
    for (int page = 0; page < n + 2 && n > 0; ++page) {
        // With n = 3, pages 0 to 4 show activities 2, 0, 1, 2, 0.
        const int index = page == 0 ? n - 1 : (page == n + 1 ? 0 : page - 1);
        auto picture = std::make_shared<LMImageView>(ui::Rect(w * page, 0, w, h));
        // The placeholder is set before the path, so that it cannot replace a picture that is
        // there at once. The two copies get none.
        if (page >= 1 && page <= n) picture->setImage(ui::Image::named(kPlaceholder));
        picture->setImageViewWithPath(bannerText(slideImages_[static_cast<size_t>(index)], "pic").value_or(""),
                                      kBannerCacheType);
        scrollView_->addSubview(picture);
    }
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { handleTap(); });
    scrollView_->addGestureRecognizer(tap);

    // The size includes both copies and has to be set before the scroll to page 1 below, which
    // would otherwise aim outside the content.
    scrollView_->setContentSize(ui::Size{w * (n + 2), h});
    scrollView_->setContentOffset(ui::Point{0, 0});
    addSubview(scrollView_);
    addSubview(pageControl_);
    bringSubviewToFront(pageControl_.get());
    scrollView_->scrollRectToVisible(ui::Rect(w, 0, w, h), false);
    foundation::RunLoop::main().schedule(token_, "updateScrollView", 0, [this] { updateScrollView(); });
}

void XXYBannerView::updateScrollView() {
    // Without this a rebuild would leave the earlier timer running beside the new one, and the
    // strip would step twice per period.
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = foundation::RunLoop::main().schedule(token_, "bannerTimer", kStepSeconds, [this] { handleMaxShowTimer(); },
                                                  kStepSeconds);
}

void XXYBannerView::handleMaxShowTimer() {
    if (!scrollView_) return;
    // A step starts and lands on a page: none while a finger is on the strip or it still
    // settles after a swipe (the next comes in 5 s).
    if (scrollView_->panGestureRecognizer().numberOfTouches() > 0 || scrollView_->isDecelerating()) return;
    const double w = bounds().width();
    const double h = bounds().height();
    const int n = static_cast<int>(slideImages_.size());
    double x = scrollView_->contentOffset().x;
    // From the last activity's page the strip first jumps to its copy on page 0, which shows the
    // same picture, and then animates to page 1, so the wrap still moves forward. With n = 3 and w
    // = 320 this happens at x = 960.
    if (x == n * w) {
        scrollView_->setContentOffset(ui::Point{0, 0});
        x = 0;
        scrollView_->scrollRectToVisible(ui::Rect(w, 0, w, h), true);
    } else {
        scrollView_->scrollRectToVisible(ui::Rect(x + w, 0, w, h), true);
    }
    // x is the offset before the step, so x / w is already the index of the activity being
    // scrolled to: leaving page 1 at x = 320 gives 1, the second activity, and a wrap, with x
    // reset to 0, gives 0.
    pageControl_->setCurrentPage(w > 0 ? static_cast<int>(std::trunc(x)) / static_cast<int>(w) : 0);
    setCurrentPage(pageControl_->currentPage());
}

void XXYBannerView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const double w = bounds().width();
    const double h = bounds().height();
    const int n = static_cast<int>(slideImages_.size());
    if (w <= 0) return;
    const int page = static_cast<int>(std::lround(scrollView.contentOffset().x / w));
    if (page == 0)
        scrollView.scrollRectToVisible(ui::Rect(w * n, 0, w, h), false);
    else if (page == n + 1)
        scrollView.scrollRectToVisible(ui::Rect(w, 0, w, h), false);
    // Read again because the jump may have changed it. With w = 320 and n = 3, a swipe onto page 4
    // (x = 1280) is moved to 320 and gives dot 0; one onto page 0 is moved to 960 and gives dot 2.
    const double x = scrollView.contentOffset().x;
    pageControl_->setCurrentPage(static_cast<int>(std::trunc(x - w)) / static_cast<int>(w));
    setCurrentPage(pageControl_->currentPage());
}

void XXYBannerView::setCurrentPage(int page) {
    if (!pageControl_) return;
    int position = 0;
    // A dot is matched by its place among the subviews; a subview that is not an image view keeps
    // its look but still takes up a position.
    for (const auto& sub : pageControl_->subviews()) {
        if (auto* dot = dynamic_cast<ui::ImageView*>(sub.get()))
            dot->setImage(ui::Image::named(position == page ? "Icon_page_selected.png" : "Icon_page_unselected.png"));
        ++position;
    }
    pageControl_->setNeedsDisplay();
}

void XXYBannerView::handleTap() {
    if (!scrollView_ || !pageControl_) return;
    const double w = bounds().width();
    const int n = static_cast<int>(slideImages_.size());
    setCurrentPage(pageControl_->currentPage());
    const double x = scrollView_->contentOffset().x;
    int index = w > 0 ? static_cast<int>(std::trunc(x - w)) / static_cast<int>(w) : 0;
    // An offset a page or more left of page 1 gives a negative index, raised to 0 here. The inner
    // max keeps the upper bound from dropping below the lower one when the list is empty.
    index = std::clamp(index, 0, std::max(0, n - 1));
    pageControl_->setCurrentPage(index);
    // The delegate hears of the tap before a page opens, and with index 0 even for an empty list,
    // where the next check ends the call.
    if (delegate_) delegate_->xxyBannerViewdidSelectImageView(index);
    if (index >= n) return;
    const foundation::Json& activity = slideImages_[static_cast<size_t>(index)];
    const std::string url = bannerText(activity, "url").value_or("");
    // An activity without an address does not go outside; it falls through to the in-app page with
    // an empty url.
    if (!url.empty() && !opensInApp(url, LMServiceConfig::webDomain())) {
        LMUitily::defaultUitily().openApplicationURL(url);
        return;
    }
    const double height = ui::Screen::mainScreen().bounds().height();
    LMViewUitily::defaultUitily().enterWebViewWithTitle(bannerText(activity, "name").value_or(""), url,
                                                        ui::Rect(0, 0, 320, height - 64));
}

// An empty domain, an address that does not parse and a scheme other than http or https give
// false, and handleTap then hands a non-empty address to openApplicationURL.
bool XXYBannerView::opensInApp(const std::string& url, const std::string& webDomain) {
    if (webDomain.empty()) return false;
    const std::optional<foundation::Url> parsed = foundation::Url::parse(url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return false;
    return parsed->hostInDomain(webDomain);
}
