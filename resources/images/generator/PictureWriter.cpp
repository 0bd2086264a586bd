/*
 * Turns table entries into image files. writeAll() passes each entry to encode(), which checks it,
 * has renderFrames() draw its frames on canvases of their own, and picks the PNG, JPEG or GIF
 * encoder by the file name's ending. An empty byte vector means failure: encode() hands it up and
 * writeAll() records the file's name and carries on.
 */
#include "resources/images/generator/PictureWriter.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <cmath>
#include <fstream>
#include <map>

namespace pictures {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr int kTransparentIndex = 0;

// Works in one of two modes: up to 255 distinct colours are kept exactly, and beyond that a fixed
// cube of 6 x 6 x 6 = 216 colours replaces them.
struct Palette {
    std::vector<GifColorType> colors;  // index 0 is the transparent slot
    std::map<uint32_t, int> exact;     // RGB -> index; empty when the cube is used
    bool cube = false;

    int indexOf(uint32_t argb) const {
        // A GIF pixel is either opaque or transparent, so alpha is cut at half. makePalette() uses
        // the same limit; if the two differed, at() below could throw on a colour that was never
        // recorded.
        if ((argb >> 24) < 128) return kTransparentIndex;
        const uint32_t rgb = argb & 0xFFFFFF;
        if (!cube) return exact.at(rgb);
        auto level = [](uint32_t c) { return static_cast<int>(std::lround(c / 51.0)); };
        // Must match the order in which makePalette() pushes the cube, blue changing fastest. For
        // (250, 196, 60) the levels are 5, 4 and 1, giving 1 + 180 + 24 + 1 = 206, the slot of
        // (255, 204, 51).
        return 1 + level((rgb >> 16) & 0xFF) * 36 + level((rgb >> 8) & 0xFF) * 6 + level(rgb & 0xFF);
    }
};

Palette makePalette(const std::vector<ui::ImagePtr>& frames) {
    Palette palette;
    palette.colors.push_back({0, 0, 0});
    for (const auto& frame : frames) {
        // The break below leaves only the current row; testing `cube` here ends the frame and
        // skips the later ones.
        for (int y = 0; y < frame->pixelHeight() && !palette.cube; ++y) {
            for (int x = 0; x < frame->pixelWidth(); ++x) {
                const uint32_t p = frame->pixel(x, y);
                if ((p >> 24) < 128) continue;
                const uint32_t rgb = p & 0xFFFFFF;
                if (palette.exact.count(rgb)) continue;
                // 256 counts the transparent slot, so the 256th distinct colour is the one that
                // switches to the cube.
                if (palette.colors.size() == 256) {
                    palette.cube = true;
                    break;
                }
                palette.exact[rgb] = static_cast<int>(palette.colors.size());
                palette.colors.push_back({static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                          static_cast<GifByteType>(rgb)});
            }
        }
    }
    if (palette.cube) {
        palette.exact.clear();
        palette.colors.resize(1);
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.colors.push_back({static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 51),
                                              static_cast<GifByteType>(b * 51)});
    }
    while (palette.colors.size() < 256) palette.colors.push_back({0, 0, 0});  // giflib wants a power of two
    return palette;
}

// The output callback for giflib: UserData is the vector given to EGifOpen(), and returning the
// full length reports success.
int writeToVector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

std::vector<uint8_t> encodeGif(const Picture& picture, const std::vector<ui::ImagePtr>& frames) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToVector, &error);
    if (!gif) return {};
    const Palette palette = makePalette(frames);
    ColorMapObject* map = GifMakeMapObject(256, palette.colors.data());
    bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map) == GIF_OK;
    // Can be freed at once, because giflib keeps its own copy of the map.
    GifFreeMapObject(map);
    EGifSetGifVersion(gif, true);
    if (ok) {
        // Loop for ever.
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const GifByteType loop[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
             EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    std::vector<GifPixelType> row(static_cast<size_t>(picture.width));
    for (size_t i = 0; ok && i < frames.size(); ++i) {
        GraphicsControlBlock control{};
        // Clears each frame before the next, so the old one does not show through transparent
        // pixels.
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(std::lround(picture.frames[i].delay * 100));
        control.TransparentColor = kTransparentIndex;
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof block, block) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) row[x] = static_cast<GifPixelType>(palette.indexOf(frames[i]->pixel(x, y)));
            ok = EGifPutLine(gif, row.data(), picture.width) == GIF_OK;
        }
    }
    // Runs after a failure too, since it releases the encoder. It also writes the closing byte, so
    // `out` is complete only after it.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : std::vector<uint8_t>{};
}

}  // namespace

bool Picture::isGif() const { return endsWith(file, ".gif"); }

Picture still(std::string file, int width, int height, Painter paint) {
    return Picture{std::move(file), width, height, {Frame{0, std::move(paint)}}};
}

Picture animated(std::string file, int width, int height, std::vector<Frame> frames) {
    return Picture{std::move(file), width, height, std::move(frames)};
}

namespace {

struct JpegErrors {
    // Must stay the first member: error_exit gets a pointer to it and casts that back to
    // JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Baseline JPEG at quality 90 of the picture over white (JPEG has no transparency).
std::vector<uint8_t> encodeJpeg(const ui::Image& image) {
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = image.pixel(x, y);  // premultiplied ARGB
            const uint32_t a = p >> 24;
            uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
                // Premultiplied colour over white needs only the missing coverage added:
                // half-transparent red (a = 128, red 128, green 0) gives 128 + 127 = 255 for red
                // and 127 for green.
                out[c] = static_cast<uint8_t>(std::min<uint32_t>(255, v + (255 - a)));
            }
        }
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    // The library's default handler ends the process; this one jumps back so that only this
    // picture fails.
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
    };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Create no object with a destructor between here and the last libjpeg call, because longjmp
    // would skip its destructor. `rgb` is built before and `bytes` after for that reason.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first; the quality follows, or the defaults would
    // overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Size and buffer are final only after jpeg_finish_compress(). The library leaves the buffer
    // to the caller, hence the copy and the free.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace

// Gives one image per frame, blank where the painter is empty, so encodeGif() can pair image i
// with the delay of frame i.
std::vector<ui::ImagePtr> renderFrames(const Picture& picture) {
    std::vector<ui::ImagePtr> images;
    for (const auto& frame : picture.frames) {
        ui::Canvas canvas(ui::Size{static_cast<double>(picture.width), static_cast<double>(picture.height)});
        if (frame.paint) frame.paint(canvas);
        images.push_back(canvas.makeImage());
    }
    return images;
}

std::vector<uint8_t> encode(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 || picture.frames.empty()) return {};
    const bool gif = picture.isGif();
    const bool jpeg = endsWith(picture.file, ".jpg");
    if (!gif && !jpeg && !endsWith(picture.file, ".png")) return {};
    // A GIF needs at least two frames and the other formats exactly one, so a one-frame ".gif" and
    // a two-frame ".png" are both refused.
    if (gif != (picture.frames.size() > 1)) return {};
    const auto frames = renderFrames(picture);
    if (jpeg) return encodeJpeg(*frames.front());
    return gif ? encodeGif(picture, frames) : frames.front()->pngData();
}

std::vector<std::string> writeAll(const std::vector<Picture>& table, const std::filesystem::path& folder) {
    std::vector<std::string> failed;
    std::error_code ec;
    // An error here does not throw; if the folder is missing, the files cannot be opened and their
    // names land in `failed`.
    std::filesystem::create_directories(folder, ec);
    for (const auto& picture : table) {
        const auto bytes = encode(picture);
        // Opened before the bytes are checked, so a picture that fails to encode leaves an empty
        // file in place of an older one.
        std::ofstream out(folder / picture.file, std::ios::binary | std::ios::trunc);
        if (bytes.empty() || !out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
            failed.push_back(picture.file);
    }
    return failed;
}

}  // namespace pictures
