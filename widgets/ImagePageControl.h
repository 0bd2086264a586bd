// A page control that draws one small picture per page (selected and unselected) instead
// of dots. A touch left of the middle goes one page back, elsewhere one forward. Main
// thread.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <optional>

class ImagePageControl : public ui::Control {
public:
    // The frame given is ignored: the control starts with a zero frame; callers set it.
    ImagePageControl();
    explicit ImagePageControl(const ui::Rect& ignoredFrame);
    static std::shared_ptr<ImagePageControl> initWithType(int type);

    void setFrame(const ui::Rect& frame) override;
    // Only the frame sizes the control.
    void setBounds(const ui::Rect& bounds) override;

    int numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page);
    void updateCurrentPageDisplay();
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    bool defersCurrentPageDisplay() const { return defersCurrentPageDisplay_; }
    void setDefersCurrentPageDisplay(bool defers) { defersCurrentPageDisplay_ = defers; }
    double indicatorDiameter() const { return indicatorDiameter_; }
    void setIndicatorDiameter(double diameter);
    double indicatorSpace() const { return indicatorSpace_; }
    void setIndicatorSpace(double space);
    const ui::ImagePtr& selectedImage() const { return selectedImage_; }
    void setSelectedImage(ui::ImagePtr image) { selectedImage_ = std::move(image); }
    const ui::ImagePtr& unselectedImage() const { return unselectedImage_; }
    void setUnselectedImage(ui::ImagePtr image) { unselectedImage_ = std::move(image); }
    int type() const { return type_; }
    void setType(int type);
    const std::optional<ui::Color>& onColor() const { return onColor_; }
    void setOnColor(std::optional<ui::Color> color);
    const std::optional<ui::Color>& offColor() const { return offColor_; }
    void setOffColor(std::optional<ui::Color> color);

    // The squares' side and gap after the defaults (4 and 12 for values of 0 or less).
    double effectiveDiameter() const { return indicatorDiameter_ > 0 ? indicatorDiameter_ : 4; }
    double effectiveSpace() const { return indicatorSpace_ > 0 ? indicatorSpace_ : 12; }
    ui::Size sizeForNumberOfPages(int pages) const;
    // Where page `page`'s square is drawn.
    ui::Rect squareForPage(int page) const;

    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    bool settingFrame_ = false;
    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    bool defersCurrentPageDisplay_ = false;
    double indicatorDiameter_ = 0;
    double indicatorSpace_ = 0;
    ui::ImagePtr selectedImage_;
    ui::ImagePtr unselectedImage_;
    int type_ = 0;
    std::optional<ui::Color> onColor_;
    std::optional<ui::Color> offColor_;
};
