// Whole-file reads and crash-safe replacement of small state files (defaults, archives,
// the device identifier).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace foundation {

// Replaces `path` with `bytes`: writes a temporary file beside it, fsyncs it, gives it
// `mode`, renames it over `path` and fsyncs the folder. Missing parent folders are
// created. A reader sees either the old or the new content, never a mix. On failure the
// old file is untouched and `error` says why.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644,
                         std::string* error = nullptr);
// Tests: called with the path before each write's fsync (empty: none), as a slow disk.
void setWriteProbeForTesting(std::function<void(const std::filesystem::path&)> probe);

enum class ReadStatus { Ok, Missing, Failed };
// Reads the whole file into `out`; files above `maxBytes` fail. A missing file is Missing.
// What is not a regular file (a folder, a FIFO, a device; a link is followed) fails with
// `error` naming its kind, without being opened: it never waits for a FIFO's writer.
ReadStatus readWholeFile(const std::filesystem::path& path, std::string& out, std::string* error = nullptr,
                         size_t maxBytes = 64u << 20);

// Renames a damaged file to "<name>.corrupt-YYYYMMDD-HHMMSS" (with "-2", "-3"... when
// taken) so that it is kept for inspection. Returns the new path, empty on failure.
std::filesystem::path setFileAside(const std::filesystem::path& path);

}  // namespace foundation
