// Replies of the directory and show-wall services fed through the managers' own routing:
// the first byte picks the request, the rest is the reply body its (stand-in) transport
// answers with. Room-list and pay-check XML, anchor, space, top-list and rose JSON, and
// the key=value version and room-information readers. Before each input the managers get
// a recording delegate, an empty request list and an idle main loop.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the web manager's delegate and both of its lookup listeners, so one object
// receives whatever a reply leads to. Room lists may be null: a null or an empty list adds 1 and a
// list of three adds 4, which also makes the callback read the list it was given.
struct Screen : LMWebClientDelegate, LMRoomLookupListener, LMMediaLookupListener {
    size_t calls = 0;
    void OnSearchNameResult(const RoomList& rooms) override { calls += rooms ? rooms->size() + 1 : 1; }
    void OnRoomTopCountList(const RoomList& rooms) override { calls += rooms ? rooms->size() + 1 : 1; }
    void OnAnchorsList(const AnchorList& anchors, const std::string&) override { calls += anchors.size() + 1; }
    void enterRoom() override { ++calls; }
    void onGetRoomLoginInfoFailed(const std::string&) override { ++calls; }
    void OnGetRoomMicCifInfo(const std::optional<std::string>&) override { ++calls; }
};

struct Wall : LMOtherWebClientDelegate {
    size_t calls = 0;
    // Claims every selector, including those this struct does not override; calls for these go to
    // the base class.
    bool implements(Selector) const override { return true; }
    // Needs the null test because the list is dereferenced; the user list below arrives by
    // reference and does not.
    void OnTopList(const TopList& list) override { calls += list ? list->size() + 1 : 1; }
    void OnGetSpaceUserRank(const Users& users) override { calls += users.size() + 1; }
    void OnGetSpaceAllErrorCode(const std::string&, const std::string&) override { ++calls; }
};

using Send = std::function<void(LMWebClientManager&, LMOtherWebClientManager&, uint8_t)>;

// The order and number of entries are part of the input format: the first byte is reduced modulo
// the size, so adding, removing or moving an entry makes a saved input run a different request.
// The last argument is the quotient left over from that choice, which only the getListWithTypeId
// entry uses.
const std::vector<Send>& requests() {
    static const std::vector<Send> all = {
        [](auto& web, auto&, uint8_t) { web.getRoomIPWithRoomIDPart2(10001); },
        [](auto& web, auto&, uint8_t) { web.searchRoomListAccordeName("欢乐"); },
        [](auto& web, auto&, uint8_t) { web.getMediaRecommentList(10001); },
        [](auto& web, auto&, uint8_t) { web.getRoomTopCountList(5); },
        [](auto& web, auto&, uint8_t) { web.searchRoomListAccordeID(10001); },
        [](auto& web, auto&, uint8_t) { web.getHotUserThemeList(); },
        [](auto& web, auto&, uint8_t) { web.getHotUserList("1", 0, 20); },
        [](auto& web, auto&, uint8_t) { web.getSearchanchorsList("x", 0, 20); },
        [](auto& web, auto&, uint8_t) { web.getHotUserOnline({"1", "2"}); },
        [](auto& web, auto&, uint8_t) { web.getSaveAnchorsList(); },
        [](auto& web, auto&, uint8_t) { web.switchSaveAnchors(true, 7); },
        [](auto& web, auto&, uint8_t) { web.getLumoraVersionIsCheckNetWork(true); },
        [](auto& web, auto&, uint8_t) { web.getRoomInfo(10001); },
        [](auto&, auto& other, uint8_t) { other.selectPayChecks("1", "2"); },
        [](auto&, auto& other, uint8_t) { other.getPayChecks("1", "2"); },
        [](auto&, auto& other, uint8_t pick) { other.getListWithTypeId(pick % 3, pick / 3 % 4); },
        [](auto&, auto& other, uint8_t) { other.getSpaceUserInfo("1"); },
        [](auto&, auto& other, uint8_t) { other.getSpaceUserPhoto("1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpaceUserMessageContent("1", "1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpaceUserRecent("1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpaceUserFollows("1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpaceUserMessage("1", "1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpacePhotoComments("1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpaceMessageComments("1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpacePhotoScorllPhoto("1", "1", 0, 10); },
        [](auto&, auto& other, uint8_t) { other.getSpaceUserRank(); },
        [](auto&, auto& other, uint8_t) { other.getUserFlowerInfo(1); },
        [](auto&, auto& other, uint8_t) { other.getUserEggState("1", "2"); },
    };
    return all;
}

// Runs the setup in the initialiser of a static local, so later inputs reuse the same home, loop
// and user. The home, network state and loop are set before the web manager is first asked for
// here.
void setUpOnce() {
    static bool done = [] {
        foundation::setLogSink([](std::string_view) {});
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "lumora-directory-fuzz";
        std::filesystem::create_directories(home);
        foundation::paths::setHomeOverride(home);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        auto user = std::make_shared<LMCurrentUserItem>();
        user->setID(1);
        // Puts the user in room 10001, the same id the room requests pass.
        user->setUpCurrentRoomItemWithRoomItem(LMRoomItem(10001, std::string("x")));
        LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    setUpOnce();
    // Without a first byte there is no request to pick, and size - 1 below would wrap round.
    if (size < 1) return 0;
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    LMOtherWebClientManager& other = LMOtherWebClientManager::defaultWebClient();
    Screen screen;
    Wall wall;
    // The managers outlive this call but the two receivers are locals, so each pointer set here
    // has to be cleared before the normal return.
    web.setDelegate(&screen);
    web.setRoomLookupListener(&screen);
    web.setMediaLookupListener(&screen);
    other.setDelegate(&wall);

    // Built from pointer and length, so NUL bytes stay in the body; a one-byte input gives an
    // empty reply.
    const std::string body(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    // Posts the answer instead of calling done directly, so the request call returns before its
    // reply is handled. Any further request sent while handling it gets the same body with status
    // 200. The body is captured by value because the posted task runs after this function has
    // returned.
    web.setTransport([body](foundation::HttpRequest, foundation::HttpClient::Completion done) {
        foundation::RunLoop::main().post([body, done = std::move(done)] {
            foundation::HttpResponse response;
            response.status = 200;
            response.body = body;
            done(response);
        });
    });
    const std::vector<Send>& all = requests();
    // Remainder and quotient split one byte into two choices. With 28 entries, byte 127 gives
    // index 15 and pick 4, which calls getListWithTypeId(1, 1).
    all[bytes[0] % all.size()](web, other, static_cast<uint8_t>(bytes[0] / all.size()));
    // Delivers the posted replies while the receivers are still alive.
    foundation::RunLoop::main().runUntilIdle();

    // The manager is shared by all inputs, so an entry left here would carry over into the next
    // one.
    if (!web.requestList().empty()) __builtin_trap();  // every answered request has left the list
    web.setDelegate(nullptr);
    web.setRoomLookupListener(nullptr);
    web.setMediaLookupListener(nullptr);
    other.setDelegate(nullptr);
    // Drops the transport together with its copy of this input's body; the next input installs its
    // own.
    web.setTransport(nullptr);
    return 0;
}
