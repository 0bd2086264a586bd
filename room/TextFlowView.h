// A one-line label with a clear background: its text in white, centred when it fits the
// width it was made with, else scrolling right to left in an endless loop (1 point every
// 0.03 s, copies 30 points apart). Once scrolling, it keeps scrolling for its life, even
// for a later text that fits. The timer stops while the label is out of a window and
// never keeps it alive. Main thread.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

class TextFlowView : public ui::View {
public:
    static constexpr double kTick = 0.03;
    static constexpr double kStep = 1;
    static constexpr double kGap = 30;
    static constexpr double kFontSize = 16;

    TextFlowView(const ui::Rect& frame, const std::string& text);
    ~TextFlowView() override;

    void setText(const std::string& text);
    const std::string& textCon() const { return textCon_; }
    const ui::Font& font() const { return font_; }
    void setFont(const ui::Font& font) { font_ = font; }

    void startRun();
    void cancelRun();
    // One step of the scrolling timer.
    void scrollStep();

    bool needFlow() const { return needFlow_; }
    bool isRunning() const { return timer_ != 0; }
    double xOffset() const { return xOffset_; }
    ui::Size textSize() const { return textSize_; }

    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    void didMoveToWindow() override;
    std::string displayedText() const override { return textCon_; }

private:
    void measure();

    std::string textCon_;
    ui::Font font_;
    ui::Rect frameAtCreation_;
    ui::Size textSize_;
    bool needFlow_ = false;
    double xOffset_ = 0;
    // The scrolling copies' face, chosen for the system version it was chosen for.
    bool faceChosen_ = false;
    std::string faceVersion_;
    std::optional<ui::Font> face_;
    // The scrolling copies' layouts, kept from step to step.
    ui::TextLayoutCache layouts_;
    foundation::RunLoop::TimerId timer_ = 0;
    foundation::OwnerToken token_;
};
