// Camera frames for the barcode reader: 8-bit grey pictures made from a capture device's
// YUYV or GREY buffers, or from picture files.
//
//   auto frame = kits::greyFrameFrom(kits::PixelFormat::Yuyv, data, size, 640, 480, 1280);
//   kits::ImageFileFrameSource files({"code.png"});
//   kits::V4L2FrameSource camera("/dev/video0");
//   if (camera.open()) while (auto next = camera.nextFrame(0.2)) { ... }
//
// A source is used by one thread at a time (the reader's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kits {

// Rows top to bottom, `width` bytes each, one luminance byte per pixel.
struct GreyFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Frames larger than this on either side are refused.
inline constexpr int kMaxFrameSide = 8192;

enum class PixelFormat { Yuyv, Grey };

// The grey picture of a buffer of `height` rows of `bytesPerLine` bytes (0: the rows lie
// tight). nullopt when a size is out of range or the buffer is shorter than its rows
// (the last row needs only its pixels).
std::optional<GreyFrame> greyFrameFrom(PixelFormat format, const uint8_t* data, size_t size, int width, int height,
                                       size_t bytesPerLine = 0);

// The grey picture of a PNG file's bytes; nullopt when they do not decode.
std::optional<GreyFrame> greyFrameFromPng(std::string_view bytes);

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // False (with a console line) when the source cannot give frames.
    virtual bool open() = 0;
    // The next frame, waiting at most `timeout` seconds; nullopt when none came.
    virtual std::optional<GreyFrame> nextFrame(double timeout) = 0;
    virtual void close() = 0;
};

// Picture files (PNG) given in turn, over and over, each as it is on disk when its turn
// comes: a file rewritten since its last turn gives its new picture, as a camera pointed at
// a new scene would. A file that does not read now (missing, half written, not a picture,
// larger than kMaxPictureFileBytes, not a regular file: a FIFO or a device is never opened,
// so never waited on) gives the last picture it gave, and is passed over until it has
// given one. open() fails when no file gives a picture.
class ImageFileFrameSource : public FrameSource {
public:
    static constexpr size_t kMaxPictureFileBytes = 32u << 20;

    explicit ImageFileFrameSource(std::vector<std::filesystem::path> files);
    bool open() override;
    std::optional<GreyFrame> nextFrame(double timeout) override;
    void close() override;

private:
    struct Picture {
        std::filesystem::path file;
        std::optional<std::string> bytes;  // as last read, whether or not they decoded
        std::optional<GreyFrame> frame;    // the last good picture
        bool failing = false;              // the last read gave no picture (told once)
    };
    // Reads the file again; a new picture replaces the last good one.
    static void refresh(Picture& picture);

    std::vector<std::filesystem::path> files_;
    std::vector<Picture> pictures_;
    size_t next_ = 0;
};

// A Video4Linux2 capture device (memory-mapped streaming), asked for YUYV or else GREY.
class V4L2FrameSource : public FrameSource {
public:
    explicit V4L2FrameSource(std::filesystem::path device, int width = 640, int height = 480);
    ~V4L2FrameSource() override;
    V4L2FrameSource(const V4L2FrameSource&) = delete;
    V4L2FrameSource& operator=(const V4L2FrameSource&) = delete;

    bool open() override;
    std::optional<GreyFrame> nextFrame(double timeout) override;
    void close() override;

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };

    std::filesystem::path device_;
    int width_;
    int height_;
    int fd_ = -1;
    PixelFormat format_ = PixelFormat::Yuyv;
    size_t bytesPerLine_ = 0;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
};

}  // namespace kits
