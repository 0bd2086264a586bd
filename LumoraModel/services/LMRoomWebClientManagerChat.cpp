// Room chat and flowers: sending a line (queued, through the word filter), filing received
// lines, the spam test, refusal notices of other users, flowers with their cool-down.
#include "LumoraModel/services/LMRoomWebClientManager.h"

#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMRoomManagerSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr const char* kSixPerEmSpace = "\xE2\x80\x86";  // U+2006
constexpr const char* kOpenSendFlowerKey = "openSendFlower";

// One entry to look up: spamWords passes both members to LUMORA_LOCALIZED and keeps whatever text
// comes back.
struct SpamWord {
    const char* key;
    const char* fallback;
};

// Order does not affect the verdict, since one match anywhere is enough for isHasWrongInfo.
// Entries may overlap: the fallback of WRONG_TEXT1 already contains that of WRONG_TEXT8.
constexpr SpamWord kSpamWords[] = {
    {"WRONG_TEXT1", "权限办理"}, {"WRONG_TEXT2", "上不封顶"}, {"WRONG_TEXT3", "50万=500元"},
    {"WRONG_TEXT4", "10万=100元"}, {"WRONG_TEXT5", "包年"}, {"WRONG_TEXT6", "充值"},
    {"WRONG_TEXT7", "冲值"}, {"WRONG_TEXT8", "办理"}, {"WRONG_TEXT9", "出售"},
    {"WRONG_TEXT10", "账号"},
};

// The spam words in the chosen language, looked up again only when the language changes.
std::vector<std::string> spamWords() {
    // The mutex guards language and words together, so no caller can see the words of one language
    // stored under the name of another.
    static std::mutex mutex;
    static std::string language;
    static std::vector<std::string> words;
    const std::string current = foundation::Localization::shared().language();
    std::lock_guard<std::mutex> lock(mutex);
    // The empty test makes the first call build the list. It also repeats the lookup on each call
    // for as long as the lookups yield nothing.
    if (words.empty() || current != language) {
        words.clear();
        for (const SpamWord& word : kSpamWords) {
            std::string text = LUMORA_LOCALIZED(word.key, word.fallback);
            // An empty word must stay out: std::string::find reports an empty string as found at
            // position 0, so every incoming line would count as spam.
            if (!text.empty()) words.push_back(std::move(text));
        }
        language = current;
    }
    // Returns a copy made under the lock, so the caller can loop over it while another thread
    // rebuilds the list.
    return words;
}

// Absent text, or no filter to ask, counts as having no illegal word.
bool hasIllegalWord(const std::optional<std::string>& text) {
    LMCheckIllegalManager* filter = LMCheckIllegalManager::checkIllegalManager();
    return filter != nullptr && text && filter->checkIllegalWordWithString(*text);
}

std::string withoutSixPerEmSpaces(const std::optional<std::string>& text) {
    return foundation::replaceAll(text.value_or(""), kSixPerEmSpace, "");
}

// "%x:,B,0,0": a default-styled run over the whole content.
std::string defaultChatControl(const std::optional<std::string>& content) {
    // The length is counted in UTF-16 units, not bytes, and written in hexadecimal: 26 units give
    // "1a:,B,0,0", and absent content gives a length of 0.
    return LMFormat::format("%x:,B,0,0", {static_cast<int64_t>(foundation::utf16Length(content.value_or("")))});
}

}  // namespace

// --- Operations ---------------------------------------------------------------------------------

LMRoomSendChatMessageOperation::LMRoomSendChatMessageOperation(int type, int64_t target,
                                                               std::optional<std::string> text, bool publicLine)
    : chatType(type),
      ID(target),
      content(std::move(text)),
      isPublic(publicLine),
      visit(LMRoomWebClientManager::defaultWebClient().currentVisit()),
      room(lmroom::currentRoom()) {}

// Runs from the data queue some time after SendChat accepted the line, so the user's state and the
// target are looked up afresh, while visit and room stay those of the moment of queuing.
void LMRoomSendChatMessageOperation::main() {
    LMRoomWebClientManager& manager = LMRoomWebClientManager::defaultWebClient();
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    const std::string mood = lmroom::gb18030(std::string(LMRoomWebClientManager::kMoodTemplate));
    const uint64_t queuedIn = visit;
    int type = chatType;
    if (own && own->isHermitState()) type = 2;

    // The steps sit in a lambda so that every early return still reaches the single sendChatResult
    // call below; no outcome goes unreported.
    const auto send = [&]() -> int {
        // Tested before anything else: a line refused here is neither sent nor filed.
        if (hasIllegalWord(content)) return LMRoomWebClientManager::kChatIllegalWord;
        // Type 4 goes out as type 0 with an empty control string. It builds no message item, so it
        // is not filed in the room and not watched for acknowledgement.
        if (type == 4) {
            const int taken = manager.sendChatPart(0, ID, mood, lmroom::gb18030(content), "");
            return taken ? LMRoomWebClientManager::kChatSent : LMRoomWebClientManager::kChatNotSent;
        }
        const bool publicAllowed = !room || room->allowPublicChat();
        // In effect this refuses type 0, and type 2 when marked public. With public chat off, a
        // type 2 line with isPublic false still passes. No room counts as public chat allowed.
        if (!publicAllowed && (type == 0 || ((type == 0 || type == 2) && isPublic)))
            return LMRoomWebClientManager::kChatPublicForbidden;

        auto item = std::make_shared<LMMessageItem>(withoutSixPerEmSpaces(content), ID, 0);
        item->setIsPublic(isPublic);
        // The public flag outranks the type asked for: a type 2 line marked public is sent as type
        // 0, with its target ID kept.
        if (isPublic) type = 0;
        item->controlString();
        std::shared_ptr<LMUserItem> target;
        if (ID != 0) {
            target = room ? room->userItemWithId(ID) : nullptr;
            // The target may have left since SendChat looked it up, so the line ends here unsent
            // and unfiled. Past this point a nonzero ID implies that both target and room are set.
            if (!target) return LMRoomWebClientManager::kChatTargetAbsent;
            // A hidden target turns even a public line private. This must come before the copy is
            // made, because clearing the flag is what keeps the line out of the public list.
            if (target->isHermitState()) {
                item->setIsPublic(false);
                type = 2;
            }
        }
        const std::optional<std::string> control = item->control();
        // A public line to a user is filed twice: in the public list and in the private one.
        std::shared_ptr<LMMessageItem> copy;
        if (ID != 0 && item->isPublic()) {
            copy = std::make_shared<LMMessageItem>();
            copy->setMessageWithChatType(0, lmroom::ownId(), ID, std::nullopt, item->control(), item->content());
            // The user's own line must not count as unread.
            copy->setIsRead(true);
        }
        // A line the kernel refused is still filed, marked unsent, so what was typed stays in view.
        const bool taken = manager.sendChatLine(
            type, ID, mood, lmroom::gb18030(item->content()),
            lmroom::gb18030(control ? *control : defaultChatControl(item->content())), ID == 0 ? item : copy,
            ID == 0 ? nullptr : item);
        // Filing follows the send because sendChatLine has by then set the sent flag on the items,
        // so they enter the lists already marked.
        if (ID == 0) {
            if (room) room->addMessageItem(item);
            manager.onMainInRoom(queuedIn, [&manager, item] { manager.OnPublicChatNotify(item); });
        } else {
            if (copy) {
                room->addMessageItem(copy);
                manager.onMainInRoom(queuedIn, [&manager, copy] { manager.OnPublicChatNotify(copy); });
            }
            // The private entry is filed as type 2 even when the line went out as type 0; the
            // public copy keeps type 0.
            item->setChatType(2);
            item->setIsRead(true);
            target->addPrivateMessageItem(item);
            room->addUserItemAtPrivateMessageList(target);
            manager.onMainInRoom(queuedIn, [&manager, item] { manager.OnPrivateChatNotify(item); });
        }
        return taken ? LMRoomWebClientManager::kChatSent : LMRoomWebClientManager::kChatNotSent;
    };
    // Reports the text as it was typed, before the six-per-em spaces were taken out.
    manager.sendChatResult(send(), content.value_or(std::string()));
}

LMRoomChatMessageOperation::LMRoomChatMessageOperation(int type, int64_t fromID, int64_t toID,
                                                       std::optional<std::string> moodText,
                                                       std::optional<std::string> controlText,
                                                       std::optional<std::string> contentText)
    : chatType(type),
      IDFrom(fromID),
      IDTo(toID),
      mood(std::move(moodText)),
      control(std::move(controlText)),
      content(std::move(contentText)),
      visit(LMRoomWebClientManager::defaultWebClient().currentVisit()),
      room(lmroom::currentRoom()) {}

void LMRoomChatMessageOperation::main() {
    LMRoomWebClientManager& manager = LMRoomWebClientManager::defaultWebClient();
    const uint64_t cameIn = visit;
    const int64_t own = lmroom::ownId();
    // Without the test for 0, a line to nobody in particular (IDTo 0) would match a missing own ID
    // and be treated as addressed to this user.
    const bool toOwn = own != 0 && IDTo == own;
    std::optional<std::string> lineControl = control;
    std::optional<std::string> lineContent = content;
    // An illegal line between others is replaced by a notice and goes no further. One addressed to
    // this user keeps its sender and place but carries the notice text instead.
    if (hasIllegalWord(content)) {
        if (!toOwn) {
            auto notice = std::make_shared<LMPublicNoticeMessageItem>(0, 0, 1004,
                                                                      LMRoomWebClientManager::illegalNoticeText());
            if (room) room->addMessageItem(notice);
            manager.onMainInRoom(cameIn, [&manager, notice] { manager.OnPublicChatNotify(notice); });
            return;
        }
        // The received control string describes runs over the original content, so it cannot be
        // kept once the content is replaced.
        lineControl = std::string();
        lineContent = LMRoomWebClientManager::illegalNoticeText();
    }
    int type = chatType;
    std::optional<bool> filedPublic;
    // A public line to this user is filed twice. Sent by 7 to own ID 9 as type 0, it gives a type
    // 0 copy for the public list, then a type 2 item with the public flag set for the private one.
    if (toOwn && type == 0) {
        auto copy = std::make_shared<LMMessageItem>();
        copy->setMessageWithChatType(0, IDFrom, IDTo, mood, lineControl, lineContent);
        if (room) room->addMessageItem(copy);
        manager.onMainInRoom(cameIn, [&manager, copy] { manager.OnPublicChatNotify(copy); });
        filedPublic = true;
        type = 2;
    } else if (toOwn && type == 2) {
        filedPublic = false;
    }
    auto item = std::make_shared<LMMessageItem>();
    // Left unset for lines not addressed to this user and for types other than 0 and 2; the item
    // then keeps its own default.
    if (filedPublic) item->setIsPublic(*filedPublic);
    item->setMessageWithChatType(type, IDFrom, IDTo, mood, lineControl, lineContent);
    if (room) room->addMessageItem(item);
    // Types other than 0 and 2 are filed without any notification.
    if (type == 0) manager.onMainInRoom(cameIn, [&manager, item] { manager.OnPublicChatNotify(item); });
    else if (type == 2) manager.onMainInRoom(cameIn, [&manager, item] { manager.OnPrivateChatNotify(item); });
}

// --- Sending ------------------------------------------------------------------------------------

int LMRoomWebClientManager::SendChat(int chatType, int64_t ID, const std::optional<std::string>& content,
                                     bool isPublic) {
    // These checks answer at once, and their order decides which code is returned when several
    // apply. kChatQueued means only that the line was accepted for sending; the outcome arrives
    // later through OnSendChatLineResult.
    if (!content || content->empty()) return kChatEmpty;
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    if (!own || own->isGuest()) return kGuestNotAllowed;
    if (own->isLimitSpeak()) return kChatMayNotSpeak;
    if (own->isHermitState() && isPublic) return kChatHiddenPublic;
    // With no current room there is no target either, so the result is kChatTargetAbsent.
    if (chatType == 2) {
        const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
        const std::shared_ptr<LMUserItem> target = room ? room->userItemWithId(ID) : nullptr;
        if (target && target->isHermitState() && isPublic) return kChatTargetHiddenPublic;
        if (!target) return kChatTargetAbsent;
    }
    // The operation's constructor records the current visit and room, so it has to be created here
    // and not when the queue gets to it.
    dataProcessQueue()->addOperation(std::make_shared<LMRoomSendChatMessageOperation>(chatType, ID, content, isPublic));
    return kChatQueued;
}

int LMRoomWebClientManager::sendChatPart(int chatType, int64_t ID, const std::string& mood, const std::string& content,
                                         const std::string& control) {
    IBaseKernel* base = baseKernel();
    if (base == nullptr) return 0;
    // The kernel takes control before content, the reverse of this method's own parameters; both
    // are plain strings, so the compiler would not notice a swap.
    return base->SendChatData(static_cast<uint8_t>(chatType), ID, mood.c_str(), control.c_str(), content.c_str());
}

bool LMRoomWebClientManager::sendChatLine(int chatType, int64_t ID, const std::string& mood,
                                          const std::string& content, const std::string& control,
                                          const std::shared_ptr<LMMessageItem>& publicItem,
                                          const std::shared_ptr<LMMessageItem>& privateItem) {
    // Held across the send itself, so that lines enter sentLines_ in the order the kernel took
    // them. The clean-up below relies on that order.
    std::lock_guard<std::mutex> lock(sentLinesMutex_);
    IBaseKernel* base = baseKernel();
    KernelSendMark mark;
    const bool taken = base != nullptr && base->SendChatLine(static_cast<uint8_t>(chatType), ID, mood.c_str(),
                                                             control.c_str(), content.c_str(), &mark) != 0;
    // Set before the line joins sentLines_ and under the lock, so this true cannot overwrite a
    // later false from markUnacknowledgedLines. Either item may be null.
    for (const auto& item : {publicItem, privateItem}) {
        if (item) item->setIsSend(taken);
    }
    if (!taken) return false;
    // Forget, oldest first, the lines acknowledged and those of an earlier connection unless it
    // ended with them unacknowledged (its end is still to be handled). A connection's
    // acknowledgement only grows along its stream, so the first line kept ends the look: a
    // send asks about the lines it lets go and one more, however many are watched.
    while (!sentLines_.empty()) {
        const KernelSendMark& oldest = sentLines_.front().mark;
        const int delivered = base->ChatLineDelivered(oldest);
        // A result of 1 drops the line and 0 keeps it for markUnacknowledgedLines. Any other
        // result keeps it only if it belongs to the connection just used. The reference oldest
        // dies with pop_front, so it is read before that.
        if (delivered != 1 && (delivered == 0 || oldest.connection == mark.connection)) break;
        sentLines_.pop_front();
    }
    sentLines_.push_back(SentLine{mark, publicItem, privateItem});
    return true;
}

void LMRoomWebClientManager::markUnacknowledgedLines() {
    bool marked = false;
    {
        std::lock_guard<std::mutex> lock(sentLinesMutex_);
        IBaseKernel* base = baseKernel();
        for (const SentLine& line : sentLines_) {
            // Only a result of 0 marks a line unsent. Without a kernel nothing can be asked, so
            // the flags stay as they are, though the list is still emptied.
            if (base == nullptr || base->ChatLineDelivered(line.mark) != 0) continue;
            for (const auto& item : {line.publicItem, line.privateItem}) {
                if (item) item->setIsSend(false);
            }
            marked = true;
        }
        sentLines_.clear();
    }
    // The delegate is told once, however many lines were marked, and after the lock is released.
    if (marked) {
        onMain([this] {
            if (LMRoomWebClientDelegate* d = delegate()) d->OnChatLinesUnsent();
        });
    }
}

void LMRoomWebClientManager::sendChatResult(int result, std::string text) {
    onMain([this, result, text = std::move(text)] {
        if (LMRoomWebClientDelegate* d = delegate()) d->OnSendChatLineResult(result, text);
    });
}

// --- Receiving ----------------------------------------------------------------------------------

void LMRoomWebClientManager::OnChatMessage(int chatType, int64_t fromId, int64_t toId,
                                           const std::optional<std::string>& mood,
                                           const std::optional<std::string>& control,
                                           const std::optional<std::string>& content) {
    // Spam is dropped silently, before it takes a place in the hand-off; a line with an illegal
    // word is queued and dealt with in the operation.
    if (isHasWrongInfo(content)) return;
    auto operation = std::make_shared<LMRoomChatMessageOperation>(chatType, fromId, toId, mood, control, content);
    // The line takes its place in the hand-off before it is queued: a room that sends faster
    // than the lines are filed and shown waits here, on the kernel's thread.
    operation->place = handOff_.reserve(handOffWait());
    dataProcessQueue()->addOperation(std::move(operation));
}

bool LMRoomWebClientManager::isHasWrongInfo(const std::optional<std::string>& text) const {
    // This flag switches off the whole test, so even absent text passes; otherwise absent text
    // counts as wrong.
    if (LMUitily::defaultUitily().getLumoraIsCrack()) return false;
    if (!text) return true;
    for (const std::string& spam : spamWords()) {
        if (text->find(spam) != std::string::npos) return true;
    }
    return isExistChar(text);
}

bool LMRoomWebClientManager::isExistChar(const std::optional<std::string>& text) const {
    if (!text) return false;
    int run = 0;
    for (const char c : *text) {
        // Anything but an ASCII digit restarts the count: 15 digits in a row pass, 16 do not, and
        // two groups of 8 split by a space reach only 8.
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run >= 16) return true;
    }
    return false;
}

void LMRoomWebClientManager::OnUserGeneralInfo(int64_t userId, int type) {
    std::optional<std::string> text;
    switch (type) {
    case 4102: text = LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT19", "对不起，我不想私聊喔，跟我公聊吧"); break;
    case 4103: text = LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT20", "对不起，我很忙，等会儿再聊吧"); break;
    case 4109: text = LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT21", "对不起，我不想公聊喔，跟我私聊吧"); break;
    case 4112: text = LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT22", "拒绝了您的对聊请求"); break;
    default: break;
    }
    auto item = std::make_shared<LMMessageItem>();
    item->setIsPublic(true);
    // The refusal is filed as a type 2 line from that user to this one, so it reads as their
    // answer. For a type not listed above the text stays unset, but the item is filed and
    // announced all the same.
    item->setMessageWithChatType(2, userId, lmroom::ownId(), std::string(), std::nullopt, text);
    item->setIsRead(false);
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->addMessageItem(item);
    onMainForRoom([this, item] { OnPrivateChatNotify(item); });
    GeneralInfo info{item, type};
    onMainForRoom([this, info] { OnUserGeneralInfo(info); });
}

void LMRoomWebClientManager::OnUserGeneralInfo(const GeneralInfo& info) {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnUserGeneralInfo(info.MessageItem, info.type);
}

void LMRoomWebClientManager::OnChatVerifyCode(const std::optional<std::string>&) {}
void LMRoomWebClientManager::OnChatVerify() {}

// --- Flowers ------------------------------------------------------------------------------------

int LMRoomWebClientManager::SendFlowerWithToID(int64_t toId, int index) {
    if (!networkReachable()) return kNoNetwork;
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    if (!own || own->isGuest()) return kGuestNotAllowed;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (room && !room->allowFlowers()) return 2;
    if (own->isHermitState()) return kUserHidden;
    if (!own->allowSendFlower()) return 3;
    if (!canSendFlower()) return 4;
    // Closed only after every check has passed, so a refused attempt does not start a cool-down.
    // openSendFlower opens it again after kFlowerCoolDownSeconds.
    setCanSendFlower(false);
    performAfterDelay(kOpenSendFlowerKey, kFlowerCoolDownSeconds, [this] { openSendFlower(); });
    if (IBaseKernel* base = baseKernel()) base->SendFlowers(toId, static_cast<uint8_t>(index));
    addFlowerMessageItemWithFromID(own->ID(), toId, index);
    return kDone;
}

int LMRoomWebClientManager::SendFlowerWithToID(int64_t toId) {
    // One generator per thread, seeded on that thread's first call, so no lock is needed.
    static thread_local std::mt19937 random{std::random_device{}()};
    // Picks an index from 0 to 40; a draw of 83, for example, gives 1.
    return SendFlowerWithToID(toId, static_cast<int>(random() % 41));
}

void LMRoomWebClientManager::openSendFlower() { setCanSendFlower(true); }

void LMRoomWebClientManager::OnFlowerFrom(int64_t fromId, int64_t toId, int flowerIndex) {
    addFlowerMessageItemWithFromID(fromId, toId, flowerIndex);
}

// Shared by flowers sent and received, so both appear in the public chat in the same way. Without
// a current room the item is not filed.
void LMRoomWebClientManager::addFlowerMessageItemWithFromID(int64_t fromId, int64_t toId, int flowIndex) {
    auto item = std::make_shared<LMFlowerMessageItem>(fromId, toId, flowIndex);
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->addMessageItem(item);
    onMainForRoom([this, item] { OnPublicChatNotify(item); });
}
