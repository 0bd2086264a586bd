// Offline pieces of the request core: URLs with escaped values, response texts by charset,
// the service configuration.
#include "LumoraModel/services/LMHttpRequest.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/services/LMRequestsInFlight.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "tests/support/PeerService.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// --- Query builder ---------------------------------------------------------------------------

TEST(QueryBuilderTest, JoinsPairsAfterTheBase) {
    struct Case {
        std::string base;
        std::string url;
    };
    // One base for each way it can end: without a query, with a bare question mark, with a pair,
    // and with an ampersand. The separator is added only where it is lacking, so no case yields
    // "?&" or "&&".
    const Case cases[] = {
        {"http://h/p.php", "http://h/p.php?a=1&b=x%20y"},
        {"http://h/p.php?", "http://h/p.php?a=1&b=x%20y"},
        {"http://h/p.php?op=2", "http://h/p.php?op=2&a=1&b=x%20y"},
        {"http://h/p.php?op=2&", "http://h/p.php?op=2&a=1&b=x%20y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(LMQueryBuilder(c.base).add("a", int64_t{1}).add("b", "x y").url(), c.url);
    }
}

TEST(QueryBuilderTest, EscapesEveryByteOutsideTheUnreservedSet) {
    struct Case {
        std::string value;
        std::string escaped;
    };
    // Values are taken as raw text, so a percent sign is escaped even where it looks like an
    // escape: "%41" becomes "%2541" and a server decodes it back to "%41". Text outside ASCII is
    // escaped byte by byte from its UTF-8 form, three escapes for "中" and four for the emoji.
    const Case cases[] = {
        {"a&b", "a%26b"},       {"k=v", "k%3Dv"},   {"#x", "%23x"},          {"1+1", "1%2B1"},
        {"50%", "50%25"},       {"%41", "%2541"},   {"why?", "why%3F"},      {"a b", "a%20b"},
        {"中", "%E4%B8%AD"},    {"😀", "%F0%9F%98%80"}, {"-._~", "-._~"},    {"/:@", "%2F%3A%40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LMQueryBuilder("u").add("v", c.value).url(), "u?v=" + c.escaped);
    }
    EXPECT_EQ(LMQueryBuilder("u").add("a&b", "1").url(), "u?a%26b=1") << "keys too";
    // Needs more than 32 bits, so a narrowing conversion on the way would show; the minus sign is
    // unreserved and stays.
    EXPECT_EQ(LMQueryBuilder("u").add("n", int64_t{-9000000000}).url(), "u?n=-9000000000");
}

TEST(QueryBuilderTest, Gb18030ValuesAndValuesEscapedByTheCaller) {
    // The two characters become the bytes D6 D0 CE C4, and the ampersand is still escaped: the end
    // reads as "%26" followed by a plain "1".
    EXPECT_EQ(LMQueryBuilder("u").addGb18030("s", "中文&1").url(), "u?s=%D6%D0%CE%C4%261");
    // The bytes are 94 39 FC 36. The second and fourth are the ASCII digits 9 and 6, which are
    // unreserved and so appear unescaped.
    EXPECT_EQ(LMQueryBuilder("u").addGb18030("s", "\xF0\x9F\x98\x80").url(), "u?s=%949%FC6")
        << "GB18030 holds every character, four bytes for this one";
    // Appended as given; through add() the same value would be escaped twice, with "%2B" turning
    // into "%252B".
    EXPECT_EQ(LMQueryBuilder("u").addEscaped("pws", "ab%2Bc%3D").url(), "u?pws=ab%2Bc%3D");
}

TEST(QueryBuilderTest, TheCoresUrlEscapingKeepsEscapesAndReservedCharacters) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // Unlike add(), this works on a whole URL, so the characters that give it structure stay. A
    // percent sign is kept only when two hex digits follow: "%D6" passes, while "50%", "%zz" and a
    // cut-off "%4" get "%25" in its place.
    const Case cases[] = {
        {"http://h/p?a=1&b=2#f", "http://h/p?a=1&b=2#f"},
        {"http://h/p?n=房间", "http://h/p?n=%E6%88%BF%E9%97%B4"},
        {"http://h/p?n=%D6%D0&x=%26", "http://h/p?n=%D6%D0&x=%26"},
        {"http://h/p?a=50%", "http://h/p?a=50%25"},
        {"http://h/p?a=%zz&b=%4", "http://h/p?a=%25zz&b=%254"},
        {"http://h/a b|c", "http://h/a%20b%7Cc"},
        {"%41%42", "%41%42"},
        {"%41 %42", "%41%20%42"},
        {"a%4", "a%254"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LMQueryBuilder::escapeUrlText(c.text), c.escaped);
        // Text counts as escaped exactly when escaping would leave it unchanged, which includes
        // the empty string.
        EXPECT_EQ(LMQueryBuilder::isEscapedUrlText(c.text), c.escaped == c.text);
    }
}

// --- Requests in flight ---------------------------------------------------------------------------

// Listing and unlisting in a random order against a plain multimap: hashes from a small
// set (many equal, many sharing a slot, runs wrapping past the table's end) and every
// request found and unlisted exactly where the model has it.
TEST(RequestsInFlightTest, AgreesWithAMultimapUnderCollisions) {
    // A fixed seed repeats the same sequence of steps on each run, so a failing step can be
    // reproduced.
    std::mt19937 random(7);
    // 15, 31, 47 and 1039 agree in their low four bits, as do 0, 16 and 32, so they collide
    // wherever a table picks slots by those bits. 5 is listed twice and is drawn twice as often.
    // The two largest values test arithmetic at the top of the range.
    const size_t hashes[] = {0, 1, 15, 16, 31, 32, 47, 1024 + 15, 5, 5, ~size_t{0}, ~size_t{0} - 1};
    LMRequestsInFlight table;
    std::multimap<size_t, std::shared_ptr<LMHttpRequest>> model;
    // Compares addresses, because the requests are all built from the same arguments and nothing
    // else tells them apart.
    const auto listed = [&](size_t hash, const LMHttpRequest* request) {
        return table.find(hash, [&](const LMHttpRequest& other) { return &other == request; }) != nullptr;
    };
    for (int step = 0; step < 4000; ++step) {
        // Three steps in five insert, so the table grows by about one entry every five steps, to
        // roughly 800 at the end. An empty model must insert, since there is nothing to pick for
        // erasing and the remainder by its size would divide by zero.
        if (model.empty() || random() % 5 < 3) {
            const size_t hash = hashes[random() % std::size(hashes)];
            auto request =
                std::make_shared<LMHttpRequest>("n", "u", "GET", std::nullopt, std::nullopt, std::nullopt, "");
            // Listed before the model's emplace, which moves the pointer away and leaves it null.
            table.insert(hash, request);
            model.emplace(hash, std::move(request));
        } else {
            auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
            // Erasing hands back the listed pointer. The model's own reference keeps the request
            // alive, so the second erase asks with a valid address and gets null.
            EXPECT_EQ(table.erase(it->first, it->second.get()), it->second);
            EXPECT_EQ(table.erase(it->first, it->second.get()), nullptr) << "unlisted once";
            model.erase(it);
        }
        ASSERT_EQ(table.size(), model.size());
        // The size is compared at each step, but looking up every entry is kept to one step in
        // fifty to limit the cost.
        if (step % 50 == 0) {
            for (const auto& [hash, request] : model) ASSERT_TRUE(listed(hash, request.get())) << step;
            size_t visited = 0;
            table.forEach([&](const std::shared_ptr<LMHttpRequest>&) { ++visited; });
            EXPECT_EQ(visited, model.size());
        }
    }
    // These references point into the model, which is not cleared, so they can still be used after
    // the table is emptied.
    const auto& [hash, request] = *model.begin();
    EXPECT_FALSE(listed(hash + 1, request.get())) << "found only under its own hash";
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_FALSE(listed(hash, request.get()));
    EXPECT_EQ(table.erase(hash, request.get()), nullptr);
}

// --- Response text -------------------------------------------------------------------------------

TEST(ResponseTextTest, DecodesByTheDeclaredCharsetElseUtf8) {
    const std::string gb = "\xD6\xD0\xCE\xC4";  // 中文 in GB18030
    const std::string utf8 = "中文";
    struct Case {
        std::optional<std::string> contentType;
        std::string body;
        std::optional<std::string> text;
    };
    // A missing charset means UTF-8, and bytes that do not fit the charset give no text at all
    // instead of a damaged one: the GB bytes under plain text, or a lone 0x81 lead byte. A charset
    // that is empty or not supported is refused even for plain ASCII. An empty body is different
    // from a failure and gives an empty text. The parameter name may be in any case, its value may
    // be quoted, and other parameters may stand beside it.
    const Case cases[] = {
        {std::nullopt, utf8, utf8},
        {std::string("text/plain"), utf8, utf8},
        {std::string("text/plain"), gb, std::nullopt},
        {std::string("text/xml; charset=GB18030"), gb, utf8},
        {std::string("text/xml;charset=\"gbk\""), gb, utf8},
        {std::string("application/json; CHARSET=utf-8; q=1"), utf8, utf8},
        {std::string("text/plain; charset=gb2312"), gb, utf8},
        {std::string("text/plain; charset=utf-8"), gb, std::nullopt},
        {std::string("text/plain; charset=koi8-r"), "abc", std::nullopt},
        {std::string("text/plain; charset="), "abc", std::nullopt},
        {std::string("text/plain; format=flowed"), "abc", std::string("abc")},
        {std::string("text/plain; charset=big5"), "\xA4\xA4", std::string("中")},
        {std::string("text/plain; charset=gb18030"), "\x81", std::nullopt},
        {std::string("text/plain"), "", std::string("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.value_or("(none)"));
        EXPECT_EQ(LMHttpRequest::decodeText(c.contentType, c.body), c.text);
    }
}

// --- Service configuration ------------------------------------------------------------------------

class ServiceConfigTest : public ::testing::Test {
protected:
    // The chosen file is static state that outlasts the test, so it is reset here, while the
    // fixture's home still exists.
    void TearDown() override { LMServiceConfig::useFile(std::nullopt); }
    // Each call writes to the same path, so a second call replaces the first content and relies on
    // useFile() to have it read again.
    void use(const std::string& content) {
        const auto file = home.root() / "services.json";
        lumora::testing::writeFile(file, content);
        LMServiceConfig::useFile(file);
    }
    lumora::testing::TestHome home;
};

TEST_F(ServiceConfigTest, ReadsTheKeysOfTheFile) {
    use(R"({"roots": {"statistics": "http://s.example/stat/", "pay": "https://p.example/"},
            "hosts": {"webDomain": "w.example", "development": "d.example:8080", "emotionImage": "e.example:81"},
            "push": {"host": "push.example", "port": 5001}, "httpTimeout": 2.5,
            "salts": {"promotion": "abc[def"}, "values": {"promotionInstallNumber": "1234567890123456789"}})");
    EXPECT_EQ(LMServiceConfig::statisticsRoot(), "http://s.example/stat/");
    EXPECT_EQ(LMServiceConfig::payRoot(), "https://p.example/");
    // The file has no such root, and a root that is absent reads as an empty string.
    EXPECT_EQ(LMServiceConfig::passportRoot(), "");
    EXPECT_EQ(LMServiceConfig::webDomain(), "w.example");
    EXPECT_EQ(LMServiceConfig::developmentHost(), "d.example:8080");
    EXPECT_EQ(LMServiceConfig::emotionImageHost(), "e.example:81");
    EXPECT_EQ(LMServiceConfig::pushHost(), "push.example");
    EXPECT_EQ(LMServiceConfig::pushPort(), 5001);
    EXPECT_DOUBLE_EQ(LMServiceConfig::httpTimeout(), 2.5);
    EXPECT_EQ(LMServiceConfig::promotionSalt(), "abc[def");
    // Held as a string in the file: nineteen digits would lose their last places if they passed
    // through a double.
    EXPECT_EQ(LMServiceConfig::promotionInstallNumber(), "1234567890123456789");
}

TEST_F(ServiceConfigTest, BadValuesReadAsEmptyOrTheDefaults) {
    // The first case has values of the right type that are out of bounds: a scheme other than http
    // or https, a root without its closing slash, a port above 65535 and a negative timeout. The
    // second has wrong types, the third is valid JSON that is not an object, and the last is cut
    // off. Each must read as if the keys were absent, without throwing.
    const std::string cases[] = {
        R"({"roots": {"statistics": "ftp://s.example/", "pay": "http://p.example/no-slash", "main": "not a url"},
            "push": {"port": 70000}, "httpTimeout": -1})",
        R"({"roots": {"statistics": 5}, "push": {"port": "x"}, "httpTimeout": "soon"})",
        R"([1, 2, 3])",
        R"({"roots": )",
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        use(content);
        EXPECT_EQ(LMServiceConfig::statisticsRoot(), "");
        EXPECT_EQ(LMServiceConfig::payRoot(), "");
        EXPECT_EQ(LMServiceConfig::mainSite(), "");
        EXPECT_EQ(LMServiceConfig::pushPort(), 5000);
        EXPECT_DOUBLE_EQ(LMServiceConfig::httpTimeout(), 10);
    }
    LMServiceConfig::useFile(home.root() / "missing.json");
    // A missing file yields an empty object, not a null value.
    EXPECT_EQ(LMServiceConfig::values(), foundation::Json::object());
}

TEST_F(ServiceConfigTest, TheBundlePlaceholdersArePointedAtTheSimulatedService) {
    // With no file chosen the configuration comes from the home's resources, so the bundle's file
    // has to be there before useFile() is called.
    std::filesystem::copy_file(std::filesystem::path(lumora::testing::sourceDir()) / "resources/lumoraServices.json",
                               home.resources() / "lumoraServices.json");
    LMServiceConfig::useFile(std::nullopt);
    EXPECT_EQ(LMServiceConfig::statisticsRoot(), "http://stat.lumora.example/") << "the bundle's placeholder";
    EXPECT_EQ(LMServiceConfig::emotionImageHost(), "img.lumora.example");
    const foundation::Json addresses = foundation::Json::parse(R"({
        "web": [{"host": "127.0.0.1", "port": 4000,
                 "roots": {"statistics": "http://127.0.0.1:4000/statistics/", "newrole": "http://127.0.0.1:4000/newrole/"}}],
        "push": [{"host": "127.0.0.1", "port": 4001}]})");
    // The result lays the service's addresses over the bundle's values: roots it names are
    // replaced, and the others, such as pay, stay.
    const foundation::Json config = LMServiceConfig::forSimulatedService(addresses);
    ASSERT_TRUE(LMServiceConfig::write(home.root() / "sim.json", config));
    LMServiceConfig::useFile(home.root() / "sim.json");
    EXPECT_EQ(LMServiceConfig::statisticsRoot(), "http://127.0.0.1:4000/statistics/");
    EXPECT_EQ(LMServiceConfig::root("newrole"), "http://127.0.0.1:4000/newrole/");
    EXPECT_EQ(LMServiceConfig::payRoot(), "http://pay.lumora.example/") << "roles the service lacks keep theirs";
    // The domain is the bare host, while the two hosts below carry the port as well.
    EXPECT_EQ(LMServiceConfig::webDomain(), "127.0.0.1");
    EXPECT_EQ(LMServiceConfig::developmentHost(), "127.0.0.1:4000");
    EXPECT_EQ(LMServiceConfig::emotionImageHost(), "127.0.0.1:4000");
    EXPECT_EQ(LMServiceConfig::pushHost(), "127.0.0.1");
    EXPECT_EQ(LMServiceConfig::pushPort(), 4001);
    EXPECT_EQ(LMServiceConfig::promotionSalt().size(), 21u) << "salts stay the bundle's";
}

}  // namespace
