// Fonts by point size, their metrics and text measuring. All fonts come from the project's
// fontconfig file (resources/fonts/fonts.conf): one CJK face that also covers Latin, laid
// out at 72 dpi so that one point is one pixel at scale 1. U+0002, the model's picture
// placeholder, takes no room.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class LineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5,
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

class Font {
public:
    static Font system(double pointSize);
    static Font boldSystem(double pointSize);
    // A face known to the font configuration under that family name, "-Bold" at the end
    // asking for its bold form; nothing for a name that names no font.
    static std::optional<Font> named(const std::string& name, double pointSize);

    // The name that named() takes back: the family, with "-Bold" for a bold font.
    std::string name() const;
    const std::string& familyName() const;
    double pointSize() const;
    bool isBold() const;
    Font withSize(double pointSize) const;

    // Distance from the baseline to the top of the line (positive) and to its bottom
    // (negative); one line of text is ascender() - descender() high.
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    // Size of the text on one line.
    Size sizeOf(const std::string& text) const;
    // Size of the text broken into lines at most `constraint.width` wide (WordWrap and Clip
    // break at words, or inside a word too long for a line; CharacterWrap anywhere; the
    // truncating modes break like WordWrap and shorten the last line), keeping the lines
    // that fit in `constraint.height` (at least one). The width is the widest kept line.
    Size sizeOf(const std::string& text, Size constraint, LineBreakMode mode = LineBreakMode::WordWrap) const;

    bool operator==(const Font& other) const;

    struct Data;
    const Data& data() const { return *data_; }

private:
    explicit Font(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    static Font make(const std::string& family, double pointSize, bool bold);

    std::shared_ptr<const Data> data_;
};

// True when the pinned font configuration was loaded (false means the machine's own
// fonts are used and measures may differ).
bool fontsArePinned();

}  // namespace ui
