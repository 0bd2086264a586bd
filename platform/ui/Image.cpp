/*
 * Turns files, encoded bytes, raw pixels and cairo surfaces into shared images and reads them back
 * as pixels or PNG. Loading by name goes from a bundle path through fromFile() to fromData(),
 * which decodes; only named() caches, under a mutex. Copies with other caps or another scale share
 * the source's cairo surface through its reference count and differ in the fields kept beside it.
 * ImageFactory sets those private fields before an image is handed out as const.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Resources.h"
#include "platform/ui/internal/ImageDecode.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

namespace ui {

// Image's constructor is private, so std::make_shared cannot reach it and this friend uses new.
// make() takes over the caller's reference on the surface instead of adding one; a caller that
// must keep its own passes cairo_surface_reference(), as copyOf() does.
struct ImageFactory {
    static std::shared_ptr<Image> make(cairo_surface_t* surface, double scale) {
        return std::shared_ptr<Image>(new Image(surface, scale));
    }
    static std::shared_ptr<Image> copyOf(const Image& source) {
        auto copy = make(cairo_surface_reference(source.surface_), source.scale_);
        copy->caps_ = source.caps_;
        copy->otherFrames_ = source.otherFrames_;
        copy->delays_ = source.delays_;
        copy->marks_ = source.marks_;
        return copy;
    }
    static void setCaps(Image& image, const EdgeInsets& caps) { image.caps_ = caps; }
    static void setFrames(Image& image, std::vector<ImagePtr> others, std::vector<double> delays) {
        image.otherFrames_ = std::move(others);
        image.delays_ = std::move(delays);
    }
    static void setScale(Image& image, double scale) { image.scale_ = scale; }
    static void setMarks(Image& image, std::vector<TextMark> marks) { image.marks_ = std::move(marks); }
};

namespace {

// Held for the lookup and for the store, not while a file is read and decoded. Two threads may
// therefore load the same name at once, and the later store wins.
std::mutex gCacheMutex;
std::map<std::string, ImagePtr> gNamedCache;

// A picture file's bytes. Only a regular file is opened: a FIFO in a picture's place (among
// the cached pictures, say) fails with a console line instead of waiting for a writer. A
// missing file fails silently: the callers fetch or draw without it.
bool readFile(const std::string& path, std::string& bytes) {
    std::string error;
    switch (foundation::readWholeFile(path, bytes, &error)) {
        case foundation::ReadStatus::Ok: return true;
        case foundation::ReadStatus::Missing: return false;
        case foundation::ReadStatus::Failed: break;
    }
    foundation::logLine("ui: picture not read: %s", error.c_str());
    return false;
}

// The dot must come after the last slash: "a.b/pic" has no extension, "a/pic.png" has one.
bool hasExtension(const std::string& name) {
    auto slash = name.find_last_of('/');
    auto dot = name.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

constexpr size_t kMissingNamesTold = 256;

// One console line per bundle file name the first time it is missing (for the first names
// only): a packaging fault, told whatever the log level.
void tellMissing(const std::string& file) {
    struct Told {
        std::mutex mutex;
        std::set<std::string> names;
    };
    static auto* told = new Told;  // never destroyed: pictures may be asked for while the process ends
    {
        // The lock covers the set alone; the console line is written after it is released.
        std::lock_guard lock(told->mutex);
        // Bounded: names built from a server's values must not grow the set without end.
        if (told->names.size() >= kMissingNamesTold || !told->names.insert(file).second) return;
    }
    foundation::logLine("ui: no bundle picture %s", file.c_str());
}

// "name@2x.png" -> 2
double scaleFromName(const std::string& path) {
    auto dot = path.find_last_of('.');
    std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    // The stem must be longer than the suffix, so a path that is just "@2x.png" gives scale 1.
    return stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2.0 : 1.0;
}

// Cairo hands over the PNG in pieces, one call each; `closure` is the vector that pngData()
// passes, and the pieces are appended in order.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Takes over the reference on the surface. A scale of 0 or below becomes 1, because size() divides
// by it.
Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1) {}

Image::~Image() {
    // Drops this image's reference only; the pixels live on while a copy still holds the surface.
    if (surface_) cairo_surface_destroy(surface_);
}

ImagePtr Image::fromSurface(cairo_surface_t* surface, double scale) { return fromSurfaceWithTexts(surface, scale, {}); }

ImagePtr Image::fromSurfaceWithTexts(cairo_surface_t* surface, double scale, std::vector<TextMark> marks) {
    // Other formats are refused because pixel() reads each pixel as one 32-bit word with alpha in
    // the top byte.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    // The added reference belongs to the image, so the caller still has to release its own.
    auto image = ImageFactory::make(cairo_surface_reference(surface), scale);
    ImageFactory::setMarks(*image, std::move(marks));
    return image;
}

ImagePtr Image::fromData(const void* data, size_t size, double scale) {
    std::string error;
    auto frames = internal::decodeImage(static_cast<const uint8_t*>(data), size, error);
    if (frames.empty()) {
        std::fprintf(stderr, "ui: image not decoded: %s\n", error.c_str());
        return nullptr;
    }
    auto first = ImageFactory::make(frames[0].surface, scale);
    // A single frame with a delay still counts as an animation. The delays cover every frame and
    // `others` starts at the second, so three frames give three delays and two others.
    if (frames.size() > 1 || frames[0].delay > 0) {
        std::vector<ImagePtr> others;
        std::vector<double> delays;
        for (size_t i = 0; i < frames.size(); ++i) {
            delays.push_back(frames[i].delay);
            if (i > 0) others.push_back(ImageFactory::make(frames[i].surface, scale));
        }
        ImageFactory::setFrames(*first, std::move(others), std::move(delays));
    }
    return first;
}

ImagePtr Image::fromFile(const std::string& path) {
    std::string bytes;
    if (!readFile(path, bytes)) return nullptr;
    return fromData(bytes.data(), bytes.size(), scaleFromName(path));
}

ImagePtr Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    {
        std::lock_guard lock(gCacheMutex);
        if (auto it = gNamedCache.find(name); it != gNamedCache.end()) return it->second;
    }
    std::string file = hasExtension(name) ? name : name + ".png";
    std::string path = resourcePath(file);
    if (path.empty()) {
        auto dot = file.find_last_of('.');
        path = resourcePath(file.substr(0, dot) + "@2x" + file.substr(dot));
    }
    if (path.empty()) {
        tellMissing(file);
        return nullptr;
    }
    ImagePtr image = fromFile(path);
    if (image) {
        std::lock_guard lock(gCacheMutex);
        // The key is the name as asked for, so "star" and "star.png" fill two entries. Failures
        // are not stored, so a later call tries again.
        gNamedCache[name] = image;
    }
    return image;
}

ImagePtr Image::fromBundleFile(const std::string& fileName) {
    if (fileName.empty()) return nullptr;
    const std::string path = resourcePath(fileName);
    if (path.empty()) {
        tellMissing(fileName);
        return nullptr;
    }
    return fromFile(path);
}

void Image::clearNamedCache() {
    std::lock_guard lock(gCacheMutex);
    gNamedCache.clear();
}

ImagePtr Image::fromRGB24(const uint8_t* pixels, int width, int height, bool bottomUp) {
    if (!pixels) return nullptr;
    cairo_surface_t* surface = internal::createSurface(width, height);
    if (!surface) return nullptr;
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may go on using stale data.
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // In a bottom-up picture of height 3, output row 0 comes from source row 2.
        const int sourceRow = bottomUp ? height - 1 - y : y;
        // Source rows follow each other without padding, unlike the surface's, which are `stride`
        // bytes apart. The cast makes the product size_t, so a large picture does not overflow
        // int.
        const uint8_t* in = pixels + static_cast<size_t>(sourceRow) * width * 3;
        auto* out = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * stride);
        // Each red, green, blue triple becomes one word with full alpha: 10, 20, 30 gives
        // 0xFF0A141E. At full alpha, premultiplied and plain colours are the same.
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = 0xFF000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
    }
    cairo_surface_mark_dirty(surface);
    return ImageFactory::make(surface, 1);
}

Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }
int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }

ImagePtr Image::stretchable(int leftCapWidth, int topCapHeight) const {
    const Size s = size();
    EdgeInsets caps;
    if (leftCapWidth > 0) {
        // Leaves one point in the middle to stretch: a width of 30 with a left cap of 14 gives a
        // right cap of 15. A cap wider than the image is cut to its width, and the right cap is
        // then 0.
        caps.left = std::min<double>(leftCapWidth, s.width);
        caps.right = std::max(0.0, s.width - caps.left - 1);
    }
    if (topCapHeight > 0) {
        caps.top = std::min<double>(topCapHeight, s.height);
        caps.bottom = std::max(0.0, s.height - caps.top - 1);
    }
    return withCapInsets(caps);
}

ImagePtr Image::withCapInsets(const EdgeInsets& caps) const {
    auto copy = ImageFactory::copyOf(*this);
    // The order is top, left, bottom, right. Negative caps become 0; there is no upper limit here.
    EdgeInsets clamped{std::max(0.0, caps.top), std::max(0.0, caps.left), std::max(0.0, caps.bottom),
                       std::max(0.0, caps.right)};
    ImageFactory::setCaps(*copy, clamped);
    return copy;
}

ImagePtr Image::withScale(double scale) const {
    auto copy = ImageFactory::copyOf(*this);
    // Keeps the caps on the same pixels: going from scale 1 to 2 gives a factor of 0.5, so a cap
    // of 10 points becomes 5, which is 10 pixels both times.
    const double factor = scale_ / (scale > 0 ? scale : 1);
    ImageFactory::setScale(*copy, scale);
    ImageFactory::setCaps(*copy, {caps_.top * factor, caps_.left * factor, caps_.bottom * factor, caps_.right * factor});
    return copy;
}

std::vector<ImagePtr> Image::frames() const {
    // shared_from_this() needs an image already owned by a shared_ptr, which make() guarantees.
    std::vector<ImagePtr> all{shared_from_this()};
    all.insert(all.end(), otherFrames_.begin(), otherFrames_.end());
    return all;
}

double Image::duration() const { return std::accumulate(delays_.begin(), delays_.end(), 0.0); }

uint32_t Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
    cairo_surface_flush(surface_);
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                        static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_));
    uint32_t p = row[x];
    uint32_t a = p >> 24;
    // Returns before the division by alpha below; a fully transparent pixel has no colour to
    // recover.
    if (a == 0) return 0;
    if (a == 255) return p;
    // Undoes the premultiplication, rounding to nearest: a stored 64 at alpha 128 gives (16320 +
    // 64) / 128 = 128. The minimum keeps a channel larger than its alpha from spilling into the
    // next byte.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

std::vector<uint8_t> Image::pngData() const {
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(surface_, appendBytes, &out);
    return out;
}

bool Image::writePNG(const std::string& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace ui
