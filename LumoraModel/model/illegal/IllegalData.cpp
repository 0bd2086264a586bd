/*
 * Turns a word-list file into records and tells why a file is refused. LoadWordListFile reads the
 * bytes, LoadFromBytes wraps them in a CStandardSerialize with the current cipher, and
 * CIllegalDataList::Serialize reads the fields in file order while a running checksum passes
 * through each record. The serializer keeps the fault, which LoadFromBytes copies into the result.
 * The cipher is shared by all loads and can be replaced between them.
 */
#include "LumoraModel/model/illegal/IllegalData.h"

#include "RoomKernel/base/pack/Blowfish.h"
#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

// Reads into locals first, so a record that fails leaves type, text and sum unchanged.
bool CIllegalData::Serialize(kwc::CStandardSerialize& serializer, int32_t& sum) {
    unsigned char recordType = 0;
    std::string recordText;
    int32_t textSum = 0;
    if (!serializer.Serialize(recordType) || !serializer.SerializeString(recordText, textSum))
        return false;
    type = recordType;
    text = std::move(recordText);
    // Added as unsigned because the checksum must wrap at 32 bits, which signed addition may not
    // do. With sum 100, type 5 and a text sum of -12 the result is 93.
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + recordType + static_cast<uint32_t>(textSum));
    return true;
}

int CIllegalDataList::Serialize(kwc::CStandardSerialize& serializer) {
    records.clear();
    trailingBytes = 0;
    int count = 0;
    if (!serializer.Serialize(header) || !serializer.Serialize(count))
        return -1;
    // A negative count is summed by its bit pattern: header 1 and count -1 give 0, the loop below
    // reads nothing, and the stored checksum must then be 0.
    int32_t sum = static_cast<int32_t>(uint32_t(header) + static_cast<uint32_t>(count));
    for (int index = 0; index < count; ++index) {
        CIllegalData record;
        if (!record.Serialize(serializer, sum))
            return -1;
        // The vector grows with the records really read; count comes from the file, and a huge one
        // in a short file ends at the first missing record without a large allocation up front.
        records.push_back(std::move(record));
    }
    int stored = 0;
    if (!serializer.Serialize(stored))
        return -1;
    if (stored != sum) {
        serializer.Fail(kwc::WordListFault::ChecksumMismatch,
                        "checksum mismatch: stored " + std::to_string(stored) + ", computed " + std::to_string(sum));
        return -1;
    }
    trailingBytes = serializer.Remaining();
    return 1;
}

namespace kwc {

namespace {

std::mutex g_cipherLock;

// Hands out a reference to the shared slot itself, so callers must hold g_cipherLock while they
// use it.
std::shared_ptr<const CBlowfish>& CipherSlot() {
    static std::shared_ptr<const CBlowfish> cipher = std::make_shared<const CBlowfish>();
    return cipher;
}

}  // namespace

// Returns a copy of the pointer, so a parse under way keeps its cipher alive when SetWordListKey
// replaces the slot.
std::shared_ptr<const CBlowfish> WordListCipher() {
    std::lock_guard<std::mutex> lock(g_cipherLock);
    return CipherSlot();
}

void SetWordListKey(const std::string& key) {
    auto cipher = std::make_shared<const CBlowfish>(key.data(), static_cast<int>(key.size()));
    std::lock_guard<std::mutex> lock(g_cipherLock);
    CipherSlot() = std::move(cipher);
}

WordListLoad LoadFromBytes(CIllegalDataList& list, std::string_view bytes, bool requireExactSize) {
    list.records.clear();
    WordListLoad result;
    if (bytes.empty()) {
        result.fault = WordListFault::Empty;
        result.reason = "the list is empty";
        return result;
    }
    // The serializer counts in 32 bits, so a larger size would be cut by the cast below. The
    // OutOfMemory fault also keeps LoadFileList from deleting the file.
    if (bytes.size() > UINT32_MAX) {
        result.fault = WordListFault::OutOfMemory;
        result.reason = "the list is too large";
        return result;
    }
    // Held until the parse is over, because the serializer stores only a plain pointer to the
    // cipher.
    const std::shared_ptr<const CBlowfish> cipher = WordListCipher();
    CStandardSerialize serializer(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size()), *cipher);
    try {
        if (list.Serialize(serializer) == 1) {
            if (requireExactSize && list.trailingBytes > 0) {
                // The parse itself succeeded here; recording the fault and falling through sends
                // this case to the same cleanup as a damaged list.
                serializer.Fail(WordListFault::TrailingBytes,
                                std::to_string(list.trailingBytes) + " trailing bytes after the checksum");
            } else {
                result.ok = true;
                return result;
            }
        }
    } catch (const std::bad_alloc&) {
        serializer.Fail(WordListFault::OutOfMemory, "no memory for the records");
    }
    // Drops the records read before the fault, so a caller never sees part of a list.
    list.records.clear();
    result.fault = serializer.Fault();
    result.reason = serializer.Reason();
    return result;
}

}  // namespace kwc

bool ReadWordListFile(const std::string& path, std::string& bytes, std::string& reason) {
    // What is not a regular file (a FIFO left in Documents, say) is refused without being
    // opened, so that no start waits on it.
    switch (foundation::readWholeFile(path, bytes, &reason)) {
    case foundation::ReadStatus::Missing:
        reason = "cannot open " + path + ": " + std::strerror(ENOENT);
        return false;
    case foundation::ReadStatus::Failed:
        return false;
    case foundation::ReadStatus::Ok:
        break;
    }
    return true;
}

kwc::WordListLoad LoadWordListFile(CIllegalDataList& list, const std::string& path) {
    list.records.clear();
    kwc::WordListLoad result;
    // Set beforehand so that a failed read returns with the right fault; only the reason is filled
    // in by ReadWordListFile.
    result.fault = kwc::WordListFault::Unreadable;
    std::string bytes;
    try {
        if (!ReadWordListFile(path, bytes, result.reason))
            return result;
    } catch (const std::bad_alloc&) {
        result.fault = kwc::WordListFault::OutOfMemory;
        result.reason = "no memory to read " + path;
        return result;
    }
    return kwc::LoadFromBytes(list, bytes);
}

bool LoadFromFile(CIllegalDataList& list, const std::string& path, std::string* reason) {
    const kwc::WordListLoad load = LoadWordListFile(list, path);
    // Written on success too, when it becomes empty, so an old reason doesn't linger in the
    // caller's string.
    if (reason)
        *reason = load.reason;
    return load.ok;
}
