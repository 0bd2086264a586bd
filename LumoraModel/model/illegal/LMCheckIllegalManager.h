// The application's one question to the word filter: does this text hold a forbidden word.
//
// The built-in words are checked against the UTF-8 text, the word-list file's words against
// its GB18030 form. The file list comes from Documents/Word_410.kqw, or from the bundled
// copy when the Documents copy is missing or damaged; a damaged Documents copy is removed,
// the bundled one never.
#pragma once

#include "LumoraModel/model/illegal/CheckIllegalWord.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct IllegalWordListPaths {
    std::string documentsFolder;  // the application's Documents folder; "" when there is none
    std::string bundledWordList;  // the bundled Word_410.kqw; "" when there is none
};

class LMCheckIllegalManager {
public:
    // The process-wide manager, made on first use with the paths of setWordListPaths.
    static LMCheckIllegalManager* checkIllegalManager();
    // Where the process-wide manager finds the word-list files; set before its first use.
    static void setWordListPaths(std::function<IllegalWordListPaths()> provider);

    // Makes the filter and loads both lists.
    explicit LMCheckIllegalManager(const IllegalWordListPaths& paths);
    LMCheckIllegalManager(const LMCheckIllegalManager&) = delete;
    LMCheckIllegalManager& operator=(const LMCheckIllegalManager&) = delete;

    // The GB18030 bytes of a UTF-8 text (nullopt as the empty text); a byte that is not
    // UTF-8 becomes '?', so the rest of the text is still checked.
    static std::string exchangeC(std::optional<std::string_view> text);

    // True when the UTF-8 C string holds a built-in word; false for null.
    bool checkIllegalWordInMenWithC(const char* utf8Text);
    // True when the GB18030 C string holds a word of the file list; false for null.
    bool checkIllegalWordInFileWithC(const char* gb18030Text);
    // True when the text holds a built-in word or a word of the file list; false for nullopt.
    bool checkIllegalWordWithString(std::optional<std::string_view> utf8Text);

    // The file the file list was read from; "" when only the built-in words are searched.
    const std::string& fileListPath() const { return m_fileListPath; }

private:
    std::unique_ptr<CCheckIllegalWord> m_filter;  // null only when memory ran out
    std::string m_fileListPath;
};
