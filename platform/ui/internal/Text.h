// Pango and fontconfig behind Font and Canvas. Private to the UI layer.
#pragma once

#include "platform/ui/Font.h"

#include <pango/pangocairo.h>

#include <map>
#include <mutex>
#include <string>

namespace ui {

struct Font::Data {
    std::string family;
    double pointSize = 0;
    bool bold = false;
    PangoFontDescription* description = nullptr;
    double ascent = 0;   // positive
    double descent = 0;  // positive, below the baseline

    ~Data();
};

namespace internal {

// The font map over the pinned configuration, shared by measuring and drawing. Pango is
// not thread-safe: hold lock() around every use of the map, its contexts and layouts.
class FontSystem {
public:
    static FontSystem& instance();
    std::recursive_mutex& lock() { return mutex_; }
    PangoFontMap* fontMap() const { return fontMap_; }
    // A context for measuring (identity transform).
    PangoContext* measuringContext() const { return measuring_; }
    // A context for drawing into `cr`, set to its transform and target; the caller unrefs
    // its reference. One context serves every canvas in turn (its fonts stay loaded).
    PangoContext* createContext(cairo_t* cr) const;
    // A context of the caller's own, set like those, to `cr`'s transform: layouts kept on it
    // stay laid out (every update of a context lays its layouts out again).
    PangoContext* createOwnContext(cairo_t* cr) const;
    bool pinned() const { return pinned_; }
    bool hasFamily(const std::string& family) const;
    const std::string& systemFamily() const { return systemFamily_; }

private:
    FontSystem();
    void configure(PangoContext* context) const;
    bool findFamily(const std::string& family) const;

    std::recursive_mutex mutex_;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* measuring_ = nullptr;
    void* config_ = nullptr;  // FcConfig*
    bool pinned_ = false;
    mutable PangoContext* drawing_ = nullptr;
    // Families looked up so far: the configuration does not change.
    mutable std::map<std::string, bool> families_;
    std::string systemFamily_;
};

struct TextLayoutOptions {
    double width = -1;   // <= 0: one line, no wrapping
    double height = -1;  // < 0: no limit on lines
    LineBreakMode mode = LineBreakMode::WordWrap;
    TextAlignment alignment = TextAlignment::Left;
};

// A layout of the text in the font; the caller unrefs it. Lines beyond the height are
// dropped (the truncating modes put an ellipsis on the last kept line).
PangoLayout* createLayout(PangoContext* context, const std::string& text, const Font& font,
                          const TextLayoutOptions& options);
// Size of the laid-out lines in points.
Size layoutSize(PangoLayout* layout);

}  // namespace internal
}  // namespace ui
