/*
 * Works out where the application's files and bundle resources lie, trying an override first, then
 * an environment variable, then a default. The folder functions compute the path anew on each call
 * and, except for the photo album, create the folder if it is missing. The two overrides share one
 * mutex, and a counter moves on with each change to them so that callers can tell when a path they
 * kept may be out of date.
 */
#include "platform/foundation/Paths.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

extern const char kLumoraSourceTree[];

namespace foundation::paths {

namespace fs = std::filesystem;

namespace {

// The mutex and both overrides are function-local statics, made on first use, so they also work
// when called during the start-up of other static objects.
std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
std::optional<fs::path>& homeOverride() {
    static std::optional<fs::path> value;
    return value;
}
std::optional<fs::path>& resourcesOverride() {
    static std::optional<fs::path> value;
    return value;
}

// An unset variable and an empty one both count as no choice. A relative value is resolved against
// the working directory at the time of the call; if that fails, it is returned as it stands.
std::optional<fs::path> environmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(value, ec);
    return ec ? fs::path(value) : absolute;
}

// Falls back from $HOME to the user's passwd entry, and to /tmp when that has no folder either.
fs::path userHome() {
    if (auto home = environmentPath("HOME")) return *home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

// A failure is logged but the path is still returned, so the caller meets the error when it uses
// the folder.
fs::path ensureFolder(fs::path folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) logLine("Paths: cannot create %s: %s", folder.c_str(), ec.message().c_str());
    }
    return folder;
}

// A folder only its owner may enter (mode 0700), also when it was made looser before.
fs::path ensurePrivateFolder(fs::path folder) {
    ensureFolder(folder);
    struct stat info {};
    // 077 selects the group and other bits: 0755 leaves 055 and leads to the chmod, while 0700
    // leaves 0 and the folder is not touched.
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0 &&
        ::chmod(folder.c_str(), 0700) != 0)
        logLine("Paths: cannot make %s private", folder.c_str());
    return folder;
}

fs::path homeUnchecked() {
    {
        std::lock_guard<std::mutex> lock(overrideMutex());
        // The path is copied while the lock is held, so a later change of the override does not
        // affect the caller.
        if (homeOverride()) return *homeOverride();
    }
    if (auto home = environmentPath("LUMORA_HOME")) return *home;
    return userHome() / ".local" / "share" / "lumora";
}

std::optional<fs::path> resourcesNearExecutable() {
    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    fs::path folder = executable.parent_path();
    // For /opt/app/bin/tool this tries /opt/app/bin/resources, /opt/app/resources, /opt/resources
    // and /resources. The root is its own parent, which ends the walk; otherwise it stops after
    // eight folders.
    for (int level = 0; level < 8 && !folder.empty(); ++level) {
        fs::path candidate = folder / "resources";
        if (fs::is_directory(candidate, ec)) return candidate;
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

}  // namespace

fs::path home() { return ensureFolder(homeUnchecked()); }
fs::path documents() { return ensurePrivateFolder(homeUnchecked() / "Documents"); }
fs::path library() { return ensureFolder(homeUnchecked() / "Library"); }
fs::path caches() { return ensureFolder(homeUnchecked() / "Library" / "Caches"); }
fs::path preferences() { return ensurePrivateFolder(homeUnchecked() / "Library" / "Preferences"); }
fs::path temporary() { return ensureFolder(homeUnchecked() / "tmp"); }
fs::path photoAlbum() { return homeUnchecked() / "Album"; }

static std::atomic<uint64_t>& overrideCount() {
    static std::atomic<uint64_t> count{0};
    return count;
}

void setHomeOverride(std::optional<fs::path> value) {
    std::lock_guard<std::mutex> lock(overrideMutex());
    homeOverride() = std::move(value);
    // Counts calls, not differences: setting the same value again also moves it on. Changes to the
    // environment variables are not counted.
    overrideCount().fetch_add(1, std::memory_order_acq_rel);
}

void setResourcesOverride(std::optional<fs::path> folder) {
    std::lock_guard<std::mutex> lock(overrideMutex());
    resourcesOverride() = std::move(folder);
    overrideCount().fetch_add(1, std::memory_order_acq_rel);
}

uint64_t overrideGeneration() { return overrideCount().load(std::memory_order_acquire); }

fs::path resources() {
    {
        std::lock_guard<std::mutex> lock(overrideMutex());
        if (resourcesOverride()) return *resourcesOverride();
    }
    if (auto folder = environmentPath("LUMORA_RESOURCES")) return *folder;
    if (auto folder = resourcesNearExecutable()) return *folder;
    return fs::path(kLumoraSourceTree) / "resources";
}

std::optional<fs::path> pathForResource(std::string_view name, std::string_view type) {
    // The name must be a single path component, so that the result stays directly inside the
    // resources folder. The type is tested for '/' as well, since it is appended to the same
    // component: "icon" and "png" give "icon.png".
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        if (type.find('/') != std::string_view::npos) return std::nullopt;
        file += '.';
        file += type;
    }
    fs::path candidate = resources() / file;
    std::error_code ec;
    // A missing file, a folder and a failed lookup all end here as nullopt, because the error_code
    // form does not throw.
    if (!fs::is_regular_file(candidate, ec)) return std::nullopt;
    return candidate;
}

}  // namespace foundation::paths
