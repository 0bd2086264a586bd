/*
 * Constructors of the attribution records. Each hands its range to the base, moves its optional
 * values in, and the box and image ones then stamp their own type number.
 */
#include "richtext/YXAttribution.h"

YXAttributionText::YXAttributionText(std::optional<ui::Font> font, std::optional<ui::Color> textColor, YXRange range)
    : YXAttribution(range), font_(std::move(font)), textColor_(std::move(textColor)) {}

YXAttributionBoxText::YXAttributionBoxText() { setAttributionType(kYXAttributionBoxText); }

YXAttributionBoxText::YXAttributionBoxText(YXRange range, std::optional<ui::Font> font,
                                           std::optional<ui::Color> textColor, std::optional<ui::Color> backColor,
                                           std::optional<ui::Color> highLightColor, int64_t tag)
    : YXAttributionText(std::move(font), std::move(textColor), range),
      backgroundColor_(std::move(backColor)),
      highLightColor_(std::move(highLightColor)),
      tag_(tag) {
    // The base constructors leave the type at 0, so without this a box would report itself as
    // plain text.
    setAttributionType(kYXAttributionBoxText);
}

YXAttributionImage::YXAttributionImage() { setAttributionType(kYXAttributionImage); }

// An image stands for one UTF-16 unit: location 5 gives the range from 5 up to 6.
YXAttributionImage::YXAttributionImage(std::optional<std::string> imagePath, std::optional<std::string> imageType,
                                       uint32_t location, ui::Size imageSize)
    : YXAttribution(YXRange{location, 1}),
      imagePath_(std::move(imagePath)),
      imageType_(std::move(imageType)),
      imageSize_(imageSize) {
    setAttributionType(kYXAttributionImage);
}
