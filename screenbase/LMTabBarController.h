// A tab container with the program's own bar: LMTabBarController shows one child screen
// at a time over the full-screen picture "BG_2", with an LMCustomTabBarView along the
// bottom; tapping the selected item again takes that item's navigation stack back to its
// root. No screen of the program creates these classes. Main thread.
#pragma once

#include "widgets/UIBadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

// One item of the bar: icon, one-line title, red badge and the "new" mark.
class LMCustomTabBarItemView : public ui::Button {
public:
    LMCustomTabBarItemView(const ui::Rect& frame, const std::string& title, ui::ImagePtr iconImage,
                           ui::ImagePtr selectedIconImage, std::string tabBarItemSelectedBackgroundString);

    // Switches icon, title colour and background picture.
    void setSelected(bool selected) override;
    void setBadgeValue(const std::string& value);
    const std::string& badgeValue() const { return badgeValue_; }
    void setNewMarkShown(bool shown);
    bool isNewMarkShown() const { return !tabNewImageView_->isHidden(); }

    ui::Label& titleLabelView() const { return *titleLabel_; }
    ui::ImageView& imageViewOfIcon() const { return *imageView_; }
    UIBadgeView& badgeView() const { return *badgeView_; }
    ui::ImageView& selectedImageView() const { return *selectedImageView_; }

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> imageView_;
    ui::ImagePtr iconImage_;
    ui::ImagePtr selectedIconImage_;
    std::shared_ptr<UIBadgeView> badgeView_;
    std::string badgeValue_;
    std::shared_ptr<ui::ImageView> selectedImageView_;
    std::string tabBarItemSelectedBackgroundString_;
    std::shared_ptr<ui::ImageView> tabNewImageView_;
};

class LMCustomTabBarViewDelegate {
public:
    virtual ~LMCustomTabBarViewDelegate() = default;
    // Whether the bar may move its selection to the tapped item.
    virtual bool selectedItemIndex(int /*index*/) { return true; }
};

// A 320 x 50 bar of at most five equal items (tags 100 + index), the first selected.
class LMCustomTabBarView : public ui::View {
public:
    static constexpr int kItemTagBase = 100;
    static constexpr int kMaxItems = 5;
    static constexpr int kNewMarkItem = 2;
    static constexpr const char* kHideTipDefault = "isHideTabTip1";

    LMCustomTabBarView(const ui::Rect& frame, const std::vector<std::string>& titles,
                       const std::vector<std::string>& icons, const std::vector<std::string>& selectedIcons,
                       std::string tabBarItemBackgrounString, std::string tabBarItemSelectedBackgroundString);

    LMCustomTabBarViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LMCustomTabBarViewDelegate* delegate) { delegate_ = delegate; }
    int num() const { return num_; }
    int currentSelectedIndex() const { return currentSelectedIndex_; }
    // Moves the selection without asking the delegate.
    void selectItem(int index);
    LMCustomTabBarItemView* itemAt(int index) const;
    // A tap on an item.
    void itemTapped(int index);

private:
    LMCustomTabBarViewDelegate* delegate_ = nullptr;
    int num_ = 0;
    int currentSelectedIndex_ = 0;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::string tabBarItemBackgrounString_;
    std::string tabBarItemSelectedBackgroundString_;
};

class LMTabBarController : public ui::ViewController, public LMCustomTabBarViewDelegate {
public:
    static constexpr double kBarHeight = 50;
    static constexpr int kTipTag = 3001;
    static constexpr int kLoadTag = 3000;

    LMTabBarController(std::vector<std::string> titleList, std::vector<std::string> iconList,
                       std::vector<std::string> selectedIconList, std::string backgroundImageString,
                       std::string selectedBackgroundImageString);
    ~LMTabBarController() override;

    void setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers);
    int selectedIndex() const { return selectedIndex_; }
    // Shows that child and keeps the bar in step.
    void setSelectedIndex(int index);
    ui::ViewController* selectedViewController() const;

    // The bar's question: the selected item again pops its navigation stack to the root.
    bool selectedItemIndex(int index) override;

    void showTabBar(bool animated);
    void hideTabBar(bool animated);
    // The centred tip (tag 3001), removed after 2 s; and the loading cover (tag 3000).
    void addTipView(const std::string& text, const std::string& imageName = {});
    void addLoadView();
    void removeLoadView();
    // The background no-audio time ran out: the account is logged out.
    void enterBackgroundStateLogOutTimePart();

    LMCustomTabBarView* tabBarView() const { return tabBarView_.get(); }
    int previousSelectedIndex() const { return previousSelectedIndex_; }

    void loadView() override;

private:
    void showSelected();

    std::shared_ptr<LMCustomTabBarView> tabBarView_;
    int previousSelectedIndex_ = 0;
    int selectedIndex_ = 0;
    std::vector<std::string> titleList_, iconList_, selectedIconList_;
    std::string backgroundImageString_, selectedBackgroundImageString_;
    std::shared_ptr<ui::View> container_;
    foundation::OwnerToken timers_;
};
