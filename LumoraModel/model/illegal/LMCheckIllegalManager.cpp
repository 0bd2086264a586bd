/*
 * Sets up the filter once and answers whether a text holds a forbidden word. The constructor loads
 * the built-in words, then tries the Documents copy and after it the bundled copy for the file
 * list. A query on UTF-8 text searches the built-in words directly and converts the text with
 * exchangeC for the file list. The process-wide instance takes its paths from the provider, so
 * that has to be registered before the first call of checkIllegalManager.
 */
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"

#include "LumoraModel/model/illegal/BuiltinIllegalWords.h"
#include "LumoraModel/model/illegal/WordListFile.h"
#include "platform/foundation/Encoding.h"

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex g_pathsLock;
std::function<IllegalWordListPaths()> g_pathsProvider;

// Keeps LoadFileList from being called for an absent path, so a missing copy is not logged as a
// refused one.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void LMCheckIllegalManager::setWordListPaths(std::function<IllegalWordListPaths()> provider) {
    std::lock_guard<std::mutex> lock(g_pathsLock);
    g_pathsProvider = std::move(provider);
}

LMCheckIllegalManager* LMCheckIllegalManager::checkIllegalManager() {
    // Initialised once even when several threads arrive together; a provider set later has no
    // effect on it. With no provider both paths stay empty and only the built-in words are
    // searched.
    static LMCheckIllegalManager* const instance = [] {
        IllegalWordListPaths paths;
        {
            std::lock_guard<std::mutex> lock(g_pathsLock);
            if (g_pathsProvider)
                paths = g_pathsProvider();
        }
        return new LMCheckIllegalManager(paths);  // lives until the process ends
    }();
    return instance;
}

LMCheckIllegalManager::LMCheckIllegalManager(const IllegalWordListPaths& paths) {
    m_filter.reset(CreateCheckIllegalWord());
    if (!m_filter) {
        std::fprintf(stderr, "word filter: no memory for the filter; texts are not checked\n");
        return;
    }
    const std::vector<const char*>& builtin = illegal::BuiltinIllegalWords();
    // A failure here is only logged; the file list is still tried.
    if (m_filter->LoadMemoryList(builtin.data(), static_cast<int>(builtin.size())) != 0)
        std::fprintf(stderr, "word filter: no memory for the built-in words\n");

    // Without a Documents folder the path stays empty, since appending to "" would name a file in
    // the root directory.
    const std::string documentsCopy =
        paths.documentsFolder.empty() ? std::string() : paths.documentsFolder + "/" + illegal::kWordListFileName;
    // Any non-zero result, damage or lack of memory, moves on to the bundled copy. If that fails
    // as well, the file list stays empty and so does m_fileListPath.
    if (IsRegularFile(documentsCopy) && m_filter->LoadFileList(documentsCopy.c_str(), DamagedWordFile::Remove) == 0) {
        m_fileListPath = documentsCopy;
        return;
    }
    if (IsRegularFile(paths.bundledWordList) &&
        m_filter->LoadFileList(paths.bundledWordList.c_str(), DamagedWordFile::Keep) == 0)
        m_fileListPath = paths.bundledWordList;
}

std::string LMCheckIllegalManager::exchangeC(std::optional<std::string_view> text) {
    if (!text)
        return std::string();
    return foundation::encodeText(*text, foundation::TextEncoding::Gb18030, foundation::ConversionMode::Lossy).text;
}

bool LMCheckIllegalManager::checkIllegalWordInMenWithC(const char* utf8Text) {
    // The filter's checks return true when no word was found, hence the negation; a null text or a
    // missing filter gives false.
    return utf8Text && m_filter && !m_filter->CheckMemoryList(utf8Text);
}

bool LMCheckIllegalManager::checkIllegalWordInFileWithC(const char* gb18030Text) {
    return gb18030Text && m_filter && !m_filter->CheckFileList(gb18030Text);
}

bool LMCheckIllegalManager::checkIllegalWordWithString(std::optional<std::string_view> utf8Text) {
    if (!utf8Text || !m_filter)
        return false;
    // Searched first, so a text with a built-in word is never converted.
    if (!m_filter->CheckMemoryList(*utf8Text))
        return true;
    return !m_filter->CheckFileList(exchangeC(utf8Text));
}
