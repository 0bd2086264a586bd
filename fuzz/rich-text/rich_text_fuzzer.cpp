// A display text and a control string from the chat server through the rich-text label:
// parse, merge into the attribution list, chain and layout, with the fake measurer and the
// pango one. Records stay inside the text, pictures take one character, the content size
// is finite, and the run measurer splits exactly as measuring every prefix does.
//
// Input: one byte of settings, then the display text, a zero byte, the control string.
#include "app/YXTextMeasurer.h"
#include "app/YXTextStyleLabel.h"
#include "platform/foundation/Text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// An ideograph the font's size wide, ASCII half, U+0002 nothing; greedy lines.
class FakeMeasurer : public YXTextMeasurer {
public:
    bool runs = true;

    static std::vector<double> widths(const std::string& text, double size, std::vector<size_t>* offsets) {
        std::vector<double> out;
        size_t offset = 0;
        while (offset < text.size()) {
            if (offsets) offsets->push_back(offset);
            const char32_t c = foundation::decodeUtf8At(text, offset);
            out.push_back(c == 2 ? 0 : c < 0x80 ? size / 2 : size);
        }
        if (offsets) offsets->push_back(text.size());
        return out;
    }
    static YXMeasuredRun::Lines layout(const std::vector<double>& w, size_t from, size_t to, double width, double size) {
        YXMeasuredRun::Lines lines;
        double line = 0;
        for (size_t k = from; k < to; ++k) {
            if (k == from || line + w[k] > width) {
                lines.starts.push_back(k);
                lines.widths.push_back(0);
                line = 0;
            }
            line += w[k];
            lines.widths.back() = line;
        }
        const size_t kept = size > 0 ? static_cast<size_t>(std::max(1.0, std::floor(kHeightLimit / size))) : lines.starts.size();
        if (lines.starts.size() > kept) {
            lines.starts.resize(kept);
            lines.widths.resize(kept);
        }
        double widest = 0;
        for (double x : lines.widths) widest = std::max(widest, x);
        if (!lines.starts.empty()) lines.size = ui::Size{widest, static_cast<double>(lines.starts.size()) * size};
        lines.uniform = true;
        return lines;
    }

    class Run : public YXMeasuredRun {
    public:
        Run(const std::string& text, double size) : size_(size) { widths_ = widths(text, size, &offsets_); }
        size_t characterCount() const override { return widths_.size(); }
        size_t byteOffset(size_t c) const override { return offsets_[std::min(c, widths_.size())]; }
        double lineHeight() const override { return size_; }
        Fit fitOnOneLine(size_t from, size_t to, double width, ui::Size* size) const override {
            Lines lines = layout(widths_, from, to, width, size_);
            if (lines.starts.size() > 1) return Fit::MoreLines;
            if (size) *size = lines.size;
            return Fit::OneLine;
        }
        Lines linesAt(size_t from, double width) const override {
            return layout(widths_, from, widths_.size(), width, size_);
        }

    private:
        double size_;
        std::vector<double> widths_;
        std::vector<size_t> offsets_;
    };

    ui::Size sizeWithWidth(const std::string& text, double width, const ui::Font& font) override {
        const std::vector<double> w = widths(text, font.pointSize(), nullptr);
        return layout(w, 0, w.size(), width, font.pointSize()).size;
    }
    double ttLineHeight(const ui::Font& font) override { return font.pointSize() + 1; }
    double widthOnOneLine(const std::string& text, const ui::Font& font) override {
        double sum = 0;
        for (double x : widths(text, font.pointSize(), nullptr)) sum += x;
        return sum;
    }
    std::unique_ptr<YXMeasuredRun> measureRun(const std::string& text, const ui::Font& font) override {
        return runs ? std::make_unique<Run>(text, font.pointSize()) : nullptr;
    }
};

class PangoMeasurer : public YXTextMeasurer {
public:
    bool runs = true;
    std::unique_ptr<YXMeasuredRun> measureRun(const std::string& text, const ui::Font& font) override {
        return runs ? YXTextMeasurer::measureRun(text, font) : nullptr;
    }
};

std::string describe(const YXTextStyleLabel& label) {
    std::string out;
    char buffer[160];
    for (const YXBaseStyle* style = label.rootStyle().get(); style; style = style->nextStyle().get()) {
        std::snprintf(buffer, sizeof buffer, "%a %a %d %a %a|", style->lastLineHeight(), style->lastLineWidht(),
                      style->lineTag(), style->endPoint().x, style->endPoint().y);
        out += buffer;
        if (auto* text = dynamic_cast<const YXTextStyle*>(style)) {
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
    const size_t zero = rest.find('\0');
    const std::string text = rest.substr(0, zero);
    const std::string control = zero == std::string::npos ? std::string() : rest.substr(zero + 1);

    const bool pango = (settings & 64) != 0;
    std::shared_ptr<FakeMeasurer> fake;
    std::shared_ptr<PangoMeasurer> real;
    if (pango) {
        real = std::make_shared<PangoMeasurer>();
        YXTextMeasurer::install(real);
    } else {
        fake = std::make_shared<FakeMeasurer>();
        YXTextMeasurer::install(fake);
    }

    auto label = layOut(settings, text, control);
    const uint64_t length = foundation::utf16Length(label->text().value_or(std::string()));
    if (label->attributionList()) {
        bool building = true;
        for (const auto& record : *label->attributionList()) {
            if (dynamic_cast<const YXAttributionImage*>(record.get())) {
                check(record->range().length == 1, "a picture takes one character");
            } else if (building) {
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
        if (pango) real->runs = false; else fake->runs = false;
        const std::string literal = describe(*layOut(settings, text, control));
        if (withRuns != literal) std::fprintf(stderr, "runs:    %s\nliteral: %s\n", withRuns.c_str(), literal.c_str());
        check(withRuns == literal, "the run measurer splits as every prefix does");
    }

    if ((settings & 128) && text.size() <= 256) {
        ui::Canvas canvas(ui::Size{64, 64});
        label->drawRect(canvas, ui::Rect(0, 0, 64, 64));
    }
    YXTextMeasurer::install(nullptr);
    return 0;
}
