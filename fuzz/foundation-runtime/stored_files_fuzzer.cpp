// Files the foundation reads back: the device identity (Library/device-id) and a script's
// table of localised texts (resources/zh-Hans.strings.json). Any content gives an
// identifier in the 8-4-4-4-12 form, and a lookup that answers the table's text or the
// fallback.
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void Write(const std::filesystem::path& file, const uint8_t* data, size_t size)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("lumora-stored-files-fuzz-" + std::to_string(getpid()));
    static bool ready = [] {
        foundation::setLogSink([](std::string_view) {});
        foundation::paths::setResourcesOverride(base / "resources");
        return true;
    }();
    (void)ready;
    static unsigned long run = 0;
    if (size && (data[0] & 1)) {
        // The identifier is kept per home: every run gets a home of its own.
        const std::filesystem::path home = base / ("home-" + std::to_string(++run));
        foundation::paths::setHomeOverride(home);
        Write(home / "Library" / "device-id", data + 1, size - 1);
        if (!foundation::isUuidText(foundation::deviceIdentifier()))
            std::abort();
        std::filesystem::remove_all(home);
        return 0;
    }
    foundation::paths::setHomeOverride(base / "home");
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hans");
    Write(base / "resources" / "zh-Hans.strings.json", data, size);
    foundation::Localization& localization = foundation::Localization::shared();
    localization.reload();
    for (const char* key : {"PEER_LEVEL_TITLE1", "", "a"})
        (void)localization.localizedString(key, "fallback");
    return 0;
}
