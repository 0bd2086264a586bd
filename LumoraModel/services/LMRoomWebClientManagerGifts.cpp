// Gifts, awards, fireworks and the balance: the room's gift catalogue through the request
// core, sending a gift, the kernel's gift notices, award lists, big surprises, fireworks,
// balance reports, the loudspeaker road; and the push-message connection.
#include "LumoraModel/services/LMRoomWebClientManager.h"

#include "LumoraModel/model/LMBaseMPSItem.h"
#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/services/LMRoomManagerSupport.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"

#include <cmath>
#include <limits>

namespace {

// Both retries, after a failed request and after an answer without entries, are scheduled under
// this one key.
constexpr const char* kGiftListRequestKey = "GiftList";
// Used to build the address and to recognise its replies, so both follow a change made here.
constexpr const char* kGiftListPath = "interface/getgiftlist.php";

// Gifts that only users of certain professions may receive.
struct ProfessionGift {
    int64_t giftId;
    // A row with one profession fills the second place with 0, which professionMayReceive skips.
    // Without that, a recipient of profession 0 would match every such row.
    int professions[2];  // 0: none
};

// Each gift has one row, and that row alone decides: a second row for the same id would never be
// read.
constexpr ProfessionGift kProfessionGifts[] = {
    {100000107, {10, 13}}, {100000108, {10, 13}}, {100000218, {12, 0}},  {100000219, {11, 0}},
    {100000400, {10, 0}},  {100000401, {10, 0}},  {100000402, {13, 0}},  {100000403, {13, 0}},
    {100000404, {12, 0}},  {100000405, {12, 0}},  {100000406, {11, 0}},  {100000407, {11, 0}},
    {100000408, {14, 0}},  {100000409, {14, 0}},  {1000004010, {15, 0}}, {1000004011, {15, 0}},
};

// Whether a user of `profession` may receive the gift (gifts not listed: anybody).
bool professionMayReceive(int64_t giftId, int profession) {
    for (const ProfessionGift& gift : kProfessionGifts) {
        if (gift.giftId != giftId) continue;
        for (int allowed : gift.professions) {
            // Gift 100000107 is allowed for professions 10 and 13. Profession 12 finds no match
            // and is refused, and so is 0, the value SendGift uses for an absent recipient.
            if (allowed != 0 && allowed == profession) return true;
        }
        return false;
    }
    return true;
}

std::shared_ptr<LMGiftItem> giftFor(const std::shared_ptr<LMCurrentRoomItem>& room, int64_t giftId,
                                    const std::optional<std::string>& giftName) {
    // The room's catalogue item is preferred since it is the full one. Otherwise a new item with
    // just the id and name is returned, so the result is never null; it is not added to the
    // catalogue.
    std::shared_ptr<LMGiftItem> gift = room ? room->giftItemWithId(giftId) : nullptr;
    if (gift) return gift;
    gift = std::make_shared<LMGiftItem>();
    gift->setID(giftId);
    gift->setName(giftName);
    return gift;
}

// multiple x times x price, to the nearest whole Zu (float truncation loses a Zu at 1.05).
int64_t awardAmount(int multiple, int times, float price) {
    // As a float, 1.05 is slightly below 1.05, so 10 x 2 x 1.05 gives a little under 21. Rounding
    // makes it 21 where cutting off would leave 20.
    const double amount = std::round(double(multiple) * double(times) * double(price));
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // as 0 along with zero and negative amounts.
    if (!(amount > 0)) return 0;
    // The largest int64_t becomes 2^63 as a double, one more than the type can hold, so equality
    // has to be caught too before the cast.
    if (amount >= double(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(amount);
}

}  // namespace

// --- Gift catalogue -----------------------------------------------------------------------------

std::string LMRoomWebClientManager::giftListUrl() const {
    // The address is built from the current room each time, never stored. The reply handlers build
    // it again, and a difference shows that the reply belongs to another room.
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::string root = LMServiceConfig::giftRoot();
    // An empty address means there is nothing to ask for: GiftListPart2 then sends no request, and
    // the reply handlers take no reply as current.
    if (!room || root.empty()) return std::string();
    return LMQueryBuilder(root + kGiftListPath).add("entry", kGiftListEntry).add("hall_id", room->ID()).url();
}

void LMRoomWebClientManager::GiftList() {
    onMainForRoom([this] { GiftListPart2(); });
}

void LMRoomWebClientManager::GiftListPart2() {
    const std::string url = giftListUrl();
    if (url.empty()) return;
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    // Set before the request goes out, so that its answer comes back to receiveData or receiveErro
    // of this object.
    web.setHttpDelegate(this);
    web.API(url, std::nullopt);
}

void LMRoomWebClientManager::receiveData(const foundation::Notification& reply) {
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(reply);
    const std::string prefix = LMServiceConfig::giftRoot() + kGiftListPath + "?entry=";
    // Replies are recognised by their name, which holds the request's address. One that is not for
    // a gift list is only removed from the web client.
    if (reply.name.find(prefix) == std::string::npos) {
        web.removeRequest(request);
        return;
    }
    const std::string current = giftListUrl();
    // The address contains the room's id, so a list asked for in a room the user has since left
    // does not match and is not applied to the new room. Its request is removed all the same.
    if (!current.empty() && reply.name == current)
        getGiftListResult(request ? request->responseString(foundation::TextEncoding::Gb18030) : std::nullopt);
    web.removeRequest(request);
}

void LMRoomWebClientManager::receiveErro(const foundation::Notification& failure) {
    const std::string prefix = LMServiceConfig::giftRoot() + kGiftListPath + "?entry=";
    const std::string current = giftListUrl();
    // A failure is matched by containment, not equality as in receiveData, so a name with more
    // text around the address still counts. After a room change nothing is retried for the old
    // room.
    if (current.empty() || failure.name.find(prefix) == std::string::npos ||
        failure.name.find(current) == std::string::npos)
        return;
    performAfterDelay(kGiftListRequestKey, kGiftListRetrySeconds, [this] { GiftList(); });
}

void LMRoomWebClientManager::getGiftListResult(const std::optional<std::string>& body) {
    foundation::Json categories;
    if (body) {
        // Text that cannot be parsed leaves categories null, the same as a missing body, and both
        // count below as having no entries.
        if (foundation::Outcome<foundation::Json> parsed = foundation::json::parse(*body)) categories = std::move(*parsed);
    }
    const bool hasEntries = (categories.is_array() || categories.is_object()) && !categories.empty();
    // The retry goes through GiftList, which builds the address anew, so it asks for the room that
    // is current when the delay ends.
    if (!hasEntries) performAfterDelay(kGiftListRequestKey, kGiftListRetrySeconds, [this] { GiftList(); });
    // The JSON is captured by value and the room is looked up again inside, since body and locals
    // are gone by the time this runs.
    onMainForRoom([categories] {
        if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom())
            room->setSourceGiftListWithXMLData(categories);
    });
    // Handed over after the step that fills the room, because the delegate gets no list and has to
    // read it from there.
    onMainForRoom([this] {
        if (LMRoomWebClientDelegate* d = delegate()) d->OnGetGiftListSuc();
    });
}

// --- Sending a gift -----------------------------------------------------------------------------

int LMRoomWebClientManager::SendGift(int64_t userId, int64_t giftID, const std::optional<std::string>& giftName,
                                     int useCount) {
    // The order of the checks decides which code the caller sees when several apply: network
    // first, then guest, own hermit state (2), profession (5), the recipient's hermit state (3),
    // recipient absent (4).
    if (!networkReachable()) return kNoNetwork;
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    if (!own || own->isGuest()) return kGuestNotAllowed;
    if (own->isHermitState()) return 2;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::shared_ptr<LMUserItem> recipient = room ? room->userItemWithId(userId) : nullptr;
    // An absent recipient counts as profession 0, so a restricted gift to somebody who has left
    // returns 5, and only an unrestricted one gets as far as 4.
    if (!professionMayReceive(giftID, recipient ? recipient->proType() : 0)) return 5;
    if (recipient && recipient->isHermitState()) return 3;
    if (!recipient) return 4;
    if (IValueAddedKernel* valueAdded = valueAddedKernel()) {
        // The kernel takes a 32-bit id. The low 32 bits are kept, which leaves the listed ids
        // unchanged, for example 1000004010.
        valueAdded->UseGiftPropEx(recipient->ID(), static_cast<int32_t>(static_cast<uint32_t>(giftID & 0xFFFFFFFF)),
                                  lmroom::gb18030(giftName).c_str(), useCount, 0, "");
    }
    return kDone;
}

void LMRoomWebClientManager::OnSendGiftResult(int result, int64_t userId, int giftID,
                                              const std::optional<std::string>& giftName, int count) {
    // Only result 1 makes a record of the gift. Every result, good or bad, is reported to the
    // delegate at the end.
    if (result == 1) {
        const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
        const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
        auto message = std::make_shared<LMGiftMessagetItem>();
        // The count is given twice, as the number used and the number received, because this event
        // reports a single figure.
        message->setFromId(own ? own->ID() : 0, own ? own->name() : std::nullopt, userId, std::nullopt,
                           giftFor(room, giftID, giftName), count, count);
        message->setIsMine(true);
        // The sender has just made this gift, so the record must not count as an unread message.
        message->setIsRead(true);
        if (room) room->addMessageItem(message);
        onMainForRoom([this, message] { OnPrivateChatNotify(message); });
    }
    onMain([this, result] { OnSendGiftResult(result); });
}

void LMRoomWebClientManager::OnSendGiftResult(int result) {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnSendGiftResult(result);
}

void LMRoomWebClientManager::OnGiftNotifyWithFromId(int64_t fromId, const std::optional<std::string>& fromName,
                                                    int64_t toId, const std::optional<std::string>& toName,
                                                    int64_t giftId, const std::optional<std::string>& giftName,
                                                    int useCount, int packBeginNum, int recvCount, int packMark) {
    // Only a notice beginning at number 1 is handled. One beginning at 11, say, adds nothing, so
    // the later parts of a gift do not repeat its messages.
    if (packBeginNum != 1) return;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::shared_ptr<LMGiftItem> gift = giftFor(room, giftId, giftName);
    // Makes a new message on each call. The marquee and the received record differ in chat type,
    // so they cannot share an object.
    const auto giftMessage = [&](int chatType) {
        auto message = std::make_shared<LMGiftMessagetItem>();
        message->setFromId(fromId, fromName, toId, toName, gift, useCount, recvCount);
        message->setIsMine(false);
        message->setPackMark(packMark);
        message->setChatType(chatType);
        return message;
    };
    // The limit silences only the marquee. The private messages below still come, and the marquee
    // itself is not stored in the room.
    if (!LMUitily::defaultUitily().getLimitGiftShow()) {
        std::shared_ptr<LMGiftMessagetItem> marquee = giftMessage(8);
        onMainForRoom([this, marquee] { OnPublicChatNotify(marquee); });
    }
    // An own id of 0 means that the user is not known; the tests against it keep a notice with id
    // 0 from being taken for the own user's.
    const int64_t own = lmroom::ownId();
    if (own != 0 && toId != own && fromId == own) {
        // An award list can come before the notice of its gift. OnAwardPropList then keeps the
        // message, and here, where the recipient is known, it gets its sender and is delivered.
        if (std::shared_ptr<LMMessageItem> award = messageItemWithGiftPackMark(packMark)) {
            award->setFromID(toId);
            if (room) room->addMessageItem(award);
            onMainForRoom([this, award] { OnPrivateChatNotify(award); });
            // Taken off the waiting list once delivered; otherwise a later notice with the same
            // pack mark would deliver it again.
            removeAwardMessage(award);
        }
    }
    if (own != 0 && toId == own) {
        std::shared_ptr<LMGiftMessagetItem> received = giftMessage(1);
        if (room) room->addMessageItem(received);
        onMainForRoom([this, received] { OnPrivateChatNotify(received); });
    }
}

std::shared_ptr<LMMessageItem> LMRoomWebClientManager::messageItemWithGiftPackMark(int packMark) const {
    std::lock_guard<std::mutex> lock(awardMutex_);
    for (const std::shared_ptr<LMMessageItem>& message : awardMessageList_) {
        // The first waiting message with the mark wins. The returned pointer shares ownership, so
        // it stays valid after the lock is gone even if the list changes.
        if (message->packMark() == packMark) return message;
    }
    return nullptr;
}

void LMRoomWebClientManager::removeAwardMessage(const std::shared_ptr<LMMessageItem>& message) {
    std::lock_guard<std::mutex> lock(awardMutex_);
    // Compares pointers, not contents, so other messages with the same mark stay. A message no
    // longer in the list is no error.
    std::erase(awardMessageList_, message);
}

// --- Awards, fireworks, balance -------------------------------------------------------------------

void LMRoomWebClientManager::OnAwardPropInfo(int, int64_t userId, const std::optional<std::string>&, int giftID, int,
                                             int multiple, int times) {
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    if (!own || own->ID() != userId) return;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::shared_ptr<LMGiftItem> gift = room ? room->giftItemWithId(giftID) : nullptr;
    // A gift missing from the catalogue has price 0, so awardAmount gives 0 and the balance does
    // not move.
    const float price = gift ? gift->price() : 0.0f;
    own->addBalanceValue(awardAmount(multiple, times, price), own->ID());
}

void LMRoomWebClientManager::OnAwardPropList(const foundation::Json& entries, int packMark) {
    std::string text = LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT27", "恭喜您中奖了:");
    const std::string entryFormat = LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT28", "%d倍%d个 ");
    if (entries.is_array()) {
        for (const foundation::Json& entry : entries) {
            const int times = foundation::json::intValue(entry, "AwardPropTimes");
            // Entries that were won zero times are left out of the text. Multiple 10 with times 2
            // adds "10倍2个 ".
            if (times <= 0) continue;
            text += LMFormat::format(entryFormat, {foundation::json::intValue(entry, "AwardPropMultiple"), times});
        }
    }
    auto message = std::make_shared<LMMessageItem>();
    message->setChatType(11);
    message->setToID(lmroom::ownId());
    message->setContent(text);
    message->setPackMark(packMark);
    message->setIsPublic(true);
    message->setIsRead(false);
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    // The room finds the sender by the pack mark if it already knows the gift. If so, the message
    // goes out at once; if not, it waits for OnGiftNotifyWithFromId to find it under the same
    // mark.
    const std::shared_ptr<LMUserItem> sender = room ? room->userItemWithGiftPackMark(packMark) : nullptr;
    if (sender) {
        message->setFromID(sender->ID());
        // The room needs no test of its own here, because a sender can only have come from it.
        room->addMessageItem(message);
        onMainForRoom([this, message] { OnPrivateChatNotify(message); });
    } else {
        std::lock_guard<std::mutex> lock(awardMutex_);
        awardMessageList_.push_back(message);
    }
    // Handed over whatever the entries hold; the overload that takes them drops anything that is
    // not a filled array.
    onMainForRoom([this, entries] { OnAwardPropInfo(entries); });
}

void LMRoomWebClientManager::OnAwardPropInfo(const foundation::Json& entries) {
    if (!entries.is_array() || entries.empty()) return;
    if (LMRoomWebClientDelegate* d = delegate()) d->OnAwardPropInfo(entries);
}

void LMRoomWebClientManager::OnAwardBIGsurprise(const foundation::Json& award) {
    onMainForRoom([this, award] { OnAwardBIGsurpriseInfo(award); });
}

void LMRoomWebClientManager::OnAwardBIGsurpriseInfo(const foundation::Json& award) {
    // A big surprise is a single JSON object, unlike the award list, which is an array; an empty
    // one is not reported.
    if (!award.is_object() || award.empty()) return;
    if (LMRoomWebClientDelegate* d = delegate()) d->OnAwardBIGsurpriseInfo(award);
}

void LMRoomWebClientManager::OnFireWorksNotify(int64_t userId, const std::optional<std::string>& userName, int giftID,
                                               int useCount, int64_t gainPoint) {
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    // The points go to the own user whoever set off the fireworks. This adds to the balance, while
    // OnBalanceNotify replaces it.
    if (own) own->addBalanceValue(gainPoint, own->ID());
    auto item = std::make_shared<LMFireWorksMessageItem>(userId, userName, giftID, useCount, gainPoint);
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->addMessageItem(item);
    onMainForRoom([this, item] { OnFireWorksNotify(item); });
    // The private message tells of points gained from somebody else. With 50 points from another
    // user both events go out, with 0 points or own fireworks only the first.
    if (item->gainPoint() > 0 && item->fromID() != lmroom::ownId())
        onMainForRoom([this, item] { OnPrivateChatNotify(item); });
}

void LMRoomWebClientManager::OnFireWorksNotify(const std::shared_ptr<LMFireWorksMessageItem>& item) {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnFireWorksNotify(item);
}

void LMRoomWebClientManager::OnBalanceNotify(int64_t balance) {
    // The reported figure is the whole balance and overwrites what earlier awards and fireworks
    // added up to.
    if (const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser()) own->setUserBalance(balance);
    onMain([this] { OnBalanceNotify(); });
}

void LMRoomWebClientManager::OnBalanceNotify() {
    foundation::NotificationCenter::defaultCenter().post(kBalanceChangeNotification);
    if (LMRoomWebClientDelegate* d = delegate()) d->OnBalanceNotify();
}

void LMRoomWebClientManager::OnOMGUserBalance() {
    if (LMOMGWebClientDelegate* account = LMOMGWebClientManager::defaultWebClient().delegate())
        account->OnOMGUserBalance();
}

// --- Loudspeaker ------------------------------------------------------------------------------------

int LMRoomWebClientManager::SendLoudSpeaker(int type, const std::optional<std::string>&,
                                            const std::optional<std::string>& content) {
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    if (own && own->isHermitState()) return 1;
    LMCheckIllegalManager* filter = LMCheckIllegalManager::checkIllegalManager();
    // Text is checked only if there is a filter and some content. The check sees the text as
    // typed, before anything is cut out of it, and a hit returns 2 without sending.
    if (filter != nullptr && content && filter->checkIllegalWordWithString(*content)) return 2;
    const std::string spaceless = foundation::replaceAll(content.value_or(""), "\xE2\x80\x86", "");
    // If the call gives no text back, the text before the removal is used, so something is always
    // left to convert.
    const std::string text = LMStringCategory::deleteChatFaceString(spaceless).value_or(spaceless);
    const std::string gbText = lmroom::gb18030(text);
    // The control text starts with the length in hexadecimal, counted in GB18030 bytes rather than
    // characters, so it must be taken after the conversion: 20 bytes give "14:,,,|".
    const std::string control = LMFormat::format("%x:,,,|", {static_cast<int64_t>(gbText.size())});
    if (IValueAddedKernel* valueAdded = valueAddedKernel())
        valueAdded->SendLoudSpeaker(type, gbText.c_str(), control.c_str());
    return 1;
}

void LMRoomWebClientManager::OnLoudSpeakerResult(int result, const std::optional<std::string>&) {
    onMain([this, result] { OnLoudSpeakerResult(result); });
}

void LMRoomWebClientManager::OnLoudSpeakerResult(int result) { LUMORA_LOG("loudspeaker result %d", result); }

// --- Push messages ----------------------------------------------------------------------------------

void LMRoomWebClientManager::ConnectMps() {
    IMpsKernel* mps = mpsKernel();
    if (mps == nullptr) return;
    // The application type is set before the connection is opened, so it is already in place when
    // Connect runs.
    mps->SetAppType(kPushAppType);
    mps->Connect(lmroom::gb18030(LMServiceConfig::pushHost()).c_str(), LMServiceConfig::pushPort());
}

void LMRoomWebClientManager::closeConnectMPS() {
    if (IMpsKernel* mps = mpsKernel()) mps->Close();
}

void LMRoomWebClientManager::OnMpsNotifyWithData(const std::optional<std::string>& text) {
    LMBaseMPSItem item(text ? std::optional<std::string>(*text) : std::nullopt);
    // The type, text and values below are read from the parsed item, so parsing has to come first.
    item.parse();
    if (item.mpsType() == LMBaseMPSItem::kTextNotice) {
        const std::optional<std::string> message = item.messageText();
        LUMORA_LOG("%s=-=-=-=-=-=-=", message.value_or("").c_str());
        // A notice without text would only show an empty message, so nothing is posted for it.
        if (message && !message->empty()) {
            // Posted on the main thread, where its observer (the application) shows it.
            onMain([message] {
                foundation::NotificationCenter::defaultCenter().post(kFlowerNotifcationNotification, nullptr, *message);
            });
        }
    } else if (item.mpsType() == LMBaseMPSItem::kBalanceGain) {
        // The amount is passed with the user id from the push message, not with the own id as for
        // awards and fireworks.
        if (const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser())
            own->addBalanceValue(item.values(), item.userID());
        // A gain is told twice: to the room's observers and delegate, and through OnOMGUserBalance
        // to the account client's delegate, which has its own screens to update.
        onMain([this] { OnBalanceNotify(); });
        onMain([this] { OnOMGUserBalance(); });
    }
}
