// Installing a downloaded word list: any body is either refused (the list in place stays
// as it was) or installed whole, and what is installed reads back as the list it was.
#include "LumoraModel/model/illegal/CheckIllegalWord.h"
#include "LumoraModel/model/illegal/WordListFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumora-word-list-install-fuzz-" + std::to_string(getpid()));
    static const std::string before = [] {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return std::string("a list that is not one");
    }();
    const std::filesystem::path target = folder / illegal::kWordListFileName;
    std::ofstream(target, std::ios::binary) << before;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const illegal::WordListInstall result = illegal::InstallDownloadedWordList(body, folder.string());
    const std::string after = Read(target);
    if (!result.installed) {
        if (after != before)
            std::abort();
    } else {
        if (after != body)
            std::abort();
        CCheckIllegalWord filter;
        if (filter.LoadFileList(target.c_str(), DamagedWordFile::Keep) != 0)
            std::abort();
    }
    if (std::distance(std::filesystem::directory_iterator(folder), {}) != 1)
        std::abort();  // no temporary file stays behind
    return 0;
}
