// Chat lines (typed by the user or received from the room kernel), the room broadcast and
// the loudspeaker line, with the writers of their control strings.
#pragma once

#include "LumoraModel/model/LMBaseMessageItem.h"

#include <cstdint>
#include <optional>
#include <string>

class LMMessageItem : public LMBaseMessageItem {
public:
    LMMessageItem() = default;
    // initWithContent:toId:chatType: a line the current user sends: from the current
    // user, mine, read and sent, not public; names resolved.
    LMMessageItem(std::optional<std::string> content, int64_t toId, int32_t chatType);

    // Fills a received (or re-stored) line: types 0, 1, 2, 4, 5 and 7 take the text and
    // the type; sender and receiver are stored and resolved; the control string is then
    // written by type (0: the head's six runs followed by the server's control; 2: the
    // server's control, behind a 9-character run when not public; 1, 4, 5, 7: the server's
    // control). The mood text is not used.
    void setMessageWithChatType(int32_t chatType, int64_t fromId, int64_t toId, const std::optional<std::string>& mood,
                                const std::optional<std::string>& control, const std::optional<std::string>& content);

    // Turns the chat-face codes of the content into placeholders and writes the control
    // string "ff:,B,0,0|<pos>:<face>.gif;..." (positions of the converted text). An empty
    // content changes nothing; without a face the content stays and control is untouched.
    // A "/" that starts no face code is left as it is and the search goes on after it.
    void controlString();

    // 0, 2: the content; 5: peerShowContent; 7: showBroadCast; others nil.
    std::optional<std::string> showMessageContent() const override;
    // "◆◆◆<from> 对 ◆◆◆<to> 说：", or "◆◆◆<from> 说：" to everybody.
    std::optional<std::string> showHeadContent() const override;
    std::string showAllContent() const;
    // "<crown title>贵族 ◆◆◆"
    std::string firstPeerContent() const;
    // firstPeerContent, the sender's name and the arrival (isNew) or presence text.
    std::string peerShowContent() const;
    // "◆<content>[<from> 发布]" with a sender, "◆<content> " without.
    std::string showBroadCast() const;
    std::string broadCastFromPart() const;
    std::string broadCastIconFull() const;

    // Built on first use: "信息未发送成功:<content>".
    std::optional<std::string> contentOfNoSend() const;
    void setContentOfNoSend(std::optional<std::string> text) { contentOfNoSend_.set(std::move(text)); }

    LM_ATOMIC_SCALAR(float, height, setHeight, 0.0f)

private:
    mutable LMAtomicValue<std::optional<std::string>> contentOfNoSend_;
};

// Width and height of an icon in points.
struct LMIconSize {
    double width = 0;
    double height = 0;
    bool operator==(const LMIconSize&) const = default;
};

class LMLoudSpeakMessageItem : public LMBaseMessageItem {
public:
    LMLoudSpeakMessageItem();

    // Stores the sender and its levels, then by type the loudspeaker type and control
    // string (4 small and 5 big user loudspeakers, 6 room, 7 system, 10 gold, 11 and 12
    // plain), then the content. Another type keeps the loudspeaker type and control.
    void setFromId(int64_t fromId, std::optional<std::string> fromName, int32_t vipLevel, int32_t peerLevel,
                   int32_t powerLevel, bool weekStar, bool seller, int32_t type, const std::optional<std::string>& control,
                   std::optional<std::string> content);

    std::optional<std::string> showMessageContent() const override;
    std::string typIconImageString() const;
    LMIconSize imageSizeVale() const;
    // Length of the displayed prefix before the content.
    int32_t backwardControlLocation() const;
    std::optional<std::string> powerLevelImageFullName() const;
    std::optional<std::string> photoLevelImageFullName() const;

    LM_ATOMIC_SCALAR(int32_t, vipLevel, setVipLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, peerLevel, setPeerLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, powerLevel, setPowerLevel, 0)
    LM_ATOMIC_SCALAR(bool, isWeekStar, setIsWeekStar, false)
    LM_ATOMIC_SCALAR(bool, isSeller, setIsSeller, false)
    LM_ATOMIC_SCALAR(int32_t, loudSpeakType, setLoudSpeakType, 4)

private:
    // "◆◆◆<name>(<id>)发了个<size>喇叭：" of the user loudspeakers.
    std::string userLoudSpeakPrefix() const;
};
