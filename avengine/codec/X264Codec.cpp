/*
 * Runs H.264 frames through an external module's function table, writing or checking the two-byte
 * prefix of each frame. LoadModule must come before Open, which opens one handle for one
 * direction; Encode and Decode refuse a handle of the other. Decode follows the counter to notice
 * lost frames and passes a new picture through work_ to the caller. Close gives the handle back
 * and resets this state.
 */
#include "avengine/codec/X264CodecNew.h"

#include <cstring>

bool CX264Codec::ModuleComplete() const
{
    const AvsX264Module* m = module_;
    // The three picture functions are not required here; Decode tests them before using them.
    return m && m->encoderOpen && m->encoderClose && m->encode && m->decoderOpen && m->decoderClose && m->decode &&
           m->setFormat && m->setQuality;
}

int CX264Codec::Open(int encode)
{
    Close();
    if (bits_ != 24 || width_ <= 0 || height_ <= 0 || !ModuleComplete())
        return 0;
    mode_ = encode ? 1 : 0;
    if (mode_) {
        // A narrow picture caps the quality, 80 to 64 at width 320, and the lower value stays for
        // later opens.
        if (width_ < 352 && quality_ > 64)
            quality_ = 64;
        handle_ = module_->encoderOpen(width_, height_, bits_, quality_, setting1_, setting2_);
    } else {
        try {
            // Twice the size of an RGB24 picture: 352 x 288 at 24 bits takes 608256 bytes, where
            // the picture needs 304128.
            work_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(bits_) / 4, 0);
        } catch (...) {
            return 0;  // a size from the stream that no buffer can hold
        }
        handle_ = module_->decoderOpen(width_, height_, bits_);
    }
    if (!handle_) {
        Close();
        return 0;
    }
    return 1;
}

int CX264Codec::Close()
{
    // The handle must go back to the module and direction that opened it, so module_ and mode_
    // have to be unchanged since Open.
    if (handle_ && module_) {
        if (mode_)
            module_->encoderClose(handle_);
        else
            module_->decoderClose(handle_);
    }
    handle_ = nullptr;
    mode_ = 0;
    expectedCounter_ = 0;
    waitKeyFrame_ = false;
    picturePending_ = false;
    outputTaken_ = false;
    sendCounter_ = 0;
    work_.clear();
    work_.shrink_to_fit();
    return 1;
}

int CX264Codec::Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int)
{
    if (!outLen)
        return 0;
    *outLen = 0;
    if (!handle_ || mode_ != 0)
        return 0;
    const uint8_t* body = nullptr;
    int bodyLen = 0;
    if (in && inLen > 0) {
        if (inLen < kPrefix)
            return 0;
        if (in[0] == 1) {
            expectedCounter_ = in[1];
            waitKeyFrame_ = false;
        } else {
            // The counter wraps, so 249 is followed by 0. After a gap only a key frame ends the
            // wait, since the frames between may build on the lost one.
            expectedCounter_ = static_cast<uint8_t>((expectedCounter_ + 1) % kCounterModulo);
            if (in[1] != expectedCounter_)
                waitKeyFrame_ = true;
        }
        body = in + kPrefix;
        bodyLen = inLen - kPrefix;
    }
    if (waitKeyFrame_)
        return 1;
    const int r = module_->decode(handle_, body, bodyLen);
    if (r < 0)
        return 0;
    if (r > 0) {
        picturePending_ = true;
        outputTaken_ = false;
    }
    if (!picturePending_ || outputTaken_)
        return 1;
    // The picture goes to the caller once; a later call without a new one gives nothing.
    outputTaken_ = true;
    if (!module_->pictureLength || !module_->copyPicture || !module_->releasePicture)
        return 1;
    const int length = module_->pictureLength(handle_);
    int got = 0;
    if (length > 0 && length <= static_cast<int>(work_.size()))
        got = module_->copyPicture(handle_, work_.data(), length);
    module_->releasePicture(handle_);
    if (got <= 0 || got > length || !out || got > outCapacity)
        return 1;
    std::memcpy(out, work_.data(), static_cast<size_t>(got));
    *outLen = got;
    return 1;
}

int CX264Codec::Encode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen)
{
    if (!outLen)
        return 0;
    *outLen = 0;
    if (!handle_ || mode_ != 1 || !in || inLen <= 0 || !out || outCapacity < kPrefix)
        return 0;
    sendCounter_ = (sendCounter_ + 1) % kCounterModulo;
    int key = 0;
    const int coded = module_->encode(handle_, in, inLen, out + kPrefix, outCapacity - kPrefix, &key);
    if (coded < 0 || coded > outCapacity - kPrefix)
        return 0;
    out[0] = key ? 1 : 0;
    // The stored value runs one ahead of sendCounter_: 2 on the first frame, 0 when the counter
    // stands at 249. A failed encode has used up its number, so the decoder sees a gap.
    out[1] = static_cast<uint8_t>((sendCounter_ + 1) % kCounterModulo);
    *outLen = coded + kPrefix;
    return 1;
}
