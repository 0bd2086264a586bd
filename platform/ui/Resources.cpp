/*
 * Finds bundle files on disk. The folder comes from the environment on first use, unless
 * setResourceDirectory() has named one, and is then kept, so later changes to the environment have
 * no effect.
 */
#include "platform/ui/Resources.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

extern const char kLumoraDefaultResourceDir[];

namespace ui {

namespace {
std::mutex gMutex;
std::string gDirectory;
// Kept apart from the path, since an empty path passed to setResourceDirectory() counts as a
// choice too.
bool gChosen = false;

std::string defaultDirectory() {
    if (const char* dir = std::getenv("LUMORA_RESOURCE_DIR"); dir && *dir) return dir;
    if (const char* source = std::getenv("LUMORA_SOURCE_DIR"); source && *source)
        return std::string(source) + "/resources";
    return kLumoraDefaultResourceDir;
}
}  // namespace

std::string resourceDirectory() {
    std::lock_guard lock(gMutex);
    if (!gChosen) {
        gDirectory = defaultDirectory();
        gChosen = true;
    }
    return gDirectory;
}

void setResourceDirectory(const std::string& path) {
    std::lock_guard lock(gMutex);
    gDirectory = path;
    gChosen = true;
}

std::string resourcePath(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return {};
    // With an error code, a failed lookup means "no such file" instead of an exception.
    std::error_code error;
    const std::filesystem::path base = resourceDirectory();
    for (const auto& candidate : {base / fileName, base / "images" / fileName}) {
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return {};
}

}  // namespace ui
