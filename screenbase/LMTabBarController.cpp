/*
 * Draws a bottom bar of tappable items and shows the child screen belonging to the selected one. A
 * tap reaches the bar's itemTapped, which asks the delegate; the controller answers by swapping
 * the child's view inside container_ and sets the bar through selectItem, which does not ask back,
 * so the two cannot loop. Bar and controller hold separate indexes, and showSelected brings the
 * bar's in line with the controller's. Children and index may be set before the view exists;
 * loadView then shows what is selected. Choosing item 2 is remembered in the user defaults.
 */
#include "screenbase/LMTabBarController.h"

#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMCoverView.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationController.h"

// LMCustomTabBarItemView ---------------------------------------------------------------------

LMCustomTabBarItemView::LMCustomTabBarItemView(const ui::Rect& frame, const std::string& title, ui::ImagePtr iconImage,
                                               ui::ImagePtr selectedIconImage,
                                               std::string tabBarItemSelectedBackgroundString)
    : ui::Button(frame, ui::ButtonType::Custom),
      iconImage_(std::move(iconImage)),
      selectedIconImage_(std::move(selectedIconImage)),
      tabBarItemSelectedBackgroundString_(std::move(tabBarItemSelectedBackgroundString)) {
    const double w = frame.width(), h = frame.height();
    selectedImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, w, h));
    selectedImageView_->setUserInteractionEnabled(false);
    addSubview(selectedImageView_);
    // Centres the 25-point icon: in an item 64 wide it starts at 19.5 and ends at 44.5.
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect((w - 25) / 2, 4, 25, 25));
    imageView_->setImage(iconImage_);
    addSubview(imageView_);
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, h - 15, w, 15));
    titleLabel_->setFont(LMFontCategory::minMinFont());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    titleLabel_->setText(title);
    addSubview(titleLabel_);
    badgeView_ = std::make_shared<UIBadgeView>(ui::Rect(w / 2, 0, 30, 20));
    badgeView_->setBadgeColor(ui::Color::redColor());
    badgeView_->setUserInteractionEnabled(false);
    badgeView_->setHidden(true);
    addSubview(badgeView_);
    // The mark starts half a point inside the icon's right edge: with w = 64 that is 44, against
    // an icon ending at 44.5.
    tabNewImageView_ = std::make_shared<ui::ImageView>(ui::Rect(w / 2 + 12, 4, 9, 9));
    tabNewImageView_->setImage(LMImageCategory::imageWithName("leftbuttoninfo"));
    tabNewImageView_->setHidden(true);
    addSubview(tabNewImageView_);
    // Has to come last: setSelected writes to the icon, the title and the background view, which
    // must exist by then.
    setSelected(false);
}

void LMCustomTabBarItemView::setSelected(bool selected) {
    ui::Button::setSelected(selected);
    // An item without a selected picture keeps its normal icon when selected, so just the title
    // colour and the background change.
    imageView_->setImage(selected && selectedIconImage_ ? selectedIconImage_ : iconImage_);
    titleLabel_->setTextColor(selected ? ui::Color::whiteColor() : ui::Color::lightGrayColor());
    selectedImageView_->setImage(selected ? LMImageCategory::imageWithName(tabBarItemSelectedBackgroundString_)
                                          : nullptr);
}

void LMCustomTabBarItemView::setBadgeValue(const std::string& value) {
    // The text is kept beside the badge so that badgeValue() can return it; an empty text hides
    // the badge.
    badgeValue_ = value;
    badgeView_->setBadgeString(value);
    badgeView_->setHidden(value.empty());
}

void LMCustomTabBarItemView::setNewMarkShown(bool shown) { tabNewImageView_->setHidden(!shown); }

// LMCustomTabBarView -------------------------------------------------------------------------

LMCustomTabBarView::LMCustomTabBarView(const ui::Rect& frame, const std::vector<std::string>& titles,
                                       const std::vector<std::string>& icons,
                                       const std::vector<std::string>& selectedIcons,
                                       std::string tabBarItemBackgrounString,
                                       std::string tabBarItemSelectedBackgroundString)
    : ui::View(frame),
      tabBarItemBackgrounString_(std::move(tabBarItemBackgrounString)),
      tabBarItemSelectedBackgroundString_(std::move(tabBarItemSelectedBackgroundString)) {
    backImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    backImageView_->setImage(LMImageCategory::imageWithName("BG_TabBar", "png", 22, 0));
    addSubview(backImageView_);
    // Titles past the fifth are dropped. The items share the width equally, so four titles on a
    // 320-wide bar give 80 each, and an empty list skips the division by zero.
    num_ = static_cast<int>(std::min<size_t>(titles.size(), kMaxItems));
    const double width = num_ > 0 ? frame.width() / num_ : 0;
    // The icon lists may be shorter than the titles; an item without a name gets no picture
    // instead of reading past the end.
    auto at = [](const std::vector<std::string>& names, int i) {
        return static_cast<size_t>(i) < names.size() ? LMImageCategory::imageWithName(names[i]) : nullptr;
    };
    const bool tipHidden = foundation::UserDefaults::standard().boolForKey(kHideTipDefault);
    for (int i = 0; i < num_; ++i) {
        auto item = std::make_shared<LMCustomTabBarItemView>(ui::Rect(i * width, 0, width, frame.height()), titles[i],
                                                             at(icons, i), at(selectedIcons, i),
                                                             tabBarItemSelectedBackgroundString_);
        // itemAt finds an item again by this tag, since the bar keeps no list of its items; the
        // background picture is a subview too.
        item->setTag(kItemTagBase + i);
        item->addTarget(
            this, [this, i](ui::Control&, const ui::Event*) { itemTapped(i); }, ui::kControlEventTouchUpInside);
        item->setNewMarkShown(i == kNewMarkItem && !tipHidden);
        addSubview(item);
    }
    // No delegate is set yet at this point, so the first item is selected without anybody being
    // asked.
    selectItem(0);
}

LMCustomTabBarItemView* LMCustomTabBarView::itemAt(int index) const {
    for (const auto& sub : subviews())
        if (sub->tag() == kItemTagBase + index) return dynamic_cast<LMCustomTabBarItemView*>(sub.get());
    return nullptr;
}

void LMCustomTabBarView::selectItem(int index) {
    // An index out of range leaves the present selection untouched. This also covers a bar without
    // items, where the constructor's selectItem(0) stops here.
    if (index < 0 || index >= num_) return;
    currentSelectedIndex_ = index;
    for (int i = 0; i < num_; ++i)
        if (auto* item = itemAt(i)) item->setSelected(i == index);
    // Reached from code as well as from a tap. The stored flag is read when a bar is built, so
    // later bars start without the mark.
    if (index == kNewMarkItem) {
        foundation::UserDefaults::standard().setBool(kHideTipDefault, true);
        if (auto* item = itemAt(index)) item->setNewMarkShown(false);
    }
}

void LMCustomTabBarView::itemTapped(int index) {
    // Without a delegate the tap selects at once. With LMTabBarController as delegate the bar has
    // usually been moved already by showSelected, and the selectItem below repeats the same state.
    if (delegate_ && !delegate_->selectedItemIndex(index)) return;
    selectItem(index);
}

// LMTabBarController -------------------------------------------------------------------------

LMTabBarController::LMTabBarController(std::vector<std::string> titleList, std::vector<std::string> iconList,
                                       std::vector<std::string> selectedIconList, std::string backgroundImageString,
                                       std::string selectedBackgroundImageString)
    : titleList_(std::move(titleList)),
      iconList_(std::move(iconList)),
      selectedIconList_(std::move(selectedIconList)),
      backgroundImageString_(std::move(backgroundImageString)),
      selectedBackgroundImageString_(std::move(selectedBackgroundImageString)) {}

LMTabBarController::~LMTabBarController() {
    // The bar is shared and may outlive the controller, while its delegate is a plain pointer;
    // clearing it keeps a later tap from calling a destroyed object.
    if (tabBarView_) tabBarView_->setDelegate(nullptr);
}

void LMTabBarController::loadView() {
    ui::ViewController::loadView();
    ui::View& root = view();
    const ui::Rect b = root.bounds();
    root.setBackgroundColor(ui::Color::blackColor());
    auto background = std::make_shared<ui::ImageView>(b);
    background->setImage(LMImageCategory::imageWithName("BG_2", "png"));
    root.addSubview(background);
    // The container ends where the bar begins, so a child's view is laid out above the bar and not
    // behind it.
    container_ = std::make_shared<ui::View>(ui::Rect(0, 0, b.width(), b.height() - kBarHeight));
    root.addSubview(container_);
    tabBarView_ = std::make_shared<LMCustomTabBarView>(ui::Rect(0, b.height() - kBarHeight, 320, kBarHeight),
                                                       titleList_, iconList_, selectedIconList_, backgroundImageString_,
                                                       selectedBackgroundImageString_);
    tabBarView_->setBackgroundColor(ui::Color::blackColor());
    tabBarView_->setDelegate(this);
    root.addSubview(tabBarView_);
    showSelected();
}

void LMTabBarController::setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers) {
    // Works on a copy, because removing a child changes the list being walked.
    for (const auto& child : std::vector<std::shared_ptr<ui::ViewController>>(childViewControllers())) {
        if (child->isViewLoaded()) child->view().removeFromSuperview();
        child->removeFromParentViewController();
    }
    for (auto& child : controllers) addChildViewController(std::move(child));
    // The new children need not match the old index, so the selection starts over at the first.
    // The view is updated here only if loaded; otherwise loadView does it.
    selectedIndex_ = 0;
    if (isViewLoaded()) showSelected();
}

ui::ViewController* LMTabBarController::selectedViewController() const {
    const auto& children = childViewControllers();
    // With no children the index is still 0, so the size check is what turns that case into null.
    return selectedIndex_ >= 0 && static_cast<size_t>(selectedIndex_) < children.size() ? children[selectedIndex_].get()
                                                                                        : nullptr;
}

void LMTabBarController::showSelected() {
    // Before loadView there is no container; the call then leaves everything to the one at the end
    // of loadView.
    if (!container_) return;
    // The subviews are copied first, since each removal shortens the container's own list.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(container_->subviews())) sub->removeFromSuperview();
    if (ui::ViewController* child = selectedViewController()) {
        child->view().setFrame(container_->bounds());
        container_->addSubview(child->view().shared_from_this());
    }
    if (tabBarView_) tabBarView_->selectItem(selectedIndex_);
}

void LMTabBarController::setSelectedIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= childViewControllers().size()) return;
    // Recorded after the range check, so a refused index changes neither value. Setting the index
    // already selected makes both equal.
    previousSelectedIndex_ = selectedIndex_;
    selectedIndex_ = index;
    if (isViewLoaded()) showSelected();
}

bool LMTabBarController::selectedItemIndex(int index) {
    if (index == selectedIndex_) {
        // A child that is not a navigation stack has no root to return to, so tapping its item
        // again does nothing.
        if (auto* navigation = dynamic_cast<ui::NavigationController*>(selectedViewController()))
            navigation->popToRootViewControllerAnimated(true);
        return true;
    }
    setSelectedIndex(index);
    return true;
}

void LMTabBarController::showTabBar(bool animated) {
    if (!tabBarView_) return;
    // In a view 480 high the bar's top goes to 430. hideTabBar sends it to 480, just below the
    // edge. The container keeps its size in both cases.
    const double y = view().bounds().height() - kBarHeight;
    ui::View::animate(animated ? 0.1 : 0, [this, y] {
        ui::Rect f = tabBarView_->frame();
        f.origin.y = y;
        tabBarView_->setFrame(f);
    });
}

void LMTabBarController::hideTabBar(bool animated) {
    if (!tabBarView_) return;
    const double y = view().bounds().height();
    ui::View::animate(animated ? 0.1 : 0, [this, y] {
        ui::Rect f = tabBarView_->frame();
        f.origin.y = y;
        tabBarView_->setFrame(f);
    });
}

void LMTabBarController::addTipView(const std::string& text, const std::string& imageName) {
    if (text.empty()) return;
    ui::View& root = view();
    // One tip at a time: a new text takes the old one's place instead of lying over it.
    if (ui::View* old = root.viewWithTag(kTipTag)) old->removeFromSuperview();
    const ui::Rect b = root.bounds();
    auto tip = std::make_shared<ui::View>(ui::Rect((b.width() - 100) / 2, (b.height() - 60) / 2, 100, 60));
    tip->setTag(kTipTag);
    tip->setBackgroundColor(ui::Color::blackColor());
    tip->setAlpha(0.8);
    tip->layer().setCornerRadius(10);
    // With a picture the label gets the strip below it, from 39 to 60; without one it fills the
    // whole height of 60.
    double labelTop = 0;
    if (auto image = LMImageCategory::imageWithName(imageName)) {
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(32.5, 4, 35, 35));
        icon->setImage(image);
        tip->addSubview(icon);
        labelTop = 39;
    }
    auto label = std::make_shared<ui::Label>(ui::Rect(0, labelTop, 100, 60 - labelTop));
    label->setText(text);
    label->setTextColor(ui::Color::whiteColor());
    label->setFont(LMFontCategory::minBoldFont());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    tip->addSubview(label);
    root.addSubview(tip);
    // The timer refers to this very tip. If a newer one has replaced it, the reference has expired
    // or names a view already taken out, so the newer tip keeps its own time.
    std::weak_ptr<ui::View> weak = tip;
    foundation::RunLoop::main().schedule(timers_, "tip", 2.0, [weak] {
        if (auto shown = weak.lock()) shown->removeFromSuperview();
    });
}

void LMTabBarController::addLoadView() {
    ui::View& root = view();
    // Calls do not add up: the cover is put up once, and a single removeLoadView takes it away
    // however often it was asked for.
    if (root.viewWithTag(kLoadTag)) return;
    auto cover = std::make_shared<LMCoverView>(root.bounds());
    cover->setTag(kLoadTag);
    cover->setAlpha(0.3);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    spinner->setCenter(ui::Point{root.bounds().midX(), root.bounds().midY()});
    spinner->startAnimating();
    cover->addSubview(spinner);
    root.addSubview(cover);
}

void LMTabBarController::removeLoadView() {
    if (ui::View* cover = view().viewWithTag(kLoadTag)) cover->removeFromSuperview();
}

void LMTabBarController::enterBackgroundStateLogOutTimePart() { LMWebClientManager::defaultWebClient().logOutLumora(); }
