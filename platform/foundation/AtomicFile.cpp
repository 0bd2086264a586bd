#include "platform/foundation/AtomicFile.h"

#include <cerrno>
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

void runProbe(const std::filesystem::path& path) {
    std::function<void(const std::filesystem::path&)> probe;
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        probe = g_probe;
    }
    if (probe) probe(path);
}

std::string errnoText(const std::string& what, int code) { return what + ": " + std::strerror(code); }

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
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    std::string temporary = path.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errnoText("cannot create temporary file", errno);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    int code = errno;
    if (ok && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) ok = false, code = errno;
    if (ok) runProbe(path);
    if (ok && ::fsync(fd) != 0) ok = false, code = errno;
    if (::close(fd) != 0 && ok) ok = false, code = errno;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false, code = errno;
    if (!ok) {
        ::unlink(temporary.c_str());
        if (error) *error = errnoText("cannot write " + path.string(), code);
        return false;
    }
    int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

ReadStatus readWholeFile(const std::filesystem::path& path, std::string& out, std::string* error, size_t maxBytes) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        if (code == ENOENT) return ReadStatus::Missing;
        if (error) *error = errnoText("cannot open " + path.string(), code);
        return ReadStatus::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error) *error = path.string() + " is not a regular file";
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
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            if (error) *error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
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
        std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) == 0) continue;
        if (::rename(path.c_str(), candidate.c_str()) == 0) return candidate;
        return {};
    }
    return {};
}

}  // namespace foundation
