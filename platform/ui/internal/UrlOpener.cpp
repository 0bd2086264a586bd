/*
 * Decides whether an address is a web one, builds the command that opens it and starts that
 * command as a separate process. Started process ids go into one list shared by the whole process
 * and guarded by a mutex; each launch that gets as far as spawning first collects the children
 * that have ended, so no thread has to wait for them.
 */
#include "platform/ui/internal/UrlOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <mutex>

extern char** environ;

namespace ui::internal {

namespace {

// The prefix must be given in lower case, since only the text is lowered.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Children started and not yet collected.
std::mutex& childrenMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<pid_t>& children() {
    static std::vector<pid_t> pids;
    return pids;
}

// The caller holds childrenMutex(). Waiting for the listed ids one by one leaves the process's
// other children to whoever started them.
void collectEnded() {
    std::vector<pid_t>& pids = children();
    std::erase_if(pids, [](pid_t pid) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A result of 0 means still running, so the id stays; on an error there is nothing left to
        // wait for, so it is dropped.
        return done == pid || done < 0;
    });
}

}  // namespace

bool isWebAddress(std::string_view url) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::vector<std::string> urlOpenerCommand(const std::string& url) { return {"xdg-open", url}; }

bool launchDetached(const std::vector<std::string>& command) {
    if (command.empty()) return false;
    std::vector<char*> argv;
    // The pointers lead into the strings of `command`, which must stay unchanged until the spawn
    // below returns.
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    // The actions run in this order in the child: descriptor 2 copies 1 after that is on
    // /dev/null, and everything from 3 up is closed last.
    bool ready = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                 ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                 ::posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
                 ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    // The child starts with every signal at its default and none blocked, whatever this
    // process ignores, in a session of its own (a terminal's interrupt is not for it).
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    // SIGKILL and SIGSTOP cannot have their handling changed, so they are left out of the set to
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    ready = ready && ::posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
            ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSID) == 0;
    pid_t pid = 0;
    // Held from collecting to adding the new id, so concurrent launches do not change the list at
    // once.
    std::lock_guard<std::mutex> lock(childrenMutex());
    collectEnded();
    // Skipped when a setup step failed; the attributes and actions are still destroyed below. True
    // says that the process was started, not that it succeeded.
    if (ready) ready = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (ready) children().push_back(pid);
    return ready;
}

}  // namespace ui::internal
