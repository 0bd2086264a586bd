// For fuzz targets that drive the managers: a quiet log and a home of the target's own under
// the temporary folder; then the main loop on this thread with the network reachable, the
// services installed and every request of the web manager answered through a transport of
// the target's.
#pragma once

#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace fuzz_support {

// Quiets the log and gives the target a folder of its own for its home and files: the home
// a run names ($LUMORA_HOME: ctest's runs and replays name one in the build), else
// <temporary folder>/<name>; returns it, made, its home in "home".
inline std::filesystem::path FuzzHome(const std::string& name)
{
    foundation::setLogSink([](std::string_view) {});
    const char* given = std::getenv("LUMORA_HOME");
    const std::filesystem::path root =
        given && *given ? std::filesystem::path(given) : std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(root);
    foundation::paths::setHomeOverride(root / "home");
    return root;
}

// The main loop bound to this thread (on its virtual clock unless a target needs real
// time), the network reachable, the services installed, the web manager's requests handed to
// `transport`.
inline void StartManagers(LMWebClientManager::Transport transport, bool virtualClock = true)
{
    foundation::RunLoop::main().bindToCurrentThread();
    if (virtualClock)
        foundation::RunLoop::main().useVirtualClock(true);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    LMWebClientManager::installServices();
    LMWebClientManager::defaultWebClient().setTransport(std::move(transport));
}

}  // namespace fuzz_support
