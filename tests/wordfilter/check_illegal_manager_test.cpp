/*
 * Tests how the manager joins two word sources: the built-in table, searched as UTF-8, and a
 * word-list file, searched as GB18030. The fixture supplies two fresh folders, one for the
 * Documents copy and one for the bundled copy. The manager has chosen and loaded its file by the
 * time it is constructed, so each test puts its files in place first and then asks fileListPath
 * which copy won. Unlike CCheckIllegalWord, whose checks answer true for clean text, the manager
 * answers true when a word was found.
 */
#include "LumoraModel/model/illegal/BuiltinIllegalWords.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/model/illegal/WordListFile.h"
#include "tests/wordfilter/KqwWriter.h"
#include "tests/wordfilter/WordFilterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using wordfilter_test::Gb;
using wordfilter_test::TempFolder;
using wordfilter_test::WriteFile;

namespace {

class CheckIllegalManagerTest : public ::testing::Test {
protected:
    std::string DocumentsCopy() const { return documents / illegal::kWordListFileName; }
    std::string BundledCopy() const { return bundle / illegal::kWordListFileName; }
    // The first entry is the Documents folder, the second the full path of the bundled file.
    IllegalWordListPaths Paths() const { return {documents.path(), BundledCopy()}; }

    TempFolder documents;
    TempFolder bundle;
};

TEST(BuiltinIllegalWords, HoldsTheShippedTable) {
    const std::vector<const char*>& words = illegal::BuiltinIllegalWords();
    ASSERT_EQ(words.size(), 108u);
    size_t withChinese = 0;
    for (const char* word : words) {
        // Counted in bytes: a Chinese character here takes three in UTF-8, so the range 3 to 15
        // allows one to five of them.
        const size_t length = std::strlen(word);
        EXPECT_GE(length, 3u) << word;
        EXPECT_LE(length, 15u) << word;
        EXPECT_TRUE(foundation::isValidUtf8(word)) << word;
        // The comparison adds 1 when the word begins with a non-ASCII byte; 102 of 108 leaves six
        // words that begin with ASCII.
        withChinese += static_cast<unsigned char>(word[0]) >= 0x80;
    }
    EXPECT_EQ(withChinese, 102u);
}

TEST_F(CheckIllegalManagerTest, ChecksBuiltinWordsInUtf8AndFileWordsInGb18030) {
    WriteFile(DocumentsCopy(), wordfilter_test::WriteKqw({Gb("文件禁词"), "FileOnly"}));
    LMCheckIllegalManager manager(Paths());
    EXPECT_EQ(manager.fileListPath(), DocumentsCopy());

    // The NUL case passes its length, 8 bytes, because a string built from the bare literal would
    // stop after "ok" and the test would miss the word.
    const struct {
        const char* name;
        std::string text;
        bool found;
    } cases[] = {
        {"built-in Chinese word", "你这个傻瓜啊", true},
        {"built-in word in another case", "what an IDIOT", true},
        {"file word", "这是文件禁词吧", true},
        {"file word in another case", "fileONLY here", true},
        {"file word after a four-byte GB18030 character", "😀文件禁词", true},
        {"file word after a byte that is not UTF-8", std::string("\xFF") + "文件禁词", true},
        {"clean text", "今天天气很好 nice day", false},
        {"empty text", "", false},
        {"built-in word after a NUL", std::string("ok\0idiot", 8), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.checkIllegalWordWithString(c.text), c.found);
    }
    EXPECT_FALSE(manager.checkIllegalWordWithString(std::nullopt));

    // The C-string calls convert nothing: each expects text already in its own list's encoding, so
    // the same word in the other encoding is not found. Null counts as clean.
    EXPECT_TRUE(manager.checkIllegalWordInMenWithC("傻瓜"));
    EXPECT_FALSE(manager.checkIllegalWordInMenWithC(Gb("傻瓜").c_str())) << "the memory list is UTF-8";
    EXPECT_FALSE(manager.checkIllegalWordInMenWithC(nullptr));
    EXPECT_TRUE(manager.checkIllegalWordInFileWithC(Gb("文件禁词").c_str()));
    EXPECT_FALSE(manager.checkIllegalWordInFileWithC("文件禁词")) << "the file list is GB18030";
    EXPECT_FALSE(manager.checkIllegalWordInFileWithC(nullptr));
}

TEST_F(CheckIllegalManagerTest, ExchangeGivesGb18030) {
    // The literal is split because a hex escape takes in every hex digit that follows; "\xD0a"
    // would be read as one escape.
    EXPECT_EQ(LMCheckIllegalManager::exchangeC(std::string("中a")), "\xD6\xD0" "a");
    EXPECT_EQ(LMCheckIllegalManager::exchangeC(std::nullopt), "");
    // A byte that is not UTF-8 becomes one '?' and the text after it survives, which is why a file
    // word behind such a byte can still be found.
    EXPECT_EQ(LMCheckIllegalManager::exchangeC(std::string("a\xFF" "b")), "a?b");
}

// The blocks run in order and share the two folders. The bundled file written after the first
// block serves the next two, and the damaged Documents copy is gone when the fourth block damages
// the bundled file, so that block has no usable file left.
TEST_F(CheckIllegalManagerTest, ChoosesTheDocumentsCopyThenTheBundledOne) {
    const std::string bundled = wordfilter_test::WriteKqw({"bundled"});
    {
        SCOPED_TRACE("neither copy: built-in words only");
        LMCheckIllegalManager manager(Paths());
        EXPECT_EQ(manager.fileListPath(), "");
        EXPECT_TRUE(manager.checkIllegalWordWithString(std::string("idiot")));
        EXPECT_FALSE(manager.checkIllegalWordWithString(std::string("bundled")));
    }
    WriteFile(BundledCopy(), bundled);
    {
        SCOPED_TRACE("no Documents copy");
        LMCheckIllegalManager manager(Paths());
        EXPECT_EQ(manager.fileListPath(), BundledCopy());
        EXPECT_TRUE(manager.checkIllegalWordWithString(std::string("bundled")));
    }
    {
        SCOPED_TRACE("a damaged Documents copy is removed; the bundled copy serves");
        WriteFile(DocumentsCopy(), "damaged");
        LMCheckIllegalManager manager(Paths());
        EXPECT_EQ(manager.fileListPath(), BundledCopy());
        EXPECT_FALSE(wordfilter_test::Exists(DocumentsCopy()));
        EXPECT_TRUE(manager.checkIllegalWordWithString(std::string("bundled")));
    }
    {
        SCOPED_TRACE("a damaged bundled copy is never removed");
        // Dropping the last byte cuts into the four-byte checksum while the records stay whole.
        WriteFile(BundledCopy(), bundled.substr(0, bundled.size() - 1));
        LMCheckIllegalManager manager(Paths());
        EXPECT_EQ(manager.fileListPath(), "");
        EXPECT_TRUE(wordfilter_test::Exists(BundledCopy()));
        EXPECT_TRUE(manager.checkIllegalWordWithString(std::string("idiot")));
    }
    {
        SCOPED_TRACE("no folders at all");
        LMCheckIllegalManager manager(IllegalWordListPaths{});
        EXPECT_EQ(manager.fileListPath(), "");
        EXPECT_TRUE(manager.checkIllegalWordWithString(std::string("MORON")));
    }
}

TEST_F(CheckIllegalManagerTest, TheProcessWideManagerReadsTheConfiguredPaths) {
    WriteFile(DocumentsCopy(), wordfilter_test::WriteKqw({"configured"}));
    const IllegalWordListPaths paths = Paths();
    // The lambda holds its own copy of the paths, because the provider is process-wide and could
    // outlive this test's locals. It is set before the manager is first requested here.
    LMCheckIllegalManager::setWordListPaths([paths] { return paths; });
    LMCheckIllegalManager* manager = LMCheckIllegalManager::checkIllegalManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(LMCheckIllegalManager::checkIllegalManager(), manager);
    EXPECT_TRUE(manager->checkIllegalWordWithString(std::string("configured")));
    EXPECT_TRUE(manager->checkIllegalWordWithString(std::string("idiot")));
}

}  // namespace
