/*
 * Holds the state of the account in use: login data and balance, the entered room, the room
 * themes, and the stored and recently visited rooms and anchors. A new name, photo number or saved
 * login ends in addSaveUserItem, which rewrites the accounts file and the separate password
 * dictionary under one file lock. Themes come first: setThemeDicWithArray fills themeDic_, and the
 * later room lists are attached to a theme found there by its id text. Recent lists are read from
 * their files on first use, and each add or remove writes the file again.
 */
#include "LumoraModel/model/LMCurrentUserItem.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMRoomThemeItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMSharedArchive.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <limits>

namespace {

using foundation::ArchiveValue;
using foundation::Json;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Absent and empty text both count as missing, so an empty name or password is never saved.
bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string idText(int64_t id) { return std::to_string(id); }

// The id of a stored or recent room entry {"<id>": name}: its (first) key read as a number.
int64_t roomEntryId(const Json& entry) {
    // An empty entry has no first key to read, so this check must come first; the resulting 0
    // matches no positive room id.
    if (!entry.is_object() || entry.empty()) return 0;
    return foundation::longLongValue(entry.begin().key());
}

// Anchor entries have named fields, so they are matched by "anchorsID" and not by their first key
// as room entries are.
int64_t anchorEntryId(const Json& entry) { return foundation::json::longLongValue(entry, "anchorsID"); }

// The platform's string hash stands in as FNV-1a: stable for a device, 32 bits.
uint32_t stringHash(std::string_view text) {
    uint32_t hash = 2166136261u;
    // Reading bytes as unsigned keeps values above 127 from being sign-extended before the xor,
    // and the unsigned product wraps at 32 bits. The text "a" gives 3826002220.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// A recent list as stored: an array of objects; anything else in the file is left out.
std::vector<Json> loadEntries(const char* file) {
    std::vector<Json> entries;
    const Json stored = LMUitily::defaultUitily().localListWithFileName(file).toJson();
    if (!stored.is_array()) return entries;
    for (const Json& entry : stored) {
        // Empty objects are skipped because a room entry carries its id as its first key.
        if (entry.is_object() && !entry.empty()) entries.push_back(entry);
    }
    // Entries are kept newest first, so cutting the tail drops the oldest ones.
    if (entries.size() > LMCurrentUserItem::kRecentListLimit) entries.resize(LMCurrentUserItem::kRecentListLimit);
    return entries;
}

// An empty list is still written, as an empty array, so removing the last entry also takes effect
// in the file.
void saveEntries(const std::vector<Json>& entries, const char* file) {
    Json array = Json::array();
    for (const Json& entry : entries) array.push_back(entry);
    LMUitily::defaultUitily().recodeListAtDocuments(ArchiveValue::fromJson(array), file);
}

// Passing the attribute through a number gives the same text as idText(nodeID), the key used in
// themeDic_; "007" and "7" therefore find the same theme.
std::string themeKey(std::string_view idAttribute) { return idText(foundation::longLongValue(idAttribute)); }

}  // namespace

// Starts out with the guest id of this device. LMServices::current() must be available by then,
// because the id is derived from its device identifier.
LMCurrentUserItem::LMCurrentUserItem() {
    setID(getOneGuestUserID());
    hostIP_.set(LMUitily::defaultUitily().deviceIPAdress());
}

LMCurrentUserItem::~LMCurrentUserItem() = default;

// --- Account ----------------------------------------------------------------------------------

int64_t LMCurrentUserItem::getOneGuestUserID() {
    const std::string device = LMServices::current()->uniqueGlobalDeviceIdentifier();
    const uint32_t hash = stringHash(LMStringCategory::MD5(device));
    // At most six leading digits of the hash survive the cut to nine characters: 3826002220 gives
    // "9093826002220", then 909382600. A short hash stays whole, so 42 gives 90942. The result
    // always fits the integer conversion.
    std::string text = "909" + std::to_string(hash);
    if (text.size() > 9) text.resize(9);
    return std::stoll(text);
}

// The base class stores the name first because addSaveUserItem reads it back through name().
// Nothing is saved while the account name or password is still missing.
void LMCurrentUserItem::setName(std::optional<std::string> name) {
    LMUserItem::setName(std::move(name));
    addSaveUserItem();
}

void LMCurrentUserItem::setPhoneNum(int32_t number) {
    LMUserItem::setPhoneNum(number);
    addSaveUserItem();
}

// Type 1 sets the VIP level and type 2 the peer level; another type changes nothing.
void LMCurrentUserItem::setValuesWithServiceType(int32_t type, int32_t level) {
    if (type == 1) setVipLevel(level);
    else if (type == 2) setPeerLevel(level);
}

void LMCurrentUserItem::addBalanceValue(int64_t amount, int64_t userId) {
    // Amounts meant for another user, and zero or negative ones, leave the balance alone and
    // announce nothing.
    if (userId != ID() || amount <= 0) return;
    int64_t balance = userBalance_.load();
    int64_t grown = 0;
    do {
        // When another thread changes the balance in between, the failed exchange reloads it and
        // the sum is computed again, so no addition is lost. A sum beyond the 64-bit range stops
        // at the maximum: maximum - 5 plus 10 gives the maximum.
        if (__builtin_add_overflow(balance, amount, &grown)) grown = std::numeric_limits<int64_t>::max();
    } while (!userBalance_.compare_exchange_weak(balance, grown));
    // Posted after the exchange has succeeded, so observers run on the main thread and already
    // read the new balance.
    foundation::RunLoop::main().post(
        [] { foundation::NotificationCenter::defaultCenter().post(kBalanceChangeNotification); });
}

// Notifies on the calling thread at once, unlike addBalanceValue, which goes through the main run
// loop.
void LMCurrentUserItem::postBalanceChange() {
    foundation::NotificationCenter::defaultCenter().post(kBalanceChangeNotification);
}

// nnewPassword must still hold the accepted password here. It is copied before it is cleared, and
// the save comes last because it reads password().
void LMCurrentUserItem::changePasswordSuc() {
    setPassword(nnewPassword());
    setNnewPassword(std::nullopt);
    saveCurrentUserLogIn();
}

void LMCurrentUserItem::saveCurrentUserLogIn() {
    // Guests are never written to the defaults or to the saved accounts.
    if (isGuest()) return;
    // Must stay ahead of the "Password" write below, so that the key is already marked when its
    // value arrives.
    LMUitily::defaultUitily();  // makes "Password" a secret key
    if (const auto name = userName(); nonEmpty(name)) defaults().setString("UDID", *name);
    if (const auto secret = password(); nonEmpty(secret)) defaults().setString("Password", *secret);
    addSaveUserItem();
    // addSaveUserItem returns without synchronizing when the name or password is missing, so the
    // defaults are flushed here as well.
    defaults().synchronize();
}

void LMCurrentUserItem::saveCurrentUserChirpletLogIn() {
    LMUitily& utility = LMUitily::defaultUitily();
    // Runs only when the user has chosen to keep the login and is not a guest.
    if (!utility.getSaveUserLogin() || isGuest()) return;
    if (nonEmpty(userName())) {
        const auto name = chirpletUserName();
        // Without a chirplet name a JSON null is handed over in place of the text; the password
        // below is treated the same way.
        defaults().setObject("chirpletUserName", name ? Json(*name) : Json());
    }
    if (nonEmpty(password())) {
        const auto secret = chirpletPassword();
        defaults().setObject("chirpletPassword", secret ? Json(*secret) : Json());
    }
    defaults().synchronize();
}

// Replaces this account's entry in the saved accounts by reading the whole file and password
// dictionary, dropping outdated entries, appending a fresh one and writing both back. Does nothing
// until both account name and password are set.
void LMCurrentUserItem::addSaveUserItem() {
    const std::optional<std::string> account = userName();
    const std::optional<std::string> secret = password();
    if (!nonEmpty(account) || !nonEmpty(secret)) return;
    const int64_t userId = ID();
    const std::optional<std::string> nickname = name();
    const int32_t photo = phoneNum();
    const bool bridged = LMServices::current()->userLoginType() == 1;

    LMUitily& utility = LMUitily::defaultUitily();
    // Held from the read to the last write, so two saves cannot both start from the same old
    // content and lose one of the entries.
    std::lock_guard<std::mutex> lock(LMSharedArchive::lockFor(kSavedAccountsFile));
    const ArchiveValue stored = utility.localListWithFileName(kSavedAccountsFile);
    ArchiveValue::Dictionary accounts;
    if (const auto* dictionary = stored.dictionary()) accounts = *dictionary;
    Json passwords = defaults().dictionaryForKey(kSavedAccountPasswordsKey).value_or(Json::object());

    // Once set, the flag stays with the account: it is true for a login of type 1 now or when the
    // earlier entry already had it.
    bool chirplet = bridged;
    for (auto it = accounts.begin(); it != accounts.end();) {
        ArchiveValue::Dictionary entry;
        if (const auto* fields = it->second.dictionary()) entry = *fields;
        // A password an older version kept in this file moves to the secrets file.
        const auto clear = std::find_if(entry.begin(), entry.end(), [](const auto& f) { return f.first == "Password"; });
        if (clear != entry.end()) {
            // A password already in the dictionary wins over the one found in the file.
            if (clear->second.isString() && !passwords.contains(it->first)) passwords[it->first] = *clear->second.string();
            entry.erase(clear);
            // entry is a copy, so the shortened version has to be put back for the file to lose
            // the password.
            it->second = ArchiveValue(entry);
        }
        // The earlier flag must be read before the entry is erased below.
        if (it->first == *account) {
            const ArchiveValue* earlier = it->second.find("chirplet");
            if (earlier != nullptr && earlier->boolValue()) chirplet = true;
        }
        // One user id is listed under one account name only.
        const ArchiveValue* listedId = it->second.find("UserID");
        // If "ann" is listed with user id 5 and "ann2" now signs in with id 5, the entry and
        // password of "ann" go and only "ann2" is listed. The account's own password is left in
        // place here, as it is overwritten after the loop.
        if (it->first == *account || (listedId != nullptr && listedId->integerValue() == userId)) {
            if (it->first != *account) passwords.erase(it->first);
            // erase already returns the next entry; advancing again would skip one.
            it = accounts.erase(it);
        } else {
            ++it;
        }
    }

    ArchiveValue::Dictionary entry;
    entry.emplace_back("UDID", *account);
    // An account without a nickname is listed by its id in decimal.
    entry.emplace_back("Name", nonEmpty(nickname) ? *nickname : idText(userId));
    entry.emplace_back("chirplet", chirplet);
    entry.emplace_back("photoNum", photo);
    entry.emplace_back("UserID", userId);
    accounts.emplace_back(*account, ArchiveValue(std::move(entry)));
    passwords[*account] = *secret;

    utility.recodeListAtDocuments(ArchiveValue(std::move(accounts)), kSavedAccountsFile);
    // The key is marked secret before its value is set, the same order as for "Password" in
    // saveCurrentUserLogIn.
    defaults().addSecretKey(kSavedAccountPasswordsKey);
    defaults().setObject(kSavedAccountPasswordsKey, std::move(passwords));
    defaults().synchronize();
}

// Joins the accounts file with the password dictionary, matched by account name. The returned copy
// contains the passwords, so it must not be written back to the accounts file. Content that is not
// a dictionary gives an empty object.
Json LMCurrentUserItem::savedAccountList() {
    // The same lock as in addSaveUserItem, so the file and the passwords come from the same save.
    std::lock_guard<std::mutex> lock(LMSharedArchive::lockFor(kSavedAccountsFile));
    Json accounts = LMUitily::defaultUitily().localListWithFileName(kSavedAccountsFile).toJson();
    if (!accounts.is_object()) return Json::object();
    const Json passwords = defaults().dictionaryForKey(kSavedAccountPasswordsKey).value_or(Json::object());
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        if (!it.value().is_object()) continue;
        if (const Json* secret = foundation::json::member(passwords, it.key())) it.value()["Password"] = *secret;
    }
    return accounts;
}

bool LMCurrentUserItem::isNeedTipUnReadSetting() const { return LMUitily::defaultUitily().getUserTipUnReadSetting(); }

void LMCurrentUserItem::addPurchaseValueWithList(const Json& list) {
    if (!list.is_array() || list.empty()) return;
    // The last record supplies the pay time and month, so both always describe the end of
    // purchaseList_. An empty or malformed list leaves them as they were.
    const Json& last = list.back();
    rechargePay_time_ = foundation::json::stringValue(last, "pay_time");
    rechargeListMonth_ = foundation::json::stringValue(last, "month");
    for (const Json& record : list) purchaseList_.push_back(record);
}

// --- Entered room ----------------------------------------------------------------------------

void LMCurrentUserItem::setUpCurrentRoomItemWithRoomItem(const LMRoomItem& room) {
    // A new room object each time, so users, messages and microphones of the previous room do not
    // carry over. Whoever still holds the old pointer keeps the old object alive.
    setCurrentRoomItem(std::make_shared<LMCurrentRoomItem>(room));
}

void LMCurrentUserItem::clearData() {
    setCurrentRoomItem(nullptr);
    // A power above 0 lets LMCurrentRoomItem::isCanSpeaker answer yes, so it is dropped with the
    // room and does not count in the next one.
    setPower(0);
}

void LMCurrentUserItem::setCurrentRoomValuesWithDic(const Json& dic) {
    // The local pointer keeps the room alive during the call even if the current room is replaced
    // meanwhile. Without a room the values are dropped.
    if (auto room = currentRoomItem()) room->setValueWithDic(dic);
}

// --- Room tree ----------------------------------------------------------------------------------

void LMCurrentUserItem::setThemeDicWithArray(std::vector<foundation::XmlNode> themes) {
    // A theme with a known id replaces the earlier object together with its rooms, so room lists
    // have to be set again afterwards. Themes absent from the new array stay in themeDic_.
    roomThemeList_ = std::move(themes);
    const bool payChannel = LMUitily::defaultUitily().getLumoraIsCrack();
    for (const foundation::XmlNode& element : roomThemeList_) {
        auto theme = std::make_shared<LMRoomThemeItem>(element);
        // With payChannel set, hidden themes are listed like the others; otherwise they are left
        // out and only isHasHidden_ records that there were some.
        if (payChannel || !theme->isHide()) {
            addRoomThemeItemAtThemeDic(std::move(theme));
        } else {
            isHasHidden_ = true;
        }
    }
    refreshRoomThemeListView();
}

std::vector<std::string> LMCurrentUserItem::roomThemeIDList() const {
    std::vector<std::shared_ptr<LMRoomThemeItem>> themes;
    for (const auto& [key, theme] : themeDic_) themes.push_back(theme);
    // A stable sort, so themes with equal display order keep the sequence in which themeDic_
    // yields them.
    std::stable_sort(themes.begin(), themes.end(),
                     [](const auto& a, const auto& b) { return a->sortWithDispOrder(*b) < 0; });
    std::vector<std::string> ids;
    for (const auto& theme : themes) ids.push_back(idText(theme->nodeID()));
    return ids;
}

// The index is a position in display order, not in themeDic_. Each call sorts all themes again, so
// a loop over them should fetch roomThemeIDList once. A position outside the list gives null.
std::shared_ptr<LMRoomThemeItem> LMCurrentUserItem::roomThemeItemWithIndex(int32_t index) const {
    const std::vector<std::string> ids = roomThemeIDList();
    if (index < 0 || static_cast<std::size_t>(index) >= ids.size()) return nullptr;
    auto found = themeDic_.find(ids[static_cast<std::size_t>(index)]);
    return found == themeDic_.end() ? nullptr : found->second;
}

void LMCurrentUserItem::addRoomThemeItemAtThemeDic(std::shared_ptr<LMRoomThemeItem> theme) {
    if (!theme) return;
    // std::move is only a cast here; the pointer is emptied by the assignment itself, after nodeID
    // has been read for the key.
    themeDic_[idText(theme->nodeID())] = std::move(theme);
}

void LMCurrentUserItem::setThemeRoomListWithArray(const std::vector<std::vector<foundation::XmlNode>>& array) {
    // Expects three parts: the theme element in array[0], its rooms in array[1] and the picture
    // data in array[2]. A shorter reply is ignored, and so is one for a theme that is not in
    // themeDic_, such as a hidden one left out.
    if (array.size() < 3 || array[0].empty()) return;
    auto found = themeDic_.find(themeKey(array[0].front().attribute("id").value_or("")));
    if (found == themeDic_.end()) return;
    found->second->setRoomListArrayPic(array[2]);
    found->second->setRoomListArray(array[1]);
}

void LMCurrentUserItem::setThemeRoomRecommendListWithArray(const std::vector<foundation::XmlNode>& rooms,
                                                           const std::string& themeID) {
    auto found = themeDic_.find(themeKey(themeID));
    if (found != themeDic_.end()) found->second->setRoomListRecommentArray(rooms);
}

void LMCurrentUserItem::setThemeRoomListAnyamicInfoWithArray(const std::vector<std::vector<foundation::XmlNode>>& array) {
    // Two parts are enough here: array[0] names the theme and array[1] carries the room data.
    if (array.size() < 2 || array[0].empty()) return;
    auto found = themeDic_.find(themeKey(array[0].front().attribute("id").value_or("")));
    if (found != themeDic_.end()) found->second->setRoomAnyamicInfoArray(array[1]);
}

// Appends to the recommended rooms and does not empty the list first. One bad entry is logged and
// skipped without losing the rest.
void LMCurrentUserItem::setRecommentRoomListWithList(const Json& list) {
    if (!list.is_array()) {
        LUMORA_LOG("错误信息，获取到的推荐房间列表不是NSArray class-%s", list.type_name());
        return;
    }
    for (const Json& entry : list) {
        if (!entry.is_object() || entry.empty()) {
            LUMORA_LOG("错误信息，获取到的推荐房间item不是NSDictionary class-%s", entry.type_name());
            continue;
        }
        const int64_t roomId = foundation::json::longLongValue(entry, "id");
        if (roomId <= 0) continue;
        // A room already in the tree is shared, so later changes to it show in both places. Load
        // the theme rooms first, or a separate object is created here that roomItemWithRoomID does
        // not find.
        std::shared_ptr<LMRoomItem> room = roomItemWithRoomID(roomId);
        if (!room) {
            const Json* name = foundation::json::member(entry, "name");
            // A missing or null name stays absent instead of becoming text.
            room = std::make_shared<LMRoomItem>(
                roomId, name == nullptr || name->is_null() ? std::nullopt
                                                           : std::optional<std::string>(foundation::json::stringValue(*name)));
        }
        recommentRoomList_.push_back(std::move(room));
    }
}

std::shared_ptr<LMRoomItem> LMCurrentUserItem::roomItemWithRoomID(int64_t roomID) const {
    std::shared_ptr<LMRoomItem> found;
    for (const auto& [key, theme] : themeDic_) {
        for (const auto& room : theme->roomList()) {
            // The search goes on after a match, so the last one wins, and a room in hideRoomList_
            // takes precedence over the same id in a theme.
            if (room && room->ID() == roomID) found = room;
        }
    }
    for (const auto& room : hideRoomList_) {
        if (room && room->ID() == roomID) found = room;
    }
    return found;
}

void LMCurrentUserItem::refreshRoomThemeListView() {
    // Nothing of this object is captured, so the task may run after the object is gone; the
    // services are looked up at that moment.
    foundation::RunLoop::main().post([] { LMServices::current()->webDelegateOnRefreshThemeList(); });
}

// --- Stored and recent rooms and anchors --------------------------------------------------------

bool LMCurrentUserItem::isSaveRoomWithRoomID(int64_t roomID) const {
    return std::any_of(saveRoomList_.begin(), saveRoomList_.end(),
                       [roomID](const Json& entry) { return roomEntryId(entry) == roomID; });
}

void LMCurrentUserItem::addStoreRoom(int64_t roomID, std::optional<std::string> roomName) {
    // Once the room list is loaded, only rooms found in it can be stored; before that the id
    // cannot be checked and is accepted.
    if (roomListLoaded_ && !roomItemWithRoomID(roomID)) return;
    // A stored room keeps its place and name, whereas addRecentRoom moves a known room to the
    // front.
    if (isSaveRoomWithRoomID(roomID)) return;
    Json entry = Json::object();
    entry[idText(roomID)] = roomName.value_or("");
    // Newest first, in memory only: room 12 named "Jazz" becomes {"12": "Jazz"} at the front.
    saveRoomList_.insert(saveRoomList_.begin(), std::move(entry));
}

void LMCurrentUserItem::removeStoreRoom(int64_t roomID) {
    std::erase_if(saveRoomList_, [roomID](const Json& entry) { return roomEntryId(entry) == roomID; });
}

bool LMCurrentUserItem::isAnchorsWithID(int64_t anchorID) const {
    return std::any_of(saveAnchorsList_.begin(), saveAnchorsList_.end(),
                       [anchorID](const auto& anchor) { return anchor && anchor->ID == anchorID; });
}

void LMCurrentUserItem::addStoreAnchors(std::shared_ptr<LMHotUserItem> anchor) {
    // Null and already stored anchors are ignored, so an id appears at most once through this
    // method.
    if (!anchor || isAnchorsWithID(anchor->ID)) return;
    saveAnchorsList_.insert(saveAnchorsList_.begin(), std::move(anchor));
}

void LMCurrentUserItem::removeStoreAnchors(int64_t anchorID) {
    std::erase_if(saveAnchorsList_, [anchorID](const auto& anchor) { return anchor && anchor->ID == anchorID; });
}

void LMCurrentUserItem::loadRecentRoomsIfNeeded() {
    // An unset optional means not read yet, while an empty vector means read and found empty, so
    // the file is not read again for an empty list.
    if (!recentEnterRoomList_) recentEnterRoomList_ = loadEntries(kRecentRoomListFile);
}

void LMCurrentUserItem::loadRecentAnchorsIfNeeded() {
    if (!recentEnterAnchorsList_) recentEnterAnchorsList_ = loadEntries(kRecentAnchorsListFile);
}

std::vector<Json> LMCurrentUserItem::recentEnterRoomList() {
    loadRecentRoomsIfNeeded();
    return *recentEnterRoomList_;
}

void LMCurrentUserItem::setRecentEnterRoomList(std::optional<std::vector<Json>> value) {
    // Memory only: the file follows with the next add or remove. Setting nullopt makes the next
    // access read the file again.
    recentEnterRoomList_ = std::move(value);
}

std::optional<Json> LMCurrentUserItem::recentRoomItemWithRoomID(int64_t roomID) {
    loadRecentRoomsIfNeeded();
    for (const Json& entry : *recentEnterRoomList_) {
        if (roomEntryId(entry) == roomID) return entry;
    }
    return std::nullopt;
}

void LMCurrentUserItem::addRecentRoom(int64_t roomID, std::optional<std::string> roomName) {
    loadRecentRoomsIfNeeded();
    std::vector<Json>& list = *recentEnterRoomList_;
    auto found = std::find_if(list.begin(), list.end(), [roomID](const Json& e) { return roomEntryId(e) == roomID; });
    if (found != list.end()) {
        // Moves the entry to the front and keeps the order of the others: [A, B, C, D] with C
        // found becomes [C, A, B, D]. The entry keeps its stored name; roomName is used only for a
        // new one.
        std::rotate(list.begin(), found, found + 1);
    } else {
        Json entry = Json::object();
        entry[idText(roomID)] = roomName.value_or("");
        list.insert(list.begin(), std::move(entry));
    }
    // A new entry in a full list pushes out the oldest one.
    if (list.size() > kRecentListLimit) list.resize(kRecentListLimit);
    saveEntries(list, kRecentRoomListFile);
}

// Matches by id alone; the name is ignored. An unknown id is logged, and the list is still trimmed
// and saved.
void LMCurrentUserItem::RemoveRecentRoom(int64_t roomID, const std::optional<std::string>&) {
    loadRecentRoomsIfNeeded();
    std::vector<Json>& list = *recentEnterRoomList_;
    if (std::erase_if(list, [roomID](const Json& e) { return roomEntryId(e) == roomID; }) == 0)
        LUMORA_LOG("删除出错了");
    // Needed even after a removal, because setRecentEnterRoomList accepts a list of any length.
    if (list.size() > kRecentListLimit) list.resize(kRecentListLimit);
    saveEntries(list, kRecentRoomListFile);
}

std::vector<Json> LMCurrentUserItem::recentEnterAnchorsList() {
    loadRecentAnchorsIfNeeded();
    return *recentEnterAnchorsList_;
}

std::optional<Json> LMCurrentUserItem::recentRoomItemWithAnchorsID(int64_t anchorID) {
    loadRecentAnchorsIfNeeded();
    for (const Json& entry : *recentEnterAnchorsList_) {
        if (anchorEntryId(entry) == anchorID) return entry;
    }
    return std::nullopt;
}

void LMCurrentUserItem::addRecentAnchors(const LMHotUserItem& anchor) {
    loadRecentAnchorsIfNeeded();
    std::vector<Json>& list = *recentEnterAnchorsList_;
    const int64_t anchorID = anchor.ID;
    auto found =
        std::find_if(list.begin(), list.end(), [anchorID](const Json& e) { return anchorEntryId(e) == anchorID; });
    if (found != list.end()) {
        // A known anchor only moves to the front; its stored name, picture and other fields are
        // not refreshed from the argument.
        std::rotate(list.begin(), found, found + 1);
    } else {
        Json entry = Json::object();
        entry["anchorsName"] = anchor.name.value_or("");
        // Stored as text, which anchorEntryId reads back as a number when entries are compared.
        entry["anchorsID"] = idText(anchorID);
        entry["curmic"] = anchor.curmic;
        entry["is_recom"] = anchor.is_recom;
        entry["picURL"] = anchor.picURL.value_or("");
        list.insert(list.begin(), std::move(entry));
    }
    if (list.size() > kRecentListLimit) list.resize(kRecentListLimit);
    saveEntries(list, kRecentAnchorsListFile);
}

// Works like RemoveRecentRoom, but matches on "anchorsID" and saves to the anchors file.
void LMCurrentUserItem::RemoveRecentAnchors(int64_t anchorID, const std::optional<std::string>&) {
    loadRecentAnchorsIfNeeded();
    std::vector<Json>& list = *recentEnterAnchorsList_;
    if (std::erase_if(list, [anchorID](const Json& e) { return anchorEntryId(e) == anchorID; }) == 0)
        LUMORA_LOG("删除出错了");
    if (list.size() > kRecentListLimit) list.resize(kRecentListLimit);
    saveEntries(list, kRecentAnchorsListFile);
}
