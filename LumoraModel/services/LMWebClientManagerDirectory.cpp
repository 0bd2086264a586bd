// LMWebClientManager: room directory and room address lookups, the reply routing of the
// web manager's own requests, and the theme directory.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMRoomThemeItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "LumoraModel/services/LMWebDirectoryAddresses.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <chrono>

using lm_web_directory::contains;

namespace {
namespace dir_rooms {

// Wait before the theme directory is asked for again: after a failed request, an answer without
// themes, or an answer that arrives when there is no current user.
constexpr double kThemeRetryDelay = 5;
// In seconds. The stored time under kRecommendTimeKey is that of the last "&peak=" answer, or 0 to
// let the next request through at once.
constexpr double kRecommendInterval = 3600;
constexpr const char* kRecommendTimeKey = "recommendTime";

// The result is stored in UserDefaults and compared on later runs, so another unit or starting
// point would no longer fit the times already stored.
double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Used both for a failed address request and for an answer that lacks part of the address, so both
// give the listener the same message.
std::string loginFailedText() {
    return foundation::Localization::shared().localizedString("ERROR_CBY_LOGIN_ROOM_ERROR",
                                                              "进入房间失败，请您重新尝试！");
}

// A missing document, a failed query and a query without matches all end as an empty vector, so
// callers need a single empty() check. An unreadable answer therefore looks like one without
// results.
std::vector<foundation::XmlNode> nodesOf(const std::optional<foundation::XmlDocument>& document,
                                         std::string_view xpath) {
    if (!document) return {};
    foundation::Outcome<std::vector<foundation::XmlNode>> found = document->query(xpath);
    return found ? std::move(found.value()) : std::vector<foundation::XmlNode>{};
}

// The value of `selector` ("&search_name=") in a request URL, up to the next "&".
std::string selectorValue(const std::string& url, std::string_view selector) {
    // The selectors include "&" and "=", so a parameter is not mistaken for part of a longer name.
    // In "...&search_name=%D6%D0&x=1" the result is "%D6%D0".
    const size_t at = url.find(selector);
    if (at == std::string::npos) return {};
    const size_t start = at + selector.size();
    // Without a following "&" the value runs to the end of the URL. Names of failures must
    // therefore lose their five extra characters before they come here.
    const size_t end = url.find('&', start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// What a room search asked: its name (sent as escaped GB18030) or id.
LMSearchRequest askedRoomSearch(const std::string& url) {
    LMSearchRequest asked;
    // The question is rebuilt from the URL of the reply, so no search state has to be kept between
    // sending and answering, and overlapping searches do not mix.
    if (contains(url, "&search_id=")) {
        asked.kind = LMSearchRequest::Kind::RoomID;
        asked.text = selectorValue(url, "&search_id=");
    } else {
        asked.kind = LMSearchRequest::Kind::RoomName;
        // Bytes first, characters second: a GB18030 character can take several bytes, so the
        // escapes cannot be turned into text one at a time. "%D6%D0" becomes the bytes D6 D0,
        // which together are "中".
        asked.text = foundation::decodeText(foundation::percentDecodeBytes(selectorValue(url, "&search_name=")),
                                            foundation::TextEncoding::Gb18030, foundation::ConversionMode::Lossy)
                         .text;
    }
    return asked;
}

// A room of a search or top-list answer, from one "hall" element.
std::shared_ptr<LMRoomItem> roomOfHall(const foundation::XmlNode& hall, bool convertName) {
    // Missing attributes are handled in two ways: id, user count, port and property are parsed
    // from empty text, while ip and pic are passed on as nullopt.
    auto room = std::make_shared<LMRoomItem>();
    room->setID(foundation::longLongValue(hall.attribute("id").value_or("")));
    // A hall without a name leaves the room's name untouched. Search answers have their names
    // converted; the top list passes convertName false and uses them as they come.
    if (std::optional<std::string> name = hall.attribute("name")) {
        room->setName(convertName ? LMStringCategory::currentAppLocatiString(*name) : *name);
    }
    room->setCurUser(foundation::intValue(hall.attribute("usercount").value_or("")));
    room->setPort(foundation::intValue(hall.attribute("port").value_or("")));
    room->setIpString(hall.attribute("ip"));
    room->setPicURL(hall.attribute("pic"));
    // Bit 1 of property is the lock: 2 (binary 10) and 6 (110) are locked, 1 and 5 (101) are not.
    // OnNEWSearchRoomIP reads the same bit, so a change here belongs there too.
    room->setIsLock(((foundation::longLongValue(hall.attribute("property").value_or("")) >> 1) & 1) != 0);
    return room;
}

// nullopt stands for both a failed request and an answer without rooms, so a list that is present
// holds at least one room.
LMWebClientDelegate::RoomList roomsOfHalls(const std::optional<std::vector<foundation::XmlNode>>& halls,
                                           bool convertName) {
    if (!halls || halls->empty()) return std::nullopt;
    std::vector<std::shared_ptr<LMRoomItem>> rooms;
    rooms.reserve(halls->size());
    for (const foundation::XmlNode& hall : *halls) rooms.push_back(roomOfHall(hall, convertName));
    return rooms;
}

}  // namespace dir_rooms
}  // namespace

// --- Sending -----------------------------------------------------------------------------------

void LMWebClientManager::sendDirectory(const std::string& url, std::optional<LMHttpRequest::Fields> fields,
                                       bool escaped) {
    // Set before sending, so the delegate is in place however early the reply comes.
    setHttpDelegate(this);
    // escaped says the URL is already percent-encoded, and the flag is inverted for escapeUrl. A
    // second pass could turn "%D6" into "%25D6", and the server would read a different text.
    send(LMWebRequest{.url = url, .escapeUrl = !escaped, .fields = std::move(fields)}, this);
}

// True means only that the lookup was started. The outcome comes later through the room lookup
// listener: enterRoom once the address is stored, or onGetRoomLoginInfoFailed. False means a
// network status of 0; nothing is sent and the listener is not called.
bool LMWebClientManager::loginRoomWithID(int64_t roomID) {
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return false;
    getRoomIPWithRoomID(roomID);
    return true;
}

// Posting makes the request leave from the main loop, whatever thread the caller is on.
void LMWebClientManager::getRoomIPWithRoomID(int64_t roomID) {
    foundation::RunLoop::main().post(token_, [this, roomID] { getRoomIPWithRoomIDPart2(roomID); });
}

void LMWebClientManager::getRoomIPWithRoomIDPart2(int64_t roomID) {
    // getNewTLSInfoResulta finds "&room_id=" in the name of the reply to tell what was asked. The
    // same holds for the parameters of the other room lookups, so a parameter and its test must
    // change together.
    sendDirectory(lm_web_directory::roomListBase() + "&room_id=" + std::to_string(roomID), std::nullopt);
}

void LMWebClientManager::searchRoomListAccordeName(const std::string& name) {
    // Every byte outside the unreserved set is escaped, so "&" or "#" in a name cannot cut
    // or end the query.
    const std::string url = LMQueryBuilder(lm_web_directory::roomListBase()).addGb18030("search_name", name).url();
    // The builder has already escaped the name's GB18030 bytes, hence true. askedRoomSearch later
    // undoes this encoding to give the screen the text that was searched for.
    sendDirectory(url, std::nullopt, true);
}

void LMWebClientManager::searchRoomListAccordeID(int64_t roomID) {
    sendDirectory(lm_web_directory::roomListBase() + "&search_id=" + std::to_string(roomID), std::nullopt);
}

void LMWebClientManager::getMediaRecommentList(int64_t roomID) {
    sendDirectory(lm_web_directory::roomListBase() + "&guess=" + std::to_string(roomID), std::nullopt);
}

void LMWebClientManager::getRoomTopCountList(int count) {
    sendDirectory(lm_web_directory::roomListBase() + "&top=" + std::to_string(count), std::nullopt);
}

void LMWebClientManager::getAvsAdressWithRoomID(int64_t roomID) {
    LUMORA_LOG("getAvsAdressWithRoomID");
    // Sent as it stands, without escaping. receiveData passes the answer straight to the media
    // lookup listener as text, or nothing if no listener is set.
    sendDirectory(lm_web_directory::mediaAddressPrefix() + std::to_string(roomID), std::nullopt, true);
}

void LMWebClientManager::getRoomInfo(int64_t roomID) {
    // The "=" is added here because receiveData and receiveErro match on the bare prefix. Only the
    // redacted form of the URL goes to the log.
    const std::string url = lm_web_directory::roomInfoPrefix() + "=" + std::to_string(roomID);
    LUMORA_LOG("getRoomInfo theUrl:%s", foundation::redactUrl(url).c_str());
    sendDirectory(url, std::nullopt);
}

void LMWebClientManager::getNetWorkType() { sendDirectory(lm_web_directory::carrierUrl(), std::nullopt); }

std::string LMWebClientManager::networkTypeString() {
    // Types 4 and 5 give "联通". Any other value gives "电信", including the 0 that OnGetNetWorkType
    // stores when no digit follows its marker.
    const int type = networkType();
    return (type == 4 || type == 5) ? "联通" : "电信";
}

// --- Reply routing -------------------------------------------------------------------------------

void LMWebClientManager::receiveData(const foundation::Notification& reply) {
    // The first matching branch wins, so an address that contains one of the earlier prefixes must
    // be tested before it. Recommended rooms and activities are compared for equality and match
    // only as whole addresses; the other branches accept anything that contains theirs.
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(reply);
    if (!request) return;
    const std::string& name = reply.name;
    // The body as GB18030 text, for the answers read as text (XML and files are read as bytes).
    const auto text = [&request] { return request->responseString(foundation::TextEncoding::Gb18030); };
    namespace at = lm_web_directory;

    if (contains(name, at::updatePrefix())) {
        OnVersionUpdate(text());
    } else if (contains(name, at::wordFileUrl())) {
        installDownloadedWordList(request->responseData());
    } else if (contains(name, at::roomInfoPrefix())) {
        OnGetRoomInfo(request->responseData());
    } else if (contains(name, at::recommendedAppsUrl())) {
        OnRecommentAppList(request->responseData());
    } else if (contains(name, at::popularAnchorPrefix())) {
        OnPopularityAnchorList(text());
    } else if (contains(name, at::mediaAddressPrefix())) {
        if (LMMediaLookupListener* media = mediaLookupListener()) media->OnGetRoomAvsAdress(text());
    } else if (contains(name, at::roomListPrefix())) {
        // reply is captured by value because the parameter is a reference and may be gone when the
        // block runs.
        foundation::RunLoop::main().post(token_, [this, reply] { getNewTLSInfoResulta(reply); });
    } else if (name == at::recommendedRoomsUrl()) {
        RecommentRoomList(text());
    } else if (name == at::activitiesUrl()) {
        ActivityList(text());
    } else if (contains(name, at::carrierUrl())) {
        OnGetNetWorkType(text());
    } else if (contains(name, at::anchorPrefix())) {
        OnHotUserUrlInfoResulta(reply);
    }
    // Reached whichever branch ran, and also when none matched, so removing the request does not
    // depend on a known address.
    removeRequest(request);
}

// The version check, the word-list file and the recommended applications have no branch of their
// own here, so their handlers are not told of a failure.
void LMWebClientManager::receiveErro(const foundation::Notification& failure) {
    const std::string& name = failure.name;
    LUMORA_LOG("receiveErro notif.name:%s", foundation::redactUrl(name).c_str());
    namespace at = lm_web_directory;
    // A failure's name is the request URL with five more characters at its end. Cutting them off
    // lets the two equality tests below match; the contains tests work on the full name.
    const std::string url = name.size() >= 5 ? name.substr(0, name.size() - 5) : name;

    if (contains(name, at::roomListPrefix())) {
        getNewTLSInfoResultaFail(failure);
    } else if (contains(name, at::roomInfoPrefix())) {
        // nullopt tells a handler that its request failed, and each reacts in its own way:
        // ActivityList reports false to the screen, OnPopularityAnchorList schedules a retry, and
        // RecommentRoomList does nothing.
        OnGetRoomInfo(std::nullopt);
    } else if (contains(name, at::popularAnchorPrefix())) {
        OnPopularityAnchorList(std::nullopt);
    } else if (contains(name, at::mediaAddressPrefix())) {
        if (LMMediaLookupListener* media = mediaLookupListener()) media->OnGetRoomAvsAdress(std::nullopt);
    } else if (url == at::recommendedRoomsUrl()) {
        RecommentRoomList(std::nullopt);
    } else if (url == at::activitiesUrl()) {
        ActivityList(std::nullopt);
    } else if (contains(name, at::carrierUrl())) {
        // The listener gets 0 directly; the stored network type is left as it was.
        if (LMMediaLookupListener* media = mediaLookupListener()) media->OnCheckNetWorkType(0);
    } else if (contains(name, at::anchorPrefix())) {
        OnHotUserUrlInfoResultaError(failure);
    }
}

// --- Room-list answers -----------------------------------------------------------------------------

void LMWebClientManager::getNewTLSInfoResulta(const foundation::Notification& reply) {
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(reply);
    if (!request) return;
    // A body that does not parse leaves this empty instead of ending the method, so the branches
    // below still run and can report the failure or schedule a retry.
    std::optional<foundation::XmlDocument> document;
    if (foundation::Outcome<foundation::XmlDocument> parsed =
            foundation::XmlDocument::parse(request->responseData(), foundation::TextEncoding::Gb18030)) {
        document = std::move(parsed.value());
    }
    removeRequest(request);
    const std::string& name = reply.name;

    if (contains(name, "&room_id=")) {
        // The order address, port, property, addr_info is fixed by OnNEWSearchRoomIP, which reads
        // the lists by index. If one of the four is empty, the lookup counts as failed.
        std::vector<std::vector<foundation::XmlNode>> nodes{
            dir_rooms::nodesOf(document, "//addr_info//addr"), dir_rooms::nodesOf(document, "//addr_info//port"),
            dir_rooms::nodesOf(document, "//addr_info//property"), dir_rooms::nodesOf(document, "//addr_info")};
        if (!nodes[0].empty() && !nodes[1].empty() && !nodes[2].empty() && !nodes[3].empty()) {
            OnNEWSearchRoomIP(nodes);
        } else if (LMRoomLookupListener* room = roomLookupListener()) {
            room->onGetRoomLoginInfoFailed(dir_rooms::loginFailedText());
        }
    } else if (contains(name, "&search_name=")) {
        // No halls, whether nothing was found or the answer was unreadable, still reaches the
        // screen, as nullopt together with the question.
        searchRoomWithNameResult(dir_rooms::nodesOf(document, "//find_room//hall"), dir_rooms::askedRoomSearch(name));
    } else if (contains(name, "&guess=")) {
        // An empty answer is only logged: the room keeps the recommendations it has and the screen
        // is not called. The "&top=" branch treats an empty list the same way.
        std::vector<foundation::XmlNode> halls = dir_rooms::nodesOf(document, "//guess//hall");
        if (!halls.empty()) {
            MediaRecomentRoomList(halls);
        } else {
            LUMORA_LOG("数据获取失败=%s", name.c_str());
        }
    } else if (contains(name, "&search_id=")) {
        searchRoomWithIDResult(dir_rooms::nodesOf(document, "//find_room//hall"), dir_rooms::askedRoomSearch(name));
    } else if (contains(name, "&top=")) {
        std::vector<foundation::XmlNode> halls = dir_rooms::nodesOf(document, "//top//hall");
        if (!halls.empty()) {
            RoomTopCountList(halls);
        } else {
            LUMORA_LOG("数据获取失败=%s", name.c_str());
        }
    } else if (contains(name, "&peak=")) {
        // Starts the interval that getRoomListRecommendWithTID checks. Only an answer sets it, so
        // a request that failed can be repeated at once.
        foundation::UserDefaults::standard().setDouble(dir_rooms::kRecommendTimeKey, dir_rooms::secondsSince1970());
        const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
        for (const foundation::XmlNode& node : dir_rooms::nodesOf(document, "/*/node")) {
            foundation::Outcome<std::vector<foundation::XmlNode>> halls = node.query("hall");
            const std::string themeID = node.attribute("id").value_or("");
            // A theme without halls is skipped, so its earlier recommendations are not replaced
            // and the remaining themes are still handled.
            if (!halls || halls->empty()) {
                LUMORA_LOG("重新获取推荐列表或无推荐%s", themeID.c_str());
                continue;
            }
            if (user) user->setThemeRoomRecommendListWithArray(*halls, themeID);
        }
    } else if (contains(name, "&node_id=")) {
        // The order is nodes, rooms, pictures. Missing nodes or rooms are logged, but the lists
        // are passed to the user all the same.
        std::vector<std::vector<foundation::XmlNode>> lists{
            dir_rooms::nodesOf(document, "//dynamic_node"), dir_rooms::nodesOf(document, "//dynamic_node//room_node"),
            dir_rooms::nodesOf(document, "//dynamic_node//room_node//pic")};
        if (lists[0].empty() || lists[1].empty()) LUMORA_LOG("重新获取列表");
        if (const std::shared_ptr<LMCurrentUserItem> user = currentUserItem()) user->setThemeRoomListWithArray(lists);
        // Starts the second half of a chain: once the room list is stored, the dynamic information
        // of the first node is asked for, so it arrives after the rooms it belongs to. Without a
        // node the chain ends here.
        if (!lists[0].empty()) getRoomListAnyamicInfoWithNodeID(lists[0].front().attribute("id").value_or(""));
    } else if (contains(name, "&get_node_users=")) {
        std::vector<std::vector<foundation::XmlNode>> lists{
            dir_rooms::nodesOf(document, "//node_users//node"),
            dir_rooms::nodesOf(document, "//node_users//node//room_node")};
        if (lists[0].empty() || lists[1].empty()) LUMORA_LOG("重新获取动态信息列表");
        if (const std::shared_ptr<LMCurrentUserItem> user = currentUserItem())
            user->setThemeRoomListAnyamicInfoWithArray(lists);
    } else if (name.ends_with("&ver=0.0.0.0")) {
        // The theme request is roomListBase() with nothing added, so it is known by how its URL
        // ends. The other lookups append their parameter after that ending and are caught by the
        // branches above.
        std::vector<foundation::XmlNode> themes = dir_rooms::nodesOf(document, "//table_list_index//service//node");
        const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
        // Without themes or without a user there is nothing to store, so the whole directory is
        // asked for again later. The request was already removed above, so returning early skips
        // no clean-up.
        if (themes.empty() || !user) {
            reGetRoomThemeList();
            return;
        }
        user->setThemeDicWithArray(std::move(themes));
        std::string ids;
        // Puts a comma before each key but the first: keys 3 and 8 give "3,8".
        for (const auto& [key, theme] : user->themeDic()) ids += (ids.empty() ? "" : ",") + key;
        // With 0 stored, the elapsed time is far above 3600 seconds, so the next call is not held
        // back by an earlier answer. This must come before that call.
        foundation::UserDefaults::standard().setDouble(dir_rooms::kRecommendTimeKey, 0);
        getRoomListRecommendWithTID(ids);
    }
}

// Only lookups with a waiting listener or screen, and the theme directory, are handled. A failure
// of another kind, such as "&top=" or "&peak=", ends here without a call.
void LMWebClientManager::getNewTLSInfoResultaFail(const foundation::Notification& failure) {
    const std::string& name = failure.name;
    // ends_with and askedRoomSearch need the plain URL. With the full name, a search for room 1001
    // would be reported back with five extra characters in its text.
    const std::string url = name.size() >= 5 ? name.substr(0, name.size() - 5) : name;
    if (url.ends_with("&ver=0.0.0.0")) {
        reGetRoomThemeList();
    } else if (contains(name, "&room_id=")) {
        if (LMRoomLookupListener* room = roomLookupListener())
            room->onGetRoomLoginInfoFailed(dir_rooms::loginFailedText());
    } else if (contains(name, "&search_id=")) {
        searchRoomWithIDResult(std::nullopt, dir_rooms::askedRoomSearch(url));
    } else if (contains(name, "&search_name=")) {
        searchRoomWithNameResult(std::nullopt, dir_rooms::askedRoomSearch(url));
    }
}

void LMWebClientManager::OnNEWSearchRoomIP(const std::vector<std::vector<foundation::XmlNode>>& nodes) {
    // The lists are read through front(), which is undefined behaviour on an empty vector, so the
    // check is repeated here for callers other than getNewTLSInfoResulta.
    if (nodes.size() < 4 || nodes[0].empty() || nodes[1].empty() || nodes[2].empty() || nodes[3].empty()) return;
    foundation::Json address = foundation::Json::object();
    address["ip"] = nodes[0].front().text();
    address["port"] = nodes[1].front().text();
    // The lock is bit 1, sent on as text. Property 6 shifts to 3 and gives "1"; property 4 shifts
    // to 2 and gives "0".
    const long long property = foundation::longLongValue(nodes[2].front().text());
    address["lock"] = std::to_string((property >> 1) & 1);
    // Without a name attribute the key is left out, so the receiver can tell a missing name from
    // an empty one.
    if (std::optional<std::string> roomName = nodes[3].front().attribute("name")) address["roomName"] = *roomName;

    // Both run on the main loop in this order: the room item holds the address before
    // the room manager goes on.
    foundation::RunLoop::main().post(token_, [this, address = std::move(address)] {
        if (const std::shared_ptr<LMCurrentUserItem> user = currentUserItem())
            user->setCurrentRoomValuesWithDic(address);
    });
    foundation::RunLoop::main().post(token_, [this] {
        if (LMRoomLookupListener* room = roomLookupListener()) room->enterRoom();
    });
}

void LMWebClientManager::searchRoomWithNameResult(const std::optional<std::vector<foundation::XmlNode>>& halls,
                                                  const LMSearchRequest& asked) {
    const LMWebClientDelegate::RoomList rooms = dir_rooms::roomsOfHalls(halls, true);
    if (LMWebClientDelegate* screen = delegate()) screen->OnSearchNameResultForRequest(rooms, asked);
}

void LMWebClientManager::searchRoomWithIDResult(const std::optional<std::vector<foundation::XmlNode>>& halls,
                                                const LMSearchRequest& asked) {
    const LMWebClientDelegate::RoomList rooms = dir_rooms::roomsOfHalls(halls, true);
    if (LMWebClientDelegate* screen = delegate()) screen->OnSearchIDResultForRequest(rooms, asked);
}

void LMWebClientManager::RoomTopCountList(const std::vector<foundation::XmlNode>& halls) {
    const LMWebClientDelegate::RoomList rooms = dir_rooms::roomsOfHalls(halls, false);
    if (LMWebClientDelegate* screen = delegate()) screen->OnRoomTopCountList(rooms);
}

void LMWebClientManager::MediaRecomentRoomList(const std::vector<foundation::XmlNode>& halls) {
    // The list is stored before the screen is called, because the call carries no data and the
    // screen has to read it from the room. Without a current room the list is dropped, but the
    // screen is still called.
    if (const std::shared_ptr<LMCurrentUserItem> user = currentUserItem()) {
        if (const std::shared_ptr<LMCurrentRoomItem> room = user->currentRoomItem())
            room->setMediaRecommentListWithList(halls);
    }
    if (LMWebClientDelegate* screen = delegate()) screen->OnMediaRecommentRoomList();
}

// --- Room information and carrier -----------------------------------------------------------------

void LMWebClientManager::OnGetRoomInfo(const std::optional<std::string>& bytes) {
    LMMediaLookupListener* media = mediaLookupListener();
    // receiveErro passes nullopt for a failed request. The media listener is told; the screen is
    // not.
    if (!bytes) {
        LUMORA_LOG("OnGetRoomInfo theString失败");
        if (media) media->OnGetRoomMicCifInfo(std::nullopt);
        return;
    }
    const foundation::ConversionResult text = foundation::decodeText(*bytes, foundation::TextEncoding::Utf8);
    // A body that is empty or does not decode ends here without a call to either the screen or the
    // media listener.
    if (!text.ok() || text.text.empty()) return;
    // The two receivers get different forms of one answer: the screen the parsed key/value pairs,
    // the media listener the whole decoded text.
    if (LMWebClientDelegate* screen = delegate()) screen->OnGetRoomInfo(LMStringCategory::keyValues(text.text));
    if (media) media->OnGetRoomMicCifInfo(text.text);
}

void LMWebClientManager::OnGetNetWorkType(const std::optional<std::string>& text) {
    static constexpr std::string_view kMarker = "isp_nu=";
    const size_t at = text ? text->find(kMarker) : std::string::npos;
    // Only the one character after the marker is read: "isp_nu=4" gives 4 and "isp_nu=12" gives 1.
    // A marker at the very end of the text gives 0. Without the marker the stored type is kept,
    // and the listener is given that earlier value.
    if (at != std::string::npos) {
        const size_t digit = at + kMarker.size();
        setNetworkType(digit < text->size() ? foundation::intValue(text->substr(digit, 1)) : 0);
        setIsGetNerWorkType(true);
    }
    if (LMMediaLookupListener* media = mediaLookupListener()) media->OnCheckNetWorkType(networkType());
}

// --- Theme directory ----------------------------------------------------------------------------------

void LMWebClientManager::getRoomThemeList() {
    foundation::RunLoop::main().post(token_, [this] { getRoomThemeListPart2(); });
}

// The bare base address is what marks the reply as the theme directory, so nothing may be appended
// here.
void LMWebClientManager::getRoomThemeListPart2() { sendDirectory(lm_web_directory::roomListBase(), std::nullopt); }

// Goes through getRoomThemeList again, so the cycle repeats until an answer holds themes and a
// user is there to receive them. resetDirectoryForTesting cancels it by this name.
void LMWebClientManager::reGetRoomThemeList() {
    foundation::RunLoop::main().schedule(token_, "reGetRoomThemeList", dir_rooms::kThemeRetryDelay,
                                         [this] { getRoomThemeList(); });
}

// One request carries all the theme ids, and the stored time applies to the set as a whole, not to
// a single theme. A difference of exactly 3600 seconds is still skipped.
void LMWebClientManager::getRoomListRecommendWithTID(const std::string& themeIDs) {
    const double last = foundation::UserDefaults::standard().doubleForKey(dir_rooms::kRecommendTimeKey);
    if (dir_rooms::secondsSince1970() - last <= dir_rooms::kRecommendInterval) {
        LUMORA_LOG("数据间隔小忽略该推荐列表请求");
        return;
    }
    sendDirectory(LMQueryBuilder(lm_web_directory::roomListBase()).add("peak", themeIDs).url(), std::nullopt);
}

// When the answer holds a node, its handler asks for the dynamic information by itself, so callers
// need not follow up with getRoomListAnyamicInfoWithNodeID.
void LMWebClientManager::getRoomListWithThemeID(const std::string& themeID) {
    sendDirectory(LMQueryBuilder(lm_web_directory::roomListBase()).add("node_id", themeID).url(), std::nullopt);
}

void LMWebClientManager::getRoomListAnyamicInfoWithNodeID(const std::string& nodeID) {
    sendDirectory(LMQueryBuilder(lm_web_directory::roomListBase()).add("get_node_users", nodeID).url(), std::nullopt);
}

// The two names must match those given to schedule, or a retry would still fire later. The queue
// is emptied first and then waited for, so only hot-word requests already running hold up the
// call, and none is still using this manager on the queue when it returns.
void LMWebClientManager::resetDirectoryForTesting() {
    foundation::RunLoop::main().cancel(token_, "reGetRoomThemeList");
    foundation::RunLoop::main().cancel(token_, "reGetPopularityAnthorList");
    backgroundQueue_.cancelAllOperations();
    backgroundQueue_.waitUntilAllOperationsAreFinished();
}
