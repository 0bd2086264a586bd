/*
 * Decodes H.264 access units to RGB24 with libavcodec. Open must succeed before Decode can take
 * data. Decode copies each unit into a padded, reference-counted buffer, where CopyAccessUnit may
 * drop repeated parameter sets, sends it as a packet, and then calls Receive until no picture is
 * left. Receive converts a picture of the configured size into the caller's buffer, or adopts a
 * new size through SetFormat. Encode only fills the I420 buffer that SetFormat allocates.
 */
#include "avengine/codec/X264CodecNew.h"

#include "RoomKernel/base/KernelConsole.h"
#include "avengine/codec/YuvRgb.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace {
void QuietLog(void*, int, const char*, va_list) {}
}  // namespace

// The kFlagConceal bit stays clear: Decode without input answers a size here and repeats no
// picture.
CX264CodecNew::CX264CodecNew() { flags_ = 2; }

CX264CodecNew::~CX264CodecNew() { Close(); }

int CX264CodecNew::SetFormat(int width, int height, int bits)
{
    if (width == width_ && height == height_ && bits == bits_ && !picture_.empty())
        return 1;
    width_ = width;
    height_ = height;
    bits_ = bits;
    // A negative size counts as 0, so it cannot wrap into a huge allocation. For 352 x 288 the
    // buffer is 101376 + 50688 + 16 = 152080 bytes.
    const size_t pixels = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    picture_.assign(pixels + pixels / 2 + 16, 0);
    return 1;
}

int CX264CodecNew::Open(int encode)
{
    if (encode)
        return 0;
    Close();
    AvsBuildYuvTables();
    // Level and callback are global to libav, so this silences its log for the whole process.
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(&QuietLog);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return 0;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) {
        Close();
        return 0;
    }
    // Starting values only; Receive goes by the size each decoded frame reports.
    context_->width = context_->coded_width = 352;
    context_->height = context_->coded_height = 288;
    context_->thread_count = 1;  // fastest at these sizes
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        Close();
        return 0;
    }
    if (picture_.empty())
        SetFormat(width_, height_, bits_);
    return 1;
}

int CX264CodecNew::Close()
{
    if (context_)
        avcodec_free_context(&context_);
    if (frame_)
        av_frame_free(&frame_);
    if (packet_)
        av_packet_free(&packet_);
    av_buffer_unref(&input_);
    // A new context holds no parameter sets. If these were kept, the next stream's first sets
    // could be taken for repeats and dropped, and the decoder could not start.
    parameterSets_.clear();
    return 1;
}

// Takes one picture from the decoder. False means none is ready or the decoder failed; true means
// one was taken, even if it was not shown and *outLen is still 0.
bool CX264CodecNew::Receive(int* outLen, uint8_t* out, int outCapacity)
{
    if (avcodec_receive_frame(context_, frame_) < 0)
        return false;
    const int w = frame_->width;
    const int h = frame_->height;
    const bool planar420 = frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P;
    if (!planar420) {
        KernelConsole("DecodeH264: picture format %d is not 4:2:0 planar", frame_->format);
        av_frame_unref(frame_);
        return true;
    }
    // With 352 x 288 configured, a 640 x 480 picture gives no output, and the next one gives 640 *
    // 480 * 3 = 921600 bytes. The caller may have sized its buffer for the old picture.
    if (w != width_ || h != height_) {
        SetFormat(w, h, 24);  // this picture is not shown; the next one comes out at the new size
        av_frame_unref(frame_);
        return true;
    }
    const AvsYuvPlanes planes{frame_->data[0], frame_->data[1], frame_->data[2],
                              frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]};
    if (out && AvsI420ToRgb24(planes, w, h, out, static_cast<size_t>(outCapacity > 0 ? outCapacity : 0)))
        *outLen = w * h * 3;
    av_frame_unref(frame_);
    return true;
}

size_t CX264CodecNew::CopyAccessUnit(const uint8_t* in, size_t len, uint8_t* out)
{
    // NAL units from start code (00 00 01, its type byte after it) to start code,
    // found by their 01 bytes.
    units_.clear();
    if (len >= 4) {
        // The scan stops one byte early so that the type byte p[1] can always be read, and it
        // starts at the third byte so that p[-2] can.
        const uint8_t* const end = in + len - 1;
        for (const uint8_t* p = in + 2; p < end; ++p) {
            p = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
            if (!p)
                break;
            if (p[-1] == 0 && p[-2] == 0) {
                const size_t at = static_cast<size_t>(p - 2 - in);
                if (!units_.empty())
                    units_.back().end = at;
                // The low five bits are the unit type: 67 gives 7, 68 gives 8 and 65 gives 5. The
                // end is set to len for now and moved back when another start code follows. In 00
                // 00 00 01 the unit begins at the second zero; the first belongs to whatever comes
                // before.
                units_.push_back({at, len, p[1] & 0x1F});
            }
        }
    }
    enum : int { kSps = 7, kPps = 8 };
    sets_.clear();
    bool leadingAndOrdered = true;  // every set ahead of the first slice, SPS before PPS
    bool sawPps = false;
    bool sawSlice = false;
    for (const NalUnit& u : units_) {
        if (u.type == kSps || u.type == kPps) {
            if (sawSlice || (u.type == kSps && sawPps))
                leadingAndOrdered = false;
            sawPps = sawPps || u.type == kPps;
            sets_.insert(sets_.end(), in + u.begin, in + u.end);
        } else if (u.type >= 1 && u.type <= 5) {
            sawSlice = true;
        }
    }
    // Sets that are new, out of order or without a slice go through with the whole unit and are
    // remembered, so parameterSets_ matches what was last copied for the decoder. A unit without
    // sets leaves the memory as it is.
    if (sets_.empty() || !leadingAndOrdered || !sawSlice || sets_ != parameterSets_) {
        if (!sets_.empty())
            parameterSets_.swap(sets_);
        std::memcpy(out, in, len);
        return len;
    }
    // Bytes ahead of the first start code, such as the extra zero of a four-byte code, are kept.
    size_t at = units_.front().begin;
    std::memcpy(out, in, at);
    for (const NalUnit& u : units_)
        if (u.type != kSps && u.type != kPps) {
            std::memcpy(out + at, in + u.begin, u.end - u.begin);
            at += u.end - u.begin;
        }
    return at;
}

int CX264CodecNew::Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int)
{
    *outLen = 0;
    if (!in || inLen <= 0) {
        *outLen = width_ * height_ * 3;  // a size query
        return 1;
    }
    if (!context_) {
        KernelDebug("DecodeH264 avcodec_decode_video2 \xE8\xA7\xA3\xE7\xA0\x81\xE5\xA4\xB1\xE8\xB4\xA5 ");
        return 0;
    }
    // The decoder may read past the data: copy into a buffer with zeroed padding. The
    // buffer is reference-counted, so the decoder takes a reference instead of a copy
    // of its own, and it is used again once the decoder has let go of it.
    const size_t need = static_cast<size_t>(inLen) + AV_INPUT_BUFFER_PADDING_SIZE;
    // The buffer is writable only while input_ is its sole reference. If the decoder still holds
    // it, a new one is allocated so that the data it reads does not change.
    if (!input_ || !av_buffer_is_writable(input_) || input_->size < need) {
        av_buffer_unref(&input_);
        input_ = av_buffer_alloc(need);
        if (!input_)
            return 0;
    }
    const size_t used = CopyAccessUnit(in, static_cast<size_t>(inLen), input_->data);
    // The padding follows the bytes actually kept, which may be fewer than inLen.
    std::memset(input_->data + used, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->buf = av_buffer_ref(input_);
    if (!packet_->buf)
        return 0;
    packet_->data = input_->data;
    packet_->size = static_cast<int>(used);
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    // EAGAIN means that pictures have to be taken out first, which the loop below does.
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return 0;
    bool got = false;
    while (Receive(outLen, out, outCapacity))
        got = true;
    // No picture counts as failure, also when the decoder only needs more input.
    if (!got) {
        KernelDebug("DecodeH264 avcodec_decode_video2 \xE8\xA7\xA3\xE7\xA0\x81\xE5\xA4\xB1\xE8\xB4\xA5 got_picture\xE4\xB8\xBA\xE7\xA9\xBA");
        return 0;
    }
    return 1;
}

int CX264CodecNew::Encode(const uint8_t* in, int inLen, uint8_t*, int, int* outLen)
{
    *outLen = 0;
    // The result stays in picture_; the return value is 0 either way.
    if (in && inLen > 0)
        AvsRgb24ToI420(in, static_cast<size_t>(inLen), width_, height_, picture_.data(), picture_.size());
    return 0;
}

// After a size change in Receive this reports the new size, with 24 bits.
int CX264CodecNew::GetFormat(int* width, int* height, int16_t* bits)
{
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    if (bits)
        *bits = static_cast<int16_t>(bits_);
    return 1;
}
