// The gift catalogue and the local gift pictures; gift, flower and fireworks entries.

#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMUitily.h"
#include "RoomTestSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using room_test::RoomFixture;

// Tests gifts from the JSON dictionary up to the text of a room line. One group parses single
// gifts, loads the catalogue into the room and archives a gift. A second stores local gifts with
// pictures, then feeds the room a new catalogue and checks which of them survive the checksum
// comparison. The last builds gift, flower and fireworks entries for users added to the room and
// compares their texts and picture positions. Positions count UTF-16 units, and the byte \x02
// holds the place of a picture in those texts.
const std::string P = "\x02";
const std::string P3 = P + P + P;

// Unwraps the parse result at once, so literals passed here must be valid JSON. Gifts with odd
// fields are still valid JSON; the tolerance under test lies in the item classes.
foundation::Json json(const char* text) { return foundation::json::parse(text).value(); }

TEST(GiftCatalogue, GiftFromItsDictionary) {
    model_test::TestHome home;
    const struct {
        const char* dic;
        // Accepts a number or a string of digits, and 0 stands for a missing id. The INT64_MAX row
        // needs whole 64-bit integer handling, since a double cannot hold that value exactly.
        int64_t id;
        float price, div;
        // A checksum counts only as a JSON string: the number 12345, null and a missing key each
        // give "0".
        const char* checksum;
        // A property of 0 or 7 falls back to type 1, while 2, 3 and 6 are kept, also when written
        // as the string "2".
        int32_t type;
        // Optional keeps two cases apart: a missing key leaves nullopt, but a key that is present
        // with null, as gift_name of gift 8, gives an empty string.
        std::optional<std::string> name, unit, image, description;
    } cases[] = {
        {R"({"gift_id": "100000172", "gift_price": "10.5", "div": 0.5, "at_pic_md5": "abc", "gift_property": 3,
             "gift_image": "http://img/", "gift_unit": "朵", "gift_desc": "d", "gift_name": "玫瑰"})",
         100000172, 10.5f, 0.5f, "abc", 3, "玫瑰", "朵", "http://img/", "d"},
        {R"({"gift_id": 7, "at_pic_md5": 12345, "gift_property": 7})", 7, 0, 0, "0", 1, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
        {R"({"gift_id": 8, "at_pic_md5": null, "gift_property": "2", "gift_name": null})", 8, 0, 0, "0", 2, "",
         std::nullopt, std::nullopt, std::nullopt},
        {R"({"gift_property": 0})", 0, 0, 0, "0", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"gift_id": 9223372036854775807, "gift_property": 6})", INT64_MAX, 0, 0, "0", 6, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dic);
        const LMGiftItem gift(json(c.dic));
        EXPECT_EQ(gift.ID(), c.id);
        EXPECT_FLOAT_EQ(gift.price(), c.price);
        EXPECT_FLOAT_EQ(gift.userDiv(), c.div);
        EXPECT_EQ(gift.at_pic_md5(), c.checksum);
        EXPECT_EQ(gift.giftType(), c.type);
        EXPECT_EQ(gift.name(), c.name);
        EXPECT_EQ(gift.unit(), c.unit);
        EXPECT_EQ(gift.imageString(), c.image);
        EXPECT_EQ(gift.description(), c.description);
    }
    // A default-built gift starts at price 100, whereas one built from a dictionary without
    // gift_price has price 0. The archive test below relies on that default.
    LMGiftItem fresh;
    EXPECT_FLOAT_EQ(fresh.price(), 100.0f);
    EXPECT_EQ(fresh.giftType(), 1);
}

TEST(GiftCatalogue, PicturePathsAndArchive) {
    auto gift = std::make_shared<LMGiftItem>(json(R"({"gift_id": 42, "gift_image": "http://img.example/g/",
                                                       "at_pic_md5": "m", "gift_price": 3})"));
    gift->setName(std::string("花"));
    EXPECT_EQ(gift->giftImageURLPath(), "http://img.example/g/42_a_t.png");
    // The reader looks where the download of that address is stored.
    EXPECT_EQ(gift->giftImageDocPath(), LMDownImageOperation::localFileNameForUrl(gift->giftImageURLPath()));
    EXPECT_NE(gift->giftImageDocPath().find("42_a_t.png"), std::string::npos);
    // Replaces id, name and price together but leaves the checksum "m" alone. The id 1 << 35 does
    // not fit in 32 bits, so the round trip fails if the archive narrows it.
    gift->setId(int64_t{1} << 35, std::string("x"), 12);
    EXPECT_FLOAT_EQ(gift->price(), 12.0f);

    const auto back = foundation::KeyedUnarchiver::unarchiveObjectWithData(foundation::KeyedArchiver::archivedData(gift))
                          .objectAs<LMGiftItem>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ID(), int64_t{1} << 35);
    EXPECT_EQ(back->name(), "x");
    EXPECT_EQ(back->at_pic_md5(), "m");
    EXPECT_FLOAT_EQ(back->price(), 100.0f);  // not archived
    // The image prefix was set before archiving and is gone afterwards, so a restored gift cannot
    // rebuild its download address from the archive alone.
    EXPECT_EQ(back->imageString(), std::nullopt);
}

TEST_F(RoomFixture, CatalogueFromTheGiftListReply) {
    // The list mixes in entries that are not dictionaries: "junk" among the gifts and 42 among the
    // categories. Both are skipped without losing their neighbours, so four entries give three
    // categories.
    room_->setSourceGiftListWithXMLData(json(R"([
        {"category_id": 1, "category_name": "热门", "category_type": 2,
         "gift_item": [{"gift_id": 11, "gift_name": "a"}, {"gift_id": 12, "gift_name": "b"}, "junk"]},
        42,
        {"category_id": "2", "category_name": "豪华",
         "gift_item": [{"gift_id": 21, "gift_name": "c"}, {"gift_id": 11, "gift_name": "again"}]},
        {"category_id": 3}
    ])"));
    EXPECT_TRUE(room_->isSucGetGiftList());
    const auto categories = room_->sourceGiftList();
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0]->name(), "热门");
    EXPECT_EQ(categories[0]->giftCategoryType(), 2);
    // The id arrives as the string "2" and is still read as a number. This category also has no
    // category_type, which reads as 0.
    EXPECT_EQ(categories[1]->ID(), 2);
    EXPECT_EQ(categories[1]->giftCategoryType(), 0);
    EXPECT_TRUE(categories[2]->giftList().empty());
    std::vector<int64_t> ids;
    for (const auto& gift : room_->combineGiftCategoryList()) ids.push_back(gift->ID());
    // The combined list follows category order and keeps duplicates, so gift 11 appears once for
    // each category that holds it.
    EXPECT_EQ(ids, (std::vector<int64_t>{11, 12, 21, 11}));
    EXPECT_EQ(room_->giftItemWithId(11)->name(), "a");  // the first of that id
    EXPECT_EQ(room_->giftItemWithId(99), nullptr);

    // A reply that is not a list empties the catalogue instead of leaving the three earlier
    // categories in place.
    room_->setSourceGiftListWithXMLData(json(R"({"not": "a list"})"));
    EXPECT_TRUE(room_->sourceGiftList().empty());
    room_->setSourceGiftListWithXMLData(json("[]"));
    room_->clearUserData();
    EXPECT_TRUE(room_->sourceGiftList().empty());
}

class LocalGiftFixture : public RoomFixture {
protected:
    // Sets just the id and the checksum. Gifts built here with the same id share one picture path
    // whatever the checksum, which pictureExists relies on when it passes an empty one.
    static std::shared_ptr<LMGiftItem> gift(int64_t id, const char* checksum) {
        auto item = std::make_shared<LMGiftItem>();
        item->setID(id);
        item->setAt_pic_md5(std::string(checksum));
        return item;
    }
    // Writes the archive and one picture file per gift, the state that earlier downloads would
    // leave. A failed ASSERT leaves this helper only, not the calling test. The file content "png"
    // is a filler, as the tests look only at whether the file exists.
    void storeLocal(const std::vector<std::shared_ptr<LMGiftItem>>& gifts) {
        ASSERT_TRUE(LMUitily::defaultUitily().recodeGiftListAtDocuments(gifts));
        for (const auto& item : gifts) ASSERT_TRUE(LMUitily::defaultUitily().saveFileAtDocmuent("png", item->giftImageDocPath()));
    }
    // Reads the list back through the shared utility on each call, so it shows what is stored now,
    // in stored order.
    std::vector<int64_t> localIds() {
        std::vector<int64_t> ids;
        for (const auto& item : LMUitily::defaultUitily().localGiftList().objectsAs<LMGiftItem>()) ids.push_back(item->ID());
        return ids;
    }
    bool pictureExists(int64_t id) {
        return std::filesystem::exists(foundation::paths::documents() / gift(id, "")->giftImageDocPath());
    }
};

// Gift 1 has a new checksum and is dropped with its picture; gift 2 matches and stays. Gift 3 is
// absent from the catalogue, which is no reason to delete it. Gift 4 gets the number 5, which
// parses to "0", differs from "old" and so counts as changed.
TEST_F(LocalGiftFixture, ChangedChecksumsDropTheLocalPicture) {
    storeLocal({gift(1, "old"), gift(2, "same"), gift(3, "gone"), gift(4, "old")});
    room_->setSourceGiftListWithXMLData(json(R"([{"gift_item": [
        {"gift_id": 1, "at_pic_md5": "new"}, {"gift_id": 2, "at_pic_md5": "same"}, {"gift_id": 4, "at_pic_md5": 5}]}])"));
    EXPECT_EQ(localIds(), (std::vector<int64_t>{2, 3}));
    EXPECT_FALSE(pictureExists(1));
    EXPECT_TRUE(pictureExists(2));
    EXPECT_TRUE(pictureExists(3));
    EXPECT_FALSE(pictureExists(4));
}

TEST_F(LocalGiftFixture, TheLastStaleGiftLeavesAnEmptyList) {
    storeLocal({gift(1, "old")});
    room_->setSourceGiftListWithXMLData(json(R"([{"gift_item": [{"gift_id": 1, "at_pic_md5": "new"}]}])"));
    EXPECT_TRUE(localIds().empty());
    // Removing the last gift must store an empty array; a missing or null list would also give no
    // ids, so the type is checked separately.
    EXPECT_TRUE(LMUitily::defaultUitily().localGiftList().isArray());
    EXPECT_FALSE(pictureExists(1));
}

TEST_F(LocalGiftFixture, EqualChecksumsChangeNothing) {
    storeLocal({gift(1, "m")});
    const auto archive = foundation::paths::documents() / "path_giftList";
    // The modification time shows whether the archive was written again. Comparing ids alone would
    // not reveal a rewrite with the same content.
    const auto before = std::filesystem::last_write_time(archive);
    room_->setSourceGiftListWithXMLData(json(R"([{"gift_item": [{"gift_id": 1, "at_pic_md5": "m"}]}])"));
    EXPECT_EQ(localIds(), std::vector<int64_t>{1});
    EXPECT_EQ(std::filesystem::last_write_time(archive), before);
    EXPECT_TRUE(pictureExists(1));
}

class GiftLineFixture : public RoomFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the users are added to the room it prepares.
        RoomFixture::SetUp();
        addUser(31, std::string("Alice"));
        addUser(32, std::string("Bob"));
        rose_ = std::make_shared<LMGiftItem>(
            json(R"({"gift_id": 5, "gift_name": "玫瑰", "gift_unit": "朵", "gift_price": 10, "div": 0.5})"));
    }
    // Passes "server name" for the sender and no name for the receiver, yet the expected lines say
    // Alice and Bob: names come from the room. The gift may be null.
    std::shared_ptr<LMGiftMessagetItem> line(int32_t type, int64_t from, int64_t to, bool mine, int32_t use,
                                             int32_t received, std::shared_ptr<LMGiftItem> gift) {
        auto message = std::make_shared<LMGiftMessagetItem>();
        message->setChatType(type);
        message->setIsMine(mine);
        message->setFromId(from, std::string("server name"), to, std::nullopt, std::move(gift), use, received);
        return message;
    }
    std::shared_ptr<LMGiftItem> rose_;
};

TEST_F(GiftLineFixture, GiftLinesByKind) {
    auto plain = std::make_shared<LMGiftItem>(json(R"({"gift_id": 6, "gift_name": "糖", "gift_property": 2})"));
    // Here line is the text up to and including the picture, and shown adds what follows it:
    // points for a gift to the user, or the received count between others. The received row earns
    // 3 x 10 x 0.5 = 15. The candy has no unit, so 个 is used.
    const struct {
        const char* what;
        std::shared_ptr<LMGiftMessagetItem> message;
        std::optional<std::string> line;
        std::optional<std::string> shown;
    } cases[] = {
        {"sent by me", line(1, kMe, 31, true, 5, 2, rose_), "您送了2朵 玫瑰" + P, "您送了2朵 玫瑰" + P},
        {"received", line(1, 31, kMe, false, 3, 0, rose_), "送给您3朵 玫瑰" + P, "送给您3朵 玫瑰" + P + ",您获得了 15 Zu"},
        {"between others", line(8, 31, 32, false, 5, 3, rose_), P3 + "Alice 送给 " + P3 + "Bob 5朵 玫瑰" + P,
         P3 + "Alice 送给 " + P3 + "Bob 5朵 玫瑰" + P + "，已收到3朵"},
        {"between others, none received yet", line(8, 31, 32, false, 5, 0, rose_), P3 + "Alice 送给 " + P3 + "Bob 5朵 玫瑰" + P,
         P3 + "Alice 送给 " + P3 + "Bob 5朵 玫瑰" + P},
        {"kind 2 never shows the count", line(8, 31, 32, false, 1, 9, plain), P3 + "Alice 送给 " + P3 + "Bob 1个 糖" + P,
         P3 + "Alice 送给 " + P3 + "Bob 1个 糖" + P},
        {"other kinds", line(0, 31, 32, false, 1, 1, rose_), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.message->giftPicLocationString(), c.line);
        EXPECT_EQ(c.message->showMessageContent(), c.shown);
        if (c.line) {
            // The placeholder is the last unit of the line, so its index is the length minus one.
            // "您送了2朵 玫瑰" has 8 units, which puts the picture at 8 in a line of 9. Counting UTF-8
            // bytes would give a far larger number.
            EXPECT_EQ(c.message->giftPicLocation(), static_cast<int32_t>(foundation::utf16Length(*c.line)) - 1);
            EXPECT_EQ(foundation::utf16UnitAt(*c.line, c.message->giftPicLocation()), u'\x02');
        }
        EXPECT_FALSE(c.message->isRead());
    }
}

// Points are count x price x div, rounded: 3 x 1 x 0.5 = 1.5 gives 2. Without div the factor is 0,
// so nine gifts at 100 earn nothing. The last row reaches 1000000000 and must come out exact.
TEST_F(GiftLineFixture, PointsOfAReceivedGift) {
    const struct {
        const char* gift;
        int32_t count;
        int64_t points;
    } cases[] = {
        {R"({"div": 0.5, "gift_price": 10})", 3, 15},
        {R"({"div": 0.5, "gift_price": 1})", 3, 2},  // 1.5 rounds to a whole number
        {R"({"div": 0.3, "gift_price": 100})", 1, 30},
        {R"({"gift_price": 100})", 9, 0},
        {R"({"div": 1, "gift_price": 1000000})", 1000, 1000000000},
    };
    for (const auto& c : cases) {
        auto message = line(1, 31, kMe, false, c.count, 0, std::make_shared<LMGiftItem>(json(c.gift)));
        EXPECT_EQ(message->getUPoint(), c.points) << c.gift << " x" << c.count;
    }
    // An entry without a gift earns 0 points and must not reach through the null pointer.
    EXPECT_EQ(line(1, 31, kMe, false, 3, 0, nullptr)->getUPoint(), 0);
}

TEST_F(GiftLineFixture, FlowerLines) {
    LMFlowerMessageItem toBob(31, 32, 7);
    EXPECT_EQ(toBob.chatType(), 6);
    EXPECT_EQ(toBob.flowerPath(), "flower2.png");
    // The address uses the flower number itself, while the local file has another one: 7 gives
    // 7.gif but flower2.png.
    EXPECT_EQ(toBob.flowerPicUrl(), "http://img.lumora.example/face/7.gif");
    EXPECT_EQ(toBob.showMessageContent(), P3 + "Alice 对 " + P3 + "Bob 说：" + P);
    // The runs before the picture are three placeholders, "Alice", " 对 ", three placeholders,
    // "Bob" and " 说：", 20 units in all, so the picture sits at index 20.
    EXPECT_EQ(toBob.flowerPicLocation(), 3 + 5 + 3 + 3 + 3 + 3);
    // Receiver 0 means everyone: the " 对 " part and the second name vanish, and the picture moves
    // forward to index 9.
    LMFlowerMessageItem toAll(32, 0, 10);
    EXPECT_EQ(toAll.flowerPath(), "flower0.png");
    EXPECT_EQ(toAll.flowerPicLocationString(), P3 + "Bob 说：" + P);
    EXPECT_EQ(toAll.flowerPicLocation(), 3 + 3 + 3);
}

TEST_F(GiftLineFixture, FireworksLines) {
    // The id 100000174 has no known name. Its line then shows an empty name, but the picture
    // address is still built from the id.
    const struct {
        int32_t gift;
        std::string name;
    } cases[] = {{100000172, "大烟花"}, {100000173, "小烟花"}, {100000174, ""}};
    for (const auto& c : cases) {
        LMFireWorksMessageItem fireworks(31, std::string("server name"), c.gift, 2, 1000);
        EXPECT_EQ(fireworks.chatType(), 9);
        EXPECT_EQ(fireworks.fromName(), "Alice");
        EXPECT_EQ(fireworks.giftName(), c.name);
        EXPECT_EQ(fireworks.giftPicUrl(), "http://img.lumora.example/gift/" + std::to_string(c.gift) + "_a_t.png");
        EXPECT_EQ(fireworks.giftPicLocalPath(), LMDownImageOperation::localFileNameForUrl(*fireworks.giftPicUrl()));
        EXPECT_EQ(fireworks.showMessageContentFirst(), "发了 2 个 " + c.name + P);
        // Only this text carries the points; the first part and the public text end at the
        // picture. The public text puts the sender's name directly before 发了, with no space.
        EXPECT_EQ(fireworks.showMessageContent(), "发了 2 个 " + c.name + P + ",您获得了 1000 Zu");
        EXPECT_EQ(fireworks.showPublicMessageContent(), P3 + "Alice发了 2 个 " + c.name + P);
    }
}

}  // namespace
