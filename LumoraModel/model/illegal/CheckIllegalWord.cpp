/*
 * Builds, publishes and queries the two word lists. The loaders collect CIllegalWord objects into
 * a fresh WordList and store its pointer under m_lock, while the checks and masks fetch that
 * pointer through MemoryList() or FileList() and work on it unlocked. LoadFileList parses a file
 * into records and hands them to ReplaceFileList, which swaps the file list. Memory words are
 * added to those already there, whereas file words replace the previous set.
 */
#include "LumoraModel/model/illegal/CheckIllegalWord.h"

#include <cstdio>
#include <new>
#include <unistd.h>
#include <utility>

using illegal::WordEncoding;
using illegal::WordList;

CCheckIllegalWord::CCheckIllegalWord()
    : m_memoryList(std::make_shared<const WordList>(WordEncoding::Utf8, std::vector<WordList::Word>{})),
      m_fileList(std::make_shared<const WordList>(WordEncoding::Gb18030, std::vector<WordList::Word>{})) {}

CCheckIllegalWord* CreateCheckIllegalWord() {
    try {
        // The nothrow form covers only the filter object itself; the two empty lists its
        // constructor makes can still throw bad_alloc, hence the try.
        return new (std::nothrow) CCheckIllegalWord();
    } catch (const std::bad_alloc&) {
        return nullptr;  // the empty lists could not be made
    }
}

std::shared_ptr<const WordList> CCheckIllegalWord::MemoryList() {
    kwc::CAutoCriticalSection lock(m_lock);
    return m_memoryList;
}

std::shared_ptr<const WordList> CCheckIllegalWord::FileList() {
    kwc::CAutoCriticalSection lock(m_lock);
    return m_fileList;
}

int CCheckIllegalWord::LoadMemoryList(const char* const* words, int count) {
    try {
        const std::shared_ptr<const WordList> current = MemoryList();
        // Starts from the words already published, so calls add up: 3 words, then 2 more, give 5.
        // Null and empty entries are skipped, and a null array just publishes the same words
        // again.
        std::vector<WordList::Word> merged = current->Words();
        for (int i = 0; words && i < count; ++i) {
            if (!words[i] || !*words[i])
                continue;
            auto word = std::make_shared<CIllegalWord>(WordEncoding::Utf8);
            word->SetWord(words[i]);
            merged.push_back(std::move(word));
        }
        auto next = std::make_shared<const WordList>(WordEncoding::Utf8, std::move(merged));
        // Locked only now that the list is complete, so a concurrent check waits for no more than
        // a pointer swap.
        kwc::CAutoCriticalSection lock(m_lock);
        m_memoryList = std::move(next);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int CCheckIllegalWord::ReplaceFileList(const CIllegalDataList& list) {
    try {
        std::vector<WordList::Word> words;
        for (const CIllegalData& record : list.records) {
            if (record.type != CIllegalData::kForbiddenWord)
                continue;
            auto word = std::make_shared<CIllegalWord>(WordEncoding::Gb18030);
            word->SetWord(record.text.c_str());  // an empty text stays an unset word
            words.push_back(std::move(word));
        }
        auto next = std::make_shared<const WordList>(WordEncoding::Gb18030, std::move(words));
        kwc::CAutoCriticalSection lock(m_lock);
        m_fileList = std::move(next);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int CCheckIllegalWord::LoadFileList(const char* path, DamagedWordFile damaged) {
    if (!path)
        return -4;
    CIllegalDataList list;
    const kwc::WordListLoad load = LoadWordListFile(list, path);
    if (!load.ok) {
        // A memory shortage tells nothing about the file, so this returns before the branch that
        // may delete it and leaves the last reason as it was.
        if (load.fault == kwc::WordListFault::OutOfMemory)
            return -1;
        std::fprintf(stderr, "word list %s refused (%s): %s; keeping the current list\n", path,
                     kwc::WordListFaultName(load.fault), load.reason.c_str());
        if (damaged == DamagedWordFile::Remove)
            ::unlink(path);
        kwc::CAutoCriticalSection lock(m_lock);
        m_lastLoadReason = load.reason;
        return -4;
    }
    const int result = ReplaceFileList(list);
    if (result == 0) {
        kwc::CAutoCriticalSection lock(m_lock);
        m_lastLoadReason.clear();
    }
    return result;
}

std::string CCheckIllegalWord::LastLoadReason() {
    kwc::CAutoCriticalSection lock(m_lock);
    return m_lastLoadReason;
}

// The temporary shared pointer lives until the end of the statement, so a load that swaps the list
// meanwhile can't free the one being searched. The result is negated because Contains() reports a
// hit and the check reports its absence.
bool CCheckIllegalWord::CheckMemoryList(std::string_view utf8Text) { return !MemoryList()->Contains(utf8Text); }

bool CCheckIllegalWord::CheckFileList(std::string_view gb18030Text) { return !FileList()->Contains(gb18030Text); }

bool CCheckIllegalWord::CheckAll(std::string_view text) {
    if (MemoryList()->Contains(text))
        return false;
    return !FileList()->Contains(text);
}

void CCheckIllegalWord::MaskMemoryList(char* text) { MemoryList()->Mask(text); }

void CCheckIllegalWord::MaskFileList(char* text) { FileList()->Mask(text); }

void CCheckIllegalWord::MaskAll(char* text) {
    MaskMemoryList(text);
    // Runs over the text as the first pass left it, so bytes already turned into asterisks no
    // longer match a file word.
    MaskFileList(text);
}
