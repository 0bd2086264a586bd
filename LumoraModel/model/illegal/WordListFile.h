// Putting a word-list file in place in the Documents folder.
//
// The copy there is replaced only by a list that was read and checked completely: the
// bytes are parsed in memory, written to a temporary file beside the target, synced, read
// back, and then renamed over the target. A refused list leaves the current file as it
// was and its reason goes to the console. The bundled copy is only ever read.
#pragma once

#include "LumoraModel/model/illegal/StandardSerialize.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace illegal {

inline constexpr const char* kWordListFileName = "Word_410.kqw";

struct WordListInstall {
    bool installed = false;
    kwc::WordListFault fault = kwc::WordListFault::None;
    std::string reason;        // why the list was not installed
    std::size_t wordCount = 0; // forbidden-word records of the installed list
};

// For the web manager's download of the word list: installs `body` (the whole reply body)
// as documentsFolder/Word_410.kqw. Besides the checks of the reader, bytes after the
// checksum refuse the body (a download must be exactly one list).
WordListInstall InstallDownloadedWordList(std::string_view body, const std::string& documentsFolder);

// At start: removes temporary files that an install cut short left in documentsFolder (with
// a console line each), then copies the bundled list to documentsFolder/Word_410.kqw when
// no sound copy is there yet (missing or damaged). A sound copy, bundled or downloaded, is kept: the answer
// is then not installed, with no fault and the kept copy's word count.
WordListInstall InstallBundledWordList(const std::string& bundledPath, const std::string& documentsFolder);

}  // namespace illegal
