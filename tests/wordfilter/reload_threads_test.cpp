/*
 * Checks that a filter can be used from several threads while its file list is being replaced. Two
 * checker threads run texts whose right answer is the same under either list, and the reloader
 * swaps the lists and sets a flag when it finishes. Wrong answers go into one atomic counter, read
 * after the joins.
 */
#include "LumoraModel/model/illegal/CheckIllegalWord.h"
#include "tests/wordfilter/KqwWriter.h"
#include "tests/wordfilter/WordFilterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using wordfilter_test::Gb;
using wordfilter_test::WriteFile;

namespace {

// Two threads check texts while a third keeps replacing the file list with one of two lists
// (and now and then fails to read a damaged one). Every check must see one whole list.
TEST(WordFilterThreads, ChecksStayConsistentWhileTheFileListIsReloaded) {
    wordfilter_test::TempFolder folder;
    const std::string listA = folder / "a.kqw", listB = folder / "b.kqw", damaged = folder / "bad.kqw";
    WriteFile(listA, wordfilter_test::WriteKqw({Gb("共同词"), "alpha"}));
    WriteFile(listB, wordfilter_test::WriteKqw({Gb("共同词"), "beta"}));
    // The argument 1 shifts the checksum by one, so the file is refused although its record is
    // sound.
    WriteFile(damaged, wordfilter_test::KqwBuilder().Word("gamma").Bytes(1));

    CCheckIllegalWord filter;
    const char* builtin[] = {"idiot"};
    ASSERT_EQ(filter.LoadMemoryList(builtin, 1), 0);
    ASSERT_EQ(filter.LoadFileList(listA.c_str(), DamagedWordFile::Keep), 0);

    // Both lists catch the first two texts, so a pass means a missing or half-filled list. The
    // third holds only the damaged file's word, so it must pass.
    const std::string common = Gb("有共同词"), both = "alpha and beta", neutral = Gb("干净") + " gamma";
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    auto checker = [&](bool all) {
        long rounds = 0;
        do {
            if (filter.CheckFileList(common)) ++faults;
            if (filter.CheckFileList(both)) ++faults;
            if (!filter.CheckFileList(neutral)) ++faults;
            if (all && filter.CheckAll("you idiot")) ++faults;
            ++rounds;
        } while (!done.load() || rounds < 100);
    };
    std::thread first(checker, false), second(checker, true);
    std::thread reloader([&] {
        // The last turn, 299, is odd and not a multiple of 25, so list A is what remains.
        for (int i = 0; i < 300; ++i) {
            if (filter.LoadFileList((i % 2 ? listA : listB).c_str(), DamagedWordFile::Keep) != 0) ++faults;
            if (i % 25 == 0 && filter.LoadFileList(damaged.c_str(), DamagedWordFile::Keep) != -4) ++faults;
        }
        done = true;
    });
    reloader.join();
    first.join();
    second.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_FALSE(filter.CheckFileList("alpha")) << "the last list loaded was list A";
    EXPECT_TRUE(filter.CheckFileList("beta"));
}

}  // namespace
