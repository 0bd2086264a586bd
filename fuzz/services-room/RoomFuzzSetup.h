// A quiet process for the room manager's fuzzers: its own home, the main loop bound to this
// thread on the virtual clock, no network, and a logged-in user (id 88) in room 90.
#pragma once

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace room_fuzz {

inline std::shared_ptr<LMCurrentUserItem> setUp() {
    static std::shared_ptr<LMCurrentUserItem> user = [] {
        foundation::setLogSink([](std::string_view) {});
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-fuzz-XXXXXX").string();
        foundation::paths::setHomeOverride(std::filesystem::path(::mkdtemp(pattern.data())));
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
        auto made = std::make_shared<LMCurrentUserItem>();
        made->setID(88);
        LMWebClientManager::defaultWebClient().setCurrentUserItem(made);
        made->setUpCurrentRoomItemWithRoomItem(LMRoomItem(90, std::string("room")));
        return made;
    }();
    return user;
}

}  // namespace room_fuzz
