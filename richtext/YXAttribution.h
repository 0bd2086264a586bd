// Attribution records of the rich-text label: what a range of the display text looks
// like (a run in a font and colour, a boxed run that can be tapped, an inline image).
// Ranges count UTF-16 units of the display text; their ends are computed in 64 bits.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

// A half-open stretch of text: location 3 with length 2 covers units 3 and 4, and end() is 5. A
// zero length covers nothing.
struct YXRange {
    uint32_t location = 0;
    uint32_t length = 0;

    // The cast comes before the addition, so location 4294967295 with length 1 gives 4294967296
    // instead of wrapping to 0.
    uint64_t end() const { return static_cast<uint64_t>(location) + length; }
    bool operator==(const YXRange&) const = default;
};

// attributionType values.
inline constexpr int kYXAttributionText = 0;
inline constexpr int kYXAttributionImage = 1;
inline constexpr int kYXAttributionBoxText = 2;

// Common base that lets different records be handled through one pointer type; attributionType()
// tells which kind it is without a cast.
class YXAttribution {
public:
    YXAttribution() = default;
    // initWithRange:
    explicit YXAttribution(YXRange range) : range_(range) {}
    // Virtual so that deleting a record through a base pointer also frees the strings, fonts and
    // colours of the derived class.
    virtual ~YXAttribution() = default;

    YXRange range() const { return range_; }
    void setRange(YXRange range) { range_ = range; }
    int attributionType() const { return attributionType_; }
    // Changes the number only, not the object's class, so it must agree with the real class
    // wherever a cast is chosen by it.
    void setAttributionType(int type) { attributionType_ = type; }

private:
    YXRange range_;
    // YXAttributionText relies on this default; the box and image constructors overwrite it.
    int attributionType_ = kYXAttributionText;
};

class YXAttributionText : public YXAttribution {
public:
    // Type 0, empty range, no font or colour.
    YXAttributionText() = default;
    // initWithFont:textColor:range:
    YXAttributionText(std::optional<ui::Font> font, std::optional<ui::Color> textColor, YXRange range);

    const std::optional<ui::Font>& font() const { return font_; }
    void setFont(std::optional<ui::Font> font) { font_ = std::move(font); }
    const std::optional<ui::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<ui::Color> color) { textColor_ = std::move(color); }

private:
    // Empty means no font was given, which readers must check before dereferencing.
    std::optional<ui::Font> font_;
    std::optional<ui::Color> textColor_;
};

// Inherits font and colour from the text record, so it also passes as a YXAttributionText; only
// the type number tells them apart without a cast.
class YXAttributionBoxText : public YXAttributionText {
public:
    YXAttributionBoxText();
    // initWithRange:font:textColor:backColor:highLightColor:tag: (type 2, no link).
    YXAttributionBoxText(YXRange range, std::optional<ui::Font> font, std::optional<ui::Color> textColor,
                         std::optional<ui::Color> backColor, std::optional<ui::Color> highLightColor, int64_t tag);

    const std::optional<ui::Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> color) { backgroundColor_ = std::move(color); }
    const std::optional<ui::Color>& highLightColor() const { return highLightColor_; }
    void setHighLightColor(std::optional<ui::Color> color) { highLightColor_ = std::move(color); }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    const std::optional<std::string>& hyperLink() const { return hyperLink_; }
    void setHyperLink(std::optional<std::string> link) { hyperLink_ = std::move(link); }

private:
    std::optional<ui::Color> backgroundColor_;
    std::optional<ui::Color> highLightColor_;
    int64_t tag_ = 0;
    // Neither constructor takes a link, so it stays empty until setHyperLink() is called.
    std::optional<std::string> hyperLink_;
};

class YXAttributionImage : public YXAttribution {
public:
    // Type 1, empty range, no paths.
    YXAttributionImage();
    // initWithPath:imageType:location:imageSize: (range (location, 1), no download
    // address, no default image).
    YXAttributionImage(std::optional<std::string> imagePath, std::optional<std::string> imageType, uint32_t location,
                       ui::Size imageSize);

    const std::optional<std::string>& imagePath() const { return imagePath_; }
    void setImagePath(std::optional<std::string> path) { imagePath_ = std::move(path); }
    const std::optional<std::string>& imageType() const { return imageType_; }
    void setImageType(std::optional<std::string> type) { imageType_ = std::move(type); }
    const std::optional<std::string>& imageDownPath() const { return imageDownPath_; }
    void setImageDownPath(std::optional<std::string> path) { imageDownPath_ = std::move(path); }
    const std::optional<std::string>& defaultImagePath() const { return defaultImagePath_; }
    void setDefaultImagePath(std::optional<std::string> path) { defaultImagePath_ = std::move(path); }
    ui::Size imageSize() const { return imageSize_; }
    void setImageSize(ui::Size size) { imageSize_ = size; }

private:
    std::optional<std::string> imagePath_;
    // YXImageStyle joins this to the name part of imagePath_ when it looks up a missing size; for
    // drawing it uses the extension inside imagePath_ instead.
    std::optional<std::string> imageType_;
    // When not empty, YXImageStyle draws from the local path for this address and does not consult
    // imagePath_.
    std::optional<std::string> imageDownPath_;
    // YXImageStyle turns to this only for drawing, when the other paths have yielded no file.
    std::optional<std::string> defaultImagePath_;
    // A width of exactly 0 makes YXImageStyle drop the height too and take both from the bundle
    // image.
    ui::Size imageSize_;
};
