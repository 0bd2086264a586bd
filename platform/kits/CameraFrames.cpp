/*
 * Turns camera buffers and PNG files into tight 8-bit grey frames, behind two sources with the
 * same open, nextFrame, close cycle. The file source holds the last good picture of each path and
 * goes round them, rereading a file when its turn comes. The device source negotiates a format,
 * maps the driver's buffers and starts streaming; each nextFrame() then takes one filled buffer,
 * copies its luminance out and queues it again. Size limits are checked before a frame's pixels
 * are allocated.
 */
#include "platform/kits/CameraFrames.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <png.h>

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kits {

namespace {

// Takes 64-bit values because PNG and V4L2 sizes are unsigned 32-bit: a huge width stays huge here
// instead of turning negative in an int.
bool acceptableSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

// Bytes of one row's pixels: YUYV packs two pixels in four bytes (an odd last pixel
// still takes its pair).
size_t rowBytes(PixelFormat format, int width) {
    const size_t w = static_cast<size_t>(width);
    // Width 5 needs (5 + 1) / 2 = 3 pairs, so 12 bytes.
    return format == PixelFormat::Yuyv ? (w + 1) / 2 * 4 : w;
}

// Repeats a call that a signal interrupted; for other failures it returns -1 with errno left for
// the caller's log line.
int ioctlRetrying(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

}  // namespace

std::optional<GreyFrame> greyFrameFrom(PixelFormat format, const uint8_t* data, size_t size, int width, int height,
                                       size_t bytesPerLine) {
    if (!acceptableSize(width, height) || data == nullptr) return std::nullopt;
    const size_t row = rowBytes(format, width);
    const size_t line = bytesPerLine == 0 ? row : bytesPerLine;
    // From here row <= line <= size holds and line is not 0, so the subtraction and division below
    // can neither wrap nor divide by zero.
    if (line < row || line > size) return std::nullopt;
    // Every row but the last needs its whole line; the last only its pixels.
    const size_t rows = static_cast<size_t>(height);
    // 640x480 YUYV with 1280-byte lines and 614400 bytes gives (614400 - 1280) / 1280 = 479, just
    // enough; one byte less gives 478 and is refused. Dividing avoids a product of rows and line
    // that could overflow.
    if ((rows - 1) > (size - row) / line) return std::nullopt;

    GreyFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<size_t>(width) * rows);
    uint8_t* out = frame.pixels.data();
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* in = data + y * line;
        if (format == PixelFormat::Grey) {
            std::memcpy(out, in, static_cast<size_t>(width));
        } else {
            // Y0 U Y1 V: the luminance bytes are the even ones.
            for (int x = 0; x < width; ++x) out[x] = in[static_cast<size_t>(x) * 2];
        }
        out += width;
    }
    return frame;
}

std::optional<GreyFrame> greyFrameFromPng(std::string_view bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Only the header has been read so far, so an oversized picture is refused before memory is
    // taken for its pixels.
    if (!acceptableSize(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it; libpng then
    // converts colour, palette or 16-bit input to one grey byte per pixel.
    image.format = PNG_FORMAT_GRAY;
    GreyFrame frame;
    frame.width = static_cast<int>(image.width);
    frame.height = static_cast<int>(image.height);
    frame.pixels.resize(PNG_IMAGE_SIZE(image));
    // Transparent parts are read over white, as a printed code would be.
    png_color background{255, 255, 255};
    if (!png_image_finish_read(&image, &background, frame.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return frame;
}

// --- Picture files -----------------------------------------------------------------------------

ImageFileFrameSource::ImageFileFrameSource(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}

// Bytes that were read are remembered even if they do not decode, so an unchanged bad file is not
// decoded again at each turn. A failed read or decode leaves the last good frame in place.
void ImageFileFrameSource::refresh(Picture& picture) {
    std::string bytes;
    std::string error;
    const foundation::ReadStatus status = foundation::readWholeFile(picture.file, bytes, &error, kMaxPictureFileBytes);
    // The same bytes as last time: nothing new to decode.
    if (status == foundation::ReadStatus::Ok && picture.bytes == bytes) return;
    std::optional<GreyFrame> frame;
    if (status == foundation::ReadStatus::Ok) {
        frame = greyFrameFromPng(bytes);
        // Moved only after decoding, which reads bytes through a view.
        picture.bytes = std::move(bytes);
    }
    if (frame) {
        picture.frame = std::move(frame);
        picture.failing = false;
        return;
    }
    // Logs when a picture starts failing, not at each further failing turn.
    if (!picture.failing) {
        const std::string why = error.empty() ? std::string() : " (" + error + ")";
        LUMORA_LOG("camera picture %s does not read%s%s", picture.file.string().c_str(), why.c_str(),
                   picture.frame ? "; its last picture stays" : "");
    }
    picture.failing = true;
}

bool ImageFileFrameSource::open() {
    pictures_.clear();
    next_ = 0;
    for (const auto& file : files_) {
        Picture picture;
        picture.file = file;
        refresh(picture);
        // Files without a picture stay in the list too, since a later turn may find them readable.
        pictures_.push_back(std::move(picture));
    }
    const bool any = std::any_of(pictures_.begin(), pictures_.end(), [](const Picture& p) { return p.frame.has_value(); });
    if (!any) pictures_.clear();
    return any;
}

// Returns at once, whatever the timeout. It tries each file at most once per call: with three
// files, next_ at 1 and no picture for file 1, it returns file 2 and leaves next_ at 0. An empty
// list skips the loop, so the modulo never sees 0.
std::optional<GreyFrame> ImageFileFrameSource::nextFrame(double) {
    for (size_t tried = 0; tried < pictures_.size(); ++tried) {
        Picture& picture = pictures_[next_];
        next_ = (next_ + 1) % pictures_.size();
        refresh(picture);
        // Hands out a copy; the stored picture is needed again if the file stops reading.
        if (picture.frame) return *picture.frame;
    }
    return std::nullopt;
}

void ImageFileFrameSource::close() {
    pictures_.clear();
    next_ = 0;
}

// --- Video4Linux2 ------------------------------------------------------------------------------

V4L2FrameSource::V4L2FrameSource(std::filesystem::path device, int width, int height)
    : device_(std::move(device)), width_(width), height_(height) {}

V4L2FrameSource::~V4L2FrameSource() { close(); }

// Starts from a closed state, so it can be called again on an open source. Failures after the
// device is opened go through close(), which undoes whatever part was set up.
bool V4L2FrameSource::open() {
    close();
    // O_NONBLOCK keeps VIDIOC_DQBUF from blocking; the waiting is left to poll(), which has a time
    // limit.
    fd_ = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        LUMORA_LOG("camera %s: %s", device_.string().c_str(), std::strerror(errno));
        return false;
    }
    const auto fail = [this](const char* step) {
        // Logged before close(), whose own system calls could change errno.
        LUMORA_LOG("camera %s: %s failed (%s)", device_.string().c_str(), step, std::strerror(errno));
        close();
        return false;
    };
    v4l2_capability capability{};
    if (ioctlRetrying(fd_, VIDIOC_QUERYCAP, &capability) == -1) return fail("VIDIOC_QUERYCAP");
    if (!(capability.capabilities & V4L2_CAP_VIDEO_CAPTURE) || !(capability.capabilities & V4L2_CAP_STREAMING)) {
        LUMORA_LOG("camera %s: no streaming capture", device_.string().c_str());
        close();
        return false;
    }

    bool formatSet = false;
    for (const auto& [pixelFormat, ours] : {std::pair{V4L2_PIX_FMT_YUYV, PixelFormat::Yuyv},
                                            std::pair{V4L2_PIX_FMT_GREY, PixelFormat::Grey}}) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<uint32_t>(width_);
        format.fmt.pix.height = static_cast<uint32_t>(height_);
        format.fmt.pix.pixelformat = pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // A driver may report success yet substitute another pixel format, so the returned one is
        // compared as well.
        if (ioctlRetrying(fd_, VIDIOC_S_FMT, &format) == -1 || format.fmt.pix.pixelformat != pixelFormat) continue;
        if (!acceptableSize(format.fmt.pix.width, format.fmt.pix.height)) continue;
        format_ = ours;
        // The driver may also adjust the size. Its answer replaces the requested one, because the
        // frames are cut by these values and the returned line length.
        width_ = static_cast<int>(format.fmt.pix.width);
        height_ = static_cast<int>(format.fmt.pix.height);
        bytesPerLine_ = format.fmt.pix.bytesperline;
        formatSet = true;
        break;
    }
    if (!formatSet) {
        LUMORA_LOG("camera %s: neither YUYV nor GREY", device_.string().c_str());
        close();
        return false;
    }

    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (ioctlRetrying(fd_, VIDIOC_REQBUFS, &request) == -1 || request.count == 0) return fail("VIDIOC_REQBUFS");
    // The driver may grant more or fewer than the four buffers asked for, and count now holds the
    // granted number.
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (ioctlRetrying(fd_, VIDIOC_QUERYBUF, &buffer) == -1) return fail("VIDIOC_QUERYBUF");
        void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED) return fail("mmap");
        // Recorded before the next step can fail, so close() unmaps it. Its position equals the
        // driver's index, which nextFrame() uses to find it.
        buffers_.push_back({start, buffer.length});
        if (ioctlRetrying(fd_, VIDIOC_QBUF, &buffer) == -1) return fail("VIDIOC_QBUF");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctlRetrying(fd_, VIDIOC_STREAMON, &type) == -1) return fail("VIDIOC_STREAMON");
    // Set after STREAMON succeeds, so close() sends STREAMOFF only for a stream that was started.
    streaming_ = true;
    return true;
}

std::optional<GreyFrame> V4L2FrameSource::nextFrame(double timeout) {
    if (fd_ < 0 || !streaming_) return std::nullopt;
    pollfd waiting{fd_, POLLIN, 0};
    // 0.2 seconds become 200. Negative values are raised to 0, because poll() takes a negative
    // timeout as waiting without limit.
    const int milliseconds = static_cast<int>(std::lround(std::max(0.0, timeout) * 1000));
    if (::poll(&waiting, 1, milliseconds) <= 0) return std::nullopt;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (ioctlRetrying(fd_, VIDIOC_DQBUF, &buffer) == -1) return std::nullopt;
    std::optional<GreyFrame> frame;
    if (buffer.index < buffers_.size()) {
        const Buffer& mapped = buffers_[buffer.index];
        // Capped at the mapping's length; a capture too short for the format's rows is then
        // refused by greyFrameFrom().
        const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
        frame = greyFrameFrom(format_, static_cast<const uint8_t*>(mapped.start), used, width_, height_,
                              bytesPerLine_);
    }
    // Queued again only after the pixels are copied, since the driver may then overwrite them.
    // This also happens for a refused frame; otherwise the driver would run out of buffers.
    ioctlRetrying(fd_, VIDIOC_QBUF, &buffer);
    return frame;
}

// Stops the stream before unmapping the memory it fills, then closes the device. The reset fields
// make a second call do nothing, which open() and the destructor rely on.
void V4L2FrameSource::close() {
    if (fd_ >= 0 && streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ioctlRetrying(fd_, VIDIOC_STREAMOFF, &type);
    }
    streaming_ = false;
    for (const Buffer& buffer : buffers_) ::munmap(buffer.start, buffer.length);
    buffers_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace kits
