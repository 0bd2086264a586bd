// Small value controls: the on/off switch, the segmented control and the page control.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

// 51 x 31 points whatever the frame asks; a tap flips it and sends value changed.
class Switch : public Control {
public:
    Switch();
    explicit Switch(const Rect& frame);

    bool isOn() const { return on_; }
    // Changes the value without sending value changed.
    void setOn(bool on, bool animated = false);
    const std::optional<Color>& onTintColor() const { return onTint_; }
    void setOnTintColor(const std::optional<Color>& color);

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size size) const override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

    static constexpr Size kSize{51, 31};

private:
    bool on_ = false;
    std::optional<Color> onTint_;
};

enum class SegmentedControlStyle { Plain, Bordered, Bar, Bezeled };

// Segments side by side, each a title or an image; a tap on an enabled segment selects it
// and sends value changed (a momentary control lets go of it again).
class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    SegmentedControl();
    explicit SegmentedControl(const std::vector<std::string>& titles);

    size_t numberOfSegments() const { return segments_.size(); }
    void insertSegmentWithTitle(const std::string& title, size_t index, bool animated = false);
    void insertSegmentWithImage(ImagePtr image, size_t index, bool animated = false);
    void removeSegmentAtIndex(size_t index, bool animated = false);
    void removeAllSegments();
    void setTitle(const std::string& title, size_t segment);
    std::string titleForSegmentAtIndex(size_t segment) const;
    void setImage(ImagePtr image, size_t segment);
    ImagePtr imageForSegmentAtIndex(size_t segment) const;
    using Control::setEnabled;
    void setEnabled(bool enabled, size_t segment);
    bool isEnabledForSegmentAtIndex(size_t segment) const;
    // 0: the segment shares the width left by the others equally.
    void setWidth(double width, size_t segment);
    double widthForSegmentAtIndex(size_t segment) const;

    // kNoSegment when none; setting it sends no value changed.
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle style);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(const std::optional<Color>& color);

    // The segment's rectangle in the control's bounds.
    Rect rectForSegmentAtIndex(size_t segment) const;
    int segmentAtPoint(Point local) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    bool beginTrackingWithTouch(const Touch& touch, const Event& event) override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    void cancelTrackingWithEvent(const Event* event) override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

private:
    struct Segment {
        std::string title;
        ImagePtr image;
        bool enabled = true;
        double width = 0;
    };
    void segmentsChanged();

    std::vector<Segment> segments_;
    std::vector<std::shared_ptr<View>> segmentViews_;  // what the driver finds by title
    int selected_ = kNoSegment;
    int pressed_ = kNoSegment;
    bool momentary_ = false;
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
    std::optional<Color> tint_;
};

// One dot per page, the current one brighter; a tap on the left half goes a page back, on
// the right half a page on, and sends value changed.
class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    // A tap changes currentPage at once but the dots only at updateCurrentPageDisplay.
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool defers) { defers_ = defers; }
    void updateCurrentPageDisplay();
    const std::optional<Color>& pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(const std::optional<Color>& color);
    const std::optional<Color>& currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(const std::optional<Color>& color);
    // The page whose dot shows as current.
    int displayedPage() const { return displayed_; }

    Size sizeForNumberOfPages(int pages) const;
    Size sizeThatFits(Size size) const override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;

private:
    void updateHidden();

    int pages_ = 0;
    int current_ = 0;
    int displayed_ = 0;
    bool hidesForSinglePage_ = false;
    bool defers_ = false;
    std::optional<Color> pageTint_;
    std::optional<Color> currentTint_;
};

}  // namespace ui
