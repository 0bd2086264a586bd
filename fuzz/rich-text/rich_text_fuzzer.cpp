// A display text and a control string from the chat server through the rich-text label:
// parse, merge into the attribution list, chain and layout, with the fake measurer and the
// pango one. Records stay inside the text, pictures take one character, the content size
// is finite, and the run measurer splits exactly as measuring every prefix does.
//
// Input: one byte of settings, then the display text, a zero byte, the control string.
#include "richtext/YXTextMeasurer.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/foundation/Text.h"
#include "tests/rich-text/Measurers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Walks the chain from the root style through nextStyle and writes each style's metrics, then the
// content size. %a prints a double exactly in hexadecimal, so two layouts that differ only in the
// last bit still give different strings, where %f could round the difference away.
std::string describe(const YXTextStyleLabel& label) {
    std::string out;
    char buffer[160];
    for (const YXBaseStyle* style = label.rootStyle().get(); style; style = style->nextStyle().get()) {
        std::snprintf(buffer, sizeof buffer, "%a %a %d %a %a|", style->lastLineHeight(), style->lastLineWidht(),
                      style->lineTag(), style->endPoint().x, style->endPoint().y);
        out += buffer;
        if (auto* text = dynamic_cast<const YXTextStyle*>(style)) {
            // A missing piece is written as a dash and an empty one as nothing before the bar, so
            // the two do not compare equal.
            for (const auto* part : {&text->firstText(), &text->middleText(), &text->endText()}) out += part->value_or("-") + "|";
            for (const ui::Rect* r : {&text->firstRect(), &text->middleRect(), &text->endRect()}) {
                std::snprintf(buffer, sizeof buffer, "%a %a %a %a|", r->x(), r->y(), r->width(), r->height());
                out += buffer;
            }
        }
    }
    std::snprintf(buffer, sizeof buffer, "%a %a", label.contentHeight(), label.contentWdith());
    return out + buffer;
}

// Builds a fresh label from the low six bits of the settings; the caller reads the upper two. For
// 0x2D the width is 57.5, parsing and URL connection are on, the control type is 1 and the image
// size is 15 by 15. The caller runs it twice with the same arguments to compare two ways of
// measuring.
std::shared_ptr<YXTextStyleLabel> layOut(uint8_t settings, const std::string& text, const std::string& control) {
    auto label = std::make_shared<YXTextStyleLabel>(text);
    static const double widths[] = {40, 57.5, 120, 320};
    label->setFrame(ui::Rect(0, 0, widths[settings & 3], 20));
    label->setControl(control);
    label->setTextParseType(YXTextStyleLabel::kParseControl);
    label->setIsParseText((settings & 4) != 0);
    label->setShouldUrlConnection((settings & 8) != 0);
    label->setControlType((settings & 16) ? 0 : 1);
    label->setImageSize((settings & 32) ? ui::Size{15, 15} : ui::Size{});
    label->setAttributionBoxText(YXRange{0, 3}, ui::Font::boldSystem(14), ui::Color::blueColor(), std::nullopt,
                                 ui::Color::grayColor(), 1);
    label->endAddAttribution();
    return label;
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "rich text: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Only the first zero byte splits: ab, zero, cd gives the text ab and the control cd, and
    // later zeros stay in the control string. With none, find returns npos and substr takes
    // everything as text.
    const size_t zero = rest.find('\0');
    const std::string text = rest.substr(0, zero);
    const std::string control = zero == std::string::npos ? std::string() : rest.substr(zero + 1);

    const bool pango = (settings & 64) != 0;
    std::shared_ptr<richtext::FakeMeasurer> fake;
    std::shared_ptr<richtext::CountingMeasurer> real;
    if (pango) {
        real = std::make_shared<richtext::CountingMeasurer>();
        YXTextMeasurer::install(real);
    } else {
        fake = std::make_shared<richtext::FakeMeasurer>();
        YXTextMeasurer::install(fake);
    }

    auto label = layOut(settings, text, control);
    // Ranges are checked in UTF-16 units, so a character outside the basic plane counts as two,
    // not as its four UTF-8 bytes.
    const uint64_t length = foundation::utf16Length(label->text().value_or(std::string()));
    if (label->attributionList()) {
        bool building = true;
        for (const auto& record : *label->attributionList()) {
            if (dynamic_cast<const YXAttributionImage*>(record.get())) {
                check(record->range().length == 1, "a picture takes one character");
            } else if (building) {
                // With length 5, a record at 3 of length 2 passes and one at 4 of length 2 aborts.
                // One that starts at 5 or later ends this check for the runs after it, while
                // pictures are still checked.
                if (record->range().location >= length) {
                    building = false;
                } else {
                    check(record->range().end() <= length, "runs stay inside the text");
                }
            }
        }
    }
    check(std::isfinite(label->contentHeight()) && label->contentHeight() >= 0, "finite content height");
    check(std::isfinite(label->contentWdith()) && label->contentWdith() >= 0, "finite content width");

    // The run measurer against measuring every prefix (short texts for pango: it is slow).
    if (!pango || text.size() <= 160) {
        const std::string withRuns = describe(*label);
        // The flag changes on the installed object, so this must come after the first description
        // is taken. The second label is then built from scratch with runs off.
        if (pango) real->runs = false; else fake->runs = false;
        const std::string literal = describe(*layOut(settings, text, control));
        if (withRuns != literal) std::fprintf(stderr, "runs:    %s\nliteral: %s\n", withRuns.c_str(), literal.c_str());
        check(withRuns == literal, "the run measurer splits as every prefix does");
    }

    if ((settings & 128) && text.size() <= 256) {
        ui::Canvas canvas(ui::Size{64, 64});
        label->drawRect(canvas, ui::Rect(0, 0, 64, 64));
    }
    // Takes this input's measurer out again, so it does not stay installed after the call.
    YXTextMeasurer::install(nullptr);
    return 0;
}
