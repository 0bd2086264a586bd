// Navigation bars (a stack of navigation items: the top one shows its title, its items and
// a back button for the one below) and tool bars (a row of bar button items).
#pragma once

#include "platform/ui/BarItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

enum class BarMetrics { Default, LandscapePhone };

class NavigationBar : public View {
public:
    explicit NavigationBar(const Rect& frame = Rect(0, 0, 320, 44));
    ~NavigationBar() override;

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(const std::optional<Color>& color);
    // Drawn stretched over the bar instead of its gradient.
    ImagePtr backgroundImageForBarMetrics(BarMetrics metrics = BarMetrics::Default) const;
    void setBackgroundImage(ImagePtr image, BarMetrics metrics = BarMetrics::Default);
    // The background of every bar that has none of its own (the bars' shared appearance).
    static void setAppearanceBackgroundImage(ImagePtr image, BarMetrics metrics = BarMetrics::Default);
    static ImagePtr appearanceBackgroundImage(BarMetrics metrics = BarMetrics::Default);

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated = false);
    NavigationItem* topItem() const;
    NavigationItem* backItem() const;
    // What a tap on the back button does (a navigation controller pops; without one the
    // bar pops its own top item).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // The views now shown for the top item (null when none).
    View* titleView() const { return shownTitle_.get(); }
    View* leftView() const { return shownLeft_.get(); }
    View* rightView() const { return shownRight_.get(); }
    View* backButton() const { return backButton_.get(); }

    void itemChanged(NavigationItem& item);
    void layoutSubviews() override;
    void drawRect(Canvas& canvas, const Rect& rect) override;
    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, 44}; }

private:
    void rebuild();
    void styleTitle();

    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    ImagePtr background_;
    ImagePtr landscapeBackground_;
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::function<void()> backAction_;
    std::shared_ptr<View> shownTitle_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> shownLeft_;
    std::shared_ptr<View> shownRight_;
    std::shared_ptr<View> backButton_;
};

class Toolbar : public View {
public:
    explicit Toolbar(const Rect& frame = Rect(0, 0, 320, 44));
    ~Toolbar() override;

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(const std::optional<Color>& color);
    void setBackgroundImage(ImagePtr image);
    const ImagePtr& backgroundImage() const { return background_; }

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    void layoutSubviews() override;
    void drawRect(Canvas& canvas, const Rect& rect) override;
    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, 44}; }

private:
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    ImagePtr background_;
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> shown_;
};

}  // namespace ui
