// H.264 decoding over FFmpeg (send/receive API): one complete access unit in, one RGB24
// picture (bottom-up rows) out. A picture of another size than configured yields nothing
// and switches the configured size, so the next one comes out at the new size.
#pragma once

#include "avengine/codec/Codec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CX264CodecNew : public CCodec {
public:
    CX264CodecNew();
    ~CX264CodecNew() override;

    int SetFormat(int width, int height, int bits);
    int Open(int encode) override;
    int Close() override;
    int Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int fill) override;
    // Converts RGB24 into I420 in the picture buffer; produces no coded output.
    int Encode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen) override;
    int GetFormat(int* width, int* height, int16_t* bits) override;

private:
    struct NalUnit {
        size_t begin, end;  // from its start code to the next one
        int type;
    };

    bool Receive(int* outLen, uint8_t* out, int outCapacity);
    // Copies an access unit (Annex B) for the decoder. SPS and PPS units that repeat,
    // byte for byte, those of the last unit that carried any are left out: the decoder
    // holds exactly these already, and parsing a PPS again costs it an allocation of
    // some 170 KB and a rebuild of its tables. Only sets ahead of the first slice, SPS
    // before PPS, in a unit with a slice, are left out. Returns the bytes written.
    size_t CopyAccessUnit(const uint8_t* in, size_t len, uint8_t* out);

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVBufferRef* input_ = nullptr;  // one access unit and the decoder's zero padding
    std::vector<NalUnit> units_;
    std::vector<uint8_t> sets_;           // parameter sets of the unit at hand
    std::vector<uint8_t> parameterSets_;  // those the decoder was given last
    std::vector<uint8_t> picture_; // I420 of the encode direction
    int width_ = 352;
    int height_ = 288;
    int bits_ = 24;
};

// The external-module H.264 codec: no module is ever loaded, so Open fails.
class CX264Codec : public CCodec {
public:
    CX264Codec(int width, int height, int bits) : width_(width), height_(height), bits_(bits) { flags_ = kFlagConceal; }
    int Open(int encode) override;
    int Close() override { return 1; }
    int Decode(const uint8_t*, int, uint8_t*, int, int* outLen, int) override
    {
        *outLen = 0;
        return 0;
    }
    int Encode(const uint8_t*, int, uint8_t*, int, int* outLen) override
    {
        *outLen = 0;
        return 0;
    }

private:
    int width_, height_, bits_;
};
