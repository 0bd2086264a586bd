// The illegal-word filter: a built-in memory list of UTF-8 words and a file list of GB18030
// words read from the word-list file.
//
// Each list is an immutable illegal::WordList published through a shared pointer; a check
// takes the current list under the lock and searches it without holding the lock, and a
// load builds the new list completely before swapping it in. So checks on any thread see
// either the old list or the new one, never a half-built one.
#pragma once

#include "LumoraModel/model/illegal/CriticalSection.h"
#include "LumoraModel/model/illegal/IllegalData.h"
#include "LumoraModel/model/illegal/WordList.h"

#include <memory>
#include <string>
#include <string_view>

enum class DamagedWordFile {
    Remove,  // a damaged downloaded copy goes, so the next start falls back to the bundled one
    Keep,    // the bundled copy is read-only
};

// Check results: true when the text is clean, false when a word was found.
class icheckillegal {
public:
    // 0 done, -1 no memory (the list is unchanged).
    virtual int LoadMemoryList(const char* const* words, int count) = 0;
    // 0 done, -4 unreadable or damaged file (the list is unchanged), -1 no memory.
    virtual int LoadFileList(const char* path, DamagedWordFile damaged = DamagedWordFile::Remove) = 0;
    virtual bool CheckAll(std::string_view text) = 0;
    virtual bool CheckFileList(std::string_view gb18030Text) = 0;
    virtual bool CheckMemoryList(std::string_view utf8Text) = 0;
    virtual void MaskAll(char* text) = 0;
    virtual void MaskFileList(char* text) = 0;
    virtual void MaskMemoryList(char* text) = 0;

protected:
    ~icheckillegal() = default;
};

class CCheckIllegalWord final : public icheckillegal {
public:
    CCheckIllegalWord();
    ~CCheckIllegalWord() = default;

    int LoadMemoryList(const char* const* words, int count) override;
    int LoadFileList(const char* path, DamagedWordFile damaged = DamagedWordFile::Remove) override;
    bool CheckAll(std::string_view text) override;
    bool CheckFileList(std::string_view gb18030Text) override;
    bool CheckMemoryList(std::string_view utf8Text) override;
    void MaskAll(char* text) override;
    void MaskFileList(char* text) override;
    void MaskMemoryList(char* text) override;

    // Replaces the file list by the word records (type 5) of a parsed list: 0, or -1
    // without memory (the list is unchanged).
    int ReplaceFileList(const CIllegalDataList& list);
    // Why the last LoadFileList answered -4 (empty after a success).
    std::string LastLoadReason();

private:
    std::shared_ptr<const illegal::WordList> MemoryList();
    std::shared_ptr<const illegal::WordList> FileList();

    kwc::CCriticalSection m_lock;  // guards both list pointers and the reason
    std::shared_ptr<const illegal::WordList> m_memoryList;
    std::shared_ptr<const illegal::WordList> m_fileList;
    std::string m_lastLoadReason;
};

// A filter with both lists empty, or null without memory.
CCheckIllegalWord* CreateCheckIllegalWord();
