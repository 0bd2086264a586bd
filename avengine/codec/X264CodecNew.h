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

// Entry points of an external H.264 codec module. The first eight are required; the
// last three hand out a decoded picture. Handles are the module's own.
struct AvsX264Module {
    void* (*encoderOpen)(int width, int height, int bits, int quality, int setting1, int setting2);
    void (*encoderClose)(void* encoder);
    // Coded length written to out (at most capacity), negative on failure.
    int (*encode)(void* encoder, const uint8_t* in, int inLen, uint8_t* out, int capacity, int* keyFrame);
    void* (*decoderOpen)(int width, int height, int bits);
    void (*decoderClose)(void* decoder);
    // 1 when a picture was decoded, 0 when none yet, negative on failure.
    int (*decode)(void* decoder, const uint8_t* in, int inLen);
    int (*setFormat)(void* codec, int width, int height, int bits);
    int (*setQuality)(void* codec, int quality);
    int (*pictureLength)(void* decoder);
    // Bytes of the last picture copied into out (at most capacity).
    int (*copyPicture)(void* decoder, uint8_t* out, int capacity);
    void (*releasePicture)(void* decoder);
};

// The external-module H.264 codec. Every coded frame carries a two-byte prefix: a
// key-frame flag and a frame counter modulo 250. After a counter gap the decoder waits
// for the next key frame. No module is loaded by the program, so Open fails there.
class CX264Codec : public CCodec {
public:
    static constexpr int kPrefix = 2;
    static constexpr int kCounterModulo = 250;

    CX264Codec(int width, int height, int bits) : width_(width), height_(height), bits_(bits) { flags_ = kFlagConceal; }
    ~CX264Codec() override { Close(); }
    CX264Codec(const CX264Codec&) = delete;
    CX264Codec& operator=(const CX264Codec&) = delete;

    // The module whose entry points Open uses (not owned); null unloads.
    void LoadModule(const AvsX264Module* module) { module_ = module; }
    int Open(int encode) override;
    int Close() override;
    int Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int fill) override;
    int Encode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen) override;

    bool WaitingForKeyFrame() const { return waitKeyFrame_; }

private:
    bool ModuleComplete() const;

    int width_, height_, bits_;
    int quality_ = 80;
    int setting1_ = 5;
    int setting2_ = 1;
    int mode_ = 0;  // 1 encoding, 0 decoding
    const AvsX264Module* module_ = nullptr;
    void* handle_ = nullptr;
    uint8_t expectedCounter_ = 0;
    bool waitKeyFrame_ = false;
    bool picturePending_ = false;
    bool outputTaken_ = false;
    int sendCounter_ = 0;
    std::vector<uint8_t> work_;  // the decoded picture as handed out by the module
};
