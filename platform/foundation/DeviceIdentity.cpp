/*
 * Provides one persistent random identifier per library directory. The first request for a path
 * reads the stored file or creates a new identifier, and later requests are answered from an
 * in-memory map. One mutex covers the lookup, the file access and the creation, so concurrent
 * first calls in a process agree on the same value.
 */
#include "platform/foundation/DeviceIdentity.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>

namespace foundation {

namespace {

std::string newUuid() {
    unsigned char bytes[16];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than requested, so the loop continues where the last call
    // stopped. An error leaves the buffer short, and the fallback below then refills all 16 bytes.
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    if (filled < sizeof bytes) {
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    // Only the marked bits are replaced: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in the next
    // line. The third group therefore starts with 4 and the fourth with 8, 9, A or B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace

// Checks the shape only: dashes at four fixed positions and hex digits of either case elsewhere.
// Version and variant bits are not examined.
bool isUuidText(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string deviceIdentifier() {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::string> known;  // per home
    std::lock_guard<std::mutex> lock(mutex);
    std::filesystem::path file = paths::library() / "device-id";
    if (auto found = known.find(file); found != known.end()) return found->second;

    std::string content, error;
    switch (readWholeFile(file, content, &error, 4096)) {
    case ReadStatus::Ok: {
        while (!content.empty() && std::isspace(static_cast<unsigned char>(content.back()))) content.pop_back();
        if (isUuidText(content)) {
            struct stat info {};
            // Withdraws any group or other permissions found on an existing file; a failure here
            // does not stop the identifier from being used.
            if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ::chmod(file.c_str(), 0600);
            known[file] = content;
            return content;
        }
        std::filesystem::path aside = setFileAside(file);
        logLine("DeviceIdentity: %s holds no identifier; set aside as %s", file.c_str(),
                aside.empty() ? "(failed)" : aside.c_str());
        break;
    }
    case ReadStatus::Failed: {
        // Not written over: the file may come back readable.
        logLine("DeviceIdentity: %s; using a new identifier for this run", error.c_str());
        std::string identifier = newUuid();
        // Remembering it keeps the identifier constant for the rest of the run, and also means the
        // file is not tried again until the next start.
        known[file] = identifier;
        return identifier;
    }
    case ReadStatus::Missing:
        break;
    }
    std::string identifier = newUuid();
    if (!writeFileAtomically(file, identifier + "\n", 0600, &error))
        logLine("DeviceIdentity: cannot keep the identifier: %s", error.c_str());
    // Remembered even when the write failed, so callers in this run still see one value.
    known[file] = identifier;
    return identifier;
}

}  // namespace foundation
