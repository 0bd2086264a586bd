// A window showing what the UI layer draws: gradients, group alpha, rotation, rounded
// clipping, shadows, nine-slice images, pattern fills, CJK and Latin text, and a button
// that counts the taps that reach it.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace gallery {

// One or more lines of text drawn in a font.
class TextView : public ui::View {
public:
    TextView(const ui::Rect& frame, std::string text, ui::Font font, ui::Color color,
             ui::LineBreakMode mode = ui::LineBreakMode::WordWrap, ui::TextAlignment alignment = ui::TextAlignment::Left);
    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    std::string displayedText() const override { return text_; }

private:
    std::string text_;
    ui::Font font_;
    ui::Color color_;
    ui::LineBreakMode mode_;
    ui::TextAlignment alignment_;
};

// Counts touches that begin and end inside it; highlighted while held.
class Button : public ui::View {
public:
    Button(const ui::Rect& frame, std::string title);
    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    std::string displayedTitle() const override { return title_; }
    int clicks() const { return clicks_; }

private:
    std::string title_;
    bool highlighted_ = false;
    int clicks_ = 0;
};

struct Gallery {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Button> button;
};

// 320 x 480 points.
Gallery make();

}  // namespace gallery
