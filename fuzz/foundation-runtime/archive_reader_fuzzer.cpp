// Keyed archive reader: any bytes decode without crashing, and what decodes writes
// back to an archive that reads back the same.
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Decodes the input as an archive, writes the resulting value out, reads that back and writes it
// again; the two written archives must match byte for byte. The item type gives archives a class
// to name, with fields covering the scalar, optional, untyped, nested and array forms of the
// coder. Its encode and init methods must agree on each key, or a field would be lost between the
// two writes.
class FuzzItem : public foundation::Codable {
public:
    FOUNDATION_CODABLE(FuzzItem)
    int32_t small = 0;
    int64_t big = 0;
    bool flag = false;
    double real = 0;
    std::optional<std::string> text;
    std::optional<foundation::ArchiveValue::Data> data;
    foundation::ArchiveValue any;
    // An item can hold further items, so decoding and encoding can recurse through child and
    // children.
    std::shared_ptr<FuzzItem> child;
    std::vector<std::shared_ptr<FuzzItem>> children;

    void encodeWithCoder(foundation::KeyedArchiver& coder) const override {
        coder.encodeInt32(small, "small");
        coder.encodeInt64(big, "big");
        coder.encodeBool(flag, "flag");
        coder.encodeDouble(real, "real");
        coder.encodeObject(text, "text");
        coder.encodeObject(data, "data");
        coder.encodeObject(any, "any");
        coder.encodeObject(child, "child");
        coder.encodeObject(children, "children");
    }
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override {
        small = coder.decodeInt32ForKey("small");
        big = coder.decodeInt64ForKey("big");
        flag = coder.decodeBoolForKey("flag");
        real = coder.decodeDoubleForKey("real");
        text = coder.decodeStringForKey("text");
        data = coder.decodeDataForKey("data");
        any = coder.decodeObjectForKey("any");
        child = coder.decodeObjectOfClass<FuzzItem>("child");
        children = coder.decodeArrayOfClass<FuzzItem>("children");
    }
};

FOUNDATION_REGISTER_CODABLE(FuzzItem);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // The comma expression installs an empty log sink and yields true; as a static initialiser it
    // runs on the first input alone.
    static bool quiet = (foundation::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    std::string input(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    foundation::ArchiveValue first = foundation::KeyedUnarchiver::unarchiveObjectWithData(input, &error);
    // Refused input is a normal end, told by the error text and not by the returned value.
    if (!error.empty()) return 0;
    std::string written = foundation::KeyedArchiver::archivedData(first);
    std::string again;
    foundation::ArchiveValue second = foundation::KeyedUnarchiver::unarchiveObjectWithData(written, &again);
    // The comparison is between the two written forms, not with the input, which may spell the
    // same values differently.
    if (!again.empty() || foundation::KeyedArchiver::archivedData(second) != written) __builtin_trap();
    return 0;
}
