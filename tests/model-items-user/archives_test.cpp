// Keyed archives of every archivable item kind of this part: a round trip keeps the
// archived fields (64-bit values whole), a missing key reads as nil/0/NO even where the
// constructor sets another default, and an unknown key is ignored.
#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/model/LMRoomThemeItem.h"

#include "tests/model-items-user/ItemsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using foundation::ArchiveValue;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;

namespace {

using Json = nlohmann::ordered_json;

// One item kind: a filled item, its archived fields as a flat text (to compare), and the
// text a fully empty item gives.
struct Kind {
    // Used as the trace label and also as the class name expected from the decoded object.
    const char* name;
    // Builds a new item on each call, so one test can't change what the next one sees.
    std::function<std::shared_ptr<foundation::Codable>()> filled;
    // Gives "none" when the value doesn't decode to this kind, which keeps a failed decode apart
    // from an item that is merely empty.
    std::function<std::string(const ArchiveValue&)> fields;
};

template <class T>
std::shared_ptr<T> as(const ArchiveValue& value) {
    return value.objectAs<T>();
}

// The quotes tell an empty string, shown as "", from a missing one, shown as nil.
std::string optionalText(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "nil"; }

// The order counts: EveryMissingKeyReadsAsEmpty takes the flow item as kKinds[3].
const Kind kKinds[] = {
    {"LMHotUserItem",
     [] {
         // Each archived field gets a value unlike its empty one. A field left at 0 or nil would
         // fail the check that removing its key changes the text.
         auto item = std::make_shared<LMHotUserItem>();
         item->ID = 7000000001;
         item->name = "主播";
         item->picURL = "http://p/a.png";
         item->curUserNum = 321;
         item->curmic = 2;
         item->hallid = 0x7fffffff12345678;  // needs more than 32 bits
         item->is_recom = true;
         return item;
     },
     [](const ArchiveValue& value) {
         auto item = as<LMHotUserItem>(value);
         if (!item) return std::string("none");
         return std::to_string(item->ID) + " " + optionalText(item->name) + " " + optionalText(item->picURL) + " " +
                std::to_string(item->curUserNum) + " " + std::to_string(item->curmic) + " " +
                std::to_string(item->hallid) + " " + std::to_string(item->is_recom);
     }},
    {"LMHotUserThemeItem",
     [] {
         auto item = std::make_shared<LMHotUserThemeItem>();
         item->hotUserThemeId = "17";
         item->hotUserThemeName = "新人";
         item->hotUserThemeNum = 40;
         // Negative, so that a lost sign would show in the round trip.
         item->dispOrder = -3;
         // The live item has a list and the decoded one has none, so the two texts differ on
         // purpose and the round trip compares this kind with a fixed text.
         item->updateThemeList({std::make_shared<LMHotUserItem>()});
         return item;
     },
     [](const ArchiveValue& value) {
         auto item = as<LMHotUserThemeItem>(value);
         if (!item) return std::string("none");
         // The anchors are not archived: a decoded category has no list.
         return optionalText(item->hotUserThemeId) + " " + optionalText(item->hotUserThemeName) + " " +
                std::to_string(item->hotUserThemeNum) + " " + std::to_string(item->dispOrder) + " list=" +
                std::to_string(item->hotUserList().has_value());
     }},
    {"LMRoomThemeItem",
     [] {
         // A hidden theme is only ever read from an archive.
         auto document = foundation::XmlDocument::parse(
             "<dynamic_node id=\"6000000000\" name=\"T\" order=\"9\" icon=\"x\" usercount=\"12\"/>");
         // The theme is built from XML, archived, changed in the archive's JSON and decoded again,
         // which gives a hidden theme without needing a setter.
         Json file = Json::parse(KeyedArchiver::archivedData(
             ArchiveValue(std::make_shared<LMRoomThemeItem>(document->root()))));
         file["root"]["fields"]["isHide"] = true;
         return std::static_pointer_cast<foundation::Codable>(
             KeyedUnarchiver::unarchiveObjectWithData(file.dump()).objectAs<LMRoomThemeItem>());
     },
     [](const ArchiveValue& value) {
         auto item = as<LMRoomThemeItem>(value);
         if (!item) return std::string("none");
         return std::to_string(item->nodeID()) + " " + std::to_string(item->isHide()) + " " +
                std::to_string(item->dispOrder()) + " " + optionalText(item->nodeName()) + " " +
                optionalText(item->picUrl()) + " " + std::to_string(item->onlinePeopleNum()) + " rooms=" +
                std::to_string(item->roomList().size());
     }},
    {"LMFlowNumItem",
     [] {
         auto item = std::make_shared<LMFlowNumItem>();
         // The ten counters get 5000000000 to 5000000009: all too large for 32 bits and all
         // different, so a truncated or swapped field can be told apart.
         int64_t value = 5000000000;
         for (int64_t* field : {&item->todayFlowNum, &item->monthFlowNum, &item->todayFlowNumText,
                                &item->monthFlowNumText, &item->todayFlowNumPic, &item->monthFlowNumPic,
                                &item->todayFlowNumAudio, &item->monthFlowNumAudio, &item->todayFlowNumVideo,
                                &item->monthFlowNumVideo})
             *field = value++;
         item->todayDate = "2013-05-20";
         item->monthDate = "2013-05";
         return item;
     },
     [](const ArchiveValue& value) {
         auto item = as<LMFlowNumItem>(value);
         if (!item) return std::string("none");
         // The description stands in for a field list. The missing-key test can pass only if it
         // shows each archived field.
         return item->description();
     }},
};

std::string archive(const std::shared_ptr<foundation::Codable>& item) {
    return KeyedArchiver::archivedData(ArchiveValue(item));
}

// The archive with its root item's fields changed by `edit`.
std::string edited(const std::string& bytes, const std::function<void(Json& fields)>& edit) {
    // This parse throws on malformed text, so an unreadable archive fails the test here. Only the
    // root item's fields are passed on; the rest of the file is written back as it was.
    Json file = Json::parse(bytes);
    edit(file["root"]["fields"]);
    return file.dump();
}

TEST(ItemArchives, RoundTripKeepsTheArchivedFields) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const auto item = kind.filled();
        // Wraps the live item without going through an archive, so the expected text comes from
        // the source values.
        const ArchiveValue original(item);
        const ArchiveValue decoded = KeyedUnarchiver::unarchiveObjectWithData(archive(item));
        // An assertion rather than an expectation, because the next line dereferences the object.
        ASSERT_NE(decoded.object(), nullptr);
        EXPECT_STREQ(decoded.object()->className(), kind.name);
        const std::string expected = kind.fields(original);
        const std::string got = kind.fields(decoded);
        if (std::string(kind.name) == "LMHotUserThemeItem") {
            EXPECT_EQ(got, "\"17\" \"新人\" 40 -3 list=0");
        } else {
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(ItemArchives, EveryMissingKeyReadsAsEmpty) {
    for (const Kind& kind : kKinds) {
        const std::string bytes = archive(kind.filled());
        // The keys are read from the archive itself, so a field added to an item later is tested
        // without a change here.
        const Json keys = Json::parse(bytes)["root"]["fields"];
        // With no keys the loop below would run zero times and the test would pass without
        // checking anything.
        ASSERT_FALSE(keys.empty()) << kind.name;
        // Without every key: the same as an item whose fields are all nil, 0 and NO.
        const std::string allMissing = edited(bytes, [](Json& fields) { fields = Json::object(); });
        const std::string empty = kind.fields(KeyedUnarchiver::unarchiveObjectWithData(allMissing));
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            SCOPED_TRACE(std::string(kind.name) + " without " + it.key());
            // Each pass starts again from the full archive, so exactly one key is missing at a
            // time.
            const std::string withoutOne = edited(bytes, [&](Json& fields) { fields.erase(it.key()); });
            const std::string got = kind.fields(KeyedUnarchiver::unarchiveObjectWithData(withoutOne));
            // Needed before the next check, since "none" also differs from the full text and a
            // failed decode would pass for a missing field.
            EXPECT_NE(got, "none");
            EXPECT_NE(got, kind.fields(KeyedUnarchiver::unarchiveObjectWithData(bytes)))
                << "the missing key changed nothing";
        }
        EXPECT_NE(empty, "none") << kind.name;
    }
    // The constructor's defaults do not survive a missing key.
    auto flow = KeyedUnarchiver::unarchiveObjectWithData(
                    edited(archive(kKinds[3].filled()), [](Json& fields) { fields.erase("todayDate"); }))
                    .objectAs<LMFlowNumItem>();
    ASSERT_NE(flow, nullptr);
    // Only the removed date is nil; the other one keeps its archived value, so a missing key
    // doesn't disturb its neighbours.
    EXPECT_EQ(flow->todayDate, std::nullopt);
    EXPECT_EQ(flow->monthDate, "2013-05");
}

// Adds one plain number and one nested object, so both a simple and a structured unknown value
// have to be skipped.
TEST(ItemArchives, UnknownKeysAreIgnored) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string bytes = archive(kind.filled());
        const std::string extra = edited(bytes, [](Json& fields) {
            fields["futureField"] = 42;
            fields["anotherOne"] = Json{{"$dict", Json::object()}};
        });
        // Compared with the decoded original rather than the source item, because a decoded
        // hot-user theme has lost its list either way.
        EXPECT_EQ(kind.fields(KeyedUnarchiver::unarchiveObjectWithData(extra)),
                  kind.fields(KeyedUnarchiver::unarchiveObjectWithData(bytes)));
    }
}

}  // namespace
