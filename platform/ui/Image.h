// Immutable bitmap images: decoded PNG, JPEG and GIF (with its frames and delays), bundle
// images by name, engine video frames, stretchable images with caps. Sizes are in
// points: pixels divided by the image's scale.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

// A text drawn into a bitmap: its colour as drawn (with the alpha it was painted with), its
// box in the bitmap's pixels (the glyphs' ink, cut to the clip), and that box's pixels as
// they were just before the text was drawn; how many of its glyphs no font had (drawn as
// boxes).
struct TextMark {
    std::string text;
    Color color;
    Rect box;
    ImagePtr backdrop;
    int unknownGlyphs = 0;
};

class Image : public std::enable_shared_from_this<Image> {
public:
    // A bundle image, kept in a cache after the first load. The name may omit ".png";
    // "name@2x.png" is used at scale 2 when there is no "name.png". Null when missing
    // or undecodable. A missing picture is told on the console, once per name
    // ("ui: no bundle picture name.png"): the bundle lacks a file the code asks for.
    static ImagePtr named(const std::string& name);
    static void clearNamedCache();
    // The bundle file of that name read now, never cached (scale 2 for "…@2x.ext"); null
    // when missing (told once per name, as above) or undecodable.
    static ImagePtr fromBundleFile(const std::string& fileName);
    // A file read now, never cached. A file name ending in "@2x" before its extension
    // gives scale 2.
    static ImagePtr fromFile(const std::string& path);
    // PNG, JPEG or GIF bytes; null (with a console line) for anything else or broken data.
    static ImagePtr fromData(const void* data, size_t size, double scale = 1);
    // Packed RGB24 pixels; `bottomUp` when the first row is the picture's bottom row, as
    // the video engine delivers frames. Null for a non-positive size or missing data.
    static ImagePtr fromRGB24(const uint8_t* pixels, int width, int height, bool bottomUp);
    // Takes a reference on an ARGB32 (premultiplied) cairo image surface.
    static ImagePtr fromSurface(cairo_surface_t* surface, double scale = 1);
    // The same, carrying the texts drawn into the pixels.
    static ImagePtr fromSurfaceWithTexts(cairo_surface_t* surface, double scale, std::vector<TextMark> marks);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const;
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;

    // Caps in points: the parts kept at their size when the image is drawn larger or
    // smaller; the middle stretches.
    const EdgeInsets& capInsets() const { return caps_; }
    bool isStretchable() const { return caps_ != EdgeInsets{}; }
    // The platform's left-cap/top-cap form: the right cap is width - left - 1 and the
    // bottom cap height - top - 1; a cap of 0 (or a negative one) stretches that axis whole.
    ImagePtr stretchable(int leftCapWidth, int topCapHeight) const;
    ImagePtr withCapInsets(const EdgeInsets& caps) const;
    // The same pixels at another scale (another size in points).
    ImagePtr withScale(double scale) const;

    // GIF animation: every frame composed to the full picture, with its delay in seconds.
    // A still image has itself as its only frame and no delays.
    std::vector<ImagePtr> frames() const;
    const std::vector<double>& frameDelays() const { return delays_; }
    double duration() const;

    // Unpremultiplied 0xAARRGGBB at a pixel position; 0 outside the image.
    uint32_t pixel(int x, int y) const;
    std::vector<uint8_t> pngData() const;
    bool writePNG(const std::string& path) const;

    cairo_surface_t* surface() const { return surface_; }
    // Texts drawn into this picture by a Canvas (boxes in pixels); none for decoded files.
    const std::vector<TextMark>& textMarks() const { return marks_; }

private:
    Image(cairo_surface_t* surface, double scale);
    friend struct ImageFactory;

    cairo_surface_t* surface_ = nullptr;
    double scale_ = 1;
    EdgeInsets caps_;
    std::vector<ImagePtr> otherFrames_;  // frames after the first
    std::vector<double> delays_;
    std::vector<TextMark> marks_;
};

}  // namespace ui
