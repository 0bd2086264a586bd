/*
 * Shapes a text once on an unlimited line and turns the result into running sums, so that
 * questions about a character range become subtractions. The constructor fills the tables,
 * fitOnOneLine and width read them, and linesAt makes a layout pass of its own for a tail at a
 * given width. Widths are kept as whole pango units and become points on the way out, so the sums
 * gather no rounding error. Characters whose layout does not follow from their own width are
 * counted as unsure; a range that holds one is answered with Unknown unless a forced break settles
 * the matter first.
 */
#include "platform/ui/TextRun.h"

#include "platform/foundation/Text.h"
#include "platform/ui/internal/Text.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Widths from this on are unlimited for the layout (see internal::createLayout).
constexpr double kUnlimitedWidth = 1.0e6;

double fromUnits(int64_t units) { return static_cast<double>(units) / PANGO_SCALE; }

// The width a layout is given for `width`, in pango units; -1 for no limit. Mirrors
// Font::sizeOf and internal::createLayout.
int64_t layoutWidthUnits(double width) {
    // A zero or negative width becomes one pango unit, so it still acts as a limit and is not
    // taken for "no limit".
    const double w = std::max(width, 1.0 / PANGO_SCALE);
    if (!(w > 0 && w < kUnlimitedWidth)) return -1;
    // Rounds down, with PANGO_SCALE being 1024: 10.3 points are 10547.2 units and give a limit of
    // 10547.
    return std::max<int64_t>(1, static_cast<int64_t>(std::floor(w * PANGO_SCALE)));
}

// Characters whose layout depends on more than their own width: separators and controls
// (tabs follow tab stops), except U+0002, which takes no room.
bool isControl(char32_t c) {
    if (c == 0x0002) return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Characters after which the layout always starts a new line (a CR directly followed by
// an LF breaks after the LF). Other controls that Unicode calls breaks (VT, FF, NEL) are
// drawn as boxes on the line.
bool isSeparator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

}  // namespace

// Works in four steps: byte offsets, a class for each character, one shaping pass, and the sums.
// The first two settle how many characters there are, and the shaping results are dropped if pango
// counts differently.
TextRun::TextRun(std::string_view text, const Font& font) : text_(text), font_(font) {
    usable_ = foundation::isValidUtf8(text_);
    offsets_.reserve(text_.size() + 1);
    size_t offset = 0;
    // decodeUtf8At moves the offset past the character it reads. For "aé" the table ends up as 0,
    // 1, 3: two starts and the text's size.
    while (offset < text_.size()) {
        offsets_.push_back(offset);
        foundation::decodeUtf8At(text_, offset);
    }
    characters_ = offsets_.size();
    offsets_.push_back(text_.size());
    // The sum tables have one entry more than there are characters, so a range [from, to) is
    // table[to] - table[from] without a special case at 0.
    prefix_.assign(characters_ + 1, 0);
    unsure_.assign(characters_ + 1, 0);
    white_.assign(characters_, false);
    odd_.assign(characters_ + 1, 0);
    forced_.assign(characters_ + 1, 0);
    std::vector<bool> unsure(characters_, !usable_);
    std::vector<bool> separator(characters_, false);
    std::vector<bool> forced(characters_ + 1, false);
    if (characters_ == 0 || !usable_) {
        // Invalid text is not shaped. Its unsure and odd counts run 1, 2, 3 and so on, which makes
        // each non-empty range differ at its ends.
        for (size_t k = 0; k < characters_; ++k) unsure_[k + 1] = odd_[k + 1] = static_cast<uint32_t>(k + 1);
        return;
    }
    char32_t previous = 0;
    for (size_t k = 0; k < characters_; ++k) {
        size_t at = offsets_[k];
        const char32_t c = foundation::decodeUtf8At(text_, at);
        unsure[k] = isControl(c);
        separator[k] = isSeparator(c);
        // The break belongs to the character after the separator. In "a\r\nb" it is set for b
        // alone: the LF that directly follows a CR is still on the CR's line.
        if (k > 0) forced[k] = isSeparator(previous) && !(previous == '\r' && c == '\n');
        previous = c;
    }

    std::vector<int64_t> widths(characters_, 0);
    {
        auto& fonts = internal::FontSystem::instance();
        // Held until the layout is released, because the measuring context is shared.
        std::lock_guard lock(fonts.lock());
        PangoLayout* layout = internal::createLayout(fonts.measuringContext(), text_, font_, {});
        // Item offsets are bytes into the layout's own text, so they are turned into character
        // indices against this pointer and not against text_.
        const char* prepared = pango_layout_get_text(layout);

        PangoRectangle logical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
        // The first line's height is the yardstick; runs of another height are marked unsure
        // below.
        lineHeightUnits_ = logical.height;

        int attrCount = 0;
        const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &attrCount);
        // Pango reports one entry for each position between characters, ends included: 5
        // characters give 6. Any other count means its text does not match offsets_, and indices
        // taken from it would be wrong.
        if (attrCount != static_cast<int>(characters_) + 1) {
            usable_ = false;
        } else {
            for (size_t k = 0; k < characters_; ++k) white_[k] = attrs[k].is_white;
            for (size_t k = 1; k < characters_; ++k) {
                // A place where the caret cannot stand lies inside a cluster, so the characters on
                // both sides are marked. An e followed by a combining accent makes both unsure.
                if (!attrs[k].is_cursor_position) unsure[k - 1] = unsure[k] = true;
            }
        }

        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        std::vector<int> runWidths;
        do {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
            // A line's end gives a null run. In a do-while loop, continue still evaluates the
            // condition, so the iterator moves on.
            if (!run || !usable_) continue;
            const PangoItem* item = run->item;
            const size_t first = static_cast<size_t>(g_utf8_pointer_to_offset(prepared, prepared + item->offset));
            const size_t count = static_cast<size_t>(item->num_chars);
            if (first + count > characters_) {
                usable_ = false;
                continue;
            }
            runWidths.assign(count, 0);
            pango_glyph_item_get_logical_widths(run, prepared, runWidths.data());
            PangoRectangle runLogical;
            pango_glyph_string_extents(run->glyphs, item->analysis.font, nullptr, &runLogical);
            // An odd bidi level means right-to-left text.
            const bool odd = runLogical.height != lineHeightUnits_ || (item->analysis.level & 1) != 0;
            for (size_t i = 0; i < count; ++i) {
                widths[first + i] = runWidths[i];
                if (odd) unsure[first + i] = true;
            }
            // A character the font has no glyph for is drawn as a box of its own height.
            const char* itemText = prepared + item->offset;
            for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
                if (!(run->glyphs->glyphs[g].glyph & PANGO_GLYPH_UNKNOWN_FLAG)) continue;
                // log_clusters holds byte offsets within the item, hence the conversion relative
                // to itemText before adding the item's first character.
                const size_t at = first + static_cast<size_t>(
                                              g_utf8_pointer_to_offset(itemText, itemText + run->glyphs->log_clusters[g]));
                if (at < characters_) unsure[at] = true;
            }
        } while (pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
        g_object_unref(layout);
    }

    for (size_t k = 0; k < characters_; ++k) {
        const bool bad = unsure[k] || !usable_;
        // Widths of 5, 7 and 6 give 0, 5, 12, 18, so characters [1, 3) are 18 - 5 = 13 units wide.
        prefix_[k + 1] = prefix_[k] + widths[k];
        unsure_[k + 1] = unsure_[k] + (bad ? 1 : 0);
        // A separator counts as unsure but not as odd. That lets fitOnOneLine answer MoreLines for
        // text whose only unsure characters are line breaks.
        odd_[k + 1] = odd_[k] + ((bad && !separator[k]) || !usable_ ? 1 : 0);
        forced_[k + 1] = forced_[k] + (forced[k] ? 1 : 0);
    }
}

size_t TextRun::byteOffset(size_t character) const {
    return offsets_[std::min(character, characters_)];
}

double TextRun::lineHeight() const { return characters_ == 0 ? 0 : fromUnits(lineHeightUnits_); }

double TextRun::width(size_t from, size_t to) const {
    to = std::min(to, characters_);
    from = std::min(from, to);
    return fromUnits(prefix_[to] - prefix_[from]);
}

bool TextRun::plain(size_t from, size_t to) const {
    to = std::min(to, characters_);
    from = std::min(from, to);
    return usable_ && unsure_[to] == unsure_[from];
}

TextRun::Fit TextRun::fitOnOneLine(size_t from, size_t to, double width, Size* size) const {
    to = std::min(to, characters_);
    from = std::min(from, to);
    if (from == to) {
        if (size) *size = {};
        return Fit::OneLine;
    }
    if (!usable_) return Fit::Unknown;
    // A forced break before a character of the range (not before its first one), among
    // characters of one line height.
    if (forced_[to] - forced_[from + 1] > 0) return odd_[to] == odd_[from] ? Fit::MoreLines : Fit::Unknown;
    if (!plain(from, to)) return Fit::Unknown;

    const int64_t total = prefix_[to] - prefix_[from];
    const int64_t first = prefix_[from + 1] - prefix_[from];
    const int64_t limit = layoutWidthUnits(width);
    bool one = false;
    // A single character cannot be broken, so it takes one line however narrow the width is.
    if (limit < 0 || to - from == 1) {
        one = true;
    } else if (white_[to - 1]) {
        // One trailing white space may hang past the end of the line.
        const int64_t rest = prefix_[to - 1] - prefix_[from];
        // What comes before the space is one character that is too wide, at most followed by
        // others without width, so the tables cannot tell where the line breaks.
        if (rest > limit && rest == first) return Fit::Unknown;
        // With widths 5, 5 and a space of 3, a limit of 11 still gives one line: 10 fits and the
        // space hangs over. The reported size is the full 13.
        one = rest <= limit;
    } else if (total <= limit) {
        one = true;
    } else if (total == first) {
        // Only characters without width follow one that does not fit: whether the line
        // breaks before them depends on their kind.
        return Fit::Unknown;
    }
    if (!one) return Fit::MoreLines;
    if (size) *size = Size{fromUnits(total), fromUnits(lineHeightUnits_)};
    return Fit::OneLine;
}

TextRun::Lines TextRun::linesAt(size_t from, double width, double heightLimit) const {
    from = std::min(from, characters_);
    Lines lines;
    const std::string_view tail = std::string_view(text_).substr(offsets_[from]);
    if (tail.empty()) return lines;

    auto& fonts = internal::FontSystem::instance();
    std::lock_guard lock(fonts.lock());
    internal::TextLayoutOptions options;
    // The same lower bound as in layoutWidthUnits, so that both methods treat a zero width alike.
    options.width = std::max(width, 1.0 / PANGO_SCALE);
    options.height = heightLimit;
    options.mode = LineBreakMode::Clip;
    PangoLayout* layout = internal::createLayout(fonts.measuringContext(), std::string(tail), font_, options);
    lines.size = internal::layoutSize(layout);

    const char* prepared = pango_layout_get_text(layout);
    bool uniform = usable_;
    size_t byte = 0, character = from;
    for (GSList* item = pango_layout_get_lines_readonly(layout); item; item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        const size_t start = static_cast<size_t>(line->start_index);
        // Line starts are expected to grow. If one goes back, the character count below could not
        // follow it, so the lines found so far are returned as not uniform.
        if (start < byte) {
            uniform = false;
            break;
        }
        // Counts on from the previous line's start, which keeps the whole loop to one walk over
        // the text.
        character += static_cast<size_t>(g_utf8_pointer_to_offset(prepared + byte, prepared + start));
        byte = start;
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        if (logical.height != lineHeightUnits_) uniform = false;
        lines.starts.push_back(character);
        lines.widths.push_back(fromUnits(logical.width));
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Catches extra height that no single line shows, such as space between lines. The product is
    // taken in 64 bits so that many lines cannot overflow it.
    if (static_cast<int64_t>(logical.height) != static_cast<int64_t>(lineHeightUnits_) * static_cast<int64_t>(lines.starts.size()))
        uniform = false;
    lines.uniform = uniform;
    g_object_unref(layout);
    return lines;
}

}  // namespace ui
