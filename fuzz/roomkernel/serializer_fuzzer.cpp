// Reads arbitrary bytes as an envelope, as field-serializer records and as Dp fields.
#include "RoomKernel/base/pack/DpSerializer.h"
#include "RoomKernel/base/pack/PackSerializer.h"
#include "RoomKernel/messages/Envelope.h"

#include <cstring>
#include <vector>

namespace {

struct Record {
    uint16_t type;
    uint32_t token;
    char name[21];
    int64_t id;
    char topic[513];
    uint8_t count;
    uint8_t run[64];

    void Serialize(CPackSerializer& s) {
        s.Int(type).Int(token).Text(name).Int(id).Text(topic).Int(count);
        // The count comes from the input and can be as high as 255 while run holds 64 bytes, so
        // the array's size goes along as the limit.
        s.Bytes(run, count, sizeof(run));
    }
};

void CheckTerminated(const char* text, size_t size) {
    if (!std::memchr(text, 0, size))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    STRU_CRS_CL_ENVELOPE envelope;
    // The body must lie within the input: in 10 bytes, a body at offset 4 may be 6 long, and 7
    // traps.
    if (envelope.Unpack(bytes, int(size)) &&
        (envelope.body < bytes || envelope.body + envelope.bodyLength > bytes + size))
        __builtin_trap();

    Record record{};
    CPackSerializer reader(data, int(size));
    record.Serialize(reader);
    // The reads are not tested for success, so both texts must have their zero even when the input
    // ends in the middle of a field.
    CheckTerminated(record.name, sizeof(record.name));
    CheckTerminated(record.topic, sizeof(record.topic));
    if (reader.Position() > int(size))
        __builtin_trap();

    Dp::Reader dp(data, size);
    uint16_t type = 0;
    Dp::String<20> name;
    Dp::Array<unsigned char, 32> kinds;
    Dp::Array<Dp::USER_PROFESSION_INFO, 16> professions;
    Dp::String<255> text;
    dp >> type >> name >> kinds >> professions >> text;
    dp.SkipExtension();
    // These limits must hold even when the chain of reads above ran out of input.
    if (dp.position() > size || kinds.count > 32 || professions.count > 16 || name.length > 20)
        __builtin_trap();
    return 0;
}
