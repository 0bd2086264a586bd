// The navigation controller of every stack of the application. It gives the navigation
// bar its background picture and offers the screens a small vocabulary for their title
// view and bar buttons, always applied to the screen on top of the stack. It keeps no
// state of its own. Main thread.
//
// Actions ("selectors") are sent to the screen that was on top when the button was made;
// a screen that is gone by the time of the tap gets nothing.
#pragma once

#include "widgets/LMCustomSegmentedView.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
}  // namespace ui

class LMNavigationController : public ui::NavigationController, public LMCustomSegmentedViewDelegate {
public:
    using Selector = std::function<void(ui::ViewController& topScreen)>;

    // Tags in the top screen's navigation item or view.
    static constexpr int kTitleTag = 3000;
    static constexpr int kDetailTitleTag = 3001;
    static constexpr int kCustomBarTag = 1008;
    static constexpr int kCustomBarTitleTag = 1009;

    explicit LMNavigationController(std::shared_ptr<ui::ViewController> rootViewController);
    ~LMNavigationController() override;

    // From iOS 7 "nav_bg_ios7.png" on every bar; before, "nav_bg.png" on every bar and the
    // black style on this one.
    void setNavigationBarImage();

    void pop();
    void done();
    void hideNavigationBar(bool animated);
    void showNavigationbar(bool animated);

    // Title views.
    void setUpTitleView(const std::string& text);
    void setupDetailTitleView(const std::string& text);
    void setUpTitlevButtonView(const std::string& title, const std::string& imageString, Selector selector,
                               bool alignmentRight);
    void setUpTitlevButtonView(const std::string& title, const std::string& imageString, Selector selector, int type);
    // A segmented view of the titles (style 1) whose delegate is the top screen when it is
    // one (or this controller).
    void setUpTitleView(const std::vector<std::string>& titles, double width);
    void setUpTitleViewWithTitleList(const std::vector<std::string>& titles);
    void setUpCustomNavigationBarWithTitle(const std::string& title);
    void updateCustomNavigationBarTitle(const std::string& title);

    // Bar buttons.
    void setUpBackItem(const std::string& title);
    void setUpFinishItem(const std::string& title);
    void setUpRightItem(const std::string& title, const std::string& imageString, Selector selector);
    void setUpLeftItem(const std::string& title, const std::string& imageString, Selector selector, int type);

    // Enabling and hiding the top screen's bar buttons (a missing item does nothing).
    void hideRightItem();
    void setRightItemEnable();
    void setRightItemUnEnable();
    void setLeftItemShow();
    void setLeftItemHide();
    void setLeftItemEnable();
    void setLeftItemUnEnable();
    void setBackItemUnEnable();
    void setBackItemEnable();

    bool shouldAutorotate() override { return false; }
    unsigned supportedInterfaceOrientations() override { return ui::kInterfaceOrientationMaskPortrait; }

    // Whether the layout of iOS 7 and later applies (device system version 7.0 or more).
    static bool isIOS7();

private:
    ui::ViewController* top() const;
    ui::Button* rightButton() const;
    ui::Button* leftButton() const;
    std::shared_ptr<ui::View> makeTitleLabel(const std::string& text) const;
    std::function<void()> sendToTop(Selector selector);
};
