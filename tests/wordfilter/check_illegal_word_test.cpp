/*
 * Drives CCheckIllegalWord, which keeps a memory list and a file list apart, through loading,
 * checking and masking. Loading answers 0 on success and a negative code on refusal; the checks
 * answer true for clean text and false when a word is found. LoadFile writes to one fixed path and
 * loads into the fixture's single filter, so consecutive loads in a test show what a new file does
 * to the list already held.
 */
#include "LumoraModel/model/illegal/CheckIllegalWord.h"
#include "tests/wordfilter/KqwWriter.h"
#include "tests/wordfilter/WordFilterTestSupport.h"

#include <gtest/gtest.h>

using wordfilter_test::Gb;
using wordfilter_test::KqwBuilder;
using wordfilter_test::TempFolder;
using wordfilter_test::WriteFile;

namespace {

class CheckIllegalWordTest : public ::testing::Test {
protected:
    // Writes a list file and loads it; answers LoadFileList's result.
    int LoadFile(const std::string& bytes, DamagedWordFile damaged = DamagedWordFile::Remove) {
        WriteFile(Path(), bytes);
        return filter.LoadFileList(Path().c_str(), damaged);
    }
    std::string Path() const { return folder / "Word_410.kqw"; }

    TempFolder folder;
    CCheckIllegalWord filter;
};

TEST_F(CheckIllegalWordTest, AFreshFilterFindsNothing) {
    std::unique_ptr<CCheckIllegalWord> created(CreateCheckIllegalWord());
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->CheckAll("anything"));
    EXPECT_TRUE(created->CheckMemoryList(""));
    EXPECT_TRUE(created->CheckFileList(""));
}

// The empty and null entries count towards the 4 passed in but add no word. "idiot" is still found
// after the second load and after the null array, so later calls add to the list without clearing
// it.
TEST_F(CheckIllegalWordTest, TheMemoryListIsAppendedAndSkipsEmptyWords) {
    const char* first[] = {"idiot", "", nullptr, "傻瓜"};
    ASSERT_EQ(filter.LoadMemoryList(first, 4), 0);
    const char* second[] = {"Moron"};
    ASSERT_EQ(filter.LoadMemoryList(second, 1), 0);
    EXPECT_EQ(filter.LoadMemoryList(nullptr, 3), 0);

    EXPECT_FALSE(filter.CheckMemoryList("you IDIOT"));
    EXPECT_FALSE(filter.CheckMemoryList("好傻瓜"));
    EXPECT_FALSE(filter.CheckMemoryList("moron!"));
    EXPECT_TRUE(filter.CheckMemoryList("a kind word"));
    EXPECT_TRUE(filter.CheckMemoryList(""));
    EXPECT_TRUE(filter.CheckFileList("idiot")) << "the memory list is not the file list";
    EXPECT_FALSE(filter.CheckAll("idiot"));
}

TEST_F(CheckIllegalWordTest, TheFileListTakesWordRecordsOnlyAndIsReplacedWhole) {
    ASSERT_EQ(LoadFile(KqwBuilder().Word(Gb("文件禁词")).Word("notice", 3).Word("").Word("SpamList").Bytes()), 0);
    EXPECT_FALSE(filter.CheckFileList(Gb("有文件禁词")));
    EXPECT_FALSE(filter.CheckFileList("a spamlist"));
    EXPECT_TRUE(filter.CheckFileList("a notice")) << "records of other types are no words";
    EXPECT_TRUE(filter.CheckFileList(Gb("干净的话")));
    EXPECT_TRUE(filter.CheckMemoryList(Gb("有文件禁词")));
    EXPECT_FALSE(filter.CheckAll("a spamlist"));

    // "another" contains the new word "other", while "a spamlist" is clean again because the
    // earlier words went with the old list.
    ASSERT_EQ(LoadFile(wordfilter_test::WriteKqw({"other"})), 0);
    EXPECT_TRUE(filter.CheckFileList("a spamlist"));
    EXPECT_FALSE(filter.CheckFileList("another"));
}

TEST_F(CheckIllegalWordTest, ARefusedFileKeepsThePreviousList) {
    ASSERT_EQ(LoadFile(wordfilter_test::WriteKqw({"kept"})), 0);
    // Ten bytes hold the header, count, type and length (8 bytes) and two bytes of the first text.
    // The 12-byte record has a correct checksum but is no whole number of 8-byte Blowfish blocks.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"checksum off by one", KqwBuilder().Word("new").Bytes(-1)},
        {"truncated", wordfilter_test::WriteKqw({"new"}).substr(0, 10)},
        {"wrong record length", KqwBuilder().RawRecord(5, std::string(12, '\x7F')).Bytes()},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadFile(c.bytes), -4);
        EXPECT_FALSE(wordfilter_test::Exists(Path())) << "a damaged copy is removed";
        EXPECT_FALSE(filter.LastLoadReason().empty());
        EXPECT_FALSE(filter.CheckFileList("still kept"));
        // No word of the refused file may slip in beside the kept list.
        EXPECT_TRUE(filter.CheckFileList("new"));
    }
    EXPECT_EQ(filter.LoadFileList((folder / "missing.kqw").c_str()), -4);
    EXPECT_EQ(filter.LoadFileList(nullptr), -4);
    EXPECT_FALSE(filter.CheckFileList("kept"));

    EXPECT_EQ(LoadFile("junk", DamagedWordFile::Keep), -4);
    EXPECT_TRUE(wordfilter_test::Exists(Path())) << "a read-only copy stays";

    // A successful load clears the reason left by the refusals before it.
    ASSERT_EQ(LoadFile(wordfilter_test::WriteKqw({"x"})), 0);
    EXPECT_EQ(filter.LastLoadReason(), "");
}

TEST_F(CheckIllegalWordTest, MaskingCoversBothListsInOrder) {
    const char* words[] = {"ab"};
    filter.LoadMemoryList(words, 1);
    ASSERT_EQ(LoadFile(wordfilter_test::WriteKqw({"cd", "**b"})), 0);

    // "Ab" stays because masking respects case, although the checks ignore it.
    std::string text = "ab cd Ab";
    filter.MaskMemoryList(text.data());
    EXPECT_EQ(text, "** cd Ab");
    text = "ab cd";
    filter.MaskFileList(text.data());
    EXPECT_EQ(text, "ab **");
    text = "ab cd";
    filter.MaskAll(text.data());
    EXPECT_EQ(text, "** **");
    // The memory list turns "abb" into "**b", which the file word "**b" then covers. In the
    // reverse order the file list would find nothing and the result would stay "**b".
    text = "abb";
    filter.MaskAll(text.data());  // "**b" appears only after the memory word was masked
    EXPECT_EQ(text, "***");
    filter.MaskAll(nullptr);
}

}  // namespace
