// The word-list file: records of enciphered texts followed by a checksum.
//
//   offset  size  field
//   0       1     header     uint8, not interpreted; counted in the checksum
//   1       4     count      int32 LE; zero or less means no records
//   5       ...   records    count times:
//                              +0  1       type (5 = forbidden word; others are skipped)
//                              +1  2       length L, uint16 LE, a non-zero multiple of 8
//                              +3  L       Blowfish packet of the GB18030 text
//   ...     4     checksum   int32 LE
//
// Checksum: header + count + for each record its type plus every enciphered byte taken as a
// signed 8-bit value, summed with 32-bit wrap-around. Bytes after the checksum are not part
// of the list (LoadFromFile ignores them; a download must not carry any).
#pragma once

#include "LumoraModel/model/illegal/StandardSerialize.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBlowfish;

class CIllegalData {
public:
    static constexpr unsigned char kForbiddenWord = 5;

    unsigned char type = 0;
    std::string text;  // GB18030, up to its first NUL

    // Type byte, then the enciphered text; adds the record's share of the checksum to `sum`.
    bool Serialize(kwc::CStandardSerialize& serializer, int32_t& sum);
};

class CIllegalDataList {
public:
    unsigned char header = 0;
    std::vector<CIllegalData> records;
    uint32_t trailingBytes = 0;  // bytes left after the checksum by the last Serialize

    // Reads a whole file: 1 parsed, -1 damaged (the serializer holds the reason).
    int Serialize(kwc::CStandardSerialize& serializer);
};

namespace kwc {

struct WordListLoad {
    bool ok = false;
    WordListFault fault = WordListFault::None;
    std::string reason;  // empty when ok
};

// The cipher of word-list texts: the shared packet key unless SetWordListKey changed it.
std::shared_ptr<const CBlowfish> WordListCipher();
void SetWordListKey(const std::string& key);

// Parses a whole list from memory. With requireExactSize, bytes after the checksum are a
// fault too. The list's records are emptied first and left empty on failure.
WordListLoad LoadFromBytes(CIllegalDataList& list, std::string_view bytes, bool requireExactSize = false);

}  // namespace kwc

// Reads and parses one file; true when parsed. `reason` (optional) tells why not.
bool LoadFromFile(CIllegalDataList& list, const std::string& path, std::string* reason = nullptr);
kwc::WordListLoad LoadWordListFile(CIllegalDataList& list, const std::string& path);
// Reads a whole word-list file; false with `reason` when it cannot. Only a regular file is
// opened: a FIFO or a device in its place fails at once.
bool ReadWordListFile(const std::string& path, std::string& bytes, std::string& reason);
