// Chat lines and loudspeaker lines: names resolved from the room, control strings (run
// lengths and image positions in UTF-16 units), display texts, age texts, read marks.

#include "LumoraModel/model/LMMessageItem.h"
#include "RoomTestSupport.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using room_test::RoomFixture;

// Tests how chat and loudspeaker lines turn ids, server text and typed text into what is
// displayed. Received lines take names and levels from users that the fixture puts in the room,
// and a control string of runs is written in front of the server's one. Typed lines have their
// face codes replaced by placeholders, with the picture positions recorded in the control string.
// Run lengths must agree with the displayed text in UTF-16 units, so names with an emoji and with
// 26 letters are used. Read marks are announced through the main thread, which a test has to run
// before it looks.
const std::string P = "\x02";  // one picture placeholder
const std::string P3 = P + P + P;

// The public flag is set before the message, because the control string of a type 2 line depends
// on it.
std::shared_ptr<LMMessageItem> received(int32_t type, int64_t from, int64_t to, std::optional<std::string> control,
                                        std::optional<std::string> content, bool isPublic = true) {
    auto message = std::make_shared<LMMessageItem>();
    message->setIsPublic(isPublic);
    message->setMessageWithChatType(type, from, to, std::string("mood"), std::move(control), std::move(content));
    return message;
}

class MessageFixture : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        // Alice has a different value for each level (power 1, VIP 2, peer 3), so a mix-up between
        // the level fields shows in the checks.
        auto alice = addUser(31, std::string("Alice"), 1);
        alice->setVipLevel(2);
        alice->setPeerLevel(3);
        alice->setIsSeller(true);
        alice->setIsWeekStar(true);
        addUser(32, std::string("A😀"));               // 3 UTF-16 units
        addUser(33, std::string("abcdefghijklmnopqrstuvwxyz"));  // 26 = 0x1a
    }
};

TEST_F(MessageFixture, NamesAndLevelsComeFromTheRoom) {
    // The id 0 as receiver reads 所有人 and the id 1 reads 神秘人. Other ids that are not in the room,
    // such as 98 and 99, are shown as their digits, so a name is never empty here.
    const struct {
        int32_t type;
        int64_t from, to;
        std::string fromName, toName;
    } cases[] = {
        {0, 31, 0, "Alice", "所有人"},
        {0, 99, 31, "99", "Alice"},
        {0, 1, 98, "神秘人", "98"},
        {0, kMe, 31, "我", "Alice"},
        {5, kMe, 0, "Me", "所有人"},  // a peer greeting keeps the own name
        {2, 31, kMe, "Alice", "Me"},  // only the sender becomes "我"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        const auto message = received(c.type, c.from, c.to, std::nullopt, std::string("x"));
        EXPECT_EQ(message->fromName(), c.fromName);
        EXPECT_EQ(message->toName(), c.toName);
    }
    const auto fromAlice = received(0, 31, 0, std::nullopt, std::string("x"));
    EXPECT_EQ(fromAlice->fromVipLevel(), 2);
    EXPECT_EQ(fromAlice->fromPeerLevel(), 3);
    EXPECT_EQ(fromAlice->fromPowerLevel(), 1);
    EXPECT_TRUE(fromAlice->fromIsSeller());
    EXPECT_TRUE(fromAlice->fromIsWeekStar());
    // The sender 99 is unknown to the room, but the receiver's levels are still filled in: both
    // sides are looked up separately.
    const auto toAlice = received(0, 99, 31, std::nullopt, std::string("x"));
    EXPECT_EQ(toAlice->toVipLevel(), 2);
    EXPECT_TRUE(toAlice->toIsSeller());
}

TEST_F(MessageFixture, ReceivedLinesGetTheirControlStringByType) {
    const struct {
        int32_t type;
        int64_t from, to;
        bool isPublic;
        // For type 0 the six runs cover three placeholders, the sender, " 对 ", three placeholders,
        // the receiver and " 说：", with the server's string S after them. Alice to everyone gives
        // 3, 5, 3, 3, 3, 3. Lengths are hexadecimal, so a name of 26 letters is written 1a.
        std::optional<std::string> control;
    } cases[] = {
        {0, 31, 0, true, "3:,,,;5:,,,;3:,,,;3:,,,;3:,,,;3:,,,;S"},
        {0, 32, 31, true, "3:,,,;3:,,,;3:,,,;3:,,,;5:,,,;3:,,,;S"},   // the emoji counts two units
        {0, 33, 33, true, "3:,,,;1a:,,,;3:,,,;3:,,,;1a:,,,;3:,,,;S"},  // lower-case hexadecimal
        {0, 98, 9999, true, "3:,,,;2:,,,;3:,,,;3:,,,;4:,,,;3:,,,;S"},  // names as resolved
        {2, 31, kMe, true, "S"},
        {2, 31, kMe, false, "9:,,,;S"},
        {1, 31, kMe, true, "S"},
        {4, 31, 0, true, "S"},
        {5, 31, 0, true, "S"},
        {7, 31, 0, true, "S"},
        {3, 31, 0, true, std::nullopt},
        {6, 31, 0, true, std::nullopt},
        {11, 31, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.isPublic ? " public" : " private"));
        const auto message = received(c.type, c.from, c.to, std::string("S"), std::string("text"), c.isPublic);
        EXPECT_EQ(message->control(), c.control);
        // Types 3, 6 and 11 are not taken by this setter: control and content stay unset and the
        // chat type stays 0, although all three were passed in.
        const bool takesText = c.type <= 2 || c.type == 4 || c.type == 5 || c.type == 7;
        EXPECT_EQ(message->content(), takesText ? std::optional<std::string>("text") : std::nullopt);
        EXPECT_EQ(message->chatType(), takesText ? c.type : 0);
    }
    // A missing server control string is written as nothing.
    EXPECT_EQ(received(0, 31, 0, std::nullopt, std::string("t"))->control(), "3:,,,;5:,,,;3:,,,;3:,,,;3:,,,;3:,,,;");
}

// Each face code shrinks to one placeholder, and its position is counted in the converted text.
// "/酷 x /微笑" becomes placeholder, " x ", placeholder, so the second face is at 4, not at its typed
// place. Positions are upper-case hexadecimal (1A for 26), unlike the lower-case run lengths of
// received lines.
TEST_F(MessageFixture, FaceCodesBecomePlaceholdersAtTheirConvertedPositions) {
    const struct {
        std::string typed;
        std::string content;
        std::optional<std::string> control;
    } cases[] = {
        {"hello", "hello", "kept"},
        {"ab/微笑", "ab" + P, "ff:,B,0,0|2:face01.gif"},
        {"/微笑/色", P + P, "ff:,B,0,0|0:face01.gif;1:face03.gif"},
        {"/酷 x /微笑", P + " x " + P, "ff:,B,0,0|0:face17.gif;4:face01.gif"},
        {"😀/微笑", "😀" + P, "ff:,B,0,0|2:face01.gif"},
        {"abcdefghijklmnopqrstuvwxyz/酷", "abcdefghijklmnopqrstuvwxyz" + P, "ff:,B,0,0|1A:face17.gif"},
        // A "/" that starts no face stays, and the faces after it are still found.
        {"a/b/微笑", "a/b" + P, "ff:,B,0,0|3:face01.gif"},
        {"//微笑", "/" + P, "ff:,B,0,0|1:face01.gif"},
        {"/微/微笑/", "/微" + P + "/", "ff:,B,0,0|2:face01.gif"},
        {"/", "/", "kept"},
        {"1/2", "1/2", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        LMMessageItem line(c.typed, 0, 0);
        // A marker that shows whether conversion touched the control string: text without a face
        // keeps it, and text with at least one face replaces it entirely.
        line.setControl(std::string("kept"));
        line.controlString();
        EXPECT_EQ(line.content(), c.content);
        EXPECT_EQ(line.control(), c.control);
    }
    // Empty text and missing text stay distinct: the first remains an empty string with its
    // control string kept, the second remains nullopt and gains no control string.
    LMMessageItem empty(std::string(), 0, 0);
    empty.setControl(std::string("kept"));
    empty.controlString();
    EXPECT_EQ(empty.content(), "");
    EXPECT_EQ(empty.control(), "kept");
    LMMessageItem nothing(std::nullopt, 0, 0);
    nothing.controlString();
    EXPECT_EQ(nothing.content(), std::nullopt);
    EXPECT_EQ(nothing.control(), std::nullopt);
}

TEST_F(MessageFixture, TheLongestFaceCodeAtASlashWins) {
    // Puts a small face list in place before the line is converted. Keys give the picture names
    // and values the typed codes. "/大" is the beginning of "/大哭", so taking the first match could
    // leave 哭 behind as text. "x/y" does not start with a slash and is never matched, so it stays
    // as typed.
    model_test::writeFile(home_.resources() / "LMChatFaceList.json",
                          R"({"short": "/大", "long": "/大哭", "other": "x/y"})");
    LMMessageItem line(std::string("/大哭/大x/y"), 0, 0);
    line.controlString();
    EXPECT_EQ(line.content(), P + P + "x/y");
    EXPECT_EQ(line.control(), "ff:,B,0,0|0:long.gif;1:short.gif");
}

TEST_F(MessageFixture, DisplayTextsOfChatLines) {
    const auto toAlice = received(0, 32, 31, std::nullopt, std::string("hi"));
    EXPECT_EQ(toAlice->showHeadContent(), P3 + "A😀 对 " + P3 + "Alice 说：");
    EXPECT_EQ(toAlice->showAllContent(), P3 + "A😀 对 " + P3 + "Alice 说：hi");
    EXPECT_EQ(toAlice->showMessageContent(), "hi");
    // The head's runs cover it exactly.
    const std::string head = *toAlice->showHeadContent();
    // The sum follows the head in order: placeholders, "A😀" as 3 units, " 对 ", placeholders,
    // "Alice", " 说：". A change to the wording of the head must change the run lengths too, or
    // formatting would shift onto the wrong characters.
    EXPECT_EQ(foundation::utf16Length(head), 3u + 3u + 3u + 3u + 5u + 3u);

    // For a line to everyone the head leaves out the receiver and goes straight from the name to "
    // 说：".
    const auto toAll = received(0, 31, 0, std::nullopt, std::string("hi"));
    EXPECT_EQ(toAll->showHeadContent(), P3 + "Alice 说：");

    const auto broadcast = received(7, 31, 0, std::nullopt, std::string("news"));
    EXPECT_EQ(broadcast->showMessageContent(), P + "news[Alice 发布]");
    EXPECT_EQ(broadcast->broadCastIconFull(), "Icon_room_broadcast.png");
    // Sender 0 marks a system broadcast: no name is credited, a single space ends the text, and
    // the icon differs from that of a user's broadcast.
    const auto system = received(7, 0, 0, std::nullopt, std::string("news"));
    EXPECT_EQ(system->showMessageContent(), P + "news ");
    EXPECT_EQ(system->broadCastFromPart(), "");
    EXPECT_EQ(system->broadCastIconFull(), "Icon_system_broadcast.png");

    // A peer greeting builds its text from the sender's title and name; the content "x" does not
    // appear. Alice's peer level 3 selects the longer title, while the user's own line below gets
    // the plain 贵族.
    auto greeting = received(5, 31, 0, std::nullopt, std::string("x"));
    EXPECT_EQ(greeting->firstPeerContent(), "宝石皇冠贵族 " + P3);
    EXPECT_EQ(greeting->showMessageContent(), "宝石皇冠贵族 " + P3 + "Alice 来到本房间，帅呆了！");
    // A fresh line counts as new and says the user has arrived. Clearing the flag changes the
    // wording to being in the room already, so the text is made on request and not fixed at
    // receipt.
    greeting->setIsNew(false);
    EXPECT_EQ(greeting->peerShowContent(), "宝石皇冠贵族 " + P3 + "Alice 正在房间里面Happy呢！");
    const auto mine = received(5, kMe, 0, std::nullopt, std::string("x"));
    EXPECT_EQ(mine->peerShowContent(), "贵族 " + P3 + "Me 来到本房间，帅呆了！");

    // Type 4 accepts its content but has no display text of its own, hence nullopt and not an
    // empty string.
    EXPECT_EQ(received(4, 31, 0, std::nullopt, std::string("x"))->showMessageContent(), std::nullopt);
    EXPECT_EQ(toAlice->contentOfNoSend(), "信息未发送成功:hi");
}

TEST_F(MessageFixture, LinesTheUserSendsAreMineReadAndPrivate) {
    // This constructor takes the text, the receiver and the chat type; the sender is always the
    // user, and the receiver's name is looked up in the room.
    LMMessageItem line(std::string("hello"), 31, 2);
    EXPECT_EQ(line.fromID(), kMe);
    EXPECT_EQ(line.toID(), 31);
    EXPECT_EQ(line.fromName(), "我");
    EXPECT_EQ(line.toName(), "Alice");
    EXPECT_TRUE(line.isMine());
    EXPECT_TRUE(line.isRead());
    EXPECT_TRUE(line.isSend());
    EXPECT_FALSE(line.isPublic());
    // Announcements are posted to the main thread, so the queue must run first; otherwise the
    // empty list would prove nothing.
    runMain();
    EXPECT_TRUE(announced().empty());
}

TEST_F(MessageFixture, MarkingReadAnnouncesOnceAndOnlyForOthersLines) {
    auto whisper = received(2, 31, kMe, std::nullopt, std::string("psst"));
    // The second call finds the line already read and must not count it again. One whisper
    // therefore lowers the unread count by one, announced as a single -1, while the user's own
    // line goes from unread to read without any announcement.
    whisper->setIsRead(true);
    whisper->setIsRead(true);
    LMMessageItem own(std::string("me"), 31, 2);
    own.setIsRead(false);
    own.setIsRead(true);
    EXPECT_TRUE(announced().empty());  // posted to the main thread, not delivered yet
    runMain();
    EXPECT_EQ(announced(), std::vector<int>{-1});
}

TEST_F(MessageFixture, AgeTextsByElapsedSeconds) {
    std::time_t today = std::time(nullptr);
    std::tm noon{};
    localtime_r(&today, &noon);
    // Fixing the present at local noon keeps the moments 300 and 3600 seconds earlier on the same
    // day, and makes their clock texts the same at whatever hour the test runs.
    noon.tm_hour = 12;
    noon.tm_min = 0;
    noon.tm_sec = 0;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&noon));
    const struct {
        int seconds;
        std::string text;
    } cases[] = {{0, "1分钟前"},   {59, "1分钟前"},  {60, "2分钟前"},     {119, "2分钟前"},   {179, "3分钟前"},
                 {239, "4分钟前"}, {299, "5分钟前"}, {300, "11:55:00"}, {3600, "11:00:00"}, {86400, ""}};
    LMMessageItem line;
    for (const auto& c : cases) {
        line.setCreateDate(now - std::chrono::seconds(c.seconds));
        const std::string text = line.newMessageTime(now);
        // The date depends on the day the test runs, so only its length is compared and the table
        // text for this row stays empty.
        if (c.seconds == 86400) {
            EXPECT_EQ(text.size(), 10u) << text;  // yesterday's date "yyyy-MM-dd"
        } else {
            EXPECT_EQ(text, c.text) << c.seconds;
        }
    }
}

TEST_F(RoomFixture, LoudspeakerLinesByType) {
    const struct {
        int32_t type;
        std::string name;
        std::optional<std::string> control;
        std::optional<std::string> shown;
        std::string icon;
        LMIconSize size;
        // The prefix is the number of units before the content and equals the sum of the added
        // runs. For type 4 these are three placeholders, "Bob(42)" with 7, 发了个, 小喇叭 and the colon:
        // 3 + 7 + 3 + 3 + 1 = 17. "😀x" is also 3 units, so it gives the same runs. Types 11 and 12
        // add nothing, so their prefix is 0.
        int32_t prefix;
    } cases[] = {
        {4, "Bob", "3:,,,;7:,,,0000FF;3:,,,;3:,,,0000FF;1:,,,;S", P3 + "Bob(42)发了个小喇叭：hi", "Icon_small_loud.png",
         {15, 15}, 17},
        {5, "😀x", "3:,,,;7:,,,0000FF;3:,,,;3:,,,0000FF;1:,,,;S", P3 + "😀x(42)发了个大喇叭：hi", "Icon_big_loud.png",
         {15, 15}, 17},
        {6, "Bob", "5:,,,;S", "房间喇叭：hi", "", {}, 5},
        {7, "Bob", "1:,,,;S", P + "hi", "Icon_system_loud.png", {76, 19}, 1},
        {10, "Bob", "1:,,,;S", P + "hi", "Icon_gold_loud.png", {76, 19}, 1},
        {11, "Bob", "S", "hi", "", {}, 0},
        {12, "Bob", "S", "hi", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        LMLoudSpeakMessageItem line;
        line.setFromId(42, c.name, 1, 2, 3, true, false, c.type, std::string("S"), std::string("hi"));
        EXPECT_EQ(line.chatType(), 3);
        EXPECT_EQ(line.loudSpeakType(), c.type);
        EXPECT_EQ(line.control(), c.control);
        EXPECT_EQ(line.showMessageContent(), c.shown);
        EXPECT_EQ(line.typIconImageString(), c.icon);
        EXPECT_EQ(line.imageSizeVale(), c.size);
        EXPECT_EQ(line.backwardControlLocation(), c.prefix);
    }
    LMLoudSpeakMessageItem unknown;
    // An unknown type is treated as 4 for the display text, but no control string is set, not even
    // the S that was passed. Missing content simply ends the text after the colon.
    unknown.setFromId(42, std::string("Bob"), 0, 0, 0, false, false, 99, std::string("S"), std::nullopt);
    EXPECT_EQ(unknown.loudSpeakType(), 4);
    EXPECT_EQ(unknown.control(), std::nullopt);
    EXPECT_EQ(unknown.showMessageContent(), P3 + "Bob(42)发了个小喇叭：");
}

TEST(LoudspeakerLevels, PictureNamesPreferTheCrown) {
    LMLoudSpeakMessageItem line;
    // Level 0 means no picture at all, reported as nullopt so that no name such as "Icon_vip0.png"
    // is made up.
    EXPECT_EQ(line.powerLevelImageFullName(), std::nullopt);
    EXPECT_EQ(line.photoLevelImageFullName(), std::nullopt);
    line.setVipLevel(4);
    EXPECT_EQ(line.photoLevelImageFullName(), "Icon_vip4.png");
    // With both levels set the peer picture replaces the VIP one; the VIP level 4 is still stored
    // but no longer decides the name. The power picture is chosen independently of both.
    line.setPeerLevel(2);
    line.setPowerLevel(3);
    EXPECT_EQ(line.photoLevelImageFullName(), "Icon_peer2.png");
    EXPECT_EQ(line.powerLevelImageFullName(), "Icon_user_power3.png");
}

}  // namespace
