// The laid-out chain of the rich-text label: one style per run of text, boxed text or
// image, each placed after the one before it (its parent) inside the label's width.
// A style owns the next one; the parent link does not own.
//
// Lines: a run starts where its parent ended (endPoint); a text run that does not fit is
// cut into a first part (the rest of the current line), a middle part (whole lines) and
// an end part (the last line); lineTag counts the line a style ends on, from 1.
#pragma once

#include "richtext/YXAttribution.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class YXBaseStyle {
public:
    YXBaseStyle() = default;
    virtual ~YXBaseStyle();
    YXBaseStyle(const YXBaseStyle&) = delete;
    YXBaseStyle& operator=(const YXBaseStyle&) = delete;

    // Set for images only.
    const ui::Rect& frame() const { return frame_; }
    void setFrame(const ui::Rect& frame) { frame_ = frame; }
    YXBaseStyle* parentStyle() const { return parentStyle_; }
    void setParentStyle(YXBaseStyle* parent) { parentStyle_ = parent; }
    const std::shared_ptr<YXBaseStyle>& nextStyle() const { return nextStyle_; }
    void setNextStyle(std::shared_ptr<YXBaseStyle> next) { nextStyle_ = std::move(next); }
    ui::Point startPoint() const { return startPoint_; }
    void setStartPoint(ui::Point point) { startPoint_ = point; }
    ui::Point endPoint() const { return endPoint_; }
    void setEndPoint(ui::Point point) { endPoint_ = point; }
    // Height of the line the style ends on.
    double lastLineHeight() const { return lastLineHeight_; }
    void setLastLineHeight(double height) { lastLineHeight_ = height; }
    // Right edge used for the label's content width.
    double lastLineWidht() const { return lastLineWidht_; }
    void setLastLineWidht(double width) { lastLineWidht_ = width; }
    int lineTag() const { return lineTag_; }
    void setLineTag(int tag) { lineTag_ = tag; }
    int styleType() const { return styleType_; }
    void setStyleType(int type) { styleType_ = type; }

    // Lays the style out inside the frame (only its width is used); the base step sets
    // startPoint to the parent's endPoint, (0, 0) for the first style.
    virtual void setFrameValue(const ui::Rect& frame);
    // Draws nothing; `rect` is not used by any style.
    virtual void drawInRect(ui::Canvas& canvas, const ui::Rect& rect);
    // Whether the point lies in the run; only boxed runs say yes.
    virtual bool isTouch(ui::Point point) const;
    // A style q on the same line as this one grew the line: this style and the ones before
    // it on that line take q's lastLineHeight.
    void resetLastLineHeight(const YXBaseStyle* q);

protected:
    // The width of the frame being laid out, and the parent's values (or the first
    // style's: nothing before it, line 1).
    double parentLastLineHeight() const { return parentStyle_ ? parentStyle_->lastLineHeight() : 0; }
    double parentLastLineWidht() const { return parentStyle_ ? parentStyle_->lastLineWidht() : 0; }
    int parentLineTag() const { return parentStyle_ ? parentStyle_->lineTag() : 1; }

    ui::Rect frame_;
    YXBaseStyle* parentStyle_ = nullptr;
    std::shared_ptr<YXBaseStyle> nextStyle_;
    ui::Point startPoint_;
    ui::Point endPoint_;
    double lastLineHeight_ = 0;
    double lastLineWidht_ = 0;
    int lineTag_ = 0;
    int styleType_ = 0;
};

class YXTextStyle : public YXBaseStyle {
public:
    YXTextStyle() = default;
    // initWithText:font:textColor:
    YXTextStyle(std::optional<std::string> text, std::optional<ui::Font> font, std::optional<ui::Color> textColor);

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    const std::optional<ui::Font>& font() const { return font_; }
    void setFont(std::optional<ui::Font> font) { font_ = std::move(font); }
    const std::optional<ui::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<ui::Color> color) { textColor_ = std::move(color); }
    // setFont:textColor: fills in only what the style lacks.
    void setFont(const std::optional<ui::Font>& font, const std::optional<ui::Color>& textColor);

    const std::optional<std::string>& firstText() const { return firstText_; }
    const std::optional<std::string>& middleText() const { return middleText_; }
    const std::optional<std::string>& endText() const { return endText_; }
    const ui::Rect& firstRect() const { return firstRect_; }
    const ui::Rect& middleRect() const { return middleRect_; }
    const ui::Rect& endRect() const { return endRect_; }
    int firstLineTag() const { return firstLineTag_; }
    int middleLineTag() const { return middleLineTag_; }
    int endLineTag() const { return endLineTag_; }

    void setFrameValue(const ui::Rect& frame) override;
    // Each present part in its rectangle, in the run's font and colour.
    void drawInRect(ui::Canvas& canvas, const ui::Rect& rect) override;

    // The font used to measure and draw: the style's, else the system font of 12 points.
    ui::Font drawingFont() const;

    // Layouts made to draw the parts so far (each part's is kept for its next draws).
    int drawingLayoutsMade() const;

protected:
    void drawParts(ui::Canvas& canvas) const;

    std::optional<std::string> text_;
    std::optional<ui::Font> font_;
    std::optional<ui::Color> textColor_;
    std::optional<std::string> firstText_, middleText_, endText_;
    ui::Rect firstRect_, middleRect_, endRect_;
    int firstLineTag_ = 0, middleLineTag_ = 0, endLineTag_ = 0;
    // The first, middle and end parts as drawn, kept: a chain drawn again (by another label
    // showing the same layout) shapes nothing anew.
    mutable std::unique_ptr<ui::KeptTextLayout> drawn_[3];
};

class YXBoxTextStyle : public YXTextStyle {
public:
    YXBoxTextStyle() = default;
    // initWithText:font:textColor:backgroudColor:highLightColor:tag:
    YXBoxTextStyle(std::optional<std::string> text, std::optional<ui::Font> font, std::optional<ui::Color> textColor,
                   std::optional<ui::Color> backgroudColor, std::optional<ui::Color> highLightColor, int64_t tag);

    const std::optional<ui::Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> color) { backgroundColor_ = std::move(color); }
    const std::optional<ui::Color>& highLightColor() const { return highLightColor_; }
    void setHighLightColor(std::optional<ui::Color> color) { highLightColor_ = std::move(color); }
    bool shouldHighLight() const { return shouldHighLight_; }
    void setShouldHighLight(bool on) { shouldHighLight_ = on; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    const std::optional<std::string>& hyperLink() const { return hyperLink_; }
    void setHyperLink(std::optional<std::string> link) { hyperLink_ = std::move(link); }

    // Fills each present part's rectangle (highlight colour while highlighted, else the
    // background colour), then draws the text.
    void drawInRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    // The point lies in the first, middle or end rectangle of a present part.
    bool isTouch(ui::Point point) const override;
    // Grey background when none is set.
    void setBackColor();

private:
    std::optional<ui::Color> backgroundColor_;
    std::optional<ui::Color> highLightColor_;
    bool shouldHighLight_ = false;
    int64_t tag_ = 0;
    std::optional<std::string> hyperLink_;
};

class YXImageStyle : public YXBaseStyle {
public:
    YXImageStyle() = default;
    // initWithAttributionImage: paths, type, default image and size copied;
    // isNeedDownLoad YES.
    explicit YXImageStyle(const YXAttributionImage& attribution);

    const std::optional<std::string>& imagePath() const { return imagePath_; }
    void setImagePath(std::optional<std::string> path) { imagePath_ = std::move(path); }
    const std::optional<std::string>& imageType() const { return imageType_; }
    void setImageType(std::optional<std::string> type) { imageType_ = std::move(type); }
    const std::optional<std::string>& imageDownPath() const { return imageDownPath_; }
    void setImageDownPath(std::optional<std::string> path) { imageDownPath_ = std::move(path); }
    const std::optional<std::string>& defaultImagePath() const { return defaultImagePath_; }
    void setDefaultImagePath(std::optional<std::string> path) { defaultImagePath_ = std::move(path); }
    ui::Size size() const { return size_; }
    void setSize(ui::Size size) { size_ = size; }
    // Always null: images are read from their file at every draw.
    const ui::ImagePtr& image() const { return image_; }
    bool isNeedDownLoad() const { return isNeedDownLoad_; }
    void setIsNeedDownLoad(bool need) { isNeedDownLoad_ = need; }

    void setFrameValue(const ui::Rect& frame) override;
    // The image from its file (or the default image), drawn in (frame x, y, size), moved
    // down to the middle of a taller line.
    void drawInRect(ui::Canvas& canvas, const ui::Rect& rect) override;

    // The file to draw: with a download address, the stored download of that address;
    // otherwise the bundle file of imagePath; failing that (when `withDefault`), the
    // bundle file of defaultImagePath. Nothing when there is none.
    std::optional<std::filesystem::path> imageFile(bool withDefault) const;
    // The full path of a file of that name in Documents; nothing when there is none.
    std::optional<std::filesystem::path> PathAtDocument(const std::string& name) const;

private:
    std::optional<std::string> imagePath_;
    std::optional<std::string> imageType_;
    std::optional<std::string> imageDownPath_;
    std::optional<std::string> defaultImagePath_;
    ui::Size size_;
    ui::ImagePtr image_;
    bool isNeedDownLoad_ = false;
};
