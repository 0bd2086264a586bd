// The logged-in user: account and credentials, the "Zu" balance, the hall's theme tree, the
// stored and recent rooms and anchors, recommended rooms, purchase records and the entered
// room. Reached through LMServices::currentUserItem().
//
// Threads: account, tree and list operations run on the main thread. The room kernel's
// network thread reads currentRoomItem and ID, renames the user (setName / setPhoneNum,
// which rewrite the saved-accounts file there) and adds to the balance; those paths touch
// only atomic fields and the serialised saved-accounts update.
//
// Saved accounts: the archive "more_accountList" keeps every field but the password; the
// passwords live in the owner-only secrets file of the user defaults (key
// kSavedAccountPasswordsKey, account name -> password). savedAccountList() joins them.
#pragma once

#include "LumoraModel/model/LMItemSupport.h"
#include "LumoraModel/model/LMUserItem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Xml.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMCurrentRoomItem;
class LMHotUserItem;
class LMRoomItem;
class LMRoomThemeItem;

// Posted on the main thread (no object) when the balance grew.
inline constexpr const char* kBalanceChangeNotification = "BalanceChange";

class LMCurrentUserItem : public LMUserItem {
public:
    static constexpr std::size_t kRecentListLimit = 20;
    static constexpr const char* kRecentRoomListFile = "path_recentRoomList";
    static constexpr const char* kRecentAnchorsListFile = "path_recentAnchorsList";
    static constexpr const char* kSavedAccountsFile = "more_accountList";
    static constexpr const char* kSavedAccountPasswordsKey = "more_accountListPasswords";

    // ID is the device's guest id, hostIP the device's address ("" when none).
    LMCurrentUserItem();
    ~LMCurrentUserItem() override;

    // --- Account -------------------------------------------------------------------------

    // "909" and the device hash, at most 9 digits, as a number.
    static int64_t getOneGuestUserID();

    std::optional<std::string> userName() const { return userName_.get(); }
    void setUserName(std::optional<std::string> value) { userName_.set(std::move(value)); }
    std::optional<std::string> password() const { return password_.get(); }
    void setPassword(std::optional<std::string> value) { password_.set(std::move(value)); }
    // The new password while a change is pending.
    std::optional<std::string> nnewPassword() const { return nnewPassword_.get(); }
    void setNnewPassword(std::optional<std::string> value) { nnewPassword_.set(std::move(value)); }
    std::optional<std::string> chirpletUserName() const { return chirpletUserName_.get(); }
    void setChirpletUserName(std::optional<std::string> value) { chirpletUserName_.set(std::move(value)); }
    std::optional<std::string> chirpletPassword() const { return chirpletPassword_.get(); }
    void setChirpletPassword(std::optional<std::string> value) { chirpletPassword_.set(std::move(value)); }
    bool isNew() const { return isNew_.load(); }
    void setIsNew(bool value) { isNew_.store(value); }
    std::optional<std::string> hostIP() const { return hostIP_.get(); }
    void setHostIP(std::optional<std::string> value) { hostIP_.set(std::move(value)); }

    // Stores the nickname / avatar number, then updates the saved accounts.
    void setName(std::optional<std::string> name) override;
    void setPhoneNum(int32_t number) override;

    // Balance in "Zu"; atomic, 64-bit.
    int64_t userBalance() const { return userBalance_.load(); }
    void setUserBalance(int64_t value) { userBalance_.store(value); }
    void setValuesWithBalanceValue(int32_t value) { userBalance_.store(value); }
    // Type 1 sets vipLevel, type 2 peerLevel; other types change nothing.
    void setValuesWithServiceType(int32_t type, int32_t level);
    // When `userId` is this user's and `amount` > 0: adds it and posts "BalanceChange" on
    // the main thread. Any thread.
    void addBalanceValue(int64_t amount, int64_t userId);
    // Posts "BalanceChange" on the calling thread.
    void postBalanceChange();

    // password takes nnewPassword, nnewPassword nil, then saveCurrentUserLogIn.
    void changePasswordSuc();
    // Not for a guest: remembers the account ("UDID", "Password" in the secrets file),
    // updates the saved accounts, synchronises the defaults.
    void saveCurrentUserLogIn();
    // With "saveUserInfo" set and no guest: remembers the outside account.
    void saveCurrentUserChirpletLogIn();
    // Updates the saved accounts (nothing unless userName and password are non-empty).
    void addSaveUserItem();
    // The saved accounts by account name, each with its "Password" from the secrets file.
    static foundation::Json savedAccountList();

    bool isNeedTipUnReadSetting() const;

    std::vector<foundation::Json> purchaseList() const { return purchaseList_; }
    void setPurchaseList(std::vector<foundation::Json> list) { purchaseList_ = std::move(list); }
    std::string rechargePay_time() const { return rechargePay_time_; }
    void setRechargePay_time(std::string value) { rechargePay_time_ = std::move(value); }
    std::string rechargeListMonth() const { return rechargeListMonth_; }
    void setRechargeListMonth(std::string value) { rechargeListMonth_ = std::move(value); }
    // Appends purchase records (a JSON array of objects); the last one's "pay_time" and
    // "month" are kept for paging.
    void addPurchaseValueWithList(const foundation::Json& list);

    bool shouldRefreshAnyamicInfo() const { return shouldRefreshAnyamicInfo_; }
    void setShouldRefreshAnyamicInfo(bool value) { shouldRefreshAnyamicInfo_ = value; }

    // --- Entered room ----------------------------------------------------------------------

    std::shared_ptr<LMCurrentRoomItem> currentRoomItem() const { return currentRoomItem_.get(); }
    void setCurrentRoomItem(std::shared_ptr<LMCurrentRoomItem> room) { currentRoomItem_.set(std::move(room)); }
    void setUpCurrentRoomItemWithRoomItem(const LMRoomItem& room);
    // Room logout: no entered room, power 0.
    void clearData();
    void setCurrentRoomValuesWithDic(const foundation::Json& dic);

    // --- Room tree -----------------------------------------------------------------------------

    using ThemeDictionary = std::map<std::string, std::shared_ptr<LMRoomThemeItem>>;
    const ThemeDictionary& themeDic() const { return themeDic_; }
    void setThemeDic(ThemeDictionary value) { themeDic_ = std::move(value); }
    const std::vector<foundation::XmlNode>& roomThemeList() const { return roomThemeList_; }
    std::vector<std::shared_ptr<LMRoomItem>> hideRoomList() const { return hideRoomList_; }
    void setHideRoomList(std::vector<std::shared_ptr<LMRoomItem>> value) { hideRoomList_ = std::move(value); }
    bool isHasHidden() const { return isHasHidden_; }
    void setIsHasHidden(bool value) { isHasHidden_ = value; }
    bool roomListLoaded() const { return roomListLoaded_; }
    void setRoomListLoaded(bool value) { roomListLoaded_ = value; }

    // Builds the tree from theme elements (a hidden theme is left out unless the pay
    // channel flag is set), then tells the delegate OnRefreshThemeList.
    void setThemeDicWithArray(std::vector<foundation::XmlNode> themes);
    // Theme ids ("%lld") in display order.
    std::vector<std::string> roomThemeIDList() const;
    // Null at or past the end.
    std::shared_ptr<LMRoomThemeItem> roomThemeItemWithIndex(int32_t index) const;
    void addRoomThemeItemAtThemeDic(std::shared_ptr<LMRoomThemeItem> theme);
    // [theme elements (the first one's "id" names the theme), room elements, picture
    // elements]; nothing when the theme is absent or an entry is missing.
    void setThemeRoomListWithArray(const std::vector<std::vector<foundation::XmlNode>>& array);
    void setThemeRoomRecommendListWithArray(const std::vector<foundation::XmlNode>& rooms, const std::string& themeID);
    // [theme elements, count elements].
    void setThemeRoomListAnyamicInfoWithArray(const std::vector<std::vector<foundation::XmlNode>>& array);
    std::vector<std::shared_ptr<LMRoomItem>> recommentRoomList() const { return recommentRoomList_; }
    void setRecommentRoomList(std::vector<std::shared_ptr<LMRoomItem>> value) { recommentRoomList_ = std::move(value); }
    // Appends the rooms of a JSON array of {"id", "name"} objects: the tree's room of that
    // id, else a new room item.
    void setRecommentRoomListWithList(const foundation::Json& list);
    // The last room of that id in the tree, a hidden room winning; null when none.
    std::shared_ptr<LMRoomItem> roomItemWithRoomID(int64_t roomID) const;
    void refreshRoomThemeListView();

    // --- Stored and recent rooms and anchors ---------------------------------------------------

    // Stored rooms: one-entry objects {"<id>": name}, newest first.
    std::vector<foundation::Json> saveRoomList() const { return saveRoomList_; }
    bool isSaveRoomWithRoomID(int64_t roomID) const;
    void addStoreRoom(int64_t roomID, std::optional<std::string> roomName);
    void removeStoreRoom(int64_t roomID);

    std::vector<std::shared_ptr<LMHotUserItem>> saveAnchorsList() const { return saveAnchorsList_; }
    bool isAnchorsWithID(int64_t anchorID) const;
    void addStoreAnchors(std::shared_ptr<LMHotUserItem> anchor);
    void removeStoreAnchors(int64_t anchorID);

    // Recent rooms: one-entry objects {"<id>": name}, newest first, at most 20; loaded from
    // "path_recentRoomList" at first use.
    std::vector<foundation::Json> recentEnterRoomList();
    void setRecentEnterRoomList(std::optional<std::vector<foundation::Json>> value);
    // Null when absent.
    std::optional<foundation::Json> recentRoomItemWithRoomID(int64_t roomID);
    // Moves a known room to the front (its stored name stays) or inserts it there; keeps 20;
    // archives the list.
    void addRecentRoom(int64_t roomID, std::optional<std::string> roomName);
    void RemoveRecentRoom(int64_t roomID, const std::optional<std::string>& roomName = std::nullopt);

    // Recent anchors: {"anchorsName", "anchorsID", "curmic", "is_recom", "picURL"}, newest
    // first, at most 20; loaded from "path_recentAnchorsList" at first use.
    std::vector<foundation::Json> recentEnterAnchorsList();
    std::optional<foundation::Json> recentRoomItemWithAnchorsID(int64_t anchorID);
    void addRecentAnchors(const LMHotUserItem& anchor);
    void RemoveRecentAnchors(int64_t anchorID, const std::optional<std::string>& anchorName = std::nullopt);

private:
    void loadRecentRoomsIfNeeded();
    void loadRecentAnchorsIfNeeded();

    LMAtomicValue<std::optional<std::string>> userName_;
    LMAtomicValue<std::optional<std::string>> password_;
    LMAtomicValue<std::optional<std::string>> nnewPassword_;
    LMAtomicValue<std::optional<std::string>> chirpletUserName_;
    LMAtomicValue<std::optional<std::string>> chirpletPassword_;
    std::atomic<bool> isNew_{false};
    std::atomic<int64_t> userBalance_{0};
    LMAtomicValue<std::optional<std::string>> hostIP_;
    LMAtomicValue<std::shared_ptr<LMCurrentRoomItem>> currentRoomItem_;

    ThemeDictionary themeDic_;
    std::vector<foundation::XmlNode> roomThemeList_;
    std::vector<std::shared_ptr<LMRoomItem>> hideRoomList_;
    bool isHasHidden_ = false;
    bool roomListLoaded_ = false;
    std::vector<foundation::Json> saveRoomList_;
    std::vector<std::shared_ptr<LMHotUserItem>> saveAnchorsList_;
    std::optional<std::vector<foundation::Json>> recentEnterRoomList_;
    std::optional<std::vector<foundation::Json>> recentEnterAnchorsList_;
    std::vector<std::shared_ptr<LMRoomItem>> recommentRoomList_;
    bool shouldRefreshAnyamicInfo_ = false;
    std::vector<foundation::Json> purchaseList_;
    std::string rechargePay_time_;
    std::string rechargeListMonth_;
};
