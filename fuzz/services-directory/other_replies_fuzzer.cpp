// Every reply the show-wall manager (LMOtherWebClientManager) reads, through its own
// routing: the start-image description, the egg game, pay checks and top lists, roses,
// the anchor check, the ranking and every personal-space page. The first byte picks the
// request, the second how it ends (an answer, a 500, a transport failure); the rest is the
// body. Each request is answered once (a failed egg or top-list request twice: its own
// callback, then the error), no list holds more entries than the body has bytes, and
// every request leaves the core's list. A start image's download goes to a local port that
// refuses it.
#include "fuzz/support/ManagersHarness.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMShowWallItems.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Size of the current body, set before the request is sent because the callbacks measure their
// lists against it.
size_t g_bodySize = 0;

// An entry needs at least one byte of the body, so more entries than bytes cannot have come from
// it: with a 40-byte body, 40 entries pass and 41 trap.
void within(size_t count) {
    if (count > g_bodySize) __builtin_trap();
}

// Counts every callback in one total and bounds the lists it is handed. A new one is made for each
// input, so the total starts at zero and can be compared with the number of answers expected.
struct Wall : LMOtherWebClientDelegate {
    int calls = 0;
    // Claims every selector, so no callback is held back as one the delegate lacks.
    bool implements(Selector) const override { return true; }
    void OnTopListForRequest(const TopList& list, const LMTopListRequest&) override {
        ++calls;
        // A missing list still counts as a call; it just has no size to check.
        if (list) within(list->size());
    }
    void OnUserEggState(const std::optional<std::string>&) override { ++calls; }
    void OnBeginEggCheck(const std::optional<std::string>&) override { ++calls; }
    void OnEndEggCheck(const std::optional<std::string>&) override { ++calls; }
    void OnSelectPayCheck(const foundation::Json&) override { ++calls; }
    void OnGetPayCheck(const std::optional<std::string>&, const std::optional<std::string>&) override { ++calls; }
    void OnGetSpaceUserRank(const Users& users) override { ++calls, within(users.size()); }
    void OnGetSpaceUserInfo(const foundation::Json&) override { ++calls; }
    void OnGetSpaceUserPhotoForRequest(const Photos& photos, const LMSpacePageRequest&) override {
        ++calls, within(photos.size());
    }
    void OnGetSpaceUserMessageContentForRequest(const Dynamics& dynamics, const LMSpacePageRequest&) override {
        ++calls, within(dynamics.size());
        // The inner content is bounded as well, each one on its own against the whole body.
        for (const auto& dynamic : dynamics) within(dynamic->dinamic_content.size());
    }
    void OnGetSpaceUserRectionForRequest(const Users& users, const LMSpacePageRequest&) override {
        ++calls, within(users.size());
    }
    void OnGetSpaceUserGreateResults(const foundation::Json&) override { ++calls; }
    void OnGetSpaceUserDelResults(const foundation::Json&) override { ++calls; }
    void OnGetSpaceUserFollowForRequest(const Users& users, const LMSpacePageRequest&) override {
        ++calls, within(users.size());
    }
    void OnGetSpaceUserPraiseResultsForRequest(const foundation::Json&, const LMPraiseRequest&) override { ++calls; }
    void OnGetSpaceUserMessageForRequest(const Messages& messages, const LMSpacePageRequest&) override {
        ++calls, within(messages.size());
    }
    void OnGetSpaceUserMessageGreate(const foundation::Json&) override { ++calls; }
    void OnGetSpaceUserMessageDel(const foundation::Json&) override { ++calls; }
    void OnGetSpaceUserMessageReply(const foundation::Json&) override { ++calls; }
    void OnGetSpacePhotoCommentsForRequest(const LMSpaceComments& comments, const LMSpacePageRequest&) override {
        ++calls, within(comments.dataArray.size());
    }
    void OnGetSpacePhotoCommentsPraiseResultsForRequest(const foundation::Json&, const LMPraiseRequest&) override {
        ++calls;
    }
    void OnGetSpacePhotoCommentsGreate(const foundation::Json&) override { ++calls; }
    void OnGetSpacePhotoCommentsDel(const foundation::Json&) override { ++calls; }
    void OnGetSpacePhotoCommentsReply(const foundation::Json&) override { ++calls; }
    void OnGetSpaceMessageCommentsForRequest(const LMSpaceComments& comments, const LMSpacePageRequest&) override {
        ++calls, within(comments.dataArray.size());
    }
    void OnGetSpaceMessageCommentsPraiseResultsForRequest(const foundation::Json&, const LMPraiseRequest&) override {
        ++calls;
    }
    void OnGetSpaceMessageCommentsGreate(const foundation::Json&) override { ++calls; }
    void OnGetSpaceMessageCommentsDel(const foundation::Json&) override { ++calls; }
    void OnGetSpaceMessageCommentsReply(const foundation::Json&) override { ++calls; }
    void OnGetSpacePhotoScorllForRequest(const Photos& photos, const LMSpacePageRequest&) override {
        ++calls, within(photos.size());
    }
    void OnGetSpaceBlockMessage(const foundation::Json&) override { ++calls; }
    void OnGetUserIsAnchors(const foundation::Json&) override { ++calls; }
    void OnGetUserFlowerInfo(const foundation::Json&) override { ++calls; }
    void OnGetUserFlowerGrabTopRoseRank(const foundation::Json&) override { ++calls; }
    void OnGetUserFlowerGiveRose(const foundation::Json&) override { ++calls; }
    // Goes into the same total as the other callbacks, which is how a failed TwiceOnFailure
    // request reaches two.
    void OnGetSpaceAllErrorCode(const std::string&, const std::string&) override { ++calls; }
};

// Sets how many callbacks a request must cause. Plain expects one whether it succeeds or fails,
// StartImage none on success and one on failure, and TwiceOnFailure one on success and two on
// failure.
enum class Kind { Plain, StartImage, TwiceOnFailure };

// The byte given to send is what is left of the input's first byte after the table index is taken
// out; only the top-list entry uses it.
struct Request {
    Kind kind;
    std::function<void(LMOtherWebClientManager&, uint8_t)> send;
};

const std::vector<Request>& requests() {
    using M = LMOtherWebClientManager;
    // The position in this table is what the input's first byte selects, so adding, removing or
    // moving an entry changes what existing inputs do. With 36 entries, byte 148 gives index 4,
    // the top list, and pick 4, which becomes the arguments 1 and 1.
    static const std::vector<Request> all = {
        {Kind::StartImage, [](M& m, uint8_t) { m.getDefautImageData(); }},
        {Kind::TwiceOnFailure, [](M& m, uint8_t) { m.getUserEggState("10086", "10001"); }},
        {Kind::TwiceOnFailure, [](M& m, uint8_t) { m.beginEggCheck("10086", "10001"); }},
        {Kind::TwiceOnFailure, [](M& m, uint8_t) { m.endEggCheck("10086", "10001"); }},
        {Kind::TwiceOnFailure, [](M& m, uint8_t pick) { m.getListWithTypeId(pick % 3, pick / 3 % 4); }},
        {Kind::Plain, [](M& m, uint8_t) { m.selectPayChecks("900001", "10001"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getPayChecks("900001", "10001"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getUserFlowerInfo(10086); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getUserFlowerGiving(10086, "900001", "3"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getUserFlowerGrabtop(10086, "5", 1); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getUserisAnchorsWithID("900001"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserRank(); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserInfo("900001"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserPhoto("900001", 0, 12); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserMessageContent("10086", "900001", 0, 10); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserRecent("900001", 0, 10); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserCreate("10086", "10086"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserDel("10086", "10086"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserFollows("900001", 0, 10); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserPraise("10086", "900001"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserMessage("10086", "900001", 0, 10); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceUserMessageGreate("10086", "900001", 0, "hello"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpceeUserMessageDel("1"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpceeUserMessageReply("10086", "900001", "1", "hi"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpacePhotoComments("1", 0, 10); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpacePhotoPraise("10086", "1"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpacePhotoCommentsGreate("10086", "1", "nice"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpacePhotoCommentsDel("1"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpacePhotoCommentsReply("10086", "1", "1", "ok"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceMessageComments("1", 0, 10); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceMessagePraise("10086", "1"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceMessageCommentsGreate("10086", "1", "nice"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceMessageCommentsDel("1"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceMessageCommentsReply("10086", "1", "1", "ok"); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpacePhotoScorllPhoto("1", "next", 0, 10); }},
        {Kind::Plain, [](M& m, uint8_t) { m.getSpaceBlockMessage("10086", "1"); }},
    };
    return all;
}

// The one answer shared by all requests. The transport reads it when the posted completion runs,
// not when the request is sent, so it must stay unchanged until the run loop is idle.
foundation::HttpResponse g_answer;

// Downloads go through a proxy on a local port bound without listening: refused at once,
// and nothing is looked up or fetched elsewhere.
void refuseDownloads() {
    static int held = -1;
    // Kept open for the life of the process: closing it would give the port up, and another
    // program could then listen there.
    held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only. The port stays zero from the initialiser, so the system picks a free one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads back the port the system chose. Any failure aborts, because without that
    // port the proxy setting below would not lead to the refusing socket.
    if (held < 0 || bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // The last argument of setenv replaces values inherited from the environment, so a real proxy
    // set there is not used.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(name, proxy.c_str(), 1);
    // Hosts listed in either variable would bypass the proxy and be contacted directly.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
}

void prepare() {
    fuzz_support::FuzzHome("lumora-other-replies-fuzz");
    // Comes before the managers start, so the proxy variables are in place before any of them can
    // begin a download.
    refuseDownloads();
    // Stands in for the network: the request itself is ignored and the completion is posted to the
    // main loop. The answer therefore arrives only once the loop runs, after send has returned, as
    // a real reply would.
    fuzz_support::StartManagers([](foundation::HttpRequest, foundation::HttpClient::Completion done) {
        foundation::RunLoop::main().post([done] { done(g_answer); });
    });
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    auto user = std::make_shared<LMCurrentUserItem>();
    // The same ID as the 10086 in the request table.
    user->setID(10086);
    user->setName(std::string("fuzz"));
    user->setPassword(std::string("pw"));
    web.setCurrentUserItem(user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // The comma expression runs prepare once, on the first call, even when that input is too short
    // to use.
    static const bool ready = (prepare(), true);
    (void)ready;
    // Both control bytes are needed; an input of exactly two bytes goes on with an empty body.
    if (size < 2) return 0;
    const std::vector<Request>& all = requests();
    const Request& request = all[bytes[0] % all.size()];
    // Starts from a default response, so an earlier input's status or error does not carry over.
    g_answer = foundation::HttpResponse();
    // The remainder by 3 picks the ending: 0 succeeds, 1 is a 500 and 2 a connection error. Byte 3
    // is thus a 200 and byte 4 a 500.
    const bool failed = bytes[1] % 3 != 0;
    if (bytes[1] % 3 == 0) {
        g_answer.status = 200;
    } else if (bytes[1] % 3 == 1) {
        g_answer.status = 500;
    } else {
        g_answer.error = foundation::HttpError::Connection;
        g_answer.errorText = "refused";
    }
    // The quotient by 3 picks the content type independently of the ending: bytes 0 and 6 are both
    // a 200 with GB18030 text, and byte 3 is a 200 with JSON.
    g_answer.headers = {{"Content-Type", bytes[1] / 3 % 2 == 0 ? "text/html; charset=GB18030" : "application/json"}};
    // Failed answers carry the body too, so error paths also meet arbitrary bytes.
    g_answer.body.assign(reinterpret_cast<const char*>(bytes) + 2, size - 2);
    g_bodySize = g_answer.body.size();

    LMOtherWebClientManager& other = LMOtherWebClientManager::defaultWebClient();
    Wall wall;
    // The manager is shared between inputs while the wall belongs to this call, so it is set anew
    // each time and before anything is sent.
    other.setDelegate(&wall);
    request.send(other, static_cast<uint8_t>(bytes[0] / all.size()));
    // Runs the posted completion; until here no answer has been delivered.
    foundation::RunLoop::main().runUntilIdle();
    // Must come before the count is read, so that a callback made during the wait is included.
    other.resetForTesting();  // waits for a start image's download

    // For a failed egg request this is 2, for a failed pay check 1, and for a start image that
    // arrives with a 200 it is 0.
    const int expected = request.kind == Kind::StartImage ? (failed ? 1 : 0)
                         : request.kind == Kind::TwiceOnFailure && failed ? 2
                                                                          : 1;
    // Compared for equality, so a lost answer traps just as a repeated one does.
    if (wall.calls != expected) __builtin_trap();
    // A request left here after its answer would stay in the shared list and be carried into the
    // next input.
    if (!LMWebClientManager::defaultWebClient().requestList().empty()) __builtin_trap();
    return 0;
}
