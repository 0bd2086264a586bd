/*
 * Writes objects, lists and dictionaries to a keyed archive, reads them back and compares, then
 * gives the reader old, damaged and hostile text. Two sample classes store their members under
 * string keys and read them by the same keys; registering them lets the reader build an object
 * from the "$class" name in the archive. Damage inside an item costs only that value, which reads
 * as nil, zero or empty, while damage to the archive as a whole makes the root nil. As nil can
 * also be a proper result, several tests check the log as well to tell the cases apart.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using foundation::ArchiveValue;
using foundation::Codable;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using lumora::testing::LogCapture;
using lumora::testing::TestHome;
using lumora::testing::writeFile;

namespace {

// One member of each plain kind, so a single round trip covers integers of both widths, text, a
// double and a bool.
class TestGift : public Codable {
public:
    FOUNDATION_CODABLE(TestGift)
    int64_t ID = 0;
    // Optional, so that a name never set stays distinct from an empty one.
    std::optional<std::string> name;
    double price = 0;
    int32_t count = 0;
    bool limited = false;

    void encodeWithCoder(KeyedArchiver& coder) const override {
        // The key strings are the format: a key changed here but not in initWithCoder would read
        // back as zero or nil without an error.
        coder.encodeInt64(ID, "ID");
        coder.encodeObject(name, "name");
        coder.encodeDouble(price, "price");
        coder.encodeInt32(count, "count");
        coder.encodeBool(limited, "limited");
    }
    void initWithCoder(const KeyedUnarchiver& coder) override {
        // Assigned even when the key is missing, so an absent number becomes 0 whatever the member
        // held before.
        ID = coder.decodeInt64ForKey("ID");
        name = coder.decodeStringForKey("name");
        price = coder.decodeDoubleForKey("price");
        count = coder.decodeInt32ForKey("count");
        limited = coder.decodeBoolForKey("limited");
    }
};

class TestUser : public Codable {
public:
    FOUNDATION_CODABLE(TestUser)
    int64_t ID = 0;
    // Not zero by default, so a 0 after decoding shows that the decoder assigned it.
    int32_t phoneNum = -1;
    std::optional<std::string> name;
    std::vector<uint8_t> photo;
    std::shared_ptr<TestGift> favourite;
    std::vector<std::shared_ptr<TestGift>> gifts;
    // Of the same class, which lets a user refer to itself in the cycle test.
    std::shared_ptr<TestUser> buddy;

    void encodeWithCoder(KeyedArchiver& coder) const override {
        // Members are found by key, so this order need not match the order of declaration.
        coder.encodeInt32(phoneNum, "phoneNum");
        coder.encodeInt64(ID, "ID");
        coder.encodeObject(name, "name");
        coder.encodeObject(photo, "photo");
        coder.encodeObject(favourite, "favourite");
        coder.encodeObject(gifts, "gifts");
        coder.encodeObject(buddy, "buddy");
    }
    void initWithCoder(const KeyedUnarchiver& coder) override {
        phoneNum = coder.decodeInt32ForKey("phoneNum");
        ID = coder.decodeInt64ForKey("ID");
        name = coder.decodeStringForKey("name");
        // Missing or malformed data decodes as no value, which becomes an empty photo here.
        photo = coder.decodeDataForKey("photo").value_or(std::vector<uint8_t>{});
        favourite = coder.decodeObjectOfClass<TestGift>("favourite");
        gifts = coder.decodeArrayOfClass<TestGift>("gifts");
        buddy = coder.decodeObjectOfClass<TestUser>("buddy");
    }
};

// Archives name classes by these strings. A class without a registration, such as RemovedItem
// below, decodes as nil.
FOUNDATION_REGISTER_CODABLE(TestGift);
FOUNDATION_REGISTER_CODABLE(TestUser);

std::shared_ptr<TestGift> gift(int64_t id, std::string name, double price) {
    auto item = std::make_shared<TestGift>();
    item->ID = id;
    item->name = std::move(name);
    item->price = price;
    // Neither this nor the flag below is a default, so a lost member shows, and the minus checks
    // that the sign survives.
    item->count = -7;
    item->limited = true;
    return item;
}

class KeyedArchiverTest : public ::testing::Test {
protected:
    TestHome home;
    // Initialised from home, so it must stay declared after it.
    std::filesystem::path file = home.home() / "Documents/more_accountList";
};

TEST_F(KeyedArchiverTest, ItemsListsAndDictionariesSurviveARestart) {
    auto alice = std::make_shared<TestUser>();
    // This is 2^33 + 1: cut to 32 bits it would read back as 1.
    alice->ID = 8589934593LL;  // beyond 32 bits
    alice->phoneNum = 33000;
    alice->name = "爱丽丝";
    // Starts with a byte that cannot begin UTF-8 text and ends in a zero byte, so it survives only
    // if handled as binary with a length.
    alice->photo = {0x89, 'P', 'N', 'G', 0x00};
    alice->favourite = gift(1, "玫瑰", 0.5);
    alice->gifts = {gift(2, "烟花", 100), gift(3, "跑车", 1314.25)};
    auto bob = std::make_shared<TestUser>();
    // Only the ID is set, so the name must come back as nil rather than as empty text.
    bob->ID = 2;

    // A dictionary is a list of pairs in the given order, and its values may mix objects with
    // plain arrays.
    ArchiveValue::Dictionary accounts{{"alice", alice}, {"bob", bob}, {"flags", ArchiveValue::Array{true, 3, "x"}}};
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(accounts, file));

    ArchiveValue root = KeyedUnarchiver::unarchiveObjectWithFile(file);
    ASSERT_TRUE(root.isDictionary());
    ASSERT_EQ(root.dictionary()->size(), 3u);
    EXPECT_EQ(root.dictionary()->at(0).first, "alice");  // order kept
    auto decoded = root.find("alice")->objectAs<TestUser>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ID, 8589934593LL);
    EXPECT_EQ(decoded->phoneNum, 33000);
    EXPECT_EQ(decoded->name, "爱丽丝");
    EXPECT_EQ(decoded->photo, alice->photo);
    ASSERT_TRUE(decoded->favourite);
    EXPECT_EQ(decoded->favourite->name, "玫瑰");
    EXPECT_DOUBLE_EQ(decoded->favourite->price, 0.5);
    EXPECT_EQ(decoded->favourite->count, -7);
    EXPECT_TRUE(decoded->favourite->limited);
    ASSERT_EQ(decoded->gifts.size(), 2u);
    EXPECT_EQ(decoded->gifts[1]->ID, 3);
    EXPECT_DOUBLE_EQ(decoded->gifts[1]->price, 1314.25);
    EXPECT_FALSE(decoded->buddy);

    auto decodedBob = root.find("bob")->objectAs<TestUser>();
    ASSERT_TRUE(decodedBob);
    EXPECT_FALSE(decodedBob->name);  // nil stays nil
    const ArchiveValue* flags = root.find("flags");
    ASSERT_TRUE(flags && flags->isArray());
    // Each element keeps its own kind: the bool, the number and the text are read back through
    // different accessors.
    EXPECT_TRUE(flags->array()->at(0).boolValue());
    EXPECT_EQ(flags->array()->at(1).integerValue(), 3);
    EXPECT_EQ(*flags->array()->at(2).string(), "x");
}

TEST_F(KeyedArchiverTest, PlainJsonListsRoundTrip) {
    // The ordered JSON type compares members in sequence, so the check below also fails if the key
    // order changes. The null and the 1.5 cover values that a looser conversion could drop or
    // round.
    auto activities = nlohmann::ordered_json::parse(
        R"([{"name":"春节","id":3,"rate":1.5,"on":true,"url":null},{"name":"b","tags":["x","y"]}])");
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::fromJson(activities), file));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(file).toJson(), activities);
}

TEST_F(KeyedArchiverTest, MissingKeysReadAsNilZeroFalseAndUnknownKeysAreIgnored) {
    std::string archive = R"({"format":"lumora-archive","version":1,"root":
        {"$class":"TestUser","fields":{"ID":5,"addedLater":{"$class":"FutureItem","fields":{}},
                                       "favourite":{"$class":"TestGift","fields":{"name":"花"}},
                                       "phoneNum":"12"}}})";
    // Filled by the reader and shown only if the decode fails.
    std::string error;
    auto user = KeyedUnarchiver::unarchiveObjectWithData(archive, &error).objectAs<TestUser>();
    ASSERT_TRUE(user) << error;
    EXPECT_EQ(user->ID, 5);
    EXPECT_EQ(user->phoneNum, 0);  // a text where a number belongs
    EXPECT_FALSE(user->name);
    EXPECT_TRUE(user->photo.empty());
    EXPECT_TRUE(user->gifts.empty());
    ASSERT_TRUE(user->favourite);
    EXPECT_EQ(user->favourite->ID, 0);
    EXPECT_EQ(user->favourite->count, 0);
    EXPECT_FALSE(user->favourite->limited);
    EXPECT_DOUBLE_EQ(user->favourite->price, 0);
}

TEST_F(KeyedArchiverTest, AnUnknownClassDecodesAsNil) {
    LogCapture log;
    std::string archive = R"({"format":"lumora-archive","version":1,"root":[
        {"$class":"TestGift","fields":{"ID":1}},
        {"$class":"RemovedItem","fields":{"ID":2}},
        {"$class":"TestGift","fields":{"ID":3}}]})";
    ArchiveValue root = KeyedUnarchiver::unarchiveObjectWithData(archive);
    ASSERT_TRUE(root.isArray());
    ASSERT_EQ(root.array()->size(), 3u);
    // The unknown item leaves a nil in its place, so its neighbours keep their positions.
    EXPECT_TRUE(root.array()->at(1).isNil());
    auto gifts = root.objectsAs<TestGift>();
    // objectsAs leaves the nil out: three elements give two gifts, and index 1 is the one with ID
    // 3.
    ASSERT_EQ(gifts.size(), 2u);
    EXPECT_EQ(gifts[1]->ID, 3);
    EXPECT_TRUE(log.contains("unknown class \"RemovedItem\""));
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(
                    R"({"format":"lumora-archive","version":1,"root":{"$class":"RemovedItem","fields":{}}})")
                    .isNil());
}

TEST_F(KeyedArchiverTest, TruncatedOrForeignFilesGiveNilWithALogLine) {
    std::string valid = KeyedArchiver::archivedData(ArchiveValue::Array{gift(1, "a", 1), gift(2, "b", 2)});
    std::vector<std::string> damaged;
    // Cuts at 0, 7, 14 and so on, at least two bytes short of the whole. The sum on the left
    // avoids an unsigned subtraction that would wrap for a very short text. Length 0 makes an
    // empty file, which counts as damaged, unlike a missing one.
    for (size_t length = 0; length + 2 <= valid.size(); length += 7) damaged.push_back(valid.substr(0, length));
    // The next three are sound JSON with a wrong envelope: another version, another format, and no
    // root at all.
    damaged.push_back(R"({"format":"lumora-archive","version":2,"root":null})");
    damaged.push_back(R"({"format":"something-else","version":1,"root":[]})");
    damaged.push_back(R"({"format":"lumora-archive","version":1})");
    // The opening bytes of an Apple binary property list, which is not JSON.
    damaged.push_back("bplist00\xd4\x01\x02");
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(bytes);
        writeFile(file, bytes);
        // A new capture for each sample, so a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(file).isNil());
        EXPECT_TRUE(log.contains(file.string() + " is unreadable")) << log.all();
    }
    // The uncut text decodes from the same path, so the failures above came from the damage.
    writeFile(file, valid);
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(file).objectsAs<TestGift>().size(), 2u);
}

TEST_F(KeyedArchiverTest, AMissingFileIsNilWithoutALogLine) {
    // Silence is part of the contract: a file not written yet is an ordinary state, not damage to
    // report.
    LogCapture log;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(file).isNil());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeyedArchiverTest, MalformedValuesInsideAnItemReadAsNil) {
    LogCapture log;
    // 200 arrays inside each other. The outer ones survive, and what lies past the depth limit is
    // dropped with a log line.
    std::string nested = "{\"format\":\"lumora-archive\",\"version\":1,\"root\":" + std::string(200, '[') +
                         std::string(200, ']') + "}";
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(nested).isArray());  // cut below the limit
    // Every field is wrong in its own way, yet the user itself must decode: a bad value is dropped
    // alone and does not fail the object around it.
    auto user = KeyedUnarchiver::unarchiveObjectWithData(
                    R"({"format":"lumora-archive","version":1,"root":{"$class":"TestUser","fields":{
                        "photo":{"$data":"abc"},"gifts":{"$dict":[1]},"favourite":{"$class":3,"fields":{}},
                        "phoneNum":4294967296,"ID":1e300}}})")
                    .objectAs<TestUser>();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->photo.empty());
    EXPECT_TRUE(user->gifts.empty());
    EXPECT_FALSE(user->favourite);
    EXPECT_EQ(user->phoneNum, 0);  // out of 32-bit range
    EXPECT_EQ(user->ID, 0);        // out of 64-bit range
    EXPECT_TRUE(log.contains("deeper than"));
}

TEST_F(KeyedArchiverTest, ACycleIsCutInsteadOfRecursingForever) {
    LogCapture log;
    auto user = std::make_shared<TestUser>();
    user->ID = 9;
    // The user now owns itself, so following every reference while writing would never end.
    user->buddy = user;
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(user, file));
    user->buddy.reset();  // break the cycle for the leak checker
    auto decoded = KeyedUnarchiver::unarchiveObjectWithFile(file).objectAs<TestUser>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ID, 9);
    // The reference back became nil, while the ID beside it was kept.
    EXPECT_FALSE(decoded->buddy);
    EXPECT_TRUE(log.contains("refers back to itself"));
}

TEST_F(KeyedArchiverTest, WritesReplaceTheFileWholeWithTheRequestedMode) {
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::Array{gift(1, "a", 1)}, file, 0600));
    // The same path again, so this write has a file to replace.
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::Array{gift(2, "b", 2)}, file, 0600));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"more_accountList"}));  // no temporary left behind
    auto gifts = KeyedUnarchiver::unarchiveObjectWithFile(file).objectsAs<TestGift>();
    // One gift, with ID 2: the second write replaced the first and did not append to it.
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0]->ID, 2);
}

}  // namespace
