// The strip of activity pictures at the top of the home screen. It pages through the
// activities, moves on by itself every 5.0 s (a step is left out while a finger is on it or
// it settles after a swipe), wraps around in both directions (a copy of the last activity
// before the first page and of the first after the last), shows one dot per
// activity and opens a tapped activity: in the in-app web page when its address is on the
// service's own web domain, else outside the application. Main thread; its timer and
// delayed calls end with it.
#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class XXYBannerViewDelegate {
public:
    virtual ~XXYBannerViewDelegate() = default;
    virtual void xxyBannerViewdidSelectImageView(int /*index*/) {}
};

class XXYBannerView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr double kStepSeconds = 5.0;
    static constexpr const char* kPlaceholder = "bannerbg.jpg";

    explicit XXYBannerView(const ui::Rect& frame);
    ~XXYBannerView() override;

    // Activities ({"pic", "url", "name"}) in their order.
    std::vector<foundation::Json>& slideImages() { return slideImages_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    XXYBannerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(XXYBannerViewDelegate* delegate) { delegate_ = delegate; }
    // The screen that shows the banner; held weakly (the screen holds the banner).
    std::shared_ptr<ui::ViewController> currentViewController() const { return currentViewController_.lock(); }
    void setCurrentViewController(const std::shared_ptr<ui::ViewController>& screen) { currentViewController_ = screen; }

    // Builds the strip and the dots from slideImages.
    void CreatUI();
    void homeScrollView();
    // (Re)starts the 5.0 s timer.
    void updateScrollView();
    bool timerRunning() const { return timer_ != 0; }
    void handleMaxShowTimer();
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void handleTap();
    void setCurrentPage(int page);

    // Whether an address opens inside the application: http or https on the service's own
    // web domain or a name under it.
    static bool opensInApp(const std::string& url, const std::string& webDomain);

private:
    std::vector<foundation::Json> slideImages_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    XXYBannerViewDelegate* delegate_ = nullptr;
    std::weak_ptr<ui::ViewController> currentViewController_;
    foundation::RunLoop::TimerId timer_ = 0;
    foundation::OwnerToken token_;  // last: the timer and delayed calls die with the banner
};
