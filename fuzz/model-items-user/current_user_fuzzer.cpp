// What the current user and the entered room read: the archived recent-room, recent-anchor
// and saved-account lists of the Documents folder, and the served JSON of purchases,
// recommended rooms and the room's login answer.
//
// Input: a selector byte (value mod 4: recent rooms, recent anchors, saved accounts, served
// JSON), then the file's or the answer's bytes.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        foundation::setLogSink([](std::string_view) {});
        foundation::paths::setHomeOverride(std::filesystem::temp_directory_path() /
                                           ("lumora-current-user-fuzz-" + std::to_string(getpid())));
        foundation::RunLoop::main().bindToCurrentThread();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    const int selector = data[0] % 4;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    LMCurrentUserItem user;
    if (selector < 3) {
        const char* file = selector == 0   ? LMCurrentUserItem::kRecentRoomListFile
                           : selector == 1 ? LMCurrentUserItem::kRecentAnchorsListFile
                                           : LMCurrentUserItem::kSavedAccountsFile;
        std::ofstream(foundation::paths::documents() / file, std::ios::binary) << bytes;
        if (selector == 2) {
            if (!LMCurrentUserItem::savedAccountList().is_object())
                std::abort();
        } else {
            const auto list = selector == 0 ? user.recentEnterRoomList() : user.recentEnterAnchorsList();
            if (list.size() > LMCurrentUserItem::kRecentListLimit)
                std::abort();
            for (const auto& entry : list)
                if (!entry.is_object())
                    std::abort();
            (void)user.recentRoomItemWithRoomID(1);
            (void)user.recentRoomItemWithAnchorsID(1);
        }
        return 0;
    }
    const auto parsed = foundation::json::parse(bytes);
    if (!parsed)
        return 0;
    user.addPurchaseValueWithList(*parsed);
    user.setRecommentRoomListWithList(*parsed);
    user.setUpCurrentRoomItemWithRoomItem(LMRoomItem(foundation::Json::object()));
    user.setCurrentRoomValuesWithDic(*parsed);
    if (auto room = user.currentRoomItem())
        (void)room->navTitle();
    return 0;
}
