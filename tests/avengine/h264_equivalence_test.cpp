// The H.264 codec gives, access unit by access unit, the pictures of FFmpeg fed the
// units unchanged and converted by the tables: also when parameter sets repeat ahead of
// every key frame, when the PPS or the SPS changes (the size too) between key frames,
// and after the codec is opened again.
#include "avengine/codec/X264CodecNew.h"
#include "avengine/codec/YuvRgb.h"
#include "tests/avengine/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace avstest;

namespace {

// FFmpeg alone: each unit as it is, the last picture it gives converted by the tables.
class PlainDecoder {
public:
    PlainDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = avcodec_alloc_context3(codec);
        context_->thread_count = 1;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        ok_ = avcodec_open2(context_, codec, nullptr) == 0;
    }
    ~PlainDecoder()
    {
        avcodec_free_context(&context_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }
    bool Ok() const { return ok_; }
    struct Picture {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;  // empty: no picture
    };
    Picture Decode(const std::vector<uint8_t>& unit)
    {
        std::vector<uint8_t> padded(unit);
        padded.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet_->data = padded.data();
        packet_->size = static_cast<int>(unit.size());
        avcodec_send_packet(context_, packet_);
        packet_->data = nullptr;
        packet_->size = 0;
        Picture p;
        while (avcodec_receive_frame(context_, frame_) == 0) {
            const AvsYuvPlanes planes{frame_->data[0],     frame_->data[1],     frame_->data[2],
                                      frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]};
            p.width = frame_->width;
            p.height = frame_->height;
            p.rgb.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3, 0);
            if (!AvsI420ToRgb24With(AvsYuvKernel::kTable, planes, p.width, p.height, p.rgb.data(), p.rgb.size()))
                p.rgb.clear();
            av_frame_unref(frame_);
        }
        return p;
    }

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool ok_ = false;
};

// A stream with its SPS and PPS ahead of every key frame.
std::vector<AccessUnit> Stream(const TempDir& dir, const std::string& name, const char* size, int keyInterval,
                               const std::string& x264)
{
    const std::string path = dir.Path(name + ".h264");
    const bool made = Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + std::string(size) +
                            ":rate=15 -t 1.4 -c:v libx264 -profile:v baseline -bf 0 -g " + std::to_string(keyInterval) +
                            " -pix_fmt yuv420p -x264-params aud=1:repeat-headers=1:" + x264 + " -f h264 '" + path + "'");
    return made ? SplitAccessUnits(ReadFile(path)) : std::vector<AccessUnit>{};
}

struct Segment {
    const std::vector<AccessUnit>* units;
    bool reopenFirst;  // both decoders start afresh before this segment
};

}  // namespace

TEST(H264Equivalence, PicturesMatchAPlainDecodeAcrossRepeatedAndChangedParameterSets)
{
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    // Key frames every 5 frames; the SPS and PPS differ as noted.
    const auto a = Stream(dir, "a", "176x144", 5, "ref=1:chroma-qp-offset=0");
    const auto b = Stream(dir, "b", "176x144", 5, "ref=1:chroma-qp-offset=2");  // another PPS
    const auto c = Stream(dir, "c", "176x144", 5, "ref=2:chroma-qp-offset=2");  // another SPS and PPS
    const auto d = Stream(dir, "d", "160x128", 5, "ref=1:chroma-qp-offset=0");  // another SPS, the PPS of A
    for (const auto* s : {&a, &b, &c, &d})
        ASSERT_GE(s->size(), 20u);

    const Segment segments[] = {{&a, false}, {&a, false}, {&b, false}, {&c, false}, {&b, false}, {&a, false},
                                {&d, false}, {&a, false}, {&a, true},  {&c, false}, {&c, true}};
    CX264CodecNew codec;
    codec.SetFormat(176, 144, 24);
    ASSERT_EQ(codec.Open(0), 1);
    auto plain = std::make_unique<PlainDecoder>();
    ASSERT_TRUE(plain->Ok());
    std::vector<uint8_t> out(176 * 144 * 3);
    size_t units = 0, pictures = 0, sizeChanges = 0;
    for (size_t s = 0; s < std::size(segments); ++s) {
        if (segments[s].reopenFirst) {
            ASSERT_EQ(codec.Open(0), 1);
            plain = std::make_unique<PlainDecoder>();
        }
        for (size_t i = 0; i < segments[s].units->size(); ++i) {
            const auto& unit = (*segments[s].units)[i].bytes;
            int width = 0, height = 0;
            int16_t bits = 0;
            codec.GetFormat(&width, &height, &bits);
            const auto expected = plain->Decode(unit);
            int len = -1;
            codec.Decode(unit.data(), static_cast<int>(unit.size()), out.data(), static_cast<int>(out.size()), &len, 1);
            ++units;
            if (!expected.rgb.empty() && (expected.width != width || expected.height != height)) {
                EXPECT_EQ(len, 0) << "a picture of another size is not shown; segment " << s << " unit " << i;
                ++sizeChanges;
                continue;
            }
            ASSERT_EQ(static_cast<size_t>(len), expected.rgb.size()) << "segment " << s << " unit " << i;
            ASSERT_TRUE(std::equal(expected.rgb.begin(), expected.rgb.end(), out.begin())) << "segment " << s << " unit " << i;
            pictures += len > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(sizeChanges, 2u);
    EXPECT_EQ(pictures + sizeChanges, units) << "every unit gives its picture";
}
