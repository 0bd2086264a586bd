// The room the user has entered: its settings from the login reply, media servers, the
// users present, managers, recent chat partners, microphones and their queue, the public,
// loudspeaker and private message lists, the gift catalogue and the recommended rooms.
//
// Threads: the room manager writes it on the room kernel's network thread and on its chat
// operation queue; screens read it on the main thread, the engine's callbacks look up
// speakers by channel. Every list has its own lock (not recursive). The list getters
// answer snapshots taken under that lock; the "...Lock" accessors are for callers that
// must hold a list across several steps.
//
// Lock discipline: an operation holds one room lock at a time and never calls out of the
// room (screens, notifications, another list) while holding it. The only nesting is a
// user's own privateMessageListLock taken inside a room lock, never the reverse. Calls
// towards the screens (OnPrivateChatNotify, OnUserEnter, "newPrivateMessage") are posted
// to the main thread.
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/model/LMItemSupport.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUserIdIndex.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Xml.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class LMAVSInfoItem;
class LMBaseMessageItem;
class LMGiftItem;
class LMMicInfoItem;
class LMSourceGiftCategoryItem;
class LMUserItem;

class LMCurrentRoomItem : public LMRoomItem {
public:
    static constexpr std::size_t kMaxPublicMessages = 50;
    static constexpr std::size_t kMaxSpeakerMessages = 50;
    static constexpr std::size_t kMaxPrivatePartners = 100;

    using UserPtr = std::shared_ptr<LMUserItem>;
    using MessagePtr = std::shared_ptr<LMBaseMessageItem>;

    LMCurrentRoomItem();
    // initWithId:
    explicit LMCurrentRoomItem(int64_t roomId);
    // initWithRoomItem: the room fields as LMRoomItem copies them, then the defaults.
    explicit LMCurrentRoomItem(const LMRoomItem& room);
    ~LMCurrentRoomItem() override;

    // --- Settings ---------------------------------------------------------------------------

    // token; allowFlowers = bit 0 of the state, allowPublicChat = bit 1; state, property,
    // topic, salutatory.
    void setValusWithToken(int32_t token, int32_t roomState, int64_t roomProperty, std::optional<std::string> topic,
                           std::optional<std::string> salutatory);
    // "ip" ipString, "port" port, "lock" isLock, "roomName" (script-converted) name.
    void setValueWithDic(const foundation::Json& dic);
    // "<name>(<id>)"
    std::string navTitle() const;
    // YES when the current user has a VIP level, a crown level or a power above 0 (and
    // then stays YES); otherwise the stored flag.
    bool isCanSpeaker();
    void setIsCanSpeaker(bool value) { isCanSpeaker_.store(value); }

    LM_ATOMIC_SCALAR(int32_t, token, setToken, 0)
    LM_ATOMIC_SCALAR(int32_t, state, setState, 0)
    LM_ATOMIC_SCALAR(int64_t, property, setProperty, 0)
    LM_ATOMIC_TEXT(topic, setTopic)
    LM_ATOMIC_TEXT(salutatory, setSalutatory)
    LM_ATOMIC_SCALAR(uint32_t, currentMicIndex, setCurrentMicIndex, 1)
    LM_ATOMIC_TEXT(chatVerifyURL, setChatVerifyURL)
    LM_ATOMIC_SCALAR(bool, allowPublicChat, setAllowPublicChat, true)
    LM_ATOMIC_SCALAR(bool, allowFlowers, setAllowFlowers, true)
    LM_ATOMIC_SCALAR(bool, openVideo, setOpenVideo, false)
    LM_ATOMIC_SCALAR(bool, isSucGetGiftList, setIsSucGetGiftList, false)

    // --- Media servers and recommended rooms ------------------------------------------------

public:
    std::vector<std::shared_ptr<LMAVSInfoItem>> avsInfoList() const { return avsInfoList_.snapshot(); }
    void setAvsInfoList(std::vector<std::shared_ptr<LMAVSInfoItem>> servers) { avsInfoList_.replace(std::move(servers)); }
    std::mutex& avsInfoListLock() const { return avsInfoList_.lock(); }
    // The server whose dotted address and voice port are these; null when none.
    std::shared_ptr<LMAVSInfoItem> avsInfoItem(const std::string& address, int32_t port) const;

    std::vector<std::shared_ptr<LMRoomItem>> meadiaRecommnetList() const { return meadiaRecommnetList_.snapshot(); }
    // Rebuilds the recommended rooms from XML room elements: those whose "id" is above 0,
    // with "name", "usercount", "port", "ip" and "pic".
    void setMediaRecommentListWithList(const std::vector<foundation::XmlNode>& rooms);

    // --- Users --------------------------------------------------------------------------------

    std::vector<UserPtr> userList() const;
    // userList's size, without the copy.
    std::size_t userCount() const;
    std::vector<UserPtr> managerUserList() const { return managerUserList_.snapshot(); }
    std::vector<UserPtr> recentUserList() const { return recentUserList_.snapshot(); }
    std::mutex& userListLock() const { return userList_.mutex; }
    std::mutex& managerUserListLock() const { return managerUserList_.lock(); }
    std::mutex& recentUserListLock() const { return recentUserList_.lock(); }

    // The index by id takes a user's ID when it is added: change the ID of a listed user
    // only by removing and adding it again.
    //
    // Adds without a duplicate check (callers test isExistUser first). When the user is a
    // private-chat partner already, that partner is refreshed from the new item (id, name,
    // photo, power, state, VIP level) and added instead, so the conversation stays with the
    // user. Managers (power above 0) also go to the manager list, users with private
    // messages to the recent list (once).
    void addUserItem(const UserPtr& user);
    // From the user and manager lists; the recent and private lists keep the user.
    void removeUserItem(const UserPtr& user);
    bool isExistUser(int64_t userId) const;
    bool isExistUserAtUserList(int64_t userId) const { return isExistUser(userId); }
    // The current user's own item for the current user's id, else the user of the list.
    UserPtr userItemWithId(int64_t userId) const;
    // The same with the current user (or null) already in hand.
    UserPtr userItemWithId(int64_t userId, const UserPtr& currentUser) const;
    // "所有人" for 0, "我" for the current user, else the listed user's name (nullopt when
    // absent).
    std::optional<std::string> nameWithID(int64_t userId) const;
    // The avatar number of the current user or of the listed user (as stored, without a
    // further look-up); 0 when absent.
    int32_t photoNumWithID(int64_t userId) const;
    void sortUserList();
    void sortManagerUserList();
    void sortRecentUserList();
    // The users of one list (0 all, 1 managers, 2 recent) whose name contains the key in
    // any letter case, or whose id in decimal contains it; nullopt for another type.
    std::optional<std::vector<UserPtr>> searchResult(const std::string& key, int32_t searchType) const;
    // 1 when user1 goes before user2: higher crown level, seller, higher power, higher VIP
    // level, then the smaller id; 0 otherwise.
    static int SortWithUser1(const LMUserItem& user1, const LMUserItem& user2);
    // Tells the room screen (posted to the main thread).
    void OnUserEnter(int64_t userId) const;
    // The first private partner holding a gift message with that pack mark.
    UserPtr userItemWithGiftPackMark(int32_t packMark) const;

    // --- Private conversations ----------------------------------------------------------------

    // Partners, newest first, at most 100; each keeps its own messages.
    std::vector<UserPtr> privateMessageList() const { return privateMessageList_.snapshot(); }
    std::mutex& privateMessageListLock() const { return privateMessageList_.lock(); }

    // Files a private entry under its partner (toID for the user's own entries, else
    // fromID). A partner not in the user list (a hidden user) is added as a hidden user
    // named by its id, and the screen hears OnUserEnter with that id. An unread entry from
    // someone else announces "newPrivateMessage" with 1.
    void addPrivateMessageItem(const MessagePtr& message);
    // Moves the partner to the front (also adding it to the recent users); beyond 100
    // partners the last ones are dropped, their messages marked read.
    void addUserItemAtPrivateMessageList(const UserPtr& user);
    // Drops the partner (by identity or id) from the private list; its messages stay as
    // they are (callers mark them read first).
    void removeUserItemAtPrivateMessageList(const UserPtr& user);
    void addUserItemAtRecentUserList(const UserPtr& user);
    bool isExistAtRecentUserList(int64_t userId) const;
    bool isExistAtPrivateMessageList(int64_t userId) const;
    int32_t indexOfPrivateMessageList(int64_t userId) const;
    UserPtr UserItemAtPrivateMessageList(int64_t userId) const;
    void setAllPrivateMessageRead();
    int32_t numUnreadMessage() const;
    bool isExistUnreadMessage() const;
    // Posts "newPrivateMessage" with the number as userInfo (int).
    static void postNotificationNewPrivateMessage(int number);

    // --- Microphones --------------------------------------------------------------------------

    // In the order added; operations taking a microphone number use it as the position.
    std::vector<std::shared_ptr<LMMicInfoItem>> micList() const { return micList_.snapshot(); }
    std::mutex& micListLock() const { return micList_.lock(); }
    // Gives the microphone a new placeholder speaker and appends it; null does nothing.
    void addMicInfoItem(const std::shared_ptr<LMMicInfoItem>& mic);
    // Empties the list (a new microphone report replaces it).
    void removeAllMicInfoItems() { micList_.replace({}); }
    // The whole list at once, each microphone with a new placeholder speaker (nulls left
    // out): a reader sees the list before or after, never part of it.
    void replaceMicInfoItems(std::vector<std::shared_ptr<LMMicInfoItem>> mics);
    int32_t numMic() const;
    // The user becomes the speaker of the microphone at position user.micIndex; NO for a
    // position outside the list.
    bool addSpeakerItem(const UserPtr& user);
    UserPtr speakerItemWithMicIndex(int32_t micIndex) const;
    // The speaker whose audio, or else video, channel id is this one.
    UserPtr speakerItemWithChannelID(uint32_t channelId) const;
    // Switch the audio / video bit of the microphone at that position; other positions
    // are ignored.
    void setMicOpenState(bool open, int32_t index);
    void setVideoOpenState(bool open, int32_t index);

    std::vector<UserPtr> micOrderList() const { return micOrderList_.snapshot(); }
    void setMicOrderList(std::vector<UserPtr> queue) { micOrderList_.replace(std::move(queue)); }
    std::mutex& micOrderListLock() const { return micOrderList_.lock(); }

    // --- Messages -----------------------------------------------------------------------------

    // Oldest first, at most 50 each; one lock (publicMessageListLock) guards both.
    std::vector<MessagePtr> publicMessageList() const;
    std::vector<MessagePtr> speakerMessageList() const;
    std::mutex& publicMessageListLock() const { return messageLists_.mutex; }

    // Stores an entry by its chatType: 1, 2, 11 with the private partner; 3 in the
    // loudspeaker list; 6 in the public list, with a private copy when the current user
    // sent or receives the flowers; 9 in the public list, with a private copy when the
    // current user gains points from someone else's fireworks; 0, 5, 7, 8, 10 in the public
    // list; 4 and any other value nowhere.
    void addMessageItem(const MessagePtr& message);

    // Empties the user, manager, recent, microphone and queue lists and drops the gift
    // catalogue; the message lists stay (reconnection).
    void clearUserData();
    // Also empties the public, loudspeaker and private lists (account switch).
    void clearUserDataForSwitchUser();

    // --- Gift catalogue -------------------------------------------------------------------------

    // Categories; empty until the catalogue arrives and after clearUserData. A rebuild
    // replaces the whole list at once, so readers see the old or the new catalogue.
    std::vector<std::shared_ptr<LMSourceGiftCategoryItem>> sourceGiftList() const { return sourceGiftList_.snapshot(); }
    // Rebuilds the catalogue from the category dictionaries of the gift-list reply (each
    // with its "gift_item" array), then drops stale local pictures.
    void setSourceGiftListWithXMLData(const foundation::Json& categories);
    // All gifts, category by category.
    std::vector<std::shared_ptr<LMGiftItem>> combineGiftCategoryList() const;
    std::shared_ptr<LMGiftItem> giftItemWithId(int64_t giftId) const;
    // Deletes local gift pictures whose checksum differs from the catalogue's and forgets
    // them in the local gift list.
    void updateLocalGiftList();

protected:
    // Room document: "addr" (as its number text) ipString, "port" port, "property" 71
    // locks the room.
    void parserFoundCharacters(const std::string& text) override;

private:
    // userList with an index by id, so look-ups do not walk a large room.
    struct UserList {
        mutable std::mutex mutex;
        std::vector<UserPtr> items;
        LMUserIdIndex byId;  // list order within an id

        void append(const UserPtr& user);
    };
    struct MessageLists {
        mutable std::mutex mutex;
        std::vector<MessagePtr> publicMessages;
        std::vector<MessagePtr> speakerMessages;
    };

    void appendPublicMessage(const MessagePtr& message);
    void appendSpeakerMessage(const MessagePtr& message);
    UserPtr lastUserWithId(int64_t userId) const;

    std::atomic<bool> isCanSpeaker_{false};
    LMGuardedList<std::shared_ptr<LMAVSInfoItem>> avsInfoList_;
    UserList userList_;
    LMGuardedList<UserPtr> managerUserList_;
    LMGuardedList<UserPtr> recentUserList_;
    LMGuardedList<std::shared_ptr<LMMicInfoItem>> micList_;
    LMGuardedList<UserPtr> micOrderList_;
    LMGuardedList<UserPtr> privateMessageList_;
    MessageLists messageLists_;
    LMGuardedList<std::shared_ptr<LMSourceGiftCategoryItem>> sourceGiftList_;
    LMGuardedList<std::shared_ptr<LMRoomItem>> meadiaRecommnetList_;
};
