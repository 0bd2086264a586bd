// A scratch folder for a bench's process-wide setup, whose managers live to the end of the
// process: made once under /tmp and removed when the process exits.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace lumora_bench {

// The folder; the process ends with a console line when none can be made.
inline const std::filesystem::path& ScratchFolderRemovedAtExit() {
    static std::filesystem::path folder;
    if (!folder.empty()) return folder;
    char pattern[] = "/tmp/lumora-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "bench: no scratch folder could be made under /tmp\n");
        std::exit(1);
    }
    folder = pattern;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    });
    return folder;
}

}  // namespace lumora_bench
