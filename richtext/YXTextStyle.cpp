#include "richtext/YXTextStyle.h"

#include "richtext/YXStringCategory.h"
#include "richtext/YXTextMeasurer.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Resources.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The room check measures this character of the run's font.
constexpr const char* kRoomCharacter = "\xE6\x88\x91";  // 我

// Measured tests a search makes one by one before it halves what is left. Line counts
// only grow as a text grows, so halving finds the same boundary as the one-by-one rule.
constexpr int kStepsBeforeHalving = 48;

// A text split into code points, measured through the installed measurer and, when the
// measurer has one, a run shaped once that answers most questions without measuring.
class RunMeasure {
public:
    RunMeasure(const std::string& text, const ui::Font& font)
        : text_(text), font_(font), measurer_(YXTextMeasurer::current()) {
        size_t offset = 0;
        while (offset < text_.size()) {
            offsets_.push_back(offset);
            foundation::decodeUtf8At(text_, offset);
        }
        offsets_.push_back(text_.size());
    }

    size_t count() const { return offsets_.size() - 1; }
    YXTextMeasurer& measurer() const { return *measurer_; }

    // The run, made on first use; null when the measurer has none or it counts the
    // characters differently.
    const YXMeasuredRun* run() {
        if (!runMade_) {
            runMade_ = true;
            run_ = measurer_->measureRun(text_, font_);
            if (run_ && run_->characterCount() != count()) run_.reset();
        }
        return run_.get();
    }

    ui::Size measure(size_t from, size_t to, double width) {
        ++measured_;
        return measurer_->sizeWithWidth(slice(from, to), width, font_);
    }

    std::string slice(size_t from, size_t to) const {
        to = std::min(to, count());
        from = std::min(from, to);
        return text_.substr(offsets_[from], offsets_[to] - offsets_[from]);
    }

    // Measured tests so far (a search counts its own from here).
    int measured() const { return measured_; }

private:
    const std::string& text_;
    ui::Font font_;
    std::shared_ptr<YXTextMeasurer> measurer_;
    std::vector<size_t> offsets_;
    std::unique_ptr<YXMeasuredRun> run_;
    bool runMade_ = false;
    int measured_ = 0;
};

// The outcome of testing one position: whether it holds, and the size measured or known
// for it when there is one.
struct Probe {
    bool holds = false;
    std::optional<ui::Size> size;
};

// The last position of [first, last] up to which `test` holds, testing upwards from
// `first` and stopping at the first position where it fails; `first - 1` when it fails
// at once. `sizeOut` gets the size of the position returned.
template <class Test>
size_t lastHoldingUp(size_t first, size_t last, RunMeasure& measure, Test test, ui::Size* sizeOut) {
    const int start = measure.measured();
    size_t found = first - 1;
    for (size_t position = first; position <= last; ++position) {
        if (measure.measured() - start >= kStepsBeforeHalving) {
            size_t low = position, high = last;  // found holds; the answer lies in [found, last]
            while (low <= high) {
                const size_t middle = low + (high - low) / 2;
                Probe probe = test(middle);
                if (probe.holds) {
                    found = middle;
                    if (probe.size) *sizeOut = *probe.size;
                    low = middle + 1;
                } else {
                    if (middle == 0) break;
                    high = middle - 1;
                }
            }
            return found;
        }
        Probe probe = test(position);
        if (!probe.holds) return found;
        found = position;
        if (probe.size) *sizeOut = *probe.size;
    }
    return found;
}

// The first position of [low, high], testing downwards from `high`, where `test` holds;
// nothing when it holds nowhere.
template <class Test>
std::optional<size_t> firstHoldingDown(size_t high, size_t low, RunMeasure& measure, Test test, ui::Size* sizeOut) {
    const int start = measure.measured();
    for (size_t position = high + 1; position-- > low;) {
        if (measure.measured() - start >= kStepsBeforeHalving) {
            // Holding is true below the boundary and false above it: the answer is the
            // highest holding position of [low, position].
            size_t lo = low, hi = position;
            std::optional<size_t> found;
            while (lo <= hi) {
                const size_t middle = lo + (hi - lo) / 2;
                Probe probe = test(middle);
                if (probe.holds) {
                    found = middle;
                    if (probe.size) *sizeOut = *probe.size;
                    lo = middle + 1;
                } else {
                    if (middle == 0) break;
                    hi = middle - 1;
                }
            }
            return found;
        }
        Probe probe = test(position);
        if (probe.holds) {
            if (probe.size) *sizeOut = *probe.size;
            return position;
        }
    }
    return std::nullopt;
}

bool isTooTall(double height, double g) { return height > g + 1; }

}  // namespace

// --- YXBaseStyle ------------------------------------------------------------------------

YXBaseStyle::~YXBaseStyle() {
    // A chain can be long: free it one style at a time rather than recursively.
    std::shared_ptr<YXBaseStyle> next = std::move(nextStyle_);
    while (next && next.use_count() == 1) {
        std::shared_ptr<YXBaseStyle> after = std::move(next->nextStyle_);
        next->parentStyle_ = nullptr;
        next.reset();
        next = std::move(after);
    }
}

void YXBaseStyle::setFrameValue(const ui::Rect&) {
    startPoint_ = parentStyle_ ? parentStyle_->endPoint() : ui::Point{0, 0};
}

void YXBaseStyle::drawInRect(ui::Canvas&, const ui::Rect&) {}

bool YXBaseStyle::isTouch(ui::Point) const { return false; }

void YXBaseStyle::resetLastLineHeight(const YXBaseStyle* q) {
    for (YXBaseStyle* style = this; style && q && q->lineTag() == style->lineTag_; style = style->parentStyle_)
        style->lastLineHeight_ = q->lastLineHeight();
}

// --- YXTextStyle ------------------------------------------------------------------------

YXTextStyle::YXTextStyle(std::optional<std::string> text, std::optional<ui::Font> font,
                         std::optional<ui::Color> textColor)
    : text_(std::move(text)), font_(std::move(font)), textColor_(std::move(textColor)) {}

void YXTextStyle::setFont(const std::optional<ui::Font>& font, const std::optional<ui::Color>& textColor) {
    if (!font_) font_ = font;
    if (!textColor_) textColor_ = textColor;
}

ui::Font YXTextStyle::drawingFont() const { return font_ ? *font_ : ui::Font::system(12); }

void YXTextStyle::setFrameValue(const ui::Rect& frame) {
    YXBaseStyle::setFrameValue(frame);
    firstText_.reset();
    middleText_.reset();
    endText_.reset();
    firstRect_ = middleRect_ = endRect_ = ui::Rect();

    const std::string text = text_.value_or(std::string());
    const ui::Font font = drawingFont();
    RunMeasure measure(text, font);
    YXTextMeasurer& measurer = measure.measurer();
    const double W = frame.width();
    const double g = measurer.ttLineHeight(font);
    double x = startPoint_.x;
    double y = startPoint_.y;

    lastLineWidht_ = parentLastLineWidht();
    firstLineTag_ = middleLineTag_ = endLineTag_ = lineTag_ = parentLineTag();

    if (g > parentLastLineHeight()) {
        lastLineHeight_ = g;
        resetLastLineHeight(this);
    } else {
        lastLineHeight_ = parentLastLineHeight();
    }

    if (W - x <= measurer.widthOnOneLine(kRoomCharacter, font)) {
        x = 0;
        y += lastLineHeight_;
    }

    const size_t n = measure.count();
    if (n == 0) {
        endPoint_ = ui::Point{x, y};
        if (lastLineWidht_ < W) lastLineWidht_ = x;
        return;
    }
    // What a run tells of a range without measuring: its size when it takes one line,
    // that it is taller than two lines' height when it takes more, or nothing.
    auto known = [&](size_t from, size_t to, double width, ui::Size* size) -> YXMeasuredRun::Fit {
        const YXMeasuredRun* run = measure.run();
        if (!run) return YXMeasuredRun::Fit::Unknown;
        YXMeasuredRun::Fit fit = run->fitOnOneLine(from, to, width, size);
        if (fit == YXMeasuredRun::Fit::MoreLines && 2 * run->lineHeight() > YXTextMeasurer::kHeightLimit)
            return YXMeasuredRun::Fit::Unknown;
        return fit;
    };
    const double twoLines = [&] {
        const YXMeasuredRun* run = n > 0 ? measure.run() : nullptr;
        return run ? 2 * run->lineHeight() : 0.0;
    }();

    // Does the whole text take more than one line at W - x?
    bool spans = false;
    ui::Size whole;
    switch (known(0, n, W - x, &whole)) {
        case YXMeasuredRun::Fit::OneLine: spans = isTooTall(whole.height, g); break;
        case YXMeasuredRun::Fit::MoreLines:
            if (isTooTall(twoLines, g)) {
                spans = true;
                break;
            }
            [[fallthrough]];
        case YXMeasuredRun::Fit::Unknown:
            whole = measure.measure(0, n, W - x);
            spans = isTooTall(whole.height, g);
            break;
    }

    double lastWidth = 0;
    if (spans) {
        lastLineWidht_ = W;

        // First part: the longest prefix that stays on the current line.
        ui::Size firstSize;
        const size_t firstEnd = lastHoldingUp(
            1, n, measure,
            [&](size_t c) -> Probe {
                ui::Size size;
                switch (known(0, c, W - x, &size)) {
                    case YXMeasuredRun::Fit::OneLine: return {size.height < g + 1, size};
                    case YXMeasuredRun::Fit::MoreLines:
                        if (twoLines >= g + 1) return {false, std::nullopt};
                        break;
                    case YXMeasuredRun::Fit::Unknown: break;
                }
                size = measure.measure(0, c, W - x);
                return {size.height < g + 1, size};
            },
            &firstSize);
        if (firstEnd >= 1) {
            firstText_ = measure.slice(0, firstEnd);
            firstRect_ = ui::Rect(x, y, firstSize.width, firstSize.height);
            lastWidth = firstSize.width;
        }

        x = 0;
        y += lastLineHeight_;
        middleLineTag_ = firstLineTag_ + 1;

        // The rest at the full width.
        // A line break that nothing precedes on the current line is the move to the next.
        const size_t restStart = firstEnd == 0 && n > 0 && measure.slice(0, 1) == "\n" ? 1 : firstEnd;
        const YXMeasuredRun* run = restStart < n ? measure.run() : nullptr;
        YXMeasuredRun::Lines lines;
        ui::Size restSize;
        if (run) {
            lines = run->linesAt(restStart, W);
            restSize = lines.size;
        } else {
            restSize = measure.measure(restStart, n, W);
        }
        const double H = restSize.height;

        size_t endStart = restStart;
        ui::Size endSize = restSize;
        bool endMeasured = true;
        if (isTooTall(H, g)) {
            // Middle part: drop characters from the end until the rest loses a line.
            const size_t N = lines.starts.size();
            const bool model = run && lines.uniform && N >= 2;
            const double lineHeight = run ? run->lineHeight() : 0;
            double widestBefore = 0;  // lines 1 .. N-2
            for (size_t i = 0; model && i + 2 < N; ++i) widestBefore = std::max(widestBefore, lines.widths[i]);

            ui::Size middleSize;
            const std::optional<size_t> middleEnd = firstHoldingDown(
                n - 1, restStart, measure,
                [&](size_t m) -> Probe {
                    if (model && m >= lines.starts[N - 1]) {
                        ui::Size last;
                        switch (known(lines.starts[N - 2], m, W, &last)) {
                            case YXMeasuredRun::Fit::OneLine: {
                                const ui::Size size{std::max(widestBefore, last.width),
                                                    static_cast<double>(N - 1) * lineHeight};
                                return {size.height <= H - 1, size};
                            }
                            case YXMeasuredRun::Fit::MoreLines: return {false, std::nullopt};  // still N lines
                            case YXMeasuredRun::Fit::Unknown: break;
                        }
                    }
                    const ui::Size size = measure.measure(restStart, m, W);
                    return {size.height <= H - 1, size};
                },
                &middleSize);
            const size_t keptEnd = middleEnd.value_or(restStart);
            if (!middleEnd) middleSize = measure.measure(restStart, keptEnd, W);
            middleText_ = measure.slice(restStart, keptEnd);
            middleRect_ = ui::Rect(0, y, middleSize.width, middleSize.height);
            x = 0;
            y += middleSize.height;
            endLineTag_ = middleLineTag_ + 1;
            lineTag_ = endLineTag_;
            endStart = keptEnd;
            endMeasured = false;
        } else {
            lineTag_ = middleLineTag_;
        }

        if (endStart < n) {
            if (!endMeasured) {
                if (known(endStart, n, W - x, &endSize) != YXMeasuredRun::Fit::OneLine)
                    endSize = measure.measure(endStart, n, W - x);
            }
            endText_ = measure.slice(endStart, n);
            endRect_ = ui::Rect(x, y, endSize.width, endSize.height);
            lastWidth = endSize.width;
            // An end part that keeps a line break takes more than one line: the run ends on
            // its last line.
            if (endSize.height > g + 1) y += endSize.height - g;
        }
        lastLineHeight_ = g;
    } else if (n > 0) {
        firstText_ = text;
        firstRect_ = ui::Rect(x, y, whole.width, whole.height);
        lastWidth = whole.width;
    }

    if (lastLineWidht_ < W) lastLineWidht_ = x + lastWidth;
    endPoint_ = ui::Point{x + lastWidth, y};
}

void YXTextStyle::drawParts(ui::Canvas& canvas) const {
    if (textColor_) canvas.setFillColor(*textColor_);
    const ui::Font font = drawingFont();
    const std::pair<const std::optional<std::string>*, const ui::Rect*> parts[] = {
        {&firstText_, &firstRect_}, {&middleText_, &middleRect_}, {&endText_, &endRect_}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& [text, rect] = parts[i];
        if (!*text) continue;
        if (!drawn_[i]) drawn_[i] = std::make_unique<ui::KeptTextLayout>();
        canvas.drawText(**text, *rect, font, ui::LineBreakMode::Clip, ui::TextAlignment::Left, *drawn_[i]);
    }
}

int YXTextStyle::drawingLayoutsMade() const {
    int made = 0;
    for (const auto& kept : drawn_)
        if (kept) made += kept->layoutsMade();
    return made;
}

void YXTextStyle::drawInRect(ui::Canvas& canvas, const ui::Rect&) { drawParts(canvas); }

// --- YXBoxTextStyle ---------------------------------------------------------------------

YXBoxTextStyle::YXBoxTextStyle(std::optional<std::string> text, std::optional<ui::Font> font,
                               std::optional<ui::Color> textColor, std::optional<ui::Color> backgroudColor,
                               std::optional<ui::Color> highLightColor, int64_t tag)
    : YXTextStyle(std::move(text), std::move(font), std::move(textColor)),
      backgroundColor_(std::move(backgroudColor)),
      highLightColor_(std::move(highLightColor)),
      tag_(tag) {}

void YXBoxTextStyle::drawInRect(ui::Canvas& canvas, const ui::Rect&) {
    const std::optional<ui::Color>& fill = shouldHighLight_ ? highLightColor_ : backgroundColor_;
    if (fill) {
        canvas.save();
        canvas.setFillColor(*fill);
        if (firstText_) canvas.fillRect(firstRect_);
        if (middleText_) canvas.fillRect(middleRect_);
        if (endText_) canvas.fillRect(endRect_);
        canvas.restore();
    }
    drawParts(canvas);
}

bool YXBoxTextStyle::isTouch(ui::Point point) const {
    return (firstText_ && firstRect_.contains(point)) || (middleText_ && middleRect_.contains(point)) ||
           (endText_ && endRect_.contains(point));
}

void YXBoxTextStyle::setBackColor() {
    if (!backgroundColor_) backgroundColor_ = ui::Color::grayColor();
}

// --- YXImageStyle -----------------------------------------------------------------------

namespace {

// A bundle file named by a name part and a type part ("smile" and "png"); a missing
// type looks for the name alone.
std::optional<std::filesystem::path> bundleFile(const std::string& name, const std::string& type) {
    const std::string file = type.empty() ? name : name + "." + type;
    if (file.empty()) return std::nullopt;
    const std::string path = ui::resourcePath(file);
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> bundleFileOfPath(const std::string& imagePath) {
    return bundleFile(YXStringCategory::getImageName(imagePath), YXStringCategory::getImageType(imagePath));
}

}  // namespace

YXImageStyle::YXImageStyle(const YXAttributionImage& attribution)
    : imagePath_(attribution.imagePath()),
      imageType_(attribution.imageType()),
      imageDownPath_(attribution.imageDownPath()),
      defaultImagePath_(attribution.defaultImagePath()),
      size_(attribution.imageSize()),
      isNeedDownLoad_(true) {}

void YXImageStyle::setFrameValue(const ui::Rect& frame) {
    YXBaseStyle::setFrameValue(frame);
    const double W = frame.width();
    double x = startPoint_.x;
    double y = startPoint_.y;
    lineTag_ = parentLineTag();
    lastLineWidht_ = parentLastLineWidht();

    if (size_.width == 0) {
        size_ = ui::Size{};
        if (auto file = bundleFile(YXStringCategory::getImageName(imagePath_.value_or(std::string())),
                                   imageType_.value_or(std::string()))) {
            if (ui::ImagePtr image = ui::Image::fromFile(file->string())) size_ = image->size();
        }
    }

    if (x + size_.width > W && x != 0) {
        lastLineWidht_ = W;
        x = 0;
        lineTag_ = parentLineTag() + 1;
        y += parentLastLineHeight();
        lastLineHeight_ = size_.height;
    } else if (size_.height > parentLastLineHeight()) {
        lastLineHeight_ = size_.height;
        resetLastLineHeight(this);
    } else {
        lastLineHeight_ = parentLastLineHeight();
    }

    frame_ = ui::Rect(x, y, size_.width, size_.height);
    lastLineWidht_ = lastLineWidht_ < W ? x + size_.width : W;
    endPoint_ = ui::Point{x + size_.width, y};
}

std::optional<std::filesystem::path> YXImageStyle::imageFile(bool withDefault) const {
    std::optional<std::filesystem::path> file;
    if (imageDownPath_ && !imageDownPath_->empty()) {
        file = LMDownImageOperation::localPathForUrl(*imageDownPath_, LMDownImageOperation::kSaveAtDocuments);
    } else if (imagePath_) {
        file = bundleFileOfPath(*imagePath_);
    }
    if (!file && withDefault && defaultImagePath_) file = bundleFileOfPath(*defaultImagePath_);
    return file;
}

std::optional<std::filesystem::path> YXImageStyle::PathAtDocument(const std::string& name) const {
    return LMUitily::defaultUitily().PathAtDocument(name);
}

void YXImageStyle::drawInRect(ui::Canvas& canvas, const ui::Rect&) {
    const std::optional<std::filesystem::path> file = imageFile(true);
    if (!file) return;
    const ui::ImagePtr picture = ui::Image::fromFile(file->string());
    if (!picture) return;
    double y = frame_.y();
    if (size_.height < lastLineHeight_) y += (lastLineHeight_ - size_.height) / 2;
    canvas.drawImage(*picture, ui::Rect(frame_.x(), y, size_.width, size_.height));
}
