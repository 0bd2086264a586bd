/*
 * Turns chat and loudspeaker data into display texts and the control strings that go with them. A
 * control string opens with segments whose leading number is the length of a piece of the text, so
 * the setters that write controls and the methods that build prefixes depend on each other and
 * must change together. controlString instead derives a control from the face codes in a typed
 * line.
 */
#include "LumoraModel/model/LMMessageItem.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMCurrentContext.h"
#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

#include <vector>

namespace {

// Takes the place of a whole face code, so each converted face occupies exactly one position.
constexpr char16_t kPlaceholderUnit = u'\x02';

std::string said() { return LUMORA_LOCALIZED("FLOWER_MESSAGE2", "说"); }
std::string saidTo() { return LUMORA_LOCALIZED("FLOWER_MESSAGE1", "对"); }

}  // namespace

// --- Chat line ---------------------------------------------------------------------------------

LMMessageItem::LMMessageItem(std::optional<std::string> content, int64_t toId, int32_t chatType) {
    setContent(std::move(content));
    setToID(toId);
    // The sender is the current user, or 0 when there is no current user id.
    setFromID(LMCurrentContext::currentUserId().value_or(0));
    setChatType(chatType);
    setIsMine(true);
    storeIsRead(true);
    setIsSend(true);
    setIsPublic(false);
    setValues();
}

void LMMessageItem::setMessageWithChatType(int32_t chatType, int64_t fromId, int64_t toId,
                                           const std::optional<std::string>& /*mood*/,
                                           const std::optional<std::string>& control,
                                           const std::optional<std::string>& content) {
    // The type is examined twice because the control for type 0 needs the names, which are read
    // after the ids are stored and setValues has run. A type outside the list still gets its ids,
    // but content, chat type and control keep their earlier values.
    switch (chatType) {
    case 0: case 1: case 2: case 4: case 5: case 7:
        setContent(content);
        setChatType(chatType);
        break;
    default:
        break;
    }
    setFromID(fromId);
    setToID(toId);
    setValues();
    switch (chatType) {
    case 0:
        // The segments follow the head that showHeadContent builds for a line with a receiver:
        // three \x02, the sender's name, " 对 ", three \x02, the receiver's name, " 说：". The fixed
        // 3s count one-character words from saidTo() and said(). Name lengths are written in
        // hexadecimal, so 12 becomes c.
        setControl(LMFormat::format("3:,,,;%x:,,,;3:,,,;3:,,,;%x:,,,;3:,,,;%@",
                                    {LMFormat::length(fromName().value_or("")), LMFormat::length(toName().value_or("")),
                                     control}));
        break;
    case 2:
        setControl(isPublic() ? control : std::optional<std::string>(LMFormat::format("9:,,,;%@", {control})));
        break;
    case 1: case 4: case 5: case 7:
        setControl(control);
        break;
    default:
        break;
    }
}

// Replaces face codes with placeholders and records where each picture belongs. If "/ab" is a face
// code, "x/ab/ab" becomes x and two placeholders, recorded at positions 1 and 2, not 1 and 4,
// because the first replacement has already shortened the text.
void LMMessageItem::controlString() {
    const std::optional<std::string> text = content();
    if (!text || text->empty()) return;
    struct Face {
        std::u16string code;
        // Points into the face list instead of copying the name, so `list` has to stay alive while
        // faces is used.
        const std::string* imageName;
    };
    const auto list = LMBundleFiles::chatFacesForReplacement();  // longest code first
    std::vector<Face> faces;
    for (const auto& face : *list) {
        std::u16string code = foundation::toUtf16(face.code);
        // The search below stops only at slashes, so a code without a leading one could not match.
        // The empty test must come first, as front() needs a character.
        if (!code.empty() && code.front() == u'/') faces.push_back(Face{std::move(code), &face.imageName});
    }

    // Faces are recognised where a "/" starts one; a "/" that starts none stays as typed
    // and the search goes on after it. Every replacement lies after the earlier ones, so
    // the positions recorded are those of the converted text.
    std::u16string working = foundation::toUtf16(*text);
    std::string control;
    for (std::size_t slash = working.find(u'/'); slash != std::u16string::npos; slash = working.find(u'/', slash + 1)) {
        // The first match wins; with longer codes in front, a short code cannot take the beginning
        // of a longer one.
        for (const Face& face : faces) {
            if (working.compare(slash, face.code.size(), face.code) != 0) continue;
            working.replace(slash, face.code.size(), 1, kPlaceholderUnit);
            // The prefix is written once, before the first face; later entries are separated by
            // semicolons.
            control += control.empty() ? "ff:,B,0,0|" : ";";
            control += LMStringCategory::hexUpper(static_cast<unsigned>(slash)) + ":" + *face.imageName + ".gif";
            break;
        }
    }
    if (control.empty()) return;  // nothing converted: the text stays as typed
    // Both are stored from the same pass, since the positions are valid only for the converted
    // text. A control set earlier is replaced.
    setContent(foundation::fromUtf16(working));
    setControl(control);
}

std::optional<std::string> LMMessageItem::showMessageContent() const {
    switch (chatType()) {
    case 0:
    case 2:
        return content();
    case 5:
        return peerShowContent();
    case 7:
        return showBroadCast();
    default:
        return std::nullopt;
    }
}

std::optional<std::string> LMMessageItem::showHeadContent() const {
    if (toID() != 0)
        return LMFormat::format("\x02\x02\x02%@ %@ \x02\x02\x02%@ %@：", {fromName(), saidTo(), toName(), said()});
    return LMFormat::format("\x02\x02\x02%@ %@：", {fromName(), said()});
}

std::string LMMessageItem::showAllContent() const {
    return showHeadContent().value_or("") + content().value_or("");
}

std::string LMMessageItem::firstPeerContent() const {
    return LMFormat::format("%@%@ \x02\x02\x02", {LMUitily::defaultUitily().peerLevelTitle(fromPeerLevel()),
                                                 LUMORA_LOCALIZED("FLOWER_MESSAGE8", "贵族")});
}

std::string LMMessageItem::peerShowContent() const {
    std::optional<std::string> sender = fromName();
    // For the user's own line the name comes from the current user item; the name stored in the
    // message serves when there is no such item.
    if (LMCurrentContext::isCurrentUser(fromID())) {
        if (const auto me = LMCurrentContext::currentUser()) sender = me->name();
    }
    const std::string presence = isNew() ? LUMORA_LOCALIZED("FLOWER_MESSAGE9", "来到本房间，帅呆了！")
                                         : LUMORA_LOCALIZED("FLOWER_MESSAGE10", "正在房间里面Happy呢！");
    return LMFormat::format("%@%@ %@", {firstPeerContent(), sender, presence});
}

std::string LMMessageItem::showBroadCast() const {
    // A sender id of 0 means a broadcast without a sender, which drops the bracketed part. Content
    // "hi" from Tom gives \x02, then "hi[Tom 发布]".
    if (fromID() != 0) return LMFormat::format("\x02%@[%@]", {content(), broadCastFromPart()});
    return LMFormat::format("\x02%@ ", {content()});
}

std::string LMMessageItem::broadCastFromPart() const {
    if (fromID() == 0) return {};
    return LMFormat::format("%@ 发布", {fromName()});
}

std::string LMMessageItem::broadCastIconFull() const {
    return fromID() != 0 ? "Icon_room_broadcast.png" : "Icon_system_broadcast.png";
}

std::optional<std::string> LMMessageItem::contentOfNoSend() const {
    // The text is built on the first call and kept; later calls return the kept text without
    // reading the content again.
    if (std::optional<std::string> kept = contentOfNoSend_.get()) return kept;
    std::string built =
        LMFormat::format("%@:%@", {LUMORA_LOCALIZED("FLOWER_MESSAGE13", "信息未发送成功"), content()});
    contentOfNoSend_.set(built);
    return built;
}

// --- Loudspeaker line ----------------------------------------------------------------------------

LMLoudSpeakMessageItem::LMLoudSpeakMessageItem() { setChatType(3); }

void LMLoudSpeakMessageItem::setFromId(int64_t fromId, std::optional<std::string> fromName, int32_t vipLevel,
                                       int32_t peerLevel, int32_t powerLevel, bool weekStar, bool seller, int32_t type,
                                       const std::optional<std::string>& control, std::optional<std::string> content) {
    setFromID(fromId);
    setFromName(std::move(fromName));
    setVipLevel(vipLevel);
    setPeerLevel(peerLevel);
    setPowerLevel(powerLevel);
    setIsWeekStar(weekStar);
    setIsSeller(seller);
    // An unlisted type leaves loudSpeakType and control as they were, although the sender's fields
    // and the content are still stored.
    switch (type) {
    case 4:
    case 5: {
        // Reads the name back through the getter because the parameter was moved from above;
        // `this->` is needed since the parameter hides the method.
        const std::size_t nameAndId = LMFormat::length(LMFormat::format("%@(%lld)", {this->fromName(), fromId}));
        setLoudSpeakType(type);
        // The segments match userLoudSpeakPrefix(). For Tom with id 12 they are 3 for the \x02
        // units, 7 for "Tom(12)", 3 for "发了个", 3 for the horn and 1 for the colon, 17 in all. The
        // name and the horn carry 0000FF.
        setControl(LMFormat::format("3:,,,;%x:,,,0000FF;3:,,,;3:,,,0000FF;1:,,,;%@", {nameAndId, control}));
        break;
    }
    case 6:
        setLoudSpeakType(type);
        setControl(LMFormat::format("5:,,,;%@", {control}));
        break;
    case 7:
    case 10:
        setLoudSpeakType(type);
        setControl(LMFormat::format("1:,,,;%@", {control}));
        break;
    case 11:
    case 12:
        setLoudSpeakType(type);
        setControl(control);
        break;
    default:
        break;
    }
    setContent(std::move(content));
}

std::string LMLoudSpeakMessageItem::userLoudSpeakPrefix() const {
    const char* size = loudSpeakType() == 5 ? "大" : "小";
    return LMFormat::format("\x02\x02\x02%@(%lld)发了个%@喇叭：", {fromName(), fromID(), size});
}

std::optional<std::string> LMLoudSpeakMessageItem::showMessageContent() const {
    // Missing content counts as empty, so a known type still shows its prefix.
    const std::string text = content().value_or("");
    switch (loudSpeakType()) {
    case 4:
    case 5:
        return userLoudSpeakPrefix() + text;
    case 6:
        return LMFormat::format("房间喇叭：%@", {text});
    case 7:
    case 10:
        return LMFormat::format("\x02%@", {text});
    case 11:
    case 12:
        return text;
    default:
        return std::nullopt;
    }
}

std::string LMLoudSpeakMessageItem::typIconImageString() const {
    switch (loudSpeakType()) {
    case 4: return "Icon_small_loud.png";
    case 5: return "Icon_big_loud.png";
    case 7: return "Icon_system_loud.png";
    case 10: return "Icon_gold_loud.png";
    // Types 6, 11 and 12 have no icon; imageSizeVale gives them a default size to match.
    default: return {};
    }
}

LMIconSize LMLoudSpeakMessageItem::imageSizeVale() const {
    switch (loudSpeakType()) {
    case 4:
    case 5:
        return {15, 15};
    case 7:
    case 10:
        return {76, 19};
    default:
        return {};
    }
}

// Gives the number of characters that showMessageContent puts before the message text.
int32_t LMLoudSpeakMessageItem::backwardControlLocation() const {
    switch (loudSpeakType()) {
    case 4:
    case 5:
        return static_cast<int32_t>(LMFormat::length(userLoudSpeakPrefix()));
    case 6:
        // The length of "房间喇叭：", the same 5 that setFromId writes into the control.
        return 5;
    case 7:
    case 10:
        return 1;
    default:
        return 0;
    }
}

std::optional<std::string> LMLoudSpeakMessageItem::powerLevelImageFullName() const {
    if (powerLevel() <= 0) return std::nullopt;
    return "Icon_user_power" + std::to_string(powerLevel()) + ".png";
}

std::optional<std::string> LMLoudSpeakMessageItem::photoLevelImageFullName() const {
    // The peer level takes precedence: peer 2 with VIP 5 gives Icon_peer2.png.
    if (peerLevel() > 0) return "Icon_peer" + std::to_string(peerLevel()) + ".png";
    if (vipLevel() > 0) return "Icon_vip" + std::to_string(vipLevel()) + ".png";
    return std::nullopt;
}
