// How the rich-text views measure text: the size of a text at a width (Font::sizeOf in
// clip mode, lines kept up to 100000 points), a font's line height, the width of one
// character, and runs shaped once (ui::TextRun) so that a long run is split at its line
// ends without measuring every prefix. Tests install their own measurer.
//
// Main thread, like the views that use it; install() and current() may be called from
// any thread.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextRun.h"

#include <cstddef>
#include <memory>
#include <string>

// One text in one font, measured once (see ui::TextRun for what each answer means).
class YXMeasuredRun {
public:
    using Fit = ui::TextRun::Fit;
    using Lines = ui::TextRun::Lines;

    virtual ~YXMeasuredRun() = default;
    virtual size_t characterCount() const = 0;
    virtual size_t byteOffset(size_t character) const = 0;
    // Height of one line of the text.
    virtual double lineHeight() const = 0;
    virtual Fit fitOnOneLine(size_t from, size_t to, double width, ui::Size* size) const = 0;
    // The characters from `from` on at `width`, lines kept up to kHeightLimit: the same
    // size sizeWithWidth gives for them, and where the lines start.
    virtual Lines linesAt(size_t from, double width) const = 0;
};

class YXTextMeasurer {
public:
    static constexpr double kHeightLimit = 100000;

    // The installed measurer (the pango one unless a test installed another).
    static std::shared_ptr<YXTextMeasurer> current();
    // Null puts the pango one back.
    static void install(std::shared_ptr<YXTextMeasurer> measurer);

    virtual ~YXTextMeasurer() = default;

    // sizeWithWidth:font: of a text.
    virtual ui::Size sizeWithWidth(const std::string& text, double width, const ui::Font& font);
    // ttLineHeight of a font.
    virtual double ttLineHeight(const ui::Font& font);
    // Width of a text on one line (used for single characters; remembered per font).
    virtual double widthOnOneLine(const std::string& text, const ui::Font& font);
    // The text shaped once; null when this measurer has no runs (every split is then
    // found by measuring prefixes).
    virtual std::unique_ptr<YXMeasuredRun> measureRun(const std::string& text, const ui::Font& font);
};
