// picture_generator [folder]: writes every picture of the table into the folder
// (resources/images of the source tree by default).
#include "resources/images/generator/PictureWriter.h"

#include <cstdio>

extern const char kLumoraPictureDir[];

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : kLumoraPictureDir;
    const auto& table = pictures::pictureTable();
    const auto failed = pictures::writeAll(table, folder);
    for (const auto& name : failed) std::fprintf(stderr, "could not write %s\n", name.c_str());
    std::printf("%zu pictures written to %s\n", table.size() - failed.size(), folder.c_str());
    return failed.empty() ? 0 : 1;
}
