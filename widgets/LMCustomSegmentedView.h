// The program's segmented control: equally wide title buttons (tags 100 + index) over a
// background picture, with a short line (the arrow) that slides under the selected one.
// Styles 1 to 4 differ in pictures and colours; other values use per-position button
// backgrounds instead. Main thread.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>
#include <vector>

class LMCustomSegmentedViewDelegate {
public:
    virtual ~LMCustomSegmentedViewDelegate() = default;
    // After a tap, with the segment's index.
    virtual void selectedSegmentIndex(int /*index*/) {}
};

class LMCustomSegmentedView : public ui::View {
public:
    static constexpr int kButtonTagBase = 100;
    static constexpr double kArrowWidth = 76;
    static constexpr double kArrowHeight = 3;

    LMCustomSegmentedView(const ui::Rect& frame, std::vector<std::string> items, int style);
    ~LMCustomSegmentedView() override;

    LMCustomSegmentedViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LMCustomSegmentedViewDelegate* delegate) { delegate_ = delegate; }

    // Selects segment `index` without telling the delegate.
    void setSelectedIndex(int index);
    // The selected button's tag: 100 + segment index.
    int selectedIndex() const { return selectedIndex_; }
    void setItemTitle(const std::string& title, int index);
    // A tap on a segment button.
    void selectedItem(ui::Button& button);
    void updateSelectedState();

    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    int style() const { return style_; }
    double width() const { return width_; }
    const ui::Font& titleFont() const { return titleFont_; }
    void setTitleFont(const ui::Font& font) { titleFont_ = font; }
    const std::shared_ptr<ui::ImageView>& selectedImageArrow() const { return selectedImageArrow_; }
    void setSelectedImageArrow(std::shared_ptr<ui::ImageView> arrow) { selectedImageArrow_ = std::move(arrow); }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }

    ui::ImagePtr selectedImageLeft, selectedImageCenter, selectedImageRight;
    ui::ImagePtr unSelectedImageLeft, unSelectedImageCenter, unSelectedImageRight;

    // Title colours of the style.
    ui::Color selectedTitleColor() const;
    ui::Color unselectedTitleColor() const;

private:
    bool hasArrow() const { return style_ == 1 || style_ == 3 || style_ == 4; }
    double arrowLift() const { return style_ == 4 ? 3 : 5; }

    LMCustomSegmentedViewDelegate* delegate_ = nullptr;
    std::vector<std::string> items_;
    int style_;
    double width_ = 0;
    int selectedIndex_ = kButtonTagBase;
    ui::Font titleFont_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ImageView> selectedImageArrow_;
};
