/*
 * Decodes the bytes of a PNG, JPEG or GIF picture into cairo ARGB32 surfaces. decodeImage picks
 * the decoder from the leading bytes. The decoder tests the size against the limits before it
 * reserves pixel memory, fills surfaces from createSurface with premultiplied pixels and returns
 * them as frames with their delays in seconds. A failed decode returns no frames and puts the
 * reason in `error`. The surfaces are raw cairo references: failure paths destroy them by hand,
 * and on success they pass to the caller.
 */
#include "platform/ui/internal/ImageDecode.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ui::internal {

namespace {

// The 64-bit parameters keep the product from overflowing, since both sides have already passed
// the side limit when it is computed.
bool acceptableSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// Cairo's ARGB32 wants each colour already multiplied by alpha, in one native-endian word. Adding
// 127 rounds to nearest: colour 101 at alpha 128 is 50.7 and gives (12928 + 127) / 255 = 51, where
// plain division would give 50. No channel can exceed alpha, which cairo relies on.
uint32_t premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
    if (a == 0) return 0;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// The stride counts bytes, so the offset is added before the cast to 32-bit pixels. Callers flush
// the surface before writing through the pointer and mark it dirty afterwards.
uint32_t* rowOf(cairo_surface_t* surface, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                       static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
}

// PNG ------------------------------------------------------------------------------------

std::vector<DecodedFrame> decodePng(const uint8_t* data, size_t size, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("PNG header: ") + image.message;
        return {};
    }
    // Only the header has been read here, so a refused size costs no pixel buffer. The read is
    // being abandoned, so libpng's state has to be freed by hand.
    if (!acceptableSize(image.width, image.height)) {
        png_image_free(&image);
        error = "PNG size refused";
        return {};
    }
    // Makes libpng convert every colour type and depth to 8-bit RGBA with alpha not yet multiplied
    // in. The stride of 0 passed below means tightly packed rows, which the width * 4 step in the
    // copy loop depends on.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = std::string("PNG data: ") + image.message;
        png_image_free(&image);
        return {};
    }
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    cairo_surface_t* surface = createSurface(width, height);
    if (!surface) {
        error = "out of memory";
        return {};
    }
    cairo_surface_flush(surface);
    for (int y = 0; y < height; ++y) {
        uint32_t* out = rowOf(surface, y);
        const uint8_t* in = rgba.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, in += 4) out[x] = premultiplied(in[0], in[1], in[2], in[3]);
    }
    cairo_surface_mark_dirty(surface);
    return {DecodedFrame{surface, 0}};
}

// JPEG -----------------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: jpegErrorExit casts libjpeg's pointer to the manager back to the
    // whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler not return, and its default one exits the process. The
// message is formatted first, then control jumps to the setjmp in runJpeg.
void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Drops warnings and trace output, so data libjpeg can recover from still yields a picture without
// console noise.
void jpegSilence(j_common_ptr, int) {}

// Kept out of the function that calls setjmp, so no local there is changed after it.
struct JpegState {
    jpeg_decompress_struct info;
    JpegError error;
    // Kept here rather than in runJpeg so that decodeJpeg can still reach and destroy it after a
    // jump out of libjpeg.
    cairo_surface_t* surface = nullptr;
    std::vector<uint8_t> row;
};

bool runJpeg(JpegState& s, const uint8_t* data, size_t size, std::string& error) {
    // Returns 0 when first called and 1 when jpegErrorExit jumps back. It has to come before the
    // first libjpeg call that can fail.
    if (setjmp(s.error.jump)) {
        error = std::string("JPEG: ") + s.error.message;
        return false;
    }
    jpeg_create_decompress(&s.info);
    jpeg_mem_src(&s.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s.info, TRUE);
    if (!acceptableSize(s.info.image_width, s.info.image_height)) {
        error = "JPEG size refused";
        return false;
    }
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-ink pictures are taken as CMYK
    // and converted in the loop below. All others are requested as RGB.
    const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    s.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&s.info);
    const int width = static_cast<int>(s.info.output_width), height = static_cast<int>(s.info.output_height);
    s.surface = createSurface(width, height);
    if (!s.surface) {
        error = "out of memory";
        return false;
    }
    // output_components is known only once decompression has started: 4 for CMYK, 3 for RGB.
    s.row.resize(static_cast<size_t>(width) * s.info.output_components);
    cairo_surface_flush(s.surface);
    const bool inverted = s.info.saw_Adobe_marker;
    while (s.info.output_scanline < s.info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = static_cast<int>(s.info.output_scanline);
        JSAMPROW rows[1] = {s.row.data()};
        jpeg_read_scanlines(&s.info, rows, 1);
        uint32_t* out = rowOf(s.surface, y);
        const uint8_t* in = s.row.data();
        for (int x = 0; x < width; ++x) {
            if (cmyk) {
                uint32_t c = in[0], m = in[1], yy = in[2], k = in[3];
                // Adobe files store inks inverted, with 255 meaning no ink; other files are
                // flipped to match. Each colour is then ink times black: c = 255 with k = 128
                // gives red 128, and an unmarked file's 0, 0, 0, 0 becomes white.
                if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                out[x] = premultiplied(c * k / 255, m * k / 255, yy * k / 255, 255);
                in += 4;
            } else {
                out[x] = premultiplied(in[0], in[1], in[2], 255);
                in += 3;
            }
        }
    }
    cairo_surface_mark_dirty(s.surface);
    // An error raised here still jumps back and fails the picture, although all its rows are
    // written.
    jpeg_finish_decompress(&s.info);
    return true;
}

std::vector<DecodedFrame> decodeJpeg(const uint8_t* data, size_t size, std::string& error) {
    auto state = std::make_unique<JpegState>();
    // The error manager must be in place before the decompressor is created, since creation can
    // itself report an error. jpeg_std_error fills in every handler, so the two replacements have
    // to follow it.
    state->info.err = jpeg_std_error(&state->error.manager);
    state->error.manager.error_exit = jpegErrorExit;
    state->error.manager.emit_message = jpegSilence;
    state->error.message[0] = '\0';
    const bool ok = runJpeg(*state, data, size, error);
    jpeg_destroy_decompress(&state->info);
    if (!ok) {
        if (state->surface) cairo_surface_destroy(state->surface);
        return {};
    }
    return {DecodedFrame{state->surface, 0}};
}

// GIF ------------------------------------------------------------------------------------

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

// giflib's read callback; UserData is the GifSource given to DGifOpen. At the end of the data it
// returns fewer bytes than asked, which giflib takes as a read error. The offset never passes the
// size, so the subtraction cannot wrap.
int gifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(std::max(length, 0)), source->size - source->offset);
    std::memcpy(out, source->data + source->offset, n);
    source->offset += n;
    return static_cast<int>(n);
}

// Delays shorter than this play at 0.1 s, as browsers and the platform do.
double gifDelay(int hundredths) {
    // The 0.011 limit lies between one and two hundredths, avoiding an exact floating-point
    // comparison: 0 and 1 become 0.1 s, while 2 stays 0.02 s.
    double seconds = hundredths / 100.0;
    return seconds < 0.011 ? 0.1 : seconds;
}

std::vector<DecodedFrame> decodeGif(const uint8_t* data, size_t size, std::string& error) {
    GifSource source{data, size};
    int openError = 0;
    GifFileType* gif = DGifOpen(&source, gifRead, &openError);
    if (!gif) {
        error = std::string("GIF: ") + (GifErrorString(openError) ? GifErrorString(openError) : "open failed");
        return {};
    }
    const int width = gif->SWidth, height = gif->SHeight;
    std::vector<DecodedFrame> frames;
    auto fail = [&](const std::string& why) {
        error = "GIF: " + why;
        for (auto& f : frames) cairo_surface_destroy(f.surface);
        frames.clear();
    };
    if (!acceptableSize(width, height)) {
        fail("size refused");
        DGifCloseFile(gif, nullptr);
        return {};
    }
    // The composed picture, carried from frame to frame and transparent at first. GIF frames may
    // cover just a part of it, so each returned surface is a copy of the whole canvas.
    std::vector<uint32_t> canvas(static_cast<size_t>(width) * height, 0);
    std::vector<uint32_t> previous;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int64_t totalPixels = 0;
    bool broken = false;
    std::string brokenWhy;

    GifRecordType record;
    // A failure to read the next record type simply ends the loop; the test after it supplies a
    // reason if no frame was decoded.
    while (!broken && DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) != GIF_OK) {
                broken = true;
                brokenWhy = "extension";
                break;
            }
            // The first byte of an extension block is its length and the data follows it.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4)
                DGifExtensionToGCB(extension[0], extension + 1, &control);
            // The remaining sub-blocks must be read up to the null that ends them, or the next
            // record would be looked for in the middle of this one.
            while (extension) {
                if (DGifGetExtensionNext(gif, &extension) != GIF_OK) {
                    broken = true;
                    brokenWhy = "extension data";
                    break;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) {
            broken = true;
            brokenWhy = "image descriptor";
            break;
        }
        const GifImageDesc& desc = gif->Image;
        // A frame states its own size, independent of the picture's, and the raster below is
        // allocated from it.
        if (!acceptableSize(desc.Width, desc.Height)) {
            broken = true;
            brokenWhy = "frame size refused";
            break;
        }
        // Counts the whole canvas rather than the frame's patch, because each frame costs a full
        // surface: on a 1000 by 500 picture even a 10 by 10 patch adds 500000.
        totalPixels += static_cast<int64_t>(width) * height;
        if (totalPixels > kMaxAnimationPixels) {
            broken = true;
            brokenWhy = "too many frames";
            break;
        }
        std::vector<GifPixelType> raster(static_cast<size_t>(desc.Width) * desc.Height);
        bool rowsOk = true;
        if (desc.Interlace) {
            // Interlaced rows arrive in four passes. With a height of 10 the order is 0, 8, then
            // 4, then 2, 6, then 1, 3, 5, 7, 9.
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4 && rowsOk; ++pass)
                for (int y = kStart[pass]; y < desc.Height && rowsOk; y += kStep[pass])
                    rowsOk = DGifGetLine(gif, &raster[static_cast<size_t>(y) * desc.Width], desc.Width) == GIF_OK;
        } else {
            for (int y = 0; y < desc.Height && rowsOk; ++y)
                rowsOk = DGifGetLine(gif, &raster[static_cast<size_t>(y) * desc.Width], desc.Width) == GIF_OK;
        }
        if (!rowsOk) {
            broken = true;
            brokenWhy = "pixel data";
            break;
        }
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) {
            broken = true;
            brokenWhy = "no colour table";
            break;
        }
        // Saved before the frame is drawn, so that its disposal can bring this state back.
        if (control.DisposalMode == DISPOSE_PREVIOUS) previous = canvas;
        // The part of the frame inside the picture (empty when it lies outside).
        const int x0 = std::clamp(desc.Left, 0, width), y0 = std::clamp(desc.Top, 0, height);
        // With width 100, a frame at Left 90 and 20 wide covers columns 90 to 99; at Left 120 both
        // ends clamp to 100 and nothing is drawn.
        const int x1 = std::clamp(desc.Left + desc.Width, x0, width), y1 = std::clamp(desc.Top + desc.Height, y0, height);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                int index = raster[static_cast<size_t>(y - desc.Top) * desc.Width + (x - desc.Left)];
                // Skipped pixels keep what earlier frames left on the canvas. The index test also
                // keeps damaged data from reading past the colour table.
                if (index == control.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                canvas[static_cast<size_t>(y) * width + x] = premultiplied(c.Red, c.Green, c.Blue, 255);
            }
        }
        cairo_surface_t* surface = createSurface(width, height);
        if (!surface) {
            broken = true;
            brokenWhy = "out of memory";
            break;
        }
        cairo_surface_flush(surface);
        for (int y = 0; y < height; ++y)
            std::memcpy(rowOf(surface, y), &canvas[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
        cairo_surface_mark_dirty(surface);
        frames.push_back({surface, gifDelay(control.DelayTime)});

        // Disposal runs after the copy was taken, so it affects only what the next frame is drawn
        // over. Background disposal clears the frame's visible rectangle to transparent, not to
        // the file's background colour.
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = y0; y < y1; ++y)
                std::fill(canvas.begin() + static_cast<ptrdiff_t>(y) * width + x0,
                          canvas.begin() + static_cast<ptrdiff_t>(y) * width + x1, 0u);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS && !previous.empty()) {
            // A swap is enough: what lands in `previous` is overwritten before it is next used.
            canvas.swap(previous);
        }
        // A graphics control block applies to one image only, so its delay, transparency and
        // disposal must not leak into the next.
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    // gif->Error has to be read before DGifCloseFile releases the structure.
    if (!broken && gif->Error != 0 && frames.empty()) {
        broken = true;
        brokenWhy = GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "read error";
    }
    DGifCloseFile(gif, nullptr);
    if (frames.empty()) {
        fail(broken ? brokenWhy : "no frames");
        return {};
    }
    if (broken)  // frames read before the damage are kept, as browsers do
        std::fprintf(stderr, "ui: GIF cut short after %zu frame(s): %s\n", frames.size(), brokenWhy.c_str());
    return frames;
}

}  // namespace

// Returns a reference the caller must destroy, or null. Cairo reports failure through an error
// surface rather than a null pointer, hence the status test.
cairo_surface_t* createSurface(int width, int height) {
    if (!acceptableSize(width, height)) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

std::vector<DecodedFrame> decodeImage(const uint8_t* data, size_t size, std::string& error) {
    if (!data || size == 0) {
        error = "no data";
        return {};
    }
    // Each length test comes before its comparison, so short input is never read past its end.
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return decodePng(data, size, error);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return decodeJpeg(data, size, error);
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return decodeGif(data, size, error);
    error = "not a PNG, JPEG or GIF picture";
    return {};
}

}  // namespace ui::internal
