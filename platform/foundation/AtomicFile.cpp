/*
 * Replaces, reads and sets aside whole files with POSIX calls. A write fills a temporary file in
 * the target's folder, flushes it and only then renames it over the target. A read checks the kind
 * of file both before and after opening it and caps the bytes it collects. Failures are reported
 * through return values, with errno saved before cleanup calls can overwrite it. The one piece of
 * shared state is the test probe, guarded by a mutex.
 */
#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

std::mutex g_probeMutex;
std::function<void(const std::filesystem::path&)> g_probe;

// The probe is copied under the lock but run outside it, so a slow probe does not hold up other
// writers and may itself replace the probe without deadlock.
void runProbe(const std::filesystem::path& path) {
    std::function<void(const std::filesystem::path&)> probe;
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        probe = g_probe;
    }
    if (probe) probe(path);
}

std::string errnoText(const std::string& what, int code) { return what + ": " + std::strerror(code); }

std::string notRegularText(const std::filesystem::path& path, mode_t mode) {
    const char* kind = S_ISFIFO(mode)  ? "a FIFO"
                       : S_ISDIR(mode) ? "a folder"
                       : S_ISCHR(mode) ? "a character device"
                       : S_ISBLK(mode) ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "of an unknown kind";
    return path.string() + " is not a regular file (" + kind + ")";
}

std::string tooLargeText(const std::filesystem::path& path, size_t maxBytes) {
    return path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
}

// write may accept only part of the data: if 4096 of 10000 bytes go through, the next call starts
// at offset 4096 with 5904 left. A signal that interrupts it causes a retry; on any other error
// errno is left for the caller.
bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void setWriteProbeForTesting(std::function<void(const std::filesystem::path&)> probe) {
    std::lock_guard<std::mutex> lock(g_probeMutex);
    g_probe = std::move(probe);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                         std::string* error) {
    std::error_code ec;
    std::filesystem::path folder = path.parent_path();
    // A bare file name has an empty parent, which create_directories would not accept; the current
    // folder needs no creating.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    // The temporary file must be in the target's folder because rename cannot cross file systems.
    // mkostemp replaces the XXXXXX in this string, which is then the name used for rename and
    // unlink.
    std::string temporary = path.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errnoText("cannot create temporary file", errno);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    // Each step below runs only while ok holds and stores its own errno, so code ends up
    // describing the first failure.
    int code = errno;
    // mkostemp creates the file readable by its owner only; fchmod applies mode exactly, without
    // the umask.
    if (ok && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) ok = false, code = errno;
    if (ok) runProbe(path);
    // Flushing must come before the rename, or a crash could leave the final name on incomplete
    // content.
    if (ok && ::fsync(fd) != 0) ok = false, code = errno;
    // The descriptor is closed on every path, but a close error counts only if nothing failed
    // earlier.
    if (::close(fd) != 0 && ok) ok = false, code = errno;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false, code = errno;
    if (!ok) {
        ::unlink(temporary.c_str());
        if (error) *error = errnoText("cannot write " + path.string(), code);
        return false;
    }
    // Syncing the folder makes the rename itself durable. Its result is ignored because the new
    // content is already in place under the final name.
    int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

ReadStatus readWholeFile(const std::filesystem::path& path, std::string& out, std::string* error, size_t maxBytes) {
    // Cleared first, and again on later errors, so out holds content only when the result is Ok.
    out.clear();
    // What is not a regular file is refused before it is opened: opening a FIFO waits for a
    // writer (and would wake one waiting for a reader), opening a device can act on it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        int code = errno;
        // stat follows links, so a link whose target is gone also counts as Missing.
        if (code == ENOENT) return ReadStatus::Missing;
        if (error) *error = errnoText("cannot open " + path.string(), code);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error) *error = notRegularText(path, info.st_mode);
        return ReadStatus::Failed;
    }
    // Replaced by something else since: the open must not wait either, and the kind is
    // checked again on what was opened.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        // The file can vanish between stat and open; that is still Missing, not an error.
        if (code == ENOENT) return ReadStatus::Missing;
        if (error) *error = errnoText("cannot open " + path.string(), code);
        return ReadStatus::Failed;
    }
    if (::fstat(fd, &info) != 0) {
        int code = errno;
        ::close(fd);
        if (error) *error = errnoText("cannot open " + path.string(), code);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error) *error = notRegularText(path, info.st_mode);
        return ReadStatus::Failed;
    }
    // A regular file: reads as with a blocking descriptor (no EAGAIN from a lock).
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // This refuses an oversized file without reading it. The loop below applies the limit again to
    // the bytes really read, so a reported size of 0 does not bypass it.
    if (info.st_size > 0 && static_cast<uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        if (error) *error = tooLargeText(path, maxBytes);
        return ReadStatus::Failed;
    }
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            out.clear();
            if (error) *error = errnoText("cannot read " + path.string(), code);
            return ReadStatus::Failed;
        }
        // Only a read of 0 bytes ends the loop; the size from fstat is not relied on, and a short
        // read simply leads to another pass.
        if (n == 0) break;
        // The file may have grown since its size was read.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            if (error) *error = tooLargeText(path, maxBytes);
            return ReadStatus::Failed;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadStatus::Ok;
}

std::filesystem::path setFileAside(const std::filesystem::path& path) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path.string() + ".corrupt-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        // The first try has no suffix, the second ends in "-2", and the last possible one in
        // "-999".
        std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        struct stat info {};
        // lstat makes a dangling link count as taken too; rename would otherwise silently replace
        // it.
        if (::lstat(candidate.c_str(), &info) == 0) continue;
        if (::rename(path.c_str(), candidate.c_str()) == 0) return candidate;
        // A failed rename is not retried under another name, since the cause is unlikely to be the
        // name.
        return {};
    }
    return {};
}

}  // namespace foundation
