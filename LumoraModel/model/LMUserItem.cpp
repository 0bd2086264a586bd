/*
 * Implements the room user and the small media records beside it: filling, copying, display texts,
 * list order, loss statistics, private messages and archiving. Several flags derive from the state
 * word, so setState spreads it over them, and copying then restores flags changed since. The photo
 * number and birthday text are looked up or built on first reading and kept, which is why two
 * const getters write; code that should not cause this reads the stored values. Private messages
 * sit in a list with its own lock, and messages are marked read only after that lock is released.
 */
#include "LumoraModel/model/LMUserItem.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMCurrentContext.h"
#include "LumoraModel/model/LMDateCategory.h"
#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

#include <arpa/inet.h>

FOUNDATION_REGISTER_CODABLE(LMUserItem);

// --- Media formats and servers ---------------------------------------------------------------

LMAvsAudioInfoItem::LMAvsAudioInfoItem(const RKN_STRU_AUDIO_INFO& info) {
    setMbyCodecType(info.codec);
    setMlSamplesPerSec(info.samplesPerSecond);
    setMwKBitsPerSec(info.kbps);
    setMbyChannels(info.channels);
    setMbyBitsPerSample(info.bitsPerSample);
    setMulChannelID(info.channelId);
}

LMAvsVideoInfoItem::LMAvsVideoInfoItem(const RKN_STRU_VIDEO_INFO& info) {
    setMbyCodecType(info.codec);
    setMbyFramePerSecond(info.framesPerSecond);
    setMwFrameWidth(static_cast<int16_t>(info.width));
    setMwFrameHeight(static_cast<int16_t>(info.height));
    setMwBitCount(static_cast<int16_t>(info.bitCount));
    setMulChannelID(info.channelId);
}

LMAVSInfoItem::LMAVSInfoItem(std::optional<std::string> name, int32_t avsIp, uint16_t port) {
    setAvsName(std::move(name));
    setAvsIp(avsIp);
    setVoicePort(port);
}

LMAVSInfoItem::LMAVSInfoItem(std::optional<std::string> name, const std::string& dottedIp, uint16_t port)
    : LMAVSInfoItem(std::move(name), avsAton_Inet(dottedIp), port) {}

// inet_pton delivers network byte order, and ntohl turns it so that the first octet is the top
// byte. A first octet of 128 or more therefore gives a negative number. The result 0 stands both
// for text that does not parse and for the all-zero address.
int32_t LMAVSInfoItem::avsAton_Inet(const std::string& dotted) {
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) return 0;
    return static_cast<int32_t>(ntohl(address.s_addr));
}

std::string LMAVSInfoItem::avsInet_aton() const {
    // Unsigned, so that the shift by 24 brings in zeros; a negative stored number would otherwise
    // print a negative first octet. For 16909060 the four parts come out as 1, 2, 3 and 4.
    const uint32_t ip = static_cast<uint32_t>(avsIp());
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
           "." + std::to_string(ip & 0xFF);
}

// --- User ---------------------------------------------------------------------------------------

LMUserItem::LMUserItem() : privateMessages_(std::make_shared<MessageList>()) {}

// Sharing the message list means that a message added through either item shows up in both. The
// format items are shared only until one side is given another; the locks around them belong to
// each user separately.
LMUserItem::LMUserItem(const LMUserItem& other) : LMBaseItem(), Codable(), privateMessages_(other.privateMessages_) {
    setID(other.ID());
    name_.set(other.name());
    setPower(other.power());
    // This derives the flags from the word. The flag setters further down then put the other
    // user's current values over them, as a flag can be set apart from the word, so they have to
    // stay below this line.
    setState(other.state());
    setVipLevel(other.vipLevel());
    setPeerLevel(other.peerLevel());
    setLoginSource(other.loginSource());
    setIsHermitState(other.isHermitState());
    setIsSeller(other.isSeller());
    setIsVisitor(other.isVisitor());
    setIsWeekStar(other.isWeekStar());
    // The getter builds its answer from the photo number, so the copy stores that built text and
    // not the other's stored one.
    setPhotoUrl(other.photoUrl());
    setBabyCount(other.babyCount());
    setApplaudCount(other.applaudCount());
    setMasterCount(other.masterCount());
    setWealthGodCount(other.wealthGodCount());
    setProType(other.proType());
    setProLebel(other.proLebel());
    setProGrowValue(other.proGrowValue());
    setHasCamera(other.hasCamera());
    setAllowPrivateChat(other.allowPrivateChat());
    setAllowPublicChat(other.allowPublicChat());
    setAllowSendFlower(other.allowSendFlower());
    setIsLimitSpeak(other.isLimitSpeak());
    // With -1 stored, this getter asks the current room and also keeps the answer in the other
    // user.
    phoneNum_.store(other.phoneNum());
    setTotalOnlineTime(other.totalOnlineTime());
    setBirthYear(other.birthYear());
    setBirthMonth(other.birthMonth());
    setBirthDay(other.birthDay());
    setCountry(other.country());
    // Also sets the year again from the text. If the other has no text, its getter builds one
    // first: 1990, 5 and 1 give "1990-5-1", and so 1990 once more.
    setBrithdayString(other.brithdayString());
    setProvince(other.province());
    setCity(other.city());
    setBloodType(other.bloodType());
    setMoodContent(other.moodContent());
    setUserIntro(other.userIntro());
    setSexType(other.sexType());
    setIsGuest(other.isGuest());
    audioInfoItem_.set(other.audioInfoItem());
    videoInfoItem_.set(other.videoInfoItem());
    setVideoLostRate(other.videoLostRate());
    setAudioLostRate(other.audioLostRate());
    setAvgLostRate(other.avgLostRate());
    setNumLostRate(other.numLostRate());
}

LMUserItem::~LMUserItem() = default;

void LMUserItem::setUserID(int64_t userId, std::optional<std::string> userName, int32_t userPhoto, int32_t userPower,
                           int32_t userState, int32_t vipLevel, int32_t /*loginSource*/) {
    setID(userId);
    if (!userName) {
        userName = LMCurrentContext::nameInCurrentRoom(userId);
        if (!userName) userName = std::to_string(userId);
    }
    setName(std::move(userName));
    // A photo number of -1 is stored as it is and puts the room look-up off until phoneNum() is
    // called. This setter and setName are virtual, so a subclass sees both values pass.
    setPhoneNum(userPhoto);
    setPower(userPower);
    setState(userState);
    setVipLevel(vipLevel);
    // Keeps the top byte of the word: 0x0D000000 gives 13.
    setLoginSource(userState >> 24);
}

void LMUserItem::setName(std::optional<std::string> name) { name_.set(std::move(name)); }

// The word 0x1812 has bits 1, 4, 11 and 12 set: hidden state, camera, public and private chat on,
// flowers off. A word of 0 switches off the three permissions that are on by default. Word and
// flags are stored one after another, so a reader on another thread can meet the new word with an
// old flag.
void LMUserItem::setState(int32_t state) {
    state_.store(state);
    const auto bit = [state](int n) { return ((static_cast<uint32_t>(state) >> n) & 1U) != 0; };
    setIsLimitSpeak(bit(0));
    setIsHermitState(bit(1));
    // Bit 2 overrides bit 3: the value 8 makes a visitor, 12 does not.
    setIsVisitor(bit(3) && !bit(2));
    setHasCamera(bit(4));
    setAllowPublicChat(bit(11));
    setAllowPrivateChat(bit(12));
    setAllowSendFlower(bit(13));
}

int32_t LMUserItem::phoneNum() const {
    const int32_t stored = phoneNum_.load();
    if (stored != -1) return stored;
    const int32_t found = LMCurrentContext::photoNumInCurrentRoom(ID());
    // Written straight to the field because the setter is not const. If the room answers -1 as
    // well, the next call asks again.
    phoneNum_.store(found);
    return found;
}

void LMUserItem::setPhoneNum(int32_t number) { phoneNum_.store(number); }

// For user 7, number 31999 gives "31999.png" and 32000 gives "7_32000.png". photoImageURL splits
// at the same constant, so that host, path and file name belong together.
std::string LMUserItem::photoImageString(int32_t number) const {
    if (number < kFirstUploadedPhoto) return std::to_string(number) + ".png";
    return std::to_string(ID()) + "_" + std::to_string(number) + ".png";
}

std::string LMUserItem::photoImageURL(int32_t number) const {
    if (number < kFirstUploadedPhoto)
        return LMServiceConfig::avatarImageHost() + "/kq/client/3.0/face/80/" + photoImageString(number);
    return LMServiceConfig::uploadImageHost() + "/upload/uploadimg/" + photoImageString(number);
}

// Uses the stored number, so building the address never starts a room look-up.
std::string LMUserItem::photoUrl() const { return photoImageURL(storedPhoneNum()); }

// Never answers nullopt: with nothing set the text is "0-0-0". Once kept, the built text no longer
// follows later changes of year, month or day.
std::optional<std::string> LMUserItem::brithdayString() const {
    if (std::optional<std::string> text = brithdayString_.get()) return text;
    std::string built = std::to_string(birthYear()) + "-" + std::to_string(birthMonth()) + "-" + std::to_string(birthDay());
    brithdayString_.set(built);
    return built;
}

void LMUserItem::setBrithdayString(std::optional<std::string> text) {
    // The year has to be read before the text is moved away. Without a text it becomes 0, which
    // makes ageString empty; month and day are left alone.
    setBirthYear(text ? foundation::intValue(*text) : 0);
    brithdayString_.set(std::move(text));
}

std::string LMUserItem::idString() const { return std::to_string(ID()); }

std::string LMUserItem::sexString() const { return sexType() == 0 ? "男" : "女"; }

std::string LMUserItem::ageString() const {
    const int32_t year = birthYear();
    if (year == 0) return {};
    // Only calendar years count, not whether the birthday has passed: 1990 read during 2020 gives
    // 30.
    const int thisYear = foundation::intValue(LMDateCategory::datYearString(std::chrono::system_clock::now()));
    return std::to_string(thisYear - year) + "岁";
}

std::string LMUserItem::areaString() {
    // A missing text does not count as unset here; it ends up as an empty part of the result.
    const auto isUnset = [](const std::optional<std::string>& text) { return text && (*text == "1" || *text == "0"); };
    if (isUnset(province()) || isUnset(city())) {
        const std::string capital = LMStringCategory::currentAppLocatiStringEXT("北京");
        // The replacement is stored in the user, so later readers and the archive get it too; this
        // is why the method is not const.
        if (isUnset(province())) setProvince(capital);
        if (isUnset(city())) setCity(capital);
    }
    return province().value_or("") + " " + city().value_or("");
}

std::optional<std::string> LMUserItem::showPower() const {
    const int32_t level = power();
    if (level <= 0) return std::nullopt;
    return "Icon_user_power" + std::to_string(level);
}

std::string LMUserItem::peerLevelTitle() const {
    // Levels 1 to 5 share one title; 0, negative levels and those above 6 have none.
    const int32_t level = peerLevel();
    if (level >= 1 && level <= 5) return LUMORA_LOCALIZED("PEER_LEVEL_TITLE1", "紫金皇冠");
    if (level == 6) return LUMORA_LOCALIZED("PEER_LEVEL_TITLE6", "至尊王者");
    return {};
}

std::string LMUserItem::description() const {
    // Takes the stored photo number, so that printing a user neither asks the room nor changes the
    // user.
    return LMFormat::format("userId-%lld power-%d phoneNum-%d vipLevel-%dloginSource-%d peerLevel-%d name-%@,proType-%d",
                            {ID(), power(), storedPhoneNum(), vipLevel(), loginSource(), peerLevel(), name(), proType()});
}

int LMUserItem::sortUserListSelector(const LMUserItem& other) const {
    // Reads the logged-in id anew for each comparison; the overload taking the id lets a whole
    // sort work with one value.
    return sortUserListSelector(other, LMCurrentContext::currentUserId());
}

int LMUserItem::sortUserListSelector(const LMUserItem& other, std::optional<int64_t> currentUserId) const {
    const SortKey mine = sortKey(currentUserId);
    const SortKey theirs = other.sortKey(currentUserId);
    // Answers 0 only when all seven fields agree, the id included.
    return mine < theirs ? -1 : theirs < mine ? 1 : 0;
}

LMUserItem::SortKey LMUserItem::sortKey(std::optional<int64_t> currentUserId) const {
    // Each field: the preferred value is the smaller. Two users sharing the logged-in user's
    // id are alike in the first.
    const int64_t id = ID();
    // In a tuple false sorts before true, so wanted flags are negated, and a higher number goes
    // first by its negative: crown level 6 becomes -6, ahead of -1. Widening to 64 bits first
    // keeps the negation of the smallest 32-bit value from overflowing. Without a logged-in user
    // the first field is true for everyone and decides nothing.
    return {!currentUserId || id != *currentUserId, isVisitor(), -int64_t{peerLevel()}, !isSeller(),
            -int64_t{power()}, -int64_t{vipLevel()}, id};
}

// --- Media ----------------------------------------------------------------------------------------

void LMUserItem::setAudioInfoItem(std::shared_ptr<LMAvsAudioInfoItem> item) {
    // setNetworkState holds the same lock while it compares the channel and stores the rate, so
    // the item cannot be exchanged between those two steps.
    std::lock_guard<std::mutex> lock(audioInfoLock_);
    audioInfoItem_.set(std::move(item));
}

void LMUserItem::setVideoInfoItem(std::shared_ptr<LMAvsVideoInfoItem> item) {
    std::lock_guard<std::mutex> lock(videoInfoLock_);
    videoInfoItem_.set(std::move(item));
}

uint32_t LMUserItem::getAudioChannelID() const {
    // The local pointer keeps the item alive and makes the null test and the read concern the same
    // item, even if another thread replaces it meanwhile.
    const auto item = audioInfoItem();
    return item ? item->mulChannelID() : 0;
}

uint32_t LMUserItem::getVideoChannelID() const {
    const auto item = videoInfoItem();
    return item ? item->mulChannelID() : 0;
}

// The two locks are taken one after the other and never together, so no order between them is
// needed. If audio and video carry the same channel id, both take the rate; a report matching
// neither still advances the count.
void LMUserItem::setNetworkState(float lostRate, uint32_t channelId) {
    {
        std::lock_guard<std::mutex> lock(audioInfoLock_);
        const auto audio = audioInfoItem_.get();
        if (audio && audio->mulChannelID() == channelId) setAudioLostRate(lostRate);
    }
    {
        std::lock_guard<std::mutex> lock(videoInfoLock_);
        const auto video = videoInfoItem_.get();
        if (video && video->mulChannelID() == channelId) setVideoLostRate(lostRate);
    }
    int32_t phase = numLostRate();
    // A failed exchange reloads phase with the current count and tries again, so reports arriving
    // at once each advance it by a step.
    while (!numLostRate_.compare_exchange_weak(phase, phase <= 1 ? phase + 1 : 1)) {
    }
    updateAvgLostRate();
}

void LMUserItem::updateAvgLostRate() {
    // The count is 2 after every second report in a row; rates of 0.1 and 0.3 then give 0.2.
    if (numLostRate() >= 2) setAvgLostRate((audioLostRate() + videoLostRate()) / 2.0f);
}

// --- Private messages -----------------------------------------------------------------------------

std::vector<std::shared_ptr<LMBaseMessageItem>> LMUserItem::privateMessageList() const {
    return privateMessages_->snapshot();
}

void LMUserItem::addPrivateMessageItem(std::shared_ptr<LMBaseMessageItem> message) {
    // The other methods dereference the list's entries without a test, so null must not get in.
    if (!message) return;
    // Declared outside the locked part so that dropped messages are marked, and possibly
    // destroyed, with the lock already released.
    std::vector<std::shared_ptr<LMBaseMessageItem>> dropped;
    privateMessages_->withLock([&](std::vector<std::shared_ptr<LMBaseMessageItem>>& messages) {
        messages.push_back(std::move(message));
        if (messages.size() > static_cast<std::size_t>(kMaxPrivateMessages)) {
            // With 101 messages the excess is 1, and the entry at the front, the oldest, goes.
            const auto excess = static_cast<std::ptrdiff_t>(messages.size() - kMaxPrivateMessages);
            dropped.assign(messages.begin(), messages.begin() + excess);
            messages.erase(messages.begin(), messages.begin() + excess);
        }
    });
    // A dropped message never counts as unread.
    for (const auto& old : dropped) old->setIsRead(true);
}

int32_t LMUserItem::unReadMessageNum() const {
    return privateMessages_->withLock([](const std::vector<std::shared_ptr<LMBaseMessageItem>>& messages) {
        int32_t unread = 0;
        for (const auto& message : messages) {
            if (!message->isRead()) ++unread;
        }
        return unread;
    });
}

int32_t LMUserItem::setAllPrivateMessageRead() {
    int32_t changed = 0;
    // Works on a snapshot, so the lock is free while messages change. A message added after the
    // snapshot stays unread and is not counted.
    for (const auto& message : privateMessages_->snapshot()) {
        if (message->isRead()) continue;
        message->setIsRead(true);
        ++changed;
    }
    return changed;
}

std::string LMUserItem::newMessageTime() const {
    // Takes a shared pointer out under the lock; the message then outlives being dropped from the
    // list while its time text is made.
    const auto first = privateMessages_->withLock(
        [](const std::vector<std::shared_ptr<LMBaseMessageItem>>& messages) -> std::shared_ptr<LMBaseMessageItem> {
            return messages.empty() ? nullptr : messages.front();
        });
    return first ? first->newMessageTime() : std::string();
}

bool LMUserItem::containGiftPackMark(int32_t packMark) const {
    return privateMessages_->withLock([packMark](const std::vector<std::shared_ptr<LMBaseMessageItem>>& messages) {
        for (const auto& message : messages) {
            // The type test comes first, so another kind of message with the same mark does not
            // count; classes derived from the gift message do.
            if (dynamic_cast<const LMGiftMessagetItem*>(message.get()) && message->packMark() == packMark) return true;
        }
        return false;
    });
}

// --- Archiving --------------------------------------------------------------------------------------

void LMUserItem::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    // Reads the field and not the getter, which would keep the built text; archiving leaves the
    // user unchanged.
    std::optional<std::string> birthday = brithdayString_.get();
    if (!birthday)
        birthday = std::to_string(birthYear()) + "-" + std::to_string(birthMonth()) + "-" + std::to_string(birthDay());
    // A stored -1 is archived as such, so the restored user asks its current room later.
    coder.encodeInt32(storedPhoneNum(), "phoneNum");
    coder.encodeInt64(ID(), "ID");
    coder.encodeInt32(sexType() != 0 ? 1 : 0, "sexType");
    coder.encodeObject(name(), "name");
    coder.encodeObject(birthday, "brithdayString");
    coder.encodeObject(province(), "province");
    coder.encodeObject(city(), "city");
    coder.encodeObject(moodContent(), "moodContent");
}

void LMUserItem::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    // Stored directly, as is the name below, so overrides of the virtual setters do not run while
    // restoring.
    phoneNum_.store(coder.decodeInt32ForKey("phoneNum"));
    setID(coder.decodeInt64ForKey("ID"));
    setSexType(coder.decodeInt32ForKey("sexType") != 0 ? 1 : 0);
    name_.set(coder.decodeStringForKey("name"));
    // Brings the birth year back as well, "1990-5-1" giving 1990; the month and day numbers are
    // not restored.
    setBrithdayString(coder.decodeStringForKey("brithdayString"));
    setProvince(coder.decodeStringForKey("province"));
    setCity(coder.decodeStringForKey("city"));
    setMoodContent(coder.decodeStringForKey("moodContent"));
}
