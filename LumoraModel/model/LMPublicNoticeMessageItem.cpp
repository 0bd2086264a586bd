/*
 * Turns a room event, given as a notice type with two user ids and a reason, into a sentence, and
 * computes where the names and their icons stand in it. The constructor stores the event;
 * showMessageContent then picks the format by type, and the position methods switch on the same
 * type. Those positions are fixed counts of the characters in the fallback sentences here, where
 * each \x02 counts as one. Sentence and counts must therefore change together.
 */
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"

#include "LumoraModel/model/LMFormat.h"
#include "platform/foundation/Localization.h"

#include <initializer_list>

namespace {

bool isOneOf(int32_t value, std::initializer_list<int32_t> values) {
    for (int32_t candidate : values) {
        if (candidate == value) return true;
    }
    return false;
}

// "◆管理员[◆◆◆<manager>]<reason>！"
constexpr const char* kManagerReason = "\x02管理员[\x02\x02\x02%@]%@！";
// "◆管理员[◆◆◆<manager>]将用户[◆◆◆<user>]从黑名单移除了！"
constexpr const char* kBlacklistRemoved = "\x02管理员[\x02\x02\x02%@]将用户[\x02\x02\x02%@]从黑名单移除了！";

}  // namespace

// setValues takes no arguments, so the ids and types of the notice are stored before it is called.
LMPublicNoticeMessageItem::LMPublicNoticeMessageItem(int64_t managerId, int64_t userId, int32_t noticeType,
                                                     std::optional<std::string> reasonDescription) {
    setFromID(managerId);
    setToID(userId);
    setNoticeType(noticeType);
    setReasonDescription(std::move(reasonDescription));
    setChatType(10);
    setValues();
}

// The argument list of each case follows the order of the %@ marks in its format: manager before
// user, and the reason last. A translated text under the same key has to keep that order.
std::optional<std::string> LMPublicNoticeMessageItem::showMessageContent() const {
    const auto from = fromName();
    const auto to = toName();
    const auto reason = reasonDescription();
    const auto sentence = [](const char* key, const char* fallback) { return LUMORA_LOCALIZED(key, fallback); };
    switch (noticeType()) {
    case 0:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE15", kManagerReason), {from, reason});
    case 1:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE16", kManagerReason), {from, reason});
    case 10:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE3", "\x02管理员[\x02\x02\x02%@]任命用户[\x02\x02\x02%@]为临时管理员！"),
            {from, to});
    case 11:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE4", "\x02管理员[\x02\x02\x02%@]取消了用户[\x02\x02\x02%@]的临时管理员权力！"),
            {from, to});
    case 12:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE5", "\x02管理员[\x02\x02\x02%@]已经暂时禁止了用户[\x02\x02\x02%@]的发言权！"),
            {from, to});
    case 13:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE6", "\x02用户[\x02\x02\x02%@]的发言权已经恢复！"), {to});
    case 14:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE7", "\x02用户[\x02\x02\x02%@]离开了聊天室，原因：%@，被踢出!"), {to, reason});
    case 15:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE8", "\x02用户[\x02\x02\x02%@]离开了聊天室，原因：%@，限时踢出"), {to, reason});
    case 16:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE9", "\x02用户[\x02\x02\x02%@]离开了聊天室，原因：%@，被永久踢出!"),
            {to, reason});
    case 17:
        // Types 17 and 31 share the fallback text but have separate keys, so they can be worded
        // differently.
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE10", kBlacklistRemoved), {from, to});
    case 29:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE11", "\x02用户[\x02\x02\x02%@]离开了聊天室，原因：%@，IP被封!"), {to, reason});
    case 30:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE12", "\x02用户[\x02\x02\x02%@]离开了聊天室，原因：%@!"),
                                {to, reason});
    case 31:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE13", kBlacklistRemoved), {from, to});
    case 32:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE2", "\x02室主[\x02\x02\x02%@]任命用户[\x02\x02\x02%@]为管理员！"), {from, to});
    case 40:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE18", "\x02管理员[\x02\x02\x02%@]收回了[\x02\x02\x02%@]的麦！"),
                                {from, to});
    case 41:
        return LMFormat::format(
            sentence("PUBLIC_NOTICE_MESSAGE17", "\x02管理员[\x02\x02\x02%@]把用户[\x02\x02\x02%@]递上麦！"), {from, to});
    case 100:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE1", "\x02[\x02\x02\x02%@]被秀星挤出房间！"), {to});
    case 1000:
    case 1004:
        // Here the reason is the whole sentence apart from the leading mark and the closing "！";
        // no name appears and no localized text is looked up.
        return LMFormat::format("\x02%@！", {reason});
    case 1001:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE14", "\x02管理员[\x02\x02\x02%@]修改了聊天室属性！"), {from});
    case 1002:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE19", kManagerReason), {from, reason});
    case 1003:
        return LMFormat::format(sentence("PUBLIC_NOTICE_MESSAGE20", kManagerReason), {from, reason});
    default:
        return std::nullopt;
    }
}

// These are the types whose format above receives the manager's name. A new type that shows it
// must be added here and in localFromUserIcon.
bool LMPublicNoticeMessageItem::hasFromUserShow() const {
    return isOneOf(noticeType(), {0, 1, 10, 11, 12, 17, 31, 32, 40, 41, 1001, 1002, 1003});
}

bool LMPublicNoticeMessageItem::hasToUserShow() const {
    const int32_t type = noticeType();
    return !(type == 0 || type == 1 || type == 29 || (type >= 1000 && type <= 1004));
}

// Counts the characters before the first icon: "\x02管理员[" is 1 + 3 + 1 = 5, and the shorter
// "\x02室主[" of type 32 is 1 + 2 + 1 = 4.
int32_t LMPublicNoticeMessageItem::localFromUserIcon() const {
    const int32_t type = noticeType();
    if (isOneOf(type, {0, 1, 10, 11, 12, 17, 31, 40, 41, 1001, 1002, 1003})) return 5;
    if (type == 32) return 4;
    return 0;
}

// The name starts behind its three icon placeholders: for type 10 that is 5 + 3 = 8. For a type
// without a manager the start is still 3, so the range has meaning only when hasFromUserShow is
// true.
foundation::Utf16Range LMPublicNoticeMessageItem::localRangeFromName() const {
    return {static_cast<std::size_t>(localFromUserIcon() + 3), LMFormat::length(fromName().value_or(""))};
}

// Where the manager comes first, the position grows with the length of that name. For type 10, 8
// characters precede the name and "]任命用户[" adds 6 after it, hence 14; a manager name of 4 gives
// 18.
int32_t LMPublicNoticeMessageItem::localToUserIcon() const {
    const int32_t type = noticeType();
    const auto managerName = static_cast<int32_t>(LMFormat::length(fromName().value_or("")));
    switch (type) {
    case 10: return 14 + managerName;
    case 11: return 15 + managerName;
    case 12: return 19 + managerName;
    // "◆室主[◆◆◆<manager>]任命用户[" precedes the user's icons.
    case 32: return 13 + managerName;
    // The parts between the names, "]将用户[", "]收回了[" and "]把用户[", are 5 characters each, so these
    // types share 8 + 5 = 13.
    case 17: case 31: case 40: case 41: return 13 + managerName;
    // The sentence opens with the user: "\x02用户[" is 4 characters, and the "\x02[" of type 100 is
    // 2. The manager's name plays no part.
    case 13: case 14: case 15: case 16: case 29: case 30: return 4;
    case 100: return 2;
    default: return 0;
    }
}

// With type 10 and a manager name of 4, the icons start at 18 and the user's name at 21.
foundation::Utf16Range LMPublicNoticeMessageItem::localRangeToName() const {
    return {static_cast<std::size_t>(localToUserIcon() + 3), LMFormat::length(toName().value_or(""))};
}
