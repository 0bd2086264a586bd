#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace foundation {
namespace {

TEST(JsonParseTest, KeepsKeysInDocumentOrder) {
    auto parsed = json::parse(R"({"z":1,"a":{"y":"\u4e2d","b":[true,null]},"m":2.5})");
    ASSERT_TRUE(parsed) << parsed.error();
    std::string keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys += it.key();
    EXPECT_EQ(keys, "zam");
    EXPECT_EQ(json::write(*parsed), R"({"z":1,"a":{"y":"中","b":[true,null]},"m":2.5})");
}

TEST(JsonParseTest, BadInputGivesAReasonNotAnException) {
    struct Case {
        std::string text;
        std::string reasonHas;
    } cases[] = {
        {"", "byte"},
        {"{\"a\":1", "byte"},
        {"{\"a\":1}x", "byte 8"},
        {"{'a':1}", "byte 2"},
        {"[1,]", "byte"},
        {"\"\xFF\"", "byte"},                    // not UTF-8
        {"{\"a\":\"\\ud800\"}", "byte"},         // lone surrogate escape
        {std::string(600, '[') + std::string(600, ']'), "deeper than 512"},
    };
    for (const Case& c : cases) {
        auto parsed = json::parse(c.text);
        EXPECT_FALSE(parsed) << c.text.substr(0, 40);
        EXPECT_NE(parsed.error().find(c.reasonHas), std::string::npos) << parsed.error();
    }
    std::string deepButAllowed = std::string(500, '[') + std::string(500, ']');
    EXPECT_TRUE(json::parse(deepButAllowed));
}

TEST(JsonParseTest, BareValuesAndDuplicateKeys) {
    EXPECT_EQ(json::parse("42")->get<int>(), 42);
    EXPECT_EQ(json::parse(" \"x\" ")->get<std::string>(), "x");
    auto dup = json::parse(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(dup);
    EXPECT_EQ(json::write(*dup), R"({"a":3,"b":2})");  // the last value wins
}

TEST(JsonLenientTest, AccessorsReadNumbersTextsAndNulls) {
    auto doc = json::parse(R"({
        "int": 42, "neg": -7, "float": 3.99, "negFloat": -2.5, "text": "123abc", "textFloat": "1.5e2",
        "yes": "YES", "true": true, "false": false, "zero": 0, "null": null, "list": [1], "map": {"a": 1},
        "big": 9999999999, "huge": 1e300, "u64": 18446744073709551615, "empty": ""
    })");
    ASSERT_TRUE(doc) << doc.error();
    struct Case {
        const char* key;
        int asInt;
        long long asLongLong;
        double asDouble;
        bool asBool;
        const char* asString;
    } cases[] = {
        {"int", 42, 42, 42.0, true, "42"},
        {"neg", -7, -7, -7.0, true, "-7"},
        {"float", 3, 3, 3.99, true, "3.99"},
        {"negFloat", -2, -2, -2.5, true, "-2.5"},
        {"text", 123, 123, 123.0, true, "123abc"},
        {"textFloat", 1, 1, 150.0, true, "1.5e2"},
        {"yes", 0, 0, 0.0, true, "YES"},
        {"true", 1, 1, 1.0, true, "1"},
        {"false", 0, 0, 0.0, false, "0"},
        {"zero", 0, 0, 0.0, false, "0"},
        {"null", 0, 0, 0.0, false, ""},
        {"list", 0, 0, 0.0, false, ""},
        {"map", 0, 0, 0.0, false, ""},
        {"missing", 0, 0, 0.0, false, ""},
        {"big", INT_MAX, 9999999999LL, 9999999999.0, true, "9999999999"},
        {"huge", INT_MAX, LLONG_MAX, 1e300, true, "1e+300"},
        {"u64", INT_MAX, LLONG_MAX, 18446744073709551615.0, true, "18446744073709551615"},
        {"empty", 0, 0, 0.0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(json::intValue(*doc, c.key), c.asInt);
        EXPECT_EQ(json::longLongValue(*doc, c.key), c.asLongLong);
        EXPECT_DOUBLE_EQ(json::doubleValue(*doc, c.key), c.asDouble);
        EXPECT_FLOAT_EQ(json::floatValue(*doc, c.key), static_cast<float>(c.asDouble));
        EXPECT_EQ(json::boolValue(*doc, c.key), c.asBool);
        EXPECT_EQ(json::stringValue(*doc, c.key), c.asString);
    }
    // Reading a member of something that is not an object is a missing member.
    EXPECT_EQ(json::intValue(Json::array({1, 2}), "0"), 0);
    EXPECT_EQ(json::member(Json(), "a"), nullptr);
    EXPECT_EQ(json::stringValue(Json(2.0)), "2");
    EXPECT_EQ(json::stringValue(Json(0.1)), "0.1");
}

TEST(JsonWriteTest, WritesWhatItReadsAndNeverThrows) {
    Json value = Json::object();
    value["name"] = "\xE5\xBC\xA0\xE4\xB8\x89 \"q\"\n";
    value["id"] = 10001;
    value["list"] = Json::array({1.5, false, nullptr});
    std::string text = json::write(value);
    EXPECT_EQ(text, "{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89 \\\"q\\\"\\n\",\"id\":10001,\"list\":[1.5,false,null]}");
    EXPECT_EQ(*json::parse(text), value);
    EXPECT_NE(json::write(value, true).find("\n  \"id\": 10001"), std::string::npos);

    Json broken = std::string("a\xFF" "b");  // ill-formed UTF-8 put in by code
    EXPECT_EQ(json::write(broken), "\"a\xEF\xBF\xBD" "b\"");
}

}  // namespace
}  // namespace foundation
