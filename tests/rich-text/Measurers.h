// Measurers for the rich-text layout in tests, fuzzing and benchmarks: a fake with
// simple widths (an ideograph is the font's size wide, an ASCII character half of it, the
// placeholder U+0002 nothing; one line is the size high and ttLineHeight is the size + 1;
// lines are filled greedily), and the pango one counting the layout passes it is asked
// for. Both can be told to offer no runs, so that every split is found by measuring
// prefixes.
#pragma once

#include "richtext/YXTextMeasurer.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace richtext {

// --- The fake measurer ------------------------------------------------------------------

inline double fakeWidth(char32_t c, double size) {
    if (c == 0x0002) return 0;
    return c < 0x80 ? size / 2 : size;
}

struct FakeLayout {
    std::vector<size_t> starts;
    std::vector<double> widths;
    ui::Size size;
};

// Greedy: a character joins the line when the line is empty or it still fits.
inline FakeLayout fakeLayout(const std::vector<double>& widths, size_t from, size_t to, double width, double size) {
    FakeLayout layout;
    double line = 0;
    for (size_t k = from; k < to; ++k) {
        if (k == from || line + widths[k] > width) {
            layout.starts.push_back(k);
            layout.widths.push_back(0);
            line = 0;
        }
        line += widths[k];
        layout.widths.back() = line;
    }
    const size_t kept = size > 0 ? static_cast<size_t>(std::max(1.0, std::floor(YXTextMeasurer::kHeightLimit / size)))
                                 : layout.starts.size();
    if (layout.starts.size() > kept) {
        layout.starts.resize(kept);
        layout.widths.resize(kept);
    }
    double widest = 0;
    for (double w : layout.widths) widest = std::max(widest, w);
    if (!layout.starts.empty()) layout.size = ui::Size{widest, static_cast<double>(layout.starts.size()) * size};
    return layout;
}

inline std::vector<double> fakeWidths(const std::string& text, double size, std::vector<size_t>* offsets = nullptr) {
    std::vector<double> widths;
    size_t offset = 0;
    while (offset < text.size()) {
        if (offsets) offsets->push_back(offset);
        widths.push_back(fakeWidth(foundation::decodeUtf8At(text, offset), size));
    }
    if (offsets) offsets->push_back(text.size());
    return widths;
}

class FakeRun : public YXMeasuredRun {
public:
    FakeRun(const std::string& text, double size) : size_(size) { widths_ = fakeWidths(text, size, &offsets_); }
    size_t characterCount() const override { return widths_.size(); }
    size_t byteOffset(size_t character) const override { return offsets_[std::min(character, widths_.size())]; }
    double lineHeight() const override { return size_; }
    Fit fitOnOneLine(size_t from, size_t to, double width, ui::Size* size) const override {
        FakeLayout layout = fakeLayout(widths_, from, to, width, size_);
        if (layout.starts.size() > 1) return Fit::MoreLines;
        if (size) *size = layout.size;
        return Fit::OneLine;
    }
    Lines linesAt(size_t from, double width) const override {
        if (linesCalls) ++*linesCalls;
        FakeLayout layout = fakeLayout(widths_, from, widths_.size(), width, size_);
        Lines lines;
        lines.size = layout.size;
        lines.starts = layout.starts;
        lines.widths = layout.widths;
        lines.uniform = true;
        return lines;
    }
    std::atomic<int>* linesCalls = nullptr;

private:
    double size_;
    std::vector<double> widths_;
    std::vector<size_t> offsets_;
};

class FakeMeasurer : public YXTextMeasurer {
public:
    bool runs = true;

    ui::Size sizeWithWidth(const std::string& text, double width, const ui::Font& font) override {
        ++sizeCalls;
        const std::vector<double> widths = fakeWidths(text, font.pointSize());
        return fakeLayout(widths, 0, widths.size(), width, font.pointSize()).size;
    }
    double ttLineHeight(const ui::Font& font) override { return font.pointSize() + 1; }
    double widthOnOneLine(const std::string& text, const ui::Font& font) override {
        double sum = 0;
        for (double w : fakeWidths(text, font.pointSize())) sum += w;
        return sum;
    }
    std::unique_ptr<YXMeasuredRun> measureRun(const std::string& text, const ui::Font& font) override {
        if (!runs) return nullptr;
        ++runCalls;
        auto run = std::make_unique<FakeRun>(text, font.pointSize());
        run->linesCalls = &linesCalls;
        return run;
    }

    std::atomic<int> sizeCalls{0}, runCalls{0}, linesCalls{0};
};

// The pango measurer, counting every layout pass it is asked for (measures, shaped runs
// and their line layouts); `runs` off makes it measure prefixes one by one.
class CountingMeasurer : public YXTextMeasurer {
public:
    bool runs = true;

    ui::Size sizeWithWidth(const std::string& text, double width, const ui::Font& font) override {
        ++passes;
        return YXTextMeasurer::sizeWithWidth(text, width, font);
    }
    std::unique_ptr<YXMeasuredRun> measureRun(const std::string& text, const ui::Font& font) override {
        if (!runs) return nullptr;
        ++passes;
        return std::make_unique<Counted>(YXTextMeasurer::measureRun(text, font), passes);
    }

    std::atomic<int> passes{0};

private:
    class Counted : public YXMeasuredRun {
    public:
        Counted(std::unique_ptr<YXMeasuredRun> run, std::atomic<int>& passes) : run_(std::move(run)), passes_(passes) {}
        size_t characterCount() const override { return run_->characterCount(); }
        size_t byteOffset(size_t c) const override { return run_->byteOffset(c); }
        double lineHeight() const override { return run_->lineHeight(); }
        Fit fitOnOneLine(size_t from, size_t to, double width, ui::Size* size) const override {
            return run_->fitOnOneLine(from, to, width, size);
        }
        Lines linesAt(size_t from, double width) const override {
            ++passes_;
            return run_->linesAt(from, width);
        }

    private:
        std::unique_ptr<YXMeasuredRun> run_;
        std::atomic<int>& passes_;
    };
};

}  // namespace richtext
