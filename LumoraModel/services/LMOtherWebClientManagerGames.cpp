// LMOtherWebClientManager: egg game, pay checks, top lists, roses and the start image.
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMImageData.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Xml.h"

#include <chrono>
#include <cstdio>

namespace {
namespace other_games {

// The index is the list type that getListWithTypeId takes and topListAsked finds again in the
// reply's URL, so both directions depend on this order. Each entry ends in "?" because "type=" is
// appended straight after it.
constexpr const char* kTopListPages[] = {"get_recharge_list.php?", "get_giftconsume_list.php?",
                                         "get_LoginTimes_list.php?"};
// Indexed by the period, 0 to 3. topListAsked compares these words with everything after "type="
// in the URL, so the period has to remain the last thing in the request.
constexpr const char* kTopListPeriods[] = {"day", "week", "month", "year"};
// Attributes that payCheckReply copies from the wage element into the JSON for OnSelectPayCheck.
// The names serve as both attribute names and JSON keys; an attribute the element lacks leaves no
// key at all.
constexpr const char* kPayCheckFields[] = {"total_room_fund",   "can_receive_fund", "today_new_fund",
                                           "today_may_receive", "yesterday_online", "today_online",
                                           "is_wage",           "is_receive"};

// A missing key gives an empty string; a value that is present, JSON null included, goes through
// currentAppLocatiString.
std::string convertedText(const foundation::Json& object, std::string_view key) {
    const foundation::Json* value = foundation::json::member(object, key);
    return value ? LMNSNULLCategory::currentAppLocatiString(*value) : std::string();
}

// withPoints is true only for list type 1; for the other user list the use point is left as
// LMUserItem sets it.
std::shared_ptr<LMUserItem> richUserOf(const foundation::Json& entry, bool withPoints) {
    auto user = std::make_shared<LMUserItem>();
    user->setID(foundation::json::longLongValue(entry, "user_id"));
    user->setPicUrl(foundation::json::stringValue(entry, "pic"));
    user->setName(convertedText(entry, "nick_nm"));
    if (withPoints) user->setUsePoint(foundation::json::stringValue(entry, "point"));
    return user;
}

std::shared_ptr<LMRoomItem> popularRoomOf(const foundation::Json& entry) {
    auto room = std::make_shared<LMRoomItem>();
    room->setID(foundation::json::longLongValue(entry, "hall_id"));
    room->setCurUser(foundation::json::intValue(entry, "LoginTimes"));
    const foundation::Json* pic = foundation::json::member(entry, "pic");
    // Both a missing "pic" and a JSON null fall back to a picture named after the room: hall_id
    // 1234 gives the activity picture base followed by "1234.jpg". The fallback reads room->ID(),
    // so setID has to come first.
    if (pic == nullptr || pic->is_null()) {
        room->setPicURL(LMServiceConfig::activityPictureBase() + std::to_string(room->ID()) + ".jpg");
    } else {
        room->setPicURL(foundation::json::stringValue(*pic));
    }
    room->setName(convertedText(entry, "name"));
    return room;
}

// The identifier of a start image names its file: only 32 hexadecimal digits pass.
bool isImageIdentifier(std::string_view text) {
    // The exact length also refuses an empty or missing identifier. With hexadecimal digits alone,
    // no "/" or "." from the reply can reach the path that saveStartImage builds.
    if (text.size() != 32) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

// Seconds since 1970 without decimals ("%.0f").
std::string secondsText() {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char text[32];
    // "%.0f" rounds to the nearest second and does not cut: 1700000000.6 becomes "1700000001".
    std::snprintf(text, sizeof text, "%.0f", now);
    return text;
}

std::string roseErrorText() {
    return foundation::Localization::shared().localizedString("ERROR_ROSE_ENCRYPT", "玫瑰消息无法加密，请稍后重试！");
}

}  // namespace other_games
}  // namespace

// --- Egg game ------------------------------------------------------------------------------------

void LMOtherWebClientManager::sendEgg(const std::string& page, const std::string& userID, const std::string& roomID) {
    // The three egg requests share these fields and differ only in the page. "md" is the MD5 of
    // the user id with the salt directly after it, with no separator between them, so it must be
    // built from the same userID text that is sent as "user_id".
    send(LMServiceConfig::roomWebRoot() + "eggmobile/" + page,
         LMHttpRequest::Fields{{"user_id", userID},
                               {"md", LMStringCategory::MD5(userID + LMServiceConfig::eggSalt())},
                               {"pid", "12"},
                               {"roomid", roomID}});
}

void LMOtherWebClientManager::getUserEggState(const std::string& userID, const std::string& roomID) {
    sendEgg("get_useregg.php", userID, roomID);
}

void LMOtherWebClientManager::beginEggCheck(const std::string& userID, const std::string& roomID) {
    sendEgg("egg_check.php", userID, roomID);
}

void LMOtherWebClientManager::endEggCheck(const std::string& userID, const std::string& roomID) {
    sendEgg("get_paycash.php", userID, roomID);
}

// --- Pay checks ------------------------------------------------------------------------------------

void LMOtherWebClientManager::selectPayChecks(const std::string& userID, const std::string& roomID) {
    // Shares its page with getPayChecks. payCheckReply tells the two replies apart by the text
    // "hall=" in the URL, so this parameter name must stay and must not turn up in the other
    // request.
    send(LMQueryBuilder(LMServiceConfig::clientRoot() + "chat/paychecks_v_3_xml.php")
             .add("hall", roomID)
             .add("user", userID)
             .url(),
         std::nullopt);
}

void LMOtherWebClientManager::getPayChecks(const std::string& userID, const std::string& roomID) {
    // The room goes out as "hid" here, not "hall"; that difference sends the reply to
    // OnGetPayCheck.
    send(LMQueryBuilder(LMServiceConfig::clientRoot() + "chat/paychecks_v_3_xml.php")
             .add("hid", roomID)
             .add("uid", userID)
             .add("recive", 1)
             .url(),
         std::nullopt);
}

// Answers both pay check requests. A reply that does not parse as GB18030 XML, or has no "wage"
// element directly under the root, still reaches the screen, with a null wage or empty optionals,
// so the screen is not left waiting. If there are several wage elements, the last one counts.
void LMOtherWebClientManager::payCheckReply(const std::string& url, const std::string& bytes) {
    std::vector<foundation::XmlNode> wages;
    if (foundation::Outcome<foundation::XmlDocument> document =
            foundation::XmlDocument::parse(bytes, foundation::TextEncoding::Gb18030)) {
        for (const foundation::XmlNode& child : document->root().children()) {
            if (child.name() == "wage") wages.push_back(child);
        }
    }
    LMOtherWebClientDelegate* screen = delegate();
    if (!screen) return;
    const foundation::XmlNode* last = wages.empty() ? nullptr : &wages.back();
    // "...?hall=5&user=7" goes to OnSelectPayCheck and "...?hid=5&uid=7&recive=1" to
    // OnGetPayCheck. An id cannot imitate the marker, since LMQueryBuilder escapes "=" in values
    // as %3D.
    if (url.find("hall=") != std::string::npos) {
        // JSON null means that no wage element came. An element without the known attributes gives
        // an empty object instead, so the screen can tell the two cases apart.
        foundation::Json wage = nullptr;
        if (last != nullptr) {
            wage = foundation::Json::object();
            for (const char* key : other_games::kPayCheckFields) {
                if (std::optional<std::string> value = last->attribute(key)) wage[key] = *value;
            }
        }
        screen->OnSelectPayCheck(wage);
    } else {
        screen->OnGetPayCheck(last ? last->attribute("recode") : std::nullopt,
                              last ? last->attribute("msg") : std::nullopt);
    }
}

// --- Top lists --------------------------------------------------------------------------------------

void LMOtherWebClientManager::getListWithTypeId(int listType, int dateTypeId) {
    // The limits are the last indexes of kTopListPages and kTopListPeriods and must grow with
    // those tables. A request outside them is only logged: nothing is sent and the delegate is not
    // called.
    if (listType < 0 || listType > 2 || dateTypeId < 0 || dateTypeId > 3) {
        LUMORA_LOG("no top list %d for period %d", listType, dateTypeId);
        return;
    }
    send(LMServiceConfig::roomWebRoot() + "ios/list/" + other_games::kTopListPages[listType] +
             "type=" + other_games::kTopListPeriods[dateTypeId],
         std::nullopt);
}

// Works out from a URL what getListWithTypeId was asked for, so no request state has to be kept.
// "...get_giftconsume_list.php?type=week" gives list type 1 and period 1. An unknown page gives
// nullopt; a known page with an unknown period is still returned, with period -1.
std::optional<LMTopListRequest> LMOtherWebClientManager::topListAsked(const std::string& url) {
    LMTopListRequest asked{.listType = -1, .period = -1};
    for (int i = 0; i < 3; ++i) {
        if (url.find(other_games::kTopListPages[i]) != std::string::npos) asked.listType = i;
    }
    const size_t at = url.rfind("type=");
    for (int i = 0; i < 4 && at != std::string::npos; ++i) {
        // 5 is the length of "type=". The whole rest of the URL must equal the period word, so
        // "type=week&x=1" matches none.
        if (url.compare(at + 5, std::string::npos, other_games::kTopListPeriods[i]) == 0) asked.period = i;
    }
    if (asked.listType < 0) return std::nullopt;
    return asked;
}

// The screen is told in every case: an unknown page or a reply that is not an array gives an empty
// list, and an unknown page is reported as list type -1 and period -1.
void LMOtherWebClientManager::topListReply(const std::string& url, const foundation::Json& reply) {
    const LMTopListRequest asked = topListAsked(url).value_or(LMTopListRequest{.listType = -1, .period = -1});
    std::vector<std::shared_ptr<LMBaseItem>> items;
    if (reply.is_array() && asked.listType >= 0) {
        for (const foundation::Json& entry : reply) {
            // List type 2 holds rooms, while 0 and 1 hold users. Only type 1 entries have their
            // "point" read.
            if (asked.listType == 2) {
                items.push_back(other_games::popularRoomOf(entry));
            } else {
                items.push_back(other_games::richUserOf(entry, asked.listType == 1));
            }
        }
    }
    if (LMOtherWebClientDelegate* screen = delegate()) screen->OnTopListForRequest(std::move(items), asked);
}

// --- Roses ------------------------------------------------------------------------------------------

void LMOtherWebClientManager::getUserFlowerInfo(int64_t userID) {
    // The base already ends in "?", so the builder puts "uid" directly behind it.
    send(LMQueryBuilder(LMServiceConfig::roseRoot() + "fcgi-bin/QueryRoseRankingList.fcgi?").add("uid", userID).url(),
         std::nullopt);
}

void LMOtherWebClientManager::getUserFlowerGiving(int64_t userID, const std::string& sendUserId,
                                                  const std::string& flowerCount) {
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    // The message carries the MD5 of the password, so without a user or a password there is
    // nothing to build. The null message makes sendRose take its error path, and the screen gets
    // the same answer as for a failed encipherment.
    if (!user || !user->password()) return sendRose("GiveRose.fcgi", nullptr);
    foundation::Json message = foundation::Json::object();
    message["f_user"] = userID;
    // The name is escaped before it enters the JSON, so its non-ASCII characters become plain
    // ASCII: "小" turns into the nine characters "%E5%B0%8F". This lengthens the text that
    // getRsaPassWord cuts into pieces.
    message["f_nick"] = foundation::percentEscape(user->name().value_or(""), foundation::PercentEscapeSet::UrlText);
    // The receiver and the amount arrive as text and are converted, so the JSON holds them as
    // numbers.
    message["t_user"] = foundation::longLongValue(sendUserId);
    message["random"] = other_games::secondsText();
    message["pid"] = 12;
    message["amount"] = foundation::intValue(flowerCount);
    message["pwd"] = LMStringCategory::MD5(*user->password());
    sendRose("GiveRose.fcgi", message);
}

void LMOtherWebClientManager::getUserFlowerGrabtop(int64_t userID, const std::string& flowerCount, int flowerType) {
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Same rule as in getUserFlowerGiving: the null message leads to the error answer of sendRose.
    if (!user || !user->password()) return sendRose("GrabTopRoseRank.fcgi", nullptr);
    foundation::Json message = foundation::Json::object();
    message["user_id"] = userID;
    message["random"] = other_games::secondsText();
    message["pid"] = 12;
    message["amount"] = foundation::intValue(flowerCount);
    message["pwd"] = LMStringCategory::MD5(*user->password());
    message["type"] = flowerType;
    sendRose("GrabTopRoseRank.fcgi", message);
}

// A message that cannot be made (no logged-in user) or enciphered is not sent: the screen
// hears why instead of waiting for an answer to an empty message.
void LMOtherWebClientManager::sendRose(const std::string& page, const foundation::Json& message) {
    std::optional<std::string> enciphered;
    // A null message is no object, so it skips the encipherment and ends in the same branch as a
    // failed one.
    if (message.is_object()) enciphered = getRsaPassWord(foundation::json::write(message));
    if (!enciphered) {
        LUMORA_LOG("rose message for %s not sent", page.c_str());
        // The error goes through the main run loop, not straight to the screen from within the
        // caller's own call. delegate() is read when the block runs, so a screen that has gone by
        // then is skipped.
        foundation::RunLoop::main().post(token_, [this] {
            if (LMOtherWebClientDelegate* screen = delegate())
                screen->OnGetSpaceAllErrorCode("-1", other_games::roseErrorText());
        });
        return;
    }
    send(LMServiceConfig::roseRoot() + "fcgi-bin/" + page,
         LMHttpRequest::Fields{{"msg", *enciphered}, {"version", kRoseVersion}});
}

// Enciphers the text in pieces of kRosePieceLength UTF-16 units and joins the results in order,
// with no separator. If the piece length were 100, a text of 250 units would give pieces starting
// at 0, 100 and 200, the last one 50 units long. Length and cuts both count UTF-16 units; mixing
// in byte offsets would shift the pieces as soon as the text holds non-ASCII characters.
std::optional<std::string> LMOtherWebClientManager::getRsaPassWord(std::string_view text) {
    const std::size_t units = foundation::utf16Length(text);
    std::string joined;
    for (std::size_t start = 0; start < units; start += kRosePieceLength) {
        const std::string piece = foundation::utf16Substring(text, start, kRosePieceLength);
        foundation::Outcome<std::string> block = LMUitily::defaultUitily().getRSApass(piece);
        if (!block) {
            LUMORA_LOG("a rose message piece cannot be enciphered: %s", block.error().c_str());
            // One failed piece drops the whole message, since the joined rest would have a gap.
            return std::nullopt;
        }
        joined += block.value();
    }
    // An empty text never enters the loop and ends here, so sendRose treats it as a failure.
    if (joined.empty()) return std::nullopt;
    return joined;
}

// --- Start image --------------------------------------------------------------------------------------

void LMOtherWebClientManager::getDefautImageData() {
    send(LMServiceConfig::portalRoot() + "html/urlMessage.json", std::nullopt);
}

// Decides whether the announced start image has to be fetched. The identifier is checked before
// anything else uses it, because it later becomes a file name and a stored setting.
void LMOtherWebClientManager::startImageReply(const foundation::Json& reply) {
    const std::string identifier = foundation::json::stringValue(reply, "siteUrlMd5");
    if (!other_games::isImageIdentifier(identifier)) {
        LUMORA_LOG("start image identifier refused");
        return;
    }
    const std::optional<std::string> stored = foundation::UserDefaults::standard().stringForKey(kStartImageMD5Key);
    // saveStartImage stores the identifier only after the file is written. Equal identifiers
    // therefore mean the image was stored before, while a failed download leaves the old value and
    // is tried again on the next reply.
    if (stored && *stored == identifier) return;
    downLoadImage(foundation::json::stringValue(reply, "logourl"), identifier);
}

// Checks the identifier again because it can be called without startImageReply. The fetch blocks,
// so it runs on backgroundQueue_; the file and the settings are then written from the main run
// loop.
void LMOtherWebClientManager::downLoadImage(const std::string& url, const std::string& md5Value) {
    if (!other_games::isImageIdentifier(md5Value) || url.empty()) return;
    foundation::HttpRequest request;
    request.url = LMQueryBuilder::escapeUrlText(url);
    request.timeout = kStartImageTimeout;
    backgroundQueue_.addOperationWithBlock([this, request = std::move(request), md5Value] {
        const foundation::HttpResponse response = foundation::HttpClient::shared().sendSynchronously(request);
        const bool ok = response.completed() && response.status >= 200 && response.status < 300;
        // The body must also be recognised as an image, so an error page sent with status 200 is
        // not stored as the start image.
        if (!ok || !LMImageData::imageInfo(response.body)) {
            LUMORA_LOG("start image not stored (status %d)", response.status);
            return;
        }
        // response ends with this block, so the body is copied into the posted one.
        foundation::RunLoop::main().post(token_,
                                         [this, body = response.body, md5Value] { saveStartImage(body, md5Value); });
    });
}

void LMOtherWebClientManager::saveStartImage(const std::string& bytes, const std::string& md5Value) {
    const std::filesystem::path path = foundation::paths::documents() / (md5Value + ".png");
    std::string reason;
    std::error_code error;
    // The error is not looked at here: if the directory is missing, the write below fails and logs
    // its reason.
    std::filesystem::create_directories(path.parent_path(), error);
    if (!foundation::writeFileAtomically(path, bytes, 0600, &reason)) {
        LUMORA_LOG("cannot store the start image: %s", reason.c_str());
        return;
    }
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    // Written only after the file is in place, so the stored identifier and path do not name an
    // image whose write failed. The opposite order would make startImageReply skip a download that
    // is still needed.
    defaults.setString(kStartImageMD5Key, md5Value);
    defaults.setString(kStartImagePathKey, path.string());
    defaults.synchronize();
}
