// Room notices (every type's sentence, name ranges and icon positions) and push messages.

#include "LumoraModel/model/LMBaseMPSItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "RoomTestSupport.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using room_test::RoomFixture;

// One U+0002 character stands for one icon in the shown text. It takes one UTF-16 unit, so it
// counts like a letter in the positions below.
const std::string P = "\x02";
const std::string P3 = P + P + P;

// Both names are listed in the room before a notice is built, so notices made from ids alone can
// show them. The second name counts differently in each measure: 3 code points, 4 UTF-16 units and
// 6 UTF-8 bytes, so a range counted in the wrong measure fails.
class NoticeFixture : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        addUser(31, std::string("Bob"));   // the manager, 3 units
        addUser(32, std::string("A😀z"));  // the user concerned, 4 units
    }
};

TEST_F(NoticeFixture, EveryNoticeTypesSentenceAndWhereItsNamesStand) {
    const std::string manager = P + "管理员[" + P3 + "Bob]";
    const std::string user = "[" + P3 + "A😀z]";
    // An icon position is the UTF-16 offset of the three icons before a name, and 0 means no
    // position is given. For type 10 the leading icon is unit 0, 管理员 takes 1 to 3 and the bracket
    // 4, so the manager's icons start at 5. They end at 7, Bob fills 8 to 10, the closing bracket
    // is 11, 任命用户 takes 12 to 15 and the second bracket 16, which puts the user's icons at 17.
    const struct {
        int32_t type;
        // Empty for a type that has no sentence, which is different from a sentence with an empty
        // text.
        std::optional<std::string> sentence;
        bool showsFrom, showsTo;
        int32_t fromIcon, toIcon;
    } cases[] = {
        {0, manager + "刷屏！", true, false, 5, 0},
        {1, manager + "刷屏！", true, false, 5, 0},
        {10, manager + "任命用户" + user + "为临时管理员！", true, true, 5, 17},
        {11, manager + "取消了用户" + user + "的临时管理员权力！", true, true, 5, 18},
        {12, manager + "已经暂时禁止了用户" + user + "的发言权！", true, true, 5, 22},
        {13, P + "用户" + user + "的发言权已经恢复！", false, true, 0, 4},
        {14, P + "用户" + user + "离开了聊天室，原因：刷屏，被踢出!", false, true, 0, 4},
        {15, P + "用户" + user + "离开了聊天室，原因：刷屏，限时踢出", false, true, 0, 4},
        {16, P + "用户" + user + "离开了聊天室，原因：刷屏，被永久踢出!", false, true, 0, 4},
        {17, manager + "将用户" + user + "从黑名单移除了！", true, true, 5, 16},
        {29, P + "用户" + user + "离开了聊天室，原因：刷屏，IP被封!", false, false, 0, 4},
        {30, P + "用户" + user + "离开了聊天室，原因：刷屏!", false, true, 0, 4},
        {31, manager + "将用户" + user + "从黑名单移除了！", true, true, 5, 16},
        {32, P + "室主[" + P3 + "Bob]任命用户" + user + "为管理员！", true, true, 4, 16},
        {40, manager + "收回了" + user + "的麦！", true, true, 5, 16},
        {41, manager + "把用户" + user + "递上麦！", true, true, 5, 16},
        {100, P + user + "被秀星挤出房间！", false, true, 0, 2},
        {1000, P + "刷屏！", false, false, 0, 0},
        {1001, manager + "修改了聊天室属性！", true, false, 5, 0},
        {1002, manager + "刷屏！", true, false, 5, 0},
        {1003, manager + "刷屏！", true, false, 5, 0},
        {1004, P + "刷屏！", false, false, 0, 0},
        {2, std::nullopt, false, true, 0, 0},
        {1005, std::nullopt, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const LMPublicNoticeMessageItem notice(31, 32, c.type, std::string("刷屏"));
        EXPECT_EQ(notice.chatType(), 10);
        EXPECT_EQ(notice.showMessageContent(), c.sentence);
        EXPECT_EQ(notice.hasFromUserShow(), c.showsFrom);
        // The show flags are separate from the positions. Type 29 names the user at icon 4 but
        // reports false here, while types 2 and 1005 report true without having a sentence.
        EXPECT_EQ(notice.hasToUserShow(), c.showsTo);
        EXPECT_EQ(notice.localFromUserIcon(), c.fromIcon);
        EXPECT_EQ(notice.localToUserIcon(), c.toIcon);
        // The range is worked out even when no name is shown: an icon position of 0 still gives
        // location 3 and the name's full length. Callers therefore can't use the range to tell
        // whether a name is present.
        EXPECT_EQ(notice.localRangeFromName(), (foundation::Utf16Range{static_cast<std::size_t>(c.fromIcon) + 3, 3}));
        EXPECT_EQ(notice.localRangeToName(), (foundation::Utf16Range{static_cast<std::size_t>(c.toIcon) + 3, 4}));
        // Types 2 and 1005 have no text to cut, and the checks below dereference the sentence.
        if (!c.sentence) continue;
        // The positions name the text as shown: three icons, then the name.
        const auto iconsThenName = [&](int32_t icon, foundation::Utf16Range name) {
            EXPECT_EQ(foundation::utf16Substring(*c.sentence, icon, 3), P3);
            return foundation::utf16Substring(*c.sentence, name.location, name.length);
        };
        if (c.fromIcon != 0) {
            EXPECT_EQ(iconsThenName(c.fromIcon, notice.localRangeFromName()), "Bob");
        }
        // Type 29 is checked here too, because the test goes by the position and not by the show
        // flag.
        if (c.toIcon != 0) {
            EXPECT_EQ(iconsThenName(c.toIcon, notice.localRangeToName()), "A😀z");
        }
        EXPECT_EQ(foundation::utf16UnitAt(*c.sentence, 0), u'\x02');  // the notice icon
    }
}

// An id that no listed user has is written out in digits, and the range grows with it. The icons
// start at 4, so the name starts at 7 and 123456 takes 6 units.
TEST_F(NoticeFixture, UnknownUsersAreNamedByTheirIds) {
    const LMPublicNoticeMessageItem notice(0, 123456, 13, std::nullopt);
    EXPECT_EQ(notice.showMessageContent(), P + "用户[" + P3 + "123456]的发言权已经恢复！");
    EXPECT_EQ(notice.localRangeToName(), (foundation::Utf16Range{7, 6}));
    // Without a text only the notice icon and the closing mark are left, and the missing text adds
    // nothing between them.
    const LMPublicNoticeMessageItem withheld(0, 0, 1004, std::nullopt);
    EXPECT_EQ(withheld.showMessageContent(), P + "！");
}

// A user or gain of 0 and an empty text mean that the document gave no value that counts for its
// type.
struct PushCase {
    const char* what;
    std::string document;
    int32_t type;
    std::optional<std::string> text;
    int64_t user, gain;
};

// The type decides which fields count: the text for type 2, the source id and gain for type 4.
// Since the type may come after those fields, they can't be dropped while it is still unknown.
// Type 7 becomes 0 and opens none of them, and a document that breaks off keeps what was read
// before the break.
TEST(PushMessage, FieldsFromTheWholeDocument) {
    const PushCase cases[] = {
        {"text notice", "<msg><msg_type>2</msg_type><msg_text>hello &amp; bye</msg_text></msg>", 2, "hello & bye", 0, 0},
        {"balance gain", "<msg><msg_type>4</msg_type><src_id>8589934592</src_id><gain_value>500</gain_value></msg>", 4,
         std::nullopt, 8589934592, 500},
        {"gain before its type",
         "<msg><gain_value>700</gain_value><src_id>9</src_id><msg_type>4</msg_type></msg>", 4, std::nullopt, 9, 700},
        {"text before its type", "<msg><msg_text>hi</msg_text><msg_type>2</msg_type></msg>", 2, "hi", 0, 0},
        {"type out of range", "<msg><msg_type>7</msg_type><msg_text>x</msg_text><gain_value>5</gain_value></msg>", 0,
         std::nullopt, 0, 0},
        {"gated by another type", "<msg><msg_type>2</msg_type><gain_value>5</gain_value><src_id>3</src_id></msg>", 2,
         std::nullopt, 0, 0},
        {"a text for type 4", "<msg><msg_type>4</msg_type><msg_text>x</msg_text></msg>", 4, std::nullopt, 0, 0},
        {"unknown elements", "<msg><type>2</type><text>x</text></msg>", 0, std::nullopt, 0, 0},
        {"broken after the fields", "<msg><msg_type>4</msg_type><gain_value>10</gain_value><src_id>5</src_id><", 4,
         std::nullopt, 5, 10},
        {"not XML", "garbage", 0, std::nullopt, 0, 0},
        {"empty", "", 0, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LMBaseMPSItem item(c.document);
        item.parse();
        EXPECT_EQ(item.mpsType(), c.type);
        EXPECT_EQ(item.messageText(), c.text);
        EXPECT_EQ(item.userID(), c.user);
        EXPECT_EQ(item.values(), c.gain);
    }
    // An item without any data can be parsed as well and stays at type 0.
    LMBaseMPSItem none(std::nullopt);
    none.parse();
    EXPECT_EQ(none.mpsType(), 0);
}

// The bytes are GB18030, which contains GB2312, so the declared name fits them. Read as UTF-8, the
// two characters would not come out.
TEST(PushMessage, DeclaredChineseEncodingIsDecoded) {
    const auto body = foundation::encodeText("<?xml version=\"1.0\" encoding=\"gb2312\"?><msg><msg_type>2</msg_type>"
                                             "<msg_text>你好</msg_text></msg>",
                                             foundation::TextEncoding::Gb18030);
    ASSERT_TRUE(body.ok());
    LMBaseMPSItem item(body.text);
    item.parse();
    EXPECT_EQ(item.messageText(), "你好");
}

TEST(PushMessage, ASecondDocumentKeepsOnlyItsOwnTexts) {
    LMBaseMPSItem item(std::string("<msg><msg_type>4</msg_type><gain_value>10</gain_value></msg>"));
    item.parse();
    // The item is reused without a reset. The second document brings a source id but no gain, so
    // the id becomes 77 while the gain of 10 from the first one stays.
    item.setReceivedData(std::string("<msg><msg_type>4</msg_type><src_id>77</src_id></msg>"));
    item.parse();
    EXPECT_EQ(item.userID(), 77);
    EXPECT_EQ(item.values(), 10);  // nothing in the second document changes it
}

}  // namespace
