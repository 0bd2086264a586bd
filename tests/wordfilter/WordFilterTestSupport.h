// Small helpers shared by the word-filter tests.
#pragma once

#include "platform/foundation/Encoding.h"
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace wordfilter_test {

// Converts UTF-8 test text to GB18030. A failed conversion marks the test as failed, but the text
// is still returned and the test goes on.
inline std::string Gb(const std::string& utf8) {
    foundation::ConversionResult r = foundation::encodeText(utf8, foundation::TextEncoding::Gb18030);
    EXPECT_TRUE(r.ok()) << utf8;
    return r.text;
}

// ASSERT_TRUE needs a void function, and a failure leaves this helper, not the calling test.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A fresh folder for one test, removed when the fixture ends.
class TempFolder {
public:
    TempFolder() : m_path(lumora::testing::makeTempDir("lumora-wordfilter")) {}
    ~TempFolder() {
        // The error_code overload reports failure without throwing, since an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Counts direct entries; a subfolder counts as one.
    size_t EntryCount() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_path), {}));
    }

private:
    std::string m_path;
};

}  // namespace wordfilter_test
