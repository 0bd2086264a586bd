// Shared by the rich-text tests: a fake measurer with simple widths (an ideograph is the
// font's size wide, an ASCII character half of it, the placeholder U+0002 nothing; one
// line is the size high and ttLineHeight is the size + 1), a measurer that counts what it
// is asked, a bundle folder with pictures the test draws itself, and services whose
// download queue really downloads.
#pragma once

#include "app/YXTextMeasurer.h"
#include "app/YXTextStyleLabel.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Resources.h"
#include "tests/model-items-user/ItemsTestSupport.h"

#include <atomic>
#include <cmath>
#include <filesystem>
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

// Installs a measurer for the test's lifetime.
template <class M>
class Installed {
public:
    Installed() : measurer_(std::make_shared<M>()) { YXTextMeasurer::install(measurer_); }
    ~Installed() { YXTextMeasurer::install(nullptr); }
    M& operator*() { return *measurer_; }
    M* operator->() { return measurer_.get(); }

private:
    std::shared_ptr<M> measurer_;
};

// --- Pictures and the bundle ------------------------------------------------------------

inline std::string sourceDir() {
    const char* dir = std::getenv("LUMORA_SOURCE_DIR");
    return dir && *dir ? dir : ".";
}

// A PNG of one colour.
inline std::string solidPng(int width, int height, const ui::Color& color) {
    ui::Canvas canvas(ui::Size{static_cast<double>(width), static_cast<double>(height)});
    canvas.setFillColor(color);
    canvas.fillRect(ui::Rect(0, 0, width, height));
    const std::vector<uint8_t> png = canvas.makeImage()->pngData();
    return std::string(png.begin(), png.end());
}

// The picture bundle of the UI layer pointed at a folder of the test's own (the project's
// fonts linked in), put back when it goes.
class PictureBundle {
public:
    explicit PictureBundle(const std::filesystem::path& folder) : folder_(folder), previous_(ui::resourceDirectory()) {
        ui::Font::system(12);  // the font configuration is read once, from the project
        std::filesystem::create_directories(folder_);
        std::error_code error;
        std::filesystem::create_directory_symlink(std::filesystem::path(sourceDir()) / "resources" / "fonts",
                                                  folder_ / "fonts", error);
        ui::setResourceDirectory(folder_.string());
    }
    ~PictureBundle() { ui::setResourceDirectory(previous_); }
    void add(const std::string& name, const std::string& bytes) { lumora::testing::writeFile(folder_ / name, bytes); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string previous_;
};

// --- Services whose download queue downloads ----------------------------------------------

class DownloadingServices : public model_test::ItemsFakeServices {
public:
    void addDownImageWithImageUrl(const std::string& url, int type) override {
        model_test::ItemsFakeServices::addDownImageWithImageUrl(url, type);
        ++requests;
        LMDownImageOperation::addOperationUnlessQueued(downImageQueue(),
                                                       std::make_shared<LMDownImageOperation>(url, type));
    }
    std::atomic<int> requests{0};
};

class InstalledDownloads {
public:
    InstalledDownloads() : fake_(std::make_shared<DownloadingServices>()) {
        foundation::RunLoop::main().bindToCurrentThread();
        LMServices::install(fake_);
    }
    ~InstalledDownloads() {
        fake_->downImageQueue().waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
        LMServices::install(nullptr);
    }
    DownloadingServices* operator->() { return fake_.get(); }
    // Waits for the queue, then delivers what it posted to the main thread.
    void finishDownloads() {
        fake_->downImageQueue().waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
    }

private:
    std::shared_ptr<DownloadingServices> fake_;
};

}  // namespace richtext
