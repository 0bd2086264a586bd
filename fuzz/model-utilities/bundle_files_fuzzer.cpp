// The chat-face list the model reads from the bundle (LMChatFaceList.json): any content
// gives a list (possibly empty) whose replacement order puts longer codes first, and the
// face converter runs over a line with the list's codes.
#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path resources =
        std::filesystem::temp_directory_path() / ("lumora-bundle-files-fuzz-" + std::to_string(getpid()));
    static bool ready = [] {
        foundation::setLogSink([](std::string_view) {});
        std::filesystem::create_directories(resources);
        foundation::paths::setResourcesOverride(resources);
        return true;
    }();
    (void)ready;
    const std::filesystem::path file = resources / "LMChatFaceList.json";
    std::filesystem::remove(file);  // a new file, so the reader does not keep the last one
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto list = LMBundleFiles::chatFaceList();
    const auto ordered = LMBundleFiles::chatFacesForReplacement();
    if (!list || !ordered || list->size() != ordered->size())
        std::abort();
    std::string line = "hello ";
    for (size_t i = 1; i < ordered->size(); ++i) {
        // A code inside a longer one has fewer bytes, so it comes later and never splits it.
        if ((*ordered)[i].code.size() > (*ordered)[i - 1].code.size())
            std::abort();
        if (i < 8)
            line += (*ordered)[i].code + " x";
    }
    (void)LMStringCategory::chatFaceStringControl(line);
    return 0;
}
