#include "platform/ui/Font.h"

#include "platform/ui/Resources.h"
#include "platform/ui/internal/Text.h"
#include "platform/ui/internal/Utf8.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

namespace ui {

namespace {
constexpr double kDpi = 72.0;
constexpr char kBoldSuffix[] = "-Bold";
// Widths beyond this are treated as unlimited (pango measures in ints of 1/1024 pt).
constexpr double kMaxLayoutWidth = 1.0e6;

double fromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }
}  // namespace

Font::Data::~Data() {
    if (description) pango_font_description_free(description);
}

namespace internal {

FontSystem& FontSystem::instance() {
    static FontSystem* system = new FontSystem();  // lives for the process, as the font caches do
    return *system;
}

FontSystem::FontSystem() {
    const std::string confPath = resourceDirectory() + "/fonts/fonts.conf";
    FcConfig* config = nullptr;
    if (std::filesystem::is_regular_file(confPath)) {
        config = FcConfigCreate();
        if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(confPath.c_str()), FcTrue) ||
            !FcConfigBuildFonts(config)) {
            std::fprintf(stderr, "ui: font configuration %s could not be loaded; using the machine's fonts\n",
                         confPath.c_str());
            FcConfigDestroy(config);
            config = nullptr;
        }
    } else {
        std::fprintf(stderr, "ui: no font configuration at %s; using the machine's fonts\n", confPath.c_str());
    }
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (config) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
        config_ = config;
        pinned_ = true;
        // The first face of the configuration is the system font; a colour face (the emoji
        // fallback) never is.
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_COLOR, nullptr);
        FcFontSet* fonts = FcFontList(config, pattern, objects);
        for (int i = 0; fonts && i < fonts->nfont && systemFamily_.empty(); ++i) {
            FcBool colour = FcFalse;
            FcChar8* family = nullptr;
            if (FcPatternGetBool(fonts->fonts[i], FC_COLOR, 0, &colour) == FcResultMatch && colour) continue;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                systemFamily_ = reinterpret_cast<const char*>(family);
        }
        if (fonts) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    if (systemFamily_.empty()) systemFamily_ = "Sans";
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), kDpi);
    measuring_ = pango_font_map_create_context(fontMap_);
    configure(measuring_);
}

void FontSystem::configure(PangoContext* context) const {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // Hinting as the configuration gives it per face: none for the text face; the emoji
    // face, whose colour bitmaps cairo draws only when loaded hinted, asks for it.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_DEFAULT);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, kDpi);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
}

PangoContext* FontSystem::createContext(cairo_t* cr) const {
    if (!drawing_) {
        drawing_ = pango_font_map_create_context(fontMap_);
        configure(drawing_);
    }
    pango_cairo_update_context(cr, drawing_);
    return static_cast<PangoContext*>(g_object_ref(drawing_));
}

PangoContext* FontSystem::createOwnContext(cairo_t* cr) const {
    PangoContext* context = pango_font_map_create_context(fontMap_);
    configure(context);
    pango_cairo_update_context(cr, context);
    return context;
}

bool FontSystem::hasFamily(const std::string& family) const {
    if (!config_) return family == systemFamily_;
    if (auto known = families_.find(family); known != families_.end()) return known->second;
    return families_[family] = findFamily(family);
}

bool FontSystem::findFamily(const std::string& family) const {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(static_cast<FcConfig*>(config_), pattern, objects);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

PangoLayout* createLayout(PangoContext* context, const std::string& text, const Font& font,
                          const TextLayoutOptions& options) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font.data().description);
    const std::string prepared = layoutText(text);
    pango_layout_set_text(layout, prepared.c_str(), static_cast<int>(prepared.size()));
    switch (options.alignment) {
    case TextAlignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    }
    const bool truncating = options.mode == LineBreakMode::HeadTruncation ||
                            options.mode == LineBreakMode::TailTruncation ||
                            options.mode == LineBreakMode::MiddleTruncation;
    if (options.width > 0 && options.width < kMaxLayoutWidth) {
        pango_layout_set_width(layout, std::max(1, static_cast<int>(std::floor(options.width * PANGO_SCALE))));
        pango_layout_set_wrap(layout, options.mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR
                                                                                   : PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    if (options.height < 0) return layout;

    const double lineHeight = font.lineHeight();
    const int maxLines = std::max(1, static_cast<int>(std::floor(options.height / lineHeight + 1e-6)));
    if (pango_layout_get_line_count(layout) <= maxLines) return layout;
    if (truncating && options.width > 0) {
        pango_layout_set_height(layout, -maxLines);
        pango_layout_set_ellipsize(layout, options.mode == LineBreakMode::HeadTruncation ? PANGO_ELLIPSIZE_START
                                           : options.mode == LineBreakMode::MiddleTruncation ? PANGO_ELLIPSIZE_MIDDLE
                                                                                             : PANGO_ELLIPSIZE_END);
    } else {
        // Keep the lines that fit: cut the text where the first dropped line starts.
        PangoLayoutLine* firstDropped = pango_layout_get_line_readonly(layout, maxLines);
        std::string kept = prepared.substr(0, static_cast<size_t>(firstDropped->start_index));
        pango_layout_set_text(layout, kept.c_str(), static_cast<int>(kept.size()));
    }
    return layout;
}

Size layoutSize(PangoLayout* layout) {
    if (pango_layout_get_character_count(layout) == 0) return {};
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {fromPango(logical.width), fromPango(logical.height)};
}

}  // namespace internal

using internal::FontSystem;

Font Font::make(const std::string& family, double pointSize, bool bold) {
    // Fonts are made often and never change: one Data per family, size and weight.
    static auto* cache = new std::map<std::tuple<std::string, double, bool>, std::shared_ptr<const Data>>();
    FontSystem& fonts = FontSystem::instance();
    std::lock_guard lock(fonts.lock());
    auto key = std::make_tuple(family, std::max(0.0, pointSize), bold);
    if (auto it = cache->find(key); it != cache->end()) return Font(it->second);
    auto data = std::make_shared<Data>();
    data->family = family;
    data->pointSize = std::max(0.0, pointSize);
    data->bold = bold;
    data->description = pango_font_description_new();
    pango_font_description_set_family(data->description, family.c_str());
    pango_font_description_set_absolute_size(data->description, data->pointSize * PANGO_SCALE);
    pango_font_description_set_weight(data->description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    PangoFontMetrics* metrics = pango_context_get_metrics(fonts.measuringContext(), data->description, nullptr);
    data->ascent = fromPango(pango_font_metrics_get_ascent(metrics));
    data->descent = fromPango(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    cache->emplace(key, data);
    return Font(std::move(data));
}

Font Font::system(double pointSize) { return make(FontSystem::instance().systemFamily(), pointSize, false); }

Font Font::boldSystem(double pointSize) { return make(FontSystem::instance().systemFamily(), pointSize, true); }

std::optional<Font> Font::named(const std::string& name, double pointSize) {
    std::string family = name;
    bool bold = false;
    const std::string suffix = kBoldSuffix;
    if (family.size() > suffix.size() && family.compare(family.size() - suffix.size(), suffix.size(), suffix) == 0) {
        family.resize(family.size() - suffix.size());
        bold = true;
    }
    FontSystem& fonts = FontSystem::instance();
    {
        std::lock_guard lock(fonts.lock());
        if (family.empty() || !fonts.hasFamily(family)) return std::nullopt;
    }
    return make(family, pointSize, bold);
}

std::string Font::name() const { return data_->bold ? data_->family + kBoldSuffix : data_->family; }
const std::string& Font::familyName() const { return data_->family; }
double Font::pointSize() const { return data_->pointSize; }
bool Font::isBold() const { return data_->bold; }
Font Font::withSize(double pointSize) const { return make(data_->family, pointSize, data_->bold); }
double Font::ascender() const { return data_->ascent; }
double Font::descender() const { return -data_->descent; }
double Font::lineHeight() const { return data_->ascent + data_->descent; }

Size Font::sizeOf(const std::string& text) const {
    if (text.empty()) return {};
    FontSystem& fonts = FontSystem::instance();
    std::lock_guard lock(fonts.lock());
    PangoLayout* layout = internal::createLayout(fonts.measuringContext(), text, *this, {});
    Size size = internal::layoutSize(layout);
    g_object_unref(layout);
    return size;
}

Size Font::sizeOf(const std::string& text, Size constraint, LineBreakMode mode) const {
    if (text.empty()) return {};
    FontSystem& fonts = FontSystem::instance();
    std::lock_guard lock(fonts.lock());
    internal::TextLayoutOptions options;
    options.width = std::max(constraint.width, 1.0 / PANGO_SCALE);
    options.height = constraint.height;
    options.mode = mode;
    PangoLayout* layout = internal::createLayout(fonts.measuringContext(), text, *this, options);
    Size size = internal::layoutSize(layout);
    g_object_unref(layout);
    return size;
}

bool Font::operator==(const Font& other) const {
    return data_->family == other.data_->family && data_->pointSize == other.data_->pointSize &&
           data_->bold == other.data_->bold;
}

bool fontsArePinned() {
    FontSystem& fonts = FontSystem::instance();
    std::lock_guard lock(fonts.lock());
    return fonts.pinned();
}

}  // namespace ui
