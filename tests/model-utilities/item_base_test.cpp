// The item base: parsing hooks, repeated records, archives of item kinds, shared fields
// and lists, the activity order.
#include "LumoraModel/model/LMBaseItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/KeyedArchiver.h"

#include "tests/model-utilities/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using model_test::LogCapture;
using model_test::TestHome;

namespace {

// A reply parser of the usual shape: two leaf keys and a list of records built from the
// record element's attributes.
class RecordItem {
public:
    // The constructor reads just the attributes of the record element. The note has an element of
    // its own and is filled in later by the parser hook.
    explicit RecordItem(const foundation::Json& dic)
        : id(foundation::json::longLongValue(dic, "id")), name(foundation::json::stringValue(dic, "name")) {}
    int64_t id = 0;
    std::string name;
    std::string note;
};

// A record is built across three hooks: the start tag creates child_ from the attributes, the text
// of a note element goes into child_, and the end tag moves it to records. Leaf values are stored
// by the name of the element being read.
class ReplyItem : public LMBaseItem {
public:
    explicit ReplyItem(std::optional<std::string> data) : LMBaseItem(std::move(data)) {}

    std::optional<std::string> userName;
    int32_t count = 0;
    std::vector<std::shared_ptr<RecordItem>> records;
    std::vector<std::string> textRuns;
    bool stopAtCount = false;

protected:
    void parserDidStartElement(const std::string& name, const foundation::Json& attributes) override {
        LMBaseItem::parserDidStartElement(name, attributes);
        if (name == "record") child_ = std::make_shared<RecordItem>(attributes);
    }
    void parserDidEndElement(const std::string& name) override {
        LMBaseItem::parserDidEndElement(name);
        // The exchange empties child_ as the record moves into the list. A note element outside a
        // record then finds no child and cannot change a record that is already stored.
        if (name == "record" && child_) records.push_back(std::exchange(child_, nullptr));
    }
    void parserFoundCharacters(const std::string& text) override {
        // Each run is kept, whatever element it belongs to, so a test can tell whether a text
        // arrived in one piece.
        textRuns.push_back(text);
        // The name is optional. An empty one compares unequal to each literal below, so text with
        // no current element falls through without being stored.
        const auto element = elementName();
        if (element == "user_name") {
            userName = text;
        } else if (element == "count") {
            count = foundation::intValue(text);
            // The stop comes from inside a hook, after count has been stored, so the value that
            // triggers it is kept.
            if (stopAtCount) stop();
        } else if (element == "note" && child_) {
            child_->note = text;
        }
    }

private:
    std::shared_ptr<RecordItem> child_;
};

TEST(ItemBaseParsing, LeafValuesAndRecordsFromAttributes) {
    // The first id, 9000000001, is above the 32-bit range and shows that ids are read as 64-bit
    // numbers. The second record closes itself, so it has no note, yet its end hook must still run
    // to add it to the list.
    ReplyItem item(R"(<?xml version="1.0" encoding="UTF-8"?>
<reply><user_name>小明</user_name><count>3</count>
<records><record id="9000000001" name="甲"><note>first</note></record><record id="7" name="乙"/></records>
</reply>)");
    item.parse();
    EXPECT_EQ(item.userName, "小明");
    EXPECT_EQ(item.count, 3);
    ASSERT_EQ(item.records.size(), 2u);
    EXPECT_EQ(item.records[0]->id, 9000000001LL);
    EXPECT_EQ(item.records[0]->name, "甲");
    EXPECT_EQ(item.records[0]->note, "first");
    EXPECT_EQ(item.records[1]->id, 7);
    EXPECT_EQ(item.records[1]->note, "");
    // Once the document is finished no element is current any more.
    EXPECT_EQ(item.elementName(), std::nullopt);
}

TEST(ItemBaseParsing, TextOfOneElementArrivesWhole) {
    // Entities, a CDATA section and a comment split the text for the reader; the item gets
    // one run, not the last piece.
    ReplyItem item("<reply><user_name>Tom &amp; <![CDATA[<Jerry>]]><!-- x --> &#x4E2D;文</user_name></reply>");
    item.parse();
    EXPECT_EQ(item.userName, "Tom & <Jerry> 中文");
    // The count looks for the joined text as one run. It leaves other runs out, so it says that
    // the full text came exactly once.
    EXPECT_EQ(std::count(item.textRuns.begin(), item.textRuns.end(), "Tom & <Jerry> 中文"), 1);
}

TEST(ItemBaseParsing, EmptyAndBrokenDocuments) {
    {
        // An item without data can be parsed too; the fields keep their initial values.
        ReplyItem item(std::nullopt);
        item.parse();
        EXPECT_EQ(item.userName, std::nullopt);
        EXPECT_EQ(item.count, 0);
        EXPECT_TRUE(item.records.empty());
    }
    {
        // The capture has to exist before parse() runs, because the messages checked below are
        // written during the parse.
        LogCapture log;
        ReplyItem item("<reply><count>4</count><user_name>half");
        item.parse();  // the fault ends the parse; what came before stays
        EXPECT_EQ(item.count, 4);
        EXPECT_NE(log.all().find("parse========="), std::string::npos);
        EXPECT_NE(log.all().find("XML reply ends early"), std::string::npos);
    }
}

TEST(ItemBaseParsing, TextAfterAnEndTagMatchesNoKey) {
    // The stray 12 comes directly after the end tag of count. If count were still the current
    // element, its value 5 would be replaced by 12.
    ReplyItem item("<reply><count>5</count>12<user_name>a</user_name></reply>");
    item.parse();
    EXPECT_EQ(item.count, 5);
    EXPECT_EQ(item.userName, "a");
}

TEST(ItemBaseParsing, StopEndsTheParseAndTheItemParsesAgain) {
    ReplyItem item("<reply><count>1</count><user_name>late</user_name></reply>");
    // The parse ends when the text of count arrives, so user_name behind it is not reached and
    // stays empty.
    item.stopAtCount = true;
    item.parse();
    EXPECT_EQ(item.count, 1);
    EXPECT_EQ(item.userName, std::nullopt);

    item.stopAtCount = false;
    // The same object gets a new document with the keys in the other order. Reaching count after
    // user_name shows that the earlier stop does not carry over into the next parse.
    item.setReceivedData("<reply><user_name>again</user_name><count>2</count></reply>");
    item.parse();
    EXPECT_EQ(item.userName, "again");
    EXPECT_EQ(item.count, 2);
}

TEST(ItemBaseParsing, AttributesKeepDocumentOrder) {
    // The keys z, a, m are not in alphabetical order, so a dictionary that sorts its keys would
    // return a, m, z and fail.
    const foundation::Json dic = LMBaseItem::dictionaryFromAttributes({{"z", "1"}, {"a", "2"}, {"m", "x"}});
    std::vector<std::string> keys;
    for (auto it = dic.begin(); it != dic.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
}

// --- Archives of item kinds ------------------------------------------------------------------

class ArchivedItem : public LMBaseItem, public foundation::Codable {
public:
    FOUNDATION_CODABLE(ArchivedItem)
    ArchivedItem() { initBase(); }

    // The numbers are atomics because a writer and a reader share one item in a test below. The
    // name needs LMAtomicValue, since std::atomic does not accept a type like
    // std::optional<std::string> that is not trivially copyable.
    std::atomic<int64_t> ID{0};
    std::atomic<int32_t> phoneNum{0};
    std::atomic<bool> isSeller{false};
    LMAtomicValue<std::optional<std::string>> name;

    // The key texts must be the same as in initWithCoder. A key that differs would read as
    // missing, which gives 0, NO or nil without an error.
    void encodeWithCoder(foundation::KeyedArchiver& coder) const override {
        coder.encodeInt64(ID, "ID");
        coder.encodeInt32(phoneNum, "phoneNum");
        coder.encodeBool(isSeller, "isSeller");
        coder.encodeObject(name.get(), "name");
    }
    // Each field is assigned, also when its key is missing, so the defaults from the constructor
    // do not survive decoding.
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override {
        ID = coder.decodeInt64ForKey("ID");
        phoneNum = coder.decodeInt32ForKey("phoneNum");
        isSeller = coder.decodeBoolForKey("isSeller");
        name.set(coder.decodeStringForKey("name"));
    }

private:
    void initBase() {
        phoneNum = 1;  // defaults that an archive without the keys overrides with 0 / NO / nil
        isSeller = true;
        name.set("guest");
    }
};
// An archive names the class as text under "$class", so the type is registered to let the reader
// create it again.
FOUNDATION_REGISTER_CODABLE(ArchivedItem);

// The archive is written by hand, as a list with one object, so a case can leave out keys or add
// ones that encodeWithCoder would not write.
std::string fileWith(const std::string& fields) {
    return R"({"format": "lumora-archive", "version": 1, "root": [{"$class": "ArchivedItem", "fields": )" + fields +
           "}]}";
}

TEST(ItemBaseArchives, RoundTripMissingAndExtraKeysThroughTheSettingsUtility) {
    TestHome home;
    LMUitily utility;
    auto item = std::make_shared<ArchivedItem>();
    // The value is 2^53 + 1. A path through double would round it to 9007199254740992, and the
    // check after reading would catch that.
    item->ID = 9007199254740993LL;  // not representable as a double
    item->phoneNum = 31999;
    item->isSeller = false;
    item->name.set("小红");
    ASSERT_TRUE(utility.recodeGiftListAtDocuments(std::vector<std::shared_ptr<ArchivedItem>>{item}));

    auto back = utility.localGiftList().objectsAs<ArchivedItem>();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->ID, 9007199254740993LL);
    EXPECT_EQ(back[0]->phoneNum, 31999);
    EXPECT_FALSE(back[0]->isSeller);
    EXPECT_EQ(back[0]->name.get(), "小红");

    struct Case {
        const char* what;
        std::string fields;
        int64_t id;
        int32_t phoneNum;
        bool isSeller;
        std::optional<std::string> name;
    };
    // The first row tells the defaults from missing values: the constructor sets phoneNum to 1,
    // isSeller to true and name to "guest", but the decoded item must hold 0, false and nothing.
    const Case cases[] = {
        {"missing keys take nil/0/NO, not the defaults", R"({"ID": 5})", 5, 0, false, std::nullopt},
        {"extra keys are ignored", R"({"ID": 6, "phoneNum": 2, "isSeller": true, "name": "x", "future": [1, 2]})", 6, 2,
         true, "x"},
        {"a value of another kind reads as 0", R"({"ID": "text", "name": 12})", 0, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This replaces the file that localGiftList reads, so each case goes through the same
        // reading path as the round trip above.
        model_test::writeFile(home.home() / "Documents" / "path_giftList", fileWith(c.fields));
        auto items = utility.localGiftList().objectsAs<ArchivedItem>();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->ID, c.id);
        EXPECT_EQ(items[0]->phoneNum, c.phoneNum);
        EXPECT_EQ(items[0]->isSeller, c.isSeller);
        EXPECT_EQ(items[0]->name.get(), c.name);
    }
}

// --- Shared fields and lists -------------------------------------------------------------------

TEST(ItemBaseShared, WriterAndReadersOfOneItem) {
    ArchivedItem item;
    LMGuardedList<std::shared_ptr<RecordItem>> list;
    std::atomic<bool> done{false};
    constexpr int kWrites = 20000;

    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i) {
            // For i = 1 the value is 0x0000000100000001. A torn read would join halves of two
            // different writes, and the reader would see them differ. The initial 0 passes the
            // same check.
            item.ID = (int64_t{i} << 32) | i;  // both halves always equal
            item.name.set("user" + std::to_string(i));
            list.append(std::make_shared<RecordItem>(foundation::Json{{"id", i}}));
            // After each 100 appends the 50 oldest go, in one step under the lock. The list holds
            // at least 100 items at that point, so begin() + 50 is valid.
            if (i % 100 == 0) list.withLock([](auto& items) { items.erase(items.begin(), items.begin() + 50); });
        }
        // The flag is set after the last write, so the reader keeps checking for as long as the
        // item and the list change.
        done = true;
    });
    std::thread reader([&] {
        while (!done) {
            const int64_t id = item.ID;
            EXPECT_EQ(id >> 32, id & 0xFFFFFFFF);
            const auto name = item.name.get();
            // A failed ASSERT returns from this lambda alone, which ends the reader; the writer
            // goes on and both joins still complete.
            ASSERT_TRUE(name.has_value());
            EXPECT_TRUE(*name == "guest" || name->rfind("user", 0) == 0) << *name;
            // The loop walks a snapshot, so the writer may append and erase in the meantime. Ids
            // are appended in rising order and removed from the front, so neighbours must always
            // rise.
            const auto snapshot = list.snapshot();
            for (std::size_t k = 1; k < snapshot.size(); ++k) EXPECT_LT(snapshot[k - 1]->id, snapshot[k]->id);
        }
    });
    writer.join();
    reader.join();
    // 200 rounds remove 50 items each, so 10000 of the 20000 remain.
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kWrites / 2));
}

// --- Activity order -----------------------------------------------------------------------------

TEST(ActivitySort, LargerIdsFirst) {
    // The ids come as numbers, as text and not at all. "10" has to count as the number 10, since
    // as text it would sort below 3, and the entry without an id counts as 0 and goes last.
    std::vector<foundation::Json> list = {{{"id", 3}}, {{"id", "10"}}, {{"id", 7}}, {{"name", "no id"}}};
    // The comparison returns a negative number, zero or a positive one. Testing for < 0 makes it
    // the strict order that the sort requires, with equal ids giving false both ways.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return NSDictionaryActivitySort::sortActivityList(a, b) < 0;
    });
    std::vector<long long> ids;
    for (const auto& entry : list) ids.push_back(foundation::json::longLongValue(entry, "id"));
    EXPECT_EQ(ids, (std::vector<long long>{10, 7, 3, 0}));

    EXPECT_EQ(NSDictionaryActivitySort::sortActivityList({{"id", 4}}, {{"id", "4"}}), 0);
    EXPECT_EQ(NSDictionaryActivitySort::sortActivityList({{"id", 5}}, {{"id", 4}}), -1);
    EXPECT_EQ(NSDictionaryActivitySort::sortActivityList({{"id", 4}}, {{"id", 5}}), 1);
}

}  // namespace
