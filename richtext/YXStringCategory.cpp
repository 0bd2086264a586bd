/*
 * Measures text through the installed measurer and splits file names at their first dot.
 */
#include "richtext/YXStringCategory.h"

#include "richtext/YXTextMeasurer.h"

namespace YXStringCategory {

ui::Size sizeWithWidth(const std::optional<std::string>& text, double width, const ui::Font& font) {
    if (!text) return {};
    return YXTextMeasurer::current()->sizeWithWidth(*text, width, font);
}

std::string getImageName(std::string_view text) {
    // The first dot counts, not the last: "a.b.png" has the name "a" and the type "b.png".
    const size_t dot = text.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(text.substr(0, dot));
}

std::string getImageType(std::string_view text) {
    const size_t dot = text.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(text.substr(dot + 1));
}

std::string replaceImageType(std::string_view text, std::string_view type) {
    return getImageName(text) + "." + std::string(type);
}

}  // namespace YXStringCategory

namespace YXFontCategory {

// The descender is subtracted, so a negative one adds height: 11 and -3 give 15.
double ttLineHeight(const ui::Font& font) { return font.ascender() - font.descender() + 1; }

}  // namespace YXFontCategory
