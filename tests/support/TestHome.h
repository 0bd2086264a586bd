// Per-test application home and resource folder, file helpers and a capture of log lines.
#pragma once

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace lumora::testing {

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where test homes are made: the memory file system when TMPDIR does not say otherwise. The
// program writes its defaults and archives durably (fsync) at every change, and on a loaded
// disk those writes kept tests waiting.
inline std::filesystem::path testHomesFolder() {
    const char* chosen = std::getenv("TMPDIR");
    if ((!chosen || !*chosen) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// A fresh temporary folder holding the application home ("home") and resource folder
// ("resources") for the test's lifetime.
class TestHome {
public:
    TestHome() {
        std::string pattern = (testHomesFolder() / "lumora-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / "resources");
        foundation::paths::setHomeOverride(root_ / "home");
        foundation::paths::setResourcesOverride(root_ / "resources");
    }
    ~TestHome() {
        foundation::paths::setHomeOverride(std::nullopt);
        foundation::paths::setResourcesOverride(std::nullopt);
        // The defaults follow the home: rebound now, they write what they still hold into this
        // folder before it goes, not into a copy of it made later (at exit or at the next bind).
        foundation::UserDefaults::standard();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path resources() const { return root_ / "resources"; }

private:
    std::filesystem::path root_;
};

// The log's lines while it lives; the previous sink is restored after.
class LogCapture {
public:
    LogCapture() {
        previous_ = foundation::setLogSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogCapture() { foundation::setLogSink(std::move(previous_)); }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::string all() const {
        std::string joined;
        for (const auto& line : lines()) joined += line + "\n";
        return joined;
    }
    bool contains(const std::string& text) const { return all().find(text) != std::string::npos; }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    foundation::LogSink previous_;
};

}  // namespace lumora::testing
