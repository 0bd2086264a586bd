// One text in one font, shaped once: the width of every prefix, and the lines the text
// (or a tail of it) breaks into at a width. Text cut at line ends (the first line of a
// run, the lines before its last) can then be found without laying out every prefix.
//
// Font::sizeOf stays the reference. Every size this class gives equals what sizeOf gives
// for the same characters, width and clip mode; where it cannot be sure (line or
// paragraph separators, tabs, clusters of several characters, right-to-left text, glyphs
// of another height, invalid UTF-8) it answers Fit::Unknown and the caller measures.
//
//   ui::TextRun run(text, font);
//   size_t fitting = 0;
//   while (fitting < run.characterCount() &&
//          run.fitOnOneLine(0, fitting + 1, width) == ui::TextRun::Fit::OneLine) ++fitting;
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TextRun {
public:
    enum class Fit { OneLine, MoreLines, Unknown };

    // Lines of the characters from a position on, laid out at a width as sizeOf does in
    // clip mode with a height limit: only the lines that fit the limit are kept.
    struct Lines {
        Size size;                    // equal to Font::sizeOf of those characters
        std::vector<size_t> starts;   // first character of each kept line
        std::vector<double> widths;   // width of each kept line
        // Every kept line is lineHeight() high and every character is one this class
        // can measure (see plain()).
        bool uniform = false;
    };

    // Shapes the text once, on one line.
    TextRun(std::string_view text, const Font& font);

    // Characters are the code points of the text.
    size_t characterCount() const { return characters_; }
    // Byte offset of a character in the text; characterCount() gives the text's size.
    size_t byteOffset(size_t character) const;
    const std::string& text() const { return text_; }
    const Font& font() const { return font_; }

    // Height of one line of this text in this font (0 for an empty text).
    double lineHeight() const;
    // Width of characters [from, to) on one line, as shaped in the whole text.
    double width(size_t from, size_t to) const;
    // Whether this class can tell the layout of characters [from, to).
    bool plain(size_t from, size_t to) const;

    // Whether characters [from, to), measured alone at `width` in clip mode, take one
    // line; `size` gets their size when they do.
    Fit fitOnOneLine(size_t from, size_t to, double width, Size* size = nullptr) const;

    // The characters from `from` to the end laid out at `width` with at most `heightLimit`
    // points of lines kept: one layout pass.
    Lines linesAt(size_t from, double width, double heightLimit) const;

private:
    std::string text_;
    Font font_;
    size_t characters_ = 0;
    bool usable_ = false;
    int32_t lineHeightUnits_ = 0;
    std::vector<size_t> offsets_;       // byte offset of each character, then the size
    std::vector<int64_t> prefix_;       // width of the first k characters, pango units
    std::vector<uint32_t> unsure_;      // characters before k that cannot be measured here
    std::vector<uint32_t> odd_;         // the same, line separators left out
    std::vector<uint32_t> forced_;      // forced line breaks before characters below k
    std::vector<bool> white_;           // white space (may hang past the line's end)
};

}  // namespace ui
