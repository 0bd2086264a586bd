/*
 * Walks AMF0 bodies without building any values, to decide whether a server's packet may be passed
 * on. ServerPacketAcceptable sorts by message type and sends command and data bodies to CheckAmf0,
 * which runs a Reader over them value by value until the bytes are used up. The Reader recurses
 * for objects and arrays and stops at the first failure, whose text goes to the caller's reason.
 * Nothing is kept between calls.
 */
#include "avengine/rtmp/RtmpAmf.h"

namespace rtmp_amf {

namespace {

enum : uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kEcmaArray = 0x08,
    // Not a value type: it is accepted only after an empty property name, and Value refuses it
    // like an unknown type.
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kAmf3Switch = 0x11,
};

// at_ never passes size_, because each step checks the bytes left before it advances. That keeps
// size_ - at_ from wrapping, which all the length checks depend on.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, std::string* reason) : data_(data), size_(size), reason_(reason) {}

    bool AtEnd() const { return at_ == size_; }

    // Consumes one whole value including everything nested in it. depth is the number of
    // containers around it, 0 at the top level.
    bool Value(int depth) {
        uint8_t type;
        if (!Byte(&type))
            return Fail("a value's type is missing");
        switch (type) {
        case kNumber: return Skip(8, "a number");
        case kBoolean: return Skip(1, "a boolean");
        case kString: return Text16("a string");
        case kNull:
        case kUndefined: return true;
        case kObject: return Properties(depth + 1);
        // The count is stepped over unused; the end marker alone decides where the properties
        // stop.
        case kEcmaArray: return Skip(4, "an ECMA array's count") && Properties(depth + 1);
        case kStrictArray: {
            uint32_t count;
            if (!Uint32(&count, "a strict array's count"))
                return false;
            // Each value needs at least its type byte, so a count of 4294967295 with 3 bytes left
            // is refused before the loop starts.
            if (count > size_ - at_)
                return Fail("a strict array counts more values than there are bytes");
            // Checked here because strict arrays do not go through Properties, which has the same
            // limit. Sixteen nested containers pass and the seventeenth fails, even if it is
            // empty.
            if (depth + 1 > kMaxDepth)
                return Fail("values nest too deep");
            for (uint32_t i = 0; i < count; ++i)
                if (!Value(depth + 1))
                    return false;
            return true;
        }
        case kDate: return Skip(10, "a date");
        case kLongString: {
            uint32_t length;
            if (!Uint32(&length, "a long string's length"))
                return false;
            return Skip(length, "a long string");
        }
        case kAmf3Switch: return Fail("an AMF3 value");
        default: return Fail("an AMF0 type that is not taken (" + std::to_string(type) + ")");
        }
    }

private:
    // Properties until the end marker (an empty name, then 0x09).
    bool Properties(int depth) {
        if (depth > kMaxDepth)
            return Fail("values nest too deep");
        for (;;) {
            uint16_t nameLength;
            if (!Uint16(&nameLength, "a property's name length"))
                return false;
            if (nameLength == 0) {
                uint8_t marker;
                // A zero name length is taken only as the start of the end marker, so a property
                // with an empty name refuses the body.
                if (!Byte(&marker) || marker != kObjectEnd)
                    return Fail("an object does not end with its end marker");
                return true;
            }
            // depth is passed on unchanged, since a container among the properties adds its own
            // level in Value.
            if (!Skip(nameLength, "a property's name") || !Value(depth))
                return false;
        }
    }
    // Sets no reason on failure, unlike the other readers; the callers supply the text.
    bool Byte(uint8_t* out) {
        if (at_ >= size_)
            return false;
        *out = data_[at_++];
        return true;
    }
    bool Uint16(uint16_t* out, const char* what) {
        if (size_ - at_ < 2)
            return Fail(std::string(what) + " runs past the body");
        *out = uint16_t(data_[at_] << 8 | data_[at_ + 1]);
        at_ += 2;
        return true;
    }
    bool Uint32(uint32_t* out, const char* what) {
        if (size_ - at_ < 4)
            return Fail(std::string(what) + " runs past the body");
        *out = uint32_t(data_[at_]) << 24 | uint32_t(data_[at_ + 1]) << 16 | uint32_t(data_[at_ + 2]) << 8 |
               data_[at_ + 3];
        at_ += 4;
        return true;
    }
    bool Skip(uint64_t count, const char* what) {
        // Compares with the bytes left instead of adding to at_, so a huge count cannot overflow
        // the position.
        if (count > size_ - at_)
            return Fail(std::string(what) + " runs past the body");
        at_ += size_t(count);
        return true;
    }
    bool Text16(const char* what) {
        uint16_t length;
        return Uint16(&length, what) && Skip(length, what);
    }
    bool Fail(std::string why) {
        // Text already present is kept, so CheckAmf0 clears the string before it reads. The
        // constant false lets callers return the failure directly.
        if (reason_ && reason_->empty())
            *reason_ = std::move(why);
        return false;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::string* reason_;
};

}  // namespace

bool CheckAmf0(const uint8_t* body, size_t size, std::string* reason) {
    if (reason)
        reason->clear();
    // A null body with a size fails without a reason; with size 0 it passes, as does any empty
    // body, since the loop then has nothing to read.
    if (!body && size)
        return false;
    Reader reader(body, size, reason);
    while (!reader.AtEnd())
        if (!reader.Value(0))
            return false;
    return true;
}

bool ServerPacketAcceptable(uint8_t type, const uint8_t* body, size_t size, std::string* reason) {
    if (reason)
        reason->clear();
    // librtmp reads these fields without looking at the body's size.
    auto atLeast = [&](size_t minimum) {
        if (size >= minimum)
            return true;
        if (reason)
            *reason = "a body shorter than its fields";
        return false;
    };
    switch (type) {
    case 0x01:  // chunk size
    case 0x02:  // abort
    case 0x03:  // bytes read
    case 0x05:  // server bandwidth
    case 0x06:  // client bandwidth
        return atLeast(4);
    case 0x04:  // control: its kind, then a value
        return atLeast(6);
    case 0x08:  // audio
    case 0x09:  // video
        // Media passes at any size, even empty, because its content is not parsed here.
        return true;
    case 0x12:  // data (AMF0)
    case 0x14:  // command (AMF0)
        return CheckAmf0(body, size, reason);
    case 0x0F:
    case 0x10:
    case 0x11:
        if (reason)
            *reason = "an AMF3 message";
        return false;
    // AMF0 shared objects (0x13) end up here too.
    default:
        if (reason)
            *reason = "a message type that is not taken";
        return false;
    }
}

}  // namespace rtmp_amf
