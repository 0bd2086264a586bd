/*
 * Checks word-list bytes, from a download or the bundled file, and puts them in place in a folder.
 * Both entry points end in Install, which parses the bytes in memory before it touches the disk
 * and then hands them to ReplaceAtomically. The start-up path first clears old temporary files and
 * stops early if the list in place loads. Failures come back as a result with a fault and a
 * reason, and running out of memory is turned into one too.
 */
#include "LumoraModel/model/illegal/WordListFile.h"

#include "LumoraModel/model/illegal/IllegalData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace illegal {

namespace {

std::size_t CountWords(const CIllegalDataList& list) {
    std::size_t count = 0;
    for (const CIllegalData& record : list.records)
        count += record.type == CIllegalData::kForbiddenWord;
    return count;
}

WordListInstall Refused(kwc::WordListFault fault, std::string reason, const char* what) {
    WordListInstall result;
    result.fault = fault;
    result.reason = std::move(reason);
    std::fprintf(stderr, "word list %s refused (%s): %s; keeping the current list\n", what,
                 kwc::WordListFaultName(fault), result.reason.c_str());
    return result;
}

// Call this straight after the failing call: a later close or unlink may overwrite errno.
std::string SystemError(const char* action, const std::string& path) {
    return std::string(action) + " " + path + ": " + std::strerror(errno);
}

// A write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the last
// 6. An interrupted call is repeated.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The temporary files' names: "." + the list's name + "." + six characters of mkstemp.
std::string TemporaryPrefix() { return std::string(".") + kWordListFileName + "."; }

// Writes a checked list to folder/Word_410.kqw through a temporary file; "" or the reason.
std::string ReplaceAtomically(std::string_view bytes, const std::string& folder) {
    const std::string target = folder + "/" + kWordListFileName;
    std::string temporary = folder + "/" + TemporaryPrefix() + "XXXXXX";
    // mkstemp replaces the six X's in place, so `temporary` names the real file from here on. It
    // lies in the target's folder because rename cannot cross file systems.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return SystemError("cannot create a temporary file in", folder);
    std::string failure;
    if (!WriteAll(fd, bytes))
        failure = SystemError("cannot write", temporary);
    else if (::fsync(fd) != 0)
        failure = SystemError("cannot sync", temporary);
    // The descriptor is closed even after a failed write or sync, and the earlier reason is kept.
    if (::close(fd) != 0 && failure.empty())
        failure = SystemError("cannot close", temporary);
    if (failure.empty()) {
        CIllegalDataList check;
        const kwc::WordListLoad load = LoadWordListFile(check, temporary);
        if (!load.ok)
            failure = "the written copy does not read back: " + load.reason;
    }
    if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure = SystemError("cannot rename the temporary file to", target);
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // Syncing the folder makes the rename itself last through a power loss. This is best effort:
    // the new list is already in place, so a failure here is not reported.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return "";
}

WordListInstall Install(std::string_view bytes, const std::string& folder, bool exact, const char* what) {
    try {
        CIllegalDataList list;
        const kwc::WordListLoad load = kwc::LoadFromBytes(list, bytes, exact);
        if (!load.ok)
            return Refused(load.fault, load.reason, what);
        // An empty folder would make the target "/Word_410.kqw", in the root directory.
        if (folder.empty())
            return Refused(kwc::WordListFault::Unreadable, "no Documents folder", what);
        std::string failure = ReplaceAtomically(bytes, folder);
        if (!failure.empty())
            return Refused(kwc::WordListFault::Unreadable, std::move(failure), what);
        WordListInstall result;
        result.installed = true;
        result.wordCount = CountWords(list);
        return result;
    } catch (const std::bad_alloc&) {
        return Refused(kwc::WordListFault::OutOfMemory, "no memory", what);
    }
}

// Temporary files a process that stopped mid-install left behind.
void RemoveLeftoverTemporaries(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    const std::string prefix = TemporaryPrefix();
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        // The prefix has 14 characters, so a leftover's name has exactly 20; the list itself lacks
        // the leading dot and does not match.
        if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix)
            leftovers.emplace_back(name);
    }
    ::closedir(directory);
    // Deletion waits until the scan is over, so the folder does not change under readdir. Files
    // are matched by name alone, so this must not run while another install is writing to the
    // folder.
    for (const std::string& name : leftovers) {
        const std::string path = folder + "/" + name;
        if (::unlink(path.c_str()) == 0)
            std::fprintf(stderr, "word list: removed %s, left by an install that did not finish\n", path.c_str());
    }
}

}  // namespace

WordListInstall InstallDownloadedWordList(std::string_view body, const std::string& documentsFolder) {
    return Install(body, documentsFolder, true, "download");
}

WordListInstall InstallBundledWordList(const std::string& bundledPath, const std::string& documentsFolder) {
    try {
        if (!documentsFolder.empty()) {
            RemoveLeftoverTemporaries(documentsFolder);
            CIllegalDataList current;
            const kwc::WordListLoad load = LoadWordListFile(current, documentsFolder + "/" + kWordListFileName);
            if (load.ok) {
                WordListInstall kept;
                kept.wordCount = CountWords(current);
                return kept;  // a sound copy is already in place
            }
        }
        std::string bytes, reason;
        if (!ReadWordListFile(bundledPath, bytes, reason))
            return Refused(kwc::WordListFault::Unreadable, std::move(reason), "bundle");
        // Unlike a download, the bundled list may have bytes after its checksum, and they are
        // copied along with the rest.
        return Install(bytes, documentsFolder, false, "bundle");
    } catch (const std::bad_alloc&) {
        return Refused(kwc::WordListFault::OutOfMemory, "no memory", "bundle");
    }
}

}  // namespace illegal
