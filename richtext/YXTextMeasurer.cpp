/*
 * Holds the installed measurer and the default measuring built on Font and TextRun. Callers fetch
 * the measurer with current(), then ask it for sizes or for a run that is shaped once and queried
 * many times.
 */
#include "richtext/YXTextMeasurer.h"

#include "richtext/YXStringCategory.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

class PangoRun : public YXMeasuredRun {
public:
    PangoRun(const std::string& text, const ui::Font& font) : run_(text, font) {}
    size_t characterCount() const override { return run_.characterCount(); }
    size_t byteOffset(size_t character) const override { return run_.byteOffset(character); }
    double lineHeight() const override { return run_.lineHeight(); }
    Fit fitOnOneLine(size_t from, size_t to, double width, ui::Size* size) const override {
        return run_.fitOnOneLine(from, to, width, size);
    }
    Lines linesAt(size_t from, double width) const override {
        // Uses the same height limit as sizeWithWidth(), so both keep the same lines.
        return run_.linesAt(from, width, YXTextMeasurer::kHeightLimit);
    }

private:
    ui::TextRun run_;
};

std::mutex installedMutex;
std::shared_ptr<YXTextMeasurer>& installed() {
    // Allocated once and never deleted, so it remains usable while other static objects are
    // destroyed at exit.
    static auto* measurer = new std::shared_ptr<YXTextMeasurer>(std::make_shared<YXTextMeasurer>());
    return *measurer;
}

}  // namespace

std::shared_ptr<YXTextMeasurer> YXTextMeasurer::current() {
    std::lock_guard<std::mutex> lock(installedMutex);
    // Returns a shared copy, so a measurer still in use outlives a later install().
    return installed();
}

void YXTextMeasurer::install(std::shared_ptr<YXTextMeasurer> measurer) {
    std::lock_guard<std::mutex> lock(installedMutex);
    installed() = measurer ? std::move(measurer) : std::make_shared<YXTextMeasurer>();
}

ui::Size YXTextMeasurer::sizeWithWidth(const std::string& text, double width, const ui::Font& font) {
    return font.sizeOf(text, ui::Size{width, kHeightLimit}, ui::LineBreakMode::Clip);
}

double YXTextMeasurer::ttLineHeight(const ui::Font& font) { return YXFontCategory::ttLineHeight(font); }

double YXTextMeasurer::widthOnOneLine(const std::string& text, const ui::Font& font) {
    using Key = std::tuple<std::string, double, std::string>;
    static std::mutex mutex;
    static auto* widths = new std::map<Key, double>();
    // Name, size and text together form the key, so one character at 12 and 14 points gets two
    // entries.
    Key key{font.name(), font.pointSize(), text};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto found = widths->find(key); found != widths->end()) return found->second;
    }
    // Measured with the lock released; if two threads measure the same key, emplace keeps the
    // first entry.
    const double width = font.sizeOf(text).width;
    std::lock_guard<std::mutex> lock(mutex);
    // Once 4096 entries are stored, new texts are measured on each call and nothing is evicted.
    if (widths->size() < 4096) widths->emplace(std::move(key), width);
    return width;
}

std::unique_ptr<YXMeasuredRun> YXTextMeasurer::measureRun(const std::string& text, const ui::Font& font) {
    return std::make_unique<PangoRun>(text, font);
}
