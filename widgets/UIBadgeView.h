// A small capsule badge with a short text: a coloured, white-rimmed body, white text and a
// glossy upper half. It draws at fixed coordinates from its top left corner; the frame
// only clips. Main thread.
#pragma once

#include "platform/ui/Canvas.h"
#include "platform/ui/TableViewCell.h"

#include <optional>
#include <string>

class UIBadgeView : public ui::View {
public:
    explicit UIBadgeView(const ui::Rect& frame);
    ~UIBadgeView() override;

    // The natural width found at the last drawing: text width + 16.
    unsigned width() const { return width_; }
    void setWidth(unsigned width) { width_ = width; }
    const std::string& badgeString() const { return badgeString_; }
    // Redraws.
    void setBadgeString(const std::string& text);
    const ui::Font& font() const { return font_; }
    void setFont(const ui::Font& font) { font_ = font; }
    // A cell whose highlighted or selected state switches to the highlighted colour.
    ui::TableViewCell* parent() const { return parent_; }
    void setParent(ui::TableViewCell* cell) { parent_ = cell; }
    // None: the default blue (31, 41, 255).
    const std::optional<ui::Color>& badgeColor() const { return badgeColor_; }
    void setBadgeColor(std::optional<ui::Color> color) { badgeColor_ = std::move(color); }
    // None: white.
    const std::optional<ui::Color>& badgeColorHighlighted() const { return badgeColorHighlighted_; }
    void setBadgeColorHighlighted(std::optional<ui::Color> color) { badgeColorHighlighted_ = std::move(color); }
    bool shadowEnabled() const { return shadowEnabled_; }
    // Redraws.
    void setShadowEnabled(bool enabled);
    // Kept, never called.
    void* delegate() const { return delegate_; }
    void setDelegate(void* delegate) { delegate_ = delegate; }

    static ui::Color defaultBadgeColor() { return ui::Color::rgb(31 / 255.0, 41 / 255.0, 1.0, 1.0); }

    // Begins a new path in the context around the rectangle, corners rounded by the radius
    // (no fill, no stroke).
    static void drawRoundedRect(const ui::Rect& rect, ui::Canvas& context, double radius);

    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    std::string displayedText() const override { return badgeString_; }

private:
    unsigned width_ = 0;
    std::string badgeString_;
    ui::Font font_;
    ui::TableViewCell* parent_ = nullptr;
    std::optional<ui::Color> badgeColor_;
    std::optional<ui::Color> badgeColorHighlighted_;
    bool shadowEnabled_ = false;
    void* delegate_ = nullptr;
};
