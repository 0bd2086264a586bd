/*
 * Turns records into encrypted, delimited frames and recovers them from a byte stream. Outgoing
 * records come from the builders at the end and pass through AvsRelayPack. Incoming bytes are
 * collected by Append, cut into whole frames by TakeFrame, decrypted by AvsRelayUnpack and parsed
 * by the readers. The queue's single lock guards both the held bytes and the sequence counter.
 */
#include "avengine/net/AvsRelayFrame.h"

#include "avengine/base/ByteKit.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

constexpr uint8_t kStart[3] = {0x01, 0x02, 0x03};
constexpr uint8_t kEnd[3] = {0x04, 0x05, 0x06};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsStart(const uint8_t* p) { return std::memcmp(p, kStart, 3) == 0; }

}  // namespace

// Packing and unpacking share this one default-constructed cipher, so both directions use the same
// key schedule. It is built on first use, which C++ makes thread-safe.
const CBlowfish& AvsRelayCipher()
{
    static const CBlowfish cipher;
    return cipher;
}

// Returns the frame size, -1 for bad arguments or a size the 16-bit fields cannot hold, or -2 when
// encryption fails. The frame is 8 bytes of header, the packet, then 5 bytes of end marker and
// repeated length: a 16-byte packet gives 29 bytes.
int AvsRelayPack(const uint8_t* record, size_t length, uint16_t sequence, std::vector<uint8_t>* frame)
{
    if (!frame || (!record && length) || length > 0xFFFF)
        return -1;
    const int packetSize = CBlowfish::PacketSize(static_cast<int>(length));
    if (packetSize < 0 || packetSize > 0xFFFF)
        return -1;
    std::vector<uint8_t> packet(static_cast<size_t>(packetSize));
    uint16_t produced = 0;
    if (AvsRelayCipher().EncryptPacket(reinterpret_cast<const char*>(record), static_cast<int>(length),
                                       reinterpret_cast<char*>(packet.data()), &produced) != 1 ||
        produced != packetSize)
        return -2;
    AvsLeWriter w(static_cast<size_t>(packetSize) + kAvsRelayOverhead);
    w.bytes(kStart, 3);
    w.u16(produced);
    w.u8(1);
    w.u16(sequence);
    w.bytes(packet.data(), packet.size());
    w.bytes(kEnd, 3);
    w.u16(produced);
    if (!w.ok())
        return -1;
    *frame = w.data();
    return static_cast<int>(frame->size());
}

// Expects exactly one frame, with no bytes before or after it. The outputs are written only on
// success, and either may be null.
int AvsRelayUnpack(const uint8_t* frame, size_t length, std::vector<uint8_t>* record, uint16_t* sequence)
{
    if (!frame || length < static_cast<size_t>(kAvsRelayOverhead))
        return kAvsRelayFrameShort;
    AvsLeReader r(frame, length);
    uint8_t start[3];
    uint16_t packetLength = 0, seq = 0;
    uint8_t one = 0;
    r.bytes(start, 3);
    r.u16(packetLength);
    r.u8(one);
    r.u16(seq);
    if (std::memcmp(start, kStart, 3) != 0)
        return kAvsRelayFrameBadStart;
    if (length != static_cast<size_t>(packetLength) + kAvsRelayOverhead)
        return kAvsRelayFrameShort;
    const uint8_t* packet = r.cursor();
    uint8_t end[3];
    uint16_t trailer = 0;
    r.skip(packetLength);
    r.bytes(end, 3);
    r.u16(trailer);
    if (!r.ok() || std::memcmp(end, kEnd, 3) != 0)
        return kAvsRelayFrameBadEnd;
    if (trailer != packetLength)
        return kAvsRelayFrameBadTrailer;
    // The plain text buffer is two bytes smaller than the packet, so packets of up to two bytes
    // leave it empty and are refused before decryption.
    std::vector<uint8_t> plain(packetLength >= 2 ? packetLength - 2u : 0u);
    uint16_t plainLength = 0;
    if (packetLength == 0 || plain.empty() ||
        AvsRelayCipher().DecryptPacket(reinterpret_cast<const char*>(packet), packetLength,
                                       reinterpret_cast<char*>(plain.data()), &plainLength) != 1)
        return kAvsRelayFrameBadPacket;
    plain.resize(plainLength);
    if (record)
        *record = std::move(plain);
    if (sequence)
        *sequence = seq;
    return kAvsRelayFrameOk;
}

// ---- AvsRelayQueue ----

AvsRelayQueue::AvsRelayQueue() : buffer_(kAvsRelayCapacity)
{
    std::random_device random;
    // Numbering starts at a random point; the first frame carries this value plus one.
    sequence_ = static_cast<uint16_t>(random());
}

int AvsRelayQueue::Append(const void* data, int length)
{
    if (!data || length < 0)
        return -1;
    CAvsAutoLock lock(lock_);
    // On overflow the bytes already held are discarded together with the new ones, so a partial
    // frame is lost as well. Callers can ask Space first.
    if (length > kAvsRelayCapacity - held_) {
        held_ = 0;
        return -1;
    }
    std::memcpy(buffer_.data() + held_, data, static_cast<size_t>(length));
    held_ += length;
    return 0;
}

int AvsRelayQueue::Space()
{
    CAvsAutoLock lock(lock_);
    return kAvsRelayCapacity - held_;
}

int AvsRelayQueue::Held()
{
    CAvsAutoLock lock(lock_);
    return held_;
}

void AvsRelayQueue::Clear()
{
    CAvsAutoLock lock(lock_);
    held_ = 0;
}

// Extracts at most one frame per call, so it has to be repeated until it returns 0. Bytes in front
// of a frame are dropped as noise; an incomplete frame is moved to the front and waits for the
// next Append.
int AvsRelayQueue::TakeFrame(std::vector<uint8_t>* out, size_t maxLength)
{
    CAvsAutoLock lock(lock_);
    const size_t held = static_cast<size_t>(held_);
    const uint8_t* b = buffer_.data();
    // Works from the held count taken at entry, so it may run only once per call, right before
    // returning.
    auto dropBefore = [&](size_t at) {
        if (at) {
            std::memmove(buffer_.data(), buffer_.data() + at, held - at);
            held_ = static_cast<int>(held - at);
        }
    };
    size_t i = 0;
    for (; i + 3 <= held; ++i) {
        if (!IsStart(b + i))
            continue;
        if (held - i < static_cast<size_t>(kAvsRelayHeader)) {
            dropBefore(i);
            return 0;
        }
        const size_t packetLength = Le16(b + i + 3);
        // The length is still unverified here and may come from noise that looks like a start
        // marker. One beyond maxLength is passed over too, otherwise the queue would wait for a
        // frame it could not hand out.
        const size_t total = packetLength + kAvsRelayOverhead;
        // An empty or unaligned packet is never a frame: skipping it keeps the queue moving.
        if (packetLength == 0 || packetLength % 8 != 0 || total > kAvsRelayCapacity || total > maxLength)
            continue;
        if (held - i < total) {
            dropBefore(i);
            return 0;
        }
        const uint8_t* tail = b + i + kAvsRelayHeader + packetLength;
        // End marker and repeated length confirm the candidate. If they disagree, the scan resumes
        // one byte further on, since a real frame may begin inside the bytes just claimed.
        if (std::memcmp(tail, kEnd, 3) != 0 || Le16(tail + 3) != packetLength)
            continue;
        // With a null out the frame is still removed from the queue.
        if (out)
            out->assign(b + i, b + i + total);
        dropBefore(i + total);
        return 1;
    }
    // No frame start: keep only a tail that may begin a start marker.
    size_t keep = 0;
    // The longer match is tried first: a tail of 01 02 keeps two bytes, a lone 01 keeps one.
    // Dropping them would lose a frame whose marker is split between two Appends.
    for (size_t k = std::min<size_t>(2, held); k > 0; --k)
        if (std::memcmp(b + held - k, kStart, k) == 0) {
            keep = k;
            break;
        }
    dropBefore(held - keep);
    if (keep == 0)
        held_ = 0;
    return 0;
}

uint16_t AvsRelayQueue::NextSequence()
{
    CAvsAutoLock lock(lock_);
    // The counter wraps from 65535 to 0.
    return ++sequence_;
}

void AvsRelayQueue::SetSequence(uint16_t value)
{
    CAvsAutoLock lock(lock_);
    sequence_ = value;
}

// The number is drawn before packing, so a failed pack leaves a gap in the sequence. Encryption
// itself runs outside the lock.
int AvsRelayQueue::Pack(const std::vector<uint8_t>& record, std::vector<uint8_t>* frame)
{
    return AvsRelayPack(record.data(), record.size(), NextSequence(), frame);
}

// ---- records ----

std::vector<uint8_t> AvsRelayHelloRecord(uint32_t hostAddress)
{
    AvsLeWriter w(8);
    w.u8(1);
    w.u8(0);
    // The address is copied as it lies in memory, keeping its byte order, while 16-bit fields are
    // written little-endian.
    w.bytes(&hostAddress, 4);
    w.u16(0);
    return w.data();
}

bool AvsRelayReadHelloReply(const std::vector<uint8_t>& record, AvsRelayHelloReply* out)
{
    AvsLeReader r(record.data(), record.size());
    AvsRelayHelloReply v;
    r.u8(v.kind);
    r.u8(v.result);
    r.bytes(&v.address, 4);
    r.u16(v.port);
    // The reads are checked once at the end, and out stays untouched if the record was too short.
    // Extra bytes after the port are accepted.
    if (!r.ok())
        return false;
    *out = v;
    return true;
}

namespace {
// The largest record whose frame still fits the receiver's buffer.
constexpr size_t kMaxRecord = kAvsRelayCapacity - kAvsRelayOverhead - 2 - 7;
}  // namespace

bool AvsRelayDatagramRecord(uint32_t address, uint16_t port, const void* data, int length, std::vector<uint8_t>* out)
{
    if (length < 0 || (!data && length))
        return false;
    AvsLeWriter w(kMaxRecord);
    w.u8(3);
    w.bytes(&address, 4);
    w.u16(port);
    // A length above 65535 is cut here, but the test below then rejects the whole record.
    w.u16(static_cast<uint16_t>(length));
    w.bytes(data, static_cast<size_t>(length));
    if (!w.ok() || length > 0xFFFF)
        return false;
    *out = w.data();
    return true;
}

// The address field is zero and the name follows the port with its own length and no terminator. A
// 4-character name with 10 data bytes makes 1 + 4 + 2 + 2 + 4 + 2 + 10 = 25 bytes. A null name is
// written as length 0.
bool AvsRelayDatagramByNameRecord(const char* name, uint16_t port, const void* data, int length,
                                  std::vector<uint8_t>* out)
{
    const size_t nameLength = name ? std::strlen(name) : 0;
    if (length < 0 || (!data && length) || nameLength > 0xFFFF)
        return false;
    AvsLeWriter w(kMaxRecord);
    w.u8(6);
    w.u32(0);
    w.u16(port);
    w.u16(static_cast<uint16_t>(nameLength));
    w.bytes(name, nameLength);
    w.u16(static_cast<uint16_t>(length));
    w.bytes(data, static_cast<size_t>(length));
    if (!w.ok() || length > 0xFFFF)
        return false;
    *out = w.data();
    return true;
}

bool AvsRelayReadDatagram(const std::vector<uint8_t>& record, AvsRelayDatagram* out)
{
    AvsLeReader r(record.data(), record.size());
    AvsRelayDatagram v;
    r.u8(v.kind);
    r.bytes(&v.address, 4);
    r.u16(v.port);
    r.u16(v.length);
    // The data pointer refers into record, so the result is usable only while that vector lives
    // unchanged. The skip below proves that the stated length is really present.
    v.data = r.ok() ? r.cursor() : nullptr;
    r.skip(v.length);
    if (!r.ok())
        return false;
    *out = v;
    return true;
}

// A non-null name takes precedence and address is then ignored. The second byte, 1 here and 0 in
// the hello record, tells the two apart, as both begin with 1.
bool AvsRelayStreamConnectRecord(uint32_t address, const char* name, uint16_t port, std::vector<uint8_t>* out)
{
    AvsLeWriter w(kMaxRecord);
    w.u8(1);
    w.u8(1);
    if (name) {
        const size_t nameLength = std::strlen(name);
        if (nameLength > 0xFFFF)
            return false;
        w.u32(0);
        w.u16(port);
        w.u16(static_cast<uint16_t>(nameLength));
        w.bytes(name, nameLength);
    } else {
        w.bytes(&address, 4);
        w.u16(port);
    }
    if (!w.ok())
        return false;
    *out = w.data();
    return true;
}

bool AvsRelayReadStreamReply(const std::vector<uint8_t>& record, uint8_t* result)
{
    // Only the second byte is used; the first is not checked.
    if (record.size() < 2)
        return false;
    *result = record[1];
    return true;
}
