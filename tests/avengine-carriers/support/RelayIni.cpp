/*
 * Writes a KQSocket.ini naming a host, and a port unless it is 0, into a new temporary folder and
 * makes that the working directory of the whole process until the object is destroyed.
 */
#include "tests/avengine-carriers/support/RelayIni.h"

#include "tests/avengine-carriers/support/Daemon.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace carrierstest {

ScopedRelayIni::ScopedRelayIni(const std::string& host, int port)
{
    char cwd[PATH_MAX] = {};
    if (getcwd(cwd, sizeof cwd))
        previous_ = cwd;
    char pattern[] = "/tmp/carrier-ini-XXXXXX";
    if (mkdtemp(pattern))
        dir_ = pattern;
    std::string text = "[Server]\nIP=" + host + "\n";
    if (port)
        text += "Port=" + std::to_string(port) + "\n";
    WriteFile(dir_ + "/KQSocket.ini", text);
    if (chdir(dir_.c_str()) != 0)
        std::perror("chdir");
}

ScopedRelayIni::~ScopedRelayIni()
{
    // Goes back first, then deletes the file, since rmdir removes only an empty folder.
    if (!previous_.empty() && chdir(previous_.c_str()) != 0)
        std::perror("chdir");
    std::remove((dir_ + "/KQSocket.ini").c_str());
    rmdir(dir_.c_str());
}

}  // namespace carrierstest
