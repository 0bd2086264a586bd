/*
 * Tests how a word list gets into the Documents folder, using real files in temporary folders. A
 * download replaces the copy there only if it is sound, while the bundled list only fills in for a
 * missing or damaged copy. Each test sets up the folder, runs an installer and compares the
 * target's bytes with what should be there; the number of entries shows whether a temporary file
 * was left. DocumentsListHas goes one step further and loads the copy into a filter.
 */
#include "LumoraModel/model/illegal/CheckIllegalWord.h"
#include "LumoraModel/model/illegal/WordListFile.h"
#include "tests/support/FifoReaderWatch.h"
#include "tests/wordfilter/KqwWriter.h"
#include "tests/wordfilter/WordFilterTestSupport.h"

#include <gtest/gtest.h>


using kwc::WordListFault;
using wordfilter_test::Gb;
using wordfilter_test::KqwBuilder;
using wordfilter_test::ReadFile;
using wordfilter_test::TempFolder;
using wordfilter_test::WriteFile;

namespace {

class WordListInstallTest : public ::testing::Test {
protected:
    std::string Target() const { return documents / illegal::kWordListFileName; }

    // The file list a fresh filter reads from the Documents copy.
    bool DocumentsListHas(const std::string& gbText) {
        // A new filter is needed each time: one that already held a list could answer from it if
        // the load failed.
        CCheckIllegalWord filter;
        EXPECT_EQ(filter.LoadFileList(Target().c_str(), DamagedWordFile::Keep), 0);
        // CheckFileList returns true for a text without listed words, hence the negation.
        return !filter.CheckFileList(gbText);
    }

    TempFolder documents;
    TempFolder bundle;
};

TEST_F(WordListInstallTest, ASoundDownloadReplacesTheListInPlace) {
    WriteFile(Target(), wordfilter_test::WriteKqw({Gb("旧词")}));
    const std::string body = wordfilter_test::WriteKqw({Gb("新词"), "fresh"});

    const illegal::WordListInstall result = illegal::InstallDownloadedWordList(body, documents.path());
    ASSERT_TRUE(result.installed) << result.reason;
    EXPECT_EQ(result.wordCount, 2u);
    EXPECT_EQ(ReadFile(Target()), body);
    EXPECT_EQ(documents.EntryCount(), 1u) << "no temporary file stays behind";
    EXPECT_TRUE(DocumentsListHas(Gb("有新词")));
    // The old word is gone, so the download replaces the list and is not merged into it.
    EXPECT_FALSE(DocumentsListHas(Gb("有旧词")));
}

TEST_F(WordListInstallTest, ABadDownloadKeepsTheLastGoodList) {
    const std::string previous = wordfilter_test::WriteKqw({Gb("旧词")});
    const std::string next = wordfilter_test::WriteKqw({Gb("新词")});
    // The sound list next is refused once two bytes follow it, so downloads are loaded with the
    // exact size required. In the error page the "40" after "<html>" is read as the length 0x3034
    // = 12340, which is no multiple of 8.
    const struct {
        const char* name;
        std::string body;
        WordListFault fault;
    } cases[] = {
        {"checksum off by one", KqwBuilder().Word(Gb("新词")).Bytes(1), WordListFault::ChecksumMismatch},
        {"truncated", next.substr(0, next.size() - 1), WordListFault::Truncated},
        {"wrong record length", KqwBuilder().RawRecord(5, std::string(12, 'x')).Bytes(), WordListFault::BadRecordLength},
        {"trailing bytes", next + "\r\n", WordListFault::TrailingBytes},
        {"empty body", "", WordListFault::Empty},
        {"error page", "<html>404 Not Found</html>", WordListFault::BadRecordLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good list is written again for each case, so one that wrongly replaced it cannot
        // spoil the next.
        WriteFile(Target(), previous);
        const illegal::WordListInstall result = illegal::InstallDownloadedWordList(c.body, documents.path());
        EXPECT_FALSE(result.installed);
        EXPECT_EQ(result.fault, c.fault) << result.reason;
        EXPECT_FALSE(result.reason.empty());
        EXPECT_EQ(ReadFile(Target()), previous);
        // A single entry means the target alone: a refused download leaves no temporary file
        // either.
        EXPECT_EQ(documents.EntryCount(), 1u);
        EXPECT_TRUE(DocumentsListHas(Gb("有旧词")));
    }
}

TEST_F(WordListInstallTest, AFailedWriteRefusesAndLeavesNothingBehind) {
    // The temporary file is created in the destination folder, so a missing folder fails at that
    // first step, before any rename.
    const illegal::WordListInstall missing =
        illegal::InstallDownloadedWordList(wordfilter_test::WriteKqw({"abc"}), documents / "no-such-folder");
    EXPECT_FALSE(missing.installed);
    EXPECT_NE(missing.reason.find("temporary"), std::string::npos) << missing.reason;

    // The rename cannot replace a non-empty folder of the list's name.
    std::filesystem::create_directory(Target());
    // This file makes the folder non-empty and later shows that the failed install left its
    // contents alone.
    WriteFile(Target() + "/keep", "x");
    const illegal::WordListInstall result =
        illegal::InstallDownloadedWordList(wordfilter_test::WriteKqw({"new"}), documents.path());
    EXPECT_FALSE(result.installed);
    EXPECT_NE(result.reason.find("rename"), std::string::npos) << result.reason;
    // The one entry is the folder that stands in the target's place.
    EXPECT_EQ(documents.EntryCount(), 1u) << "the temporary file is removed";
    EXPECT_EQ(ReadFile(Target() + "/keep"), "x");
}

TEST_F(WordListInstallTest, TemporariesLeftByAnInstallCutShortGoAtStart) {
    const std::string bundledPath = bundle / illegal::kWordListFileName;
    WriteFile(bundledPath, wordfilter_test::WriteKqw({Gb("包内词")}));
    const std::string sound = wordfilter_test::WriteKqw({Gb("下载词")});
    WriteFile(Target(), sound);
    // What a crash between writing and renaming leaves, and names that only look alike.
    WriteFile(documents / ".Word_410.kqw.a1B2c3", sound.substr(0, 7));
    // A leftover is recognised by its name: a dot, the list's name, another dot and six
    // characters. This one goes although its content is a sound list. The next name has seven
    // characters at the end and the one after it lacks the leading dot, so both stay.
    WriteFile(documents / ".Word_410.kqw.zzzzzz", sound);
    WriteFile(documents / ".Word_410.kqw.longer1", "x");
    WriteFile(documents / "Word_410.kqw.a1B2c3", "x");
    testing::internal::CaptureStderr();
    const illegal::WordListInstall result = illegal::InstallBundledWordList(bundledPath, documents.path());
    const std::string console = testing::internal::GetCapturedStderr();
    // The clean-up runs even though nothing is installed.
    EXPECT_FALSE(result.installed) << "the sound copy stays";
    EXPECT_FALSE(wordfilter_test::Exists(documents / ".Word_410.kqw.a1B2c3"));
    EXPECT_FALSE(wordfilter_test::Exists(documents / ".Word_410.kqw.zzzzzz"));
    EXPECT_TRUE(wordfilter_test::Exists(documents / ".Word_410.kqw.longer1"));
    EXPECT_TRUE(wordfilter_test::Exists(documents / "Word_410.kqw.a1B2c3"));
    EXPECT_EQ(ReadFile(Target()), sound);
    EXPECT_NE(console.find("left by an install that did not finish"), std::string::npos) << console;
}

TEST_F(WordListInstallTest, TheBundledListFillsAMissingOrDamagedCopyAndIsNeverTouched) {
    const std::string bundled = wordfilter_test::WriteKqw({Gb("包内词")});
    const std::string bundledPath = bundle / illegal::kWordListFileName;
    WriteFile(bundledPath, bundled);

    {
        SCOPED_TRACE("no copy yet");
        // The blocks below share one target, and each puts it into the state it needs first.
        const illegal::WordListInstall result = illegal::InstallBundledWordList(bundledPath, documents.path());
        EXPECT_TRUE(result.installed) << result.reason;
        EXPECT_EQ(ReadFile(Target()), bundled);
    }
    {
        SCOPED_TRACE("a sound downloaded copy stays");
        const std::string downloaded = wordfilter_test::WriteKqw({Gb("下载词"), "x"});
        WriteFile(Target(), downloaded);
        const illegal::WordListInstall result = illegal::InstallBundledWordList(bundledPath, documents.path());
        EXPECT_FALSE(result.installed);
        // No fault together with installed being false means the existing copy was kept; the word
        // count is then that copy's, not the bundle's.
        EXPECT_EQ(result.fault, WordListFault::None);
        EXPECT_EQ(result.wordCount, 2u);
        EXPECT_EQ(ReadFile(Target()), downloaded);
    }
    {
        SCOPED_TRACE("a damaged copy is replaced");
        WriteFile(Target(), "garbage");
        EXPECT_TRUE(illegal::InstallBundledWordList(bundledPath, documents.path()).installed);
        EXPECT_EQ(ReadFile(Target()), bundled);
    }
    {
        SCOPED_TRACE("a FIFO in the copy's place is replaced without being opened");
        ASSERT_TRUE(lumora::testing::putFifoAt(Target()));
        // The watch has to be in place before the install, or a reader could come and go unseen.
        // Opening a FIFO for reading normally blocks until a writer appears, so an installer that
        // tried to load it could hang.
        lumora::testing::FifoReaderWatch readers(Target());
        EXPECT_TRUE(illegal::InstallBundledWordList(bundledPath, documents.path()).installed);
        EXPECT_EQ(readers.readersSeen(), 0);
        EXPECT_EQ(ReadFile(Target()), bundled);
        EXPECT_TRUE(DocumentsListHas(Gb("包内词")));
    }
    {
        SCOPED_TRACE("a damaged bundle changes nothing");
        // Nine bytes hold the header, the count, the record's type and length (1 + 4 + 1 + 2 = 8)
        // and only one byte of its text.
        WriteFile(bundledPath, bundled.substr(0, 9));
        // The copy is damaged as well, so the installer has a reason to replace it and only the
        // bundle's own fault stops it.
        WriteFile(Target(), "garbage");
        const illegal::WordListInstall result = illegal::InstallBundledWordList(bundledPath, documents.path());
        EXPECT_FALSE(result.installed);
        EXPECT_EQ(result.fault, WordListFault::Truncated);
        EXPECT_EQ(ReadFile(Target()), "garbage");
    }
    // The bundled file is copied, not moved, so it can serve again.
    EXPECT_TRUE(wordfilter_test::Exists(bundledPath));
    EXPECT_FALSE(illegal::InstallBundledWordList(bundle / "missing.kqw", documents.path()).installed);
}

}  // namespace
