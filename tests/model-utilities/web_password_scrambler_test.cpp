// The web page's password scrambler: lengths, a fixed vector, what the page side reads
// back, and the settings it depends on.
#include "LumoraModel/model/WebPasswordScrambler.h"

#include "tests/model-utilities/ModelTestSupport.h"

#include <gtest/gtest.h>

using model_test::LogCapture;
using model_test::TestHome;

namespace {

// The clock-salt test below undoes text made with the configured constants by means of this key,
// so it has to match the bundled settings as well as the fixed vectors.
const WebPasswordScramblerKey kKey{14973, 36197, 24363};

// What the page's side does: undo the running-key XOR, salt first.
std::pair<int, std::string> unscramble(const std::string& hex, const WebPasswordScramblerKey& key) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    auto decipher = [&](std::string_view in, uint16_t state) {
        std::string out;
        for (char c : in) {
            const auto e = static_cast<uint8_t>(c);
            out.push_back(static_cast<char>(e ^ (state >> 8)));
            // The state moves on with the enciphered byte, which both sides know, and keeps its
            // low 16 bits. The uint32_t makes the arithmetic unsigned: a product past 32 bits
            // wraps without changing those bits, where a signed int would overflow.
            state = static_cast<uint16_t>((uint32_t{e} + state) * key.multiplier + key.addend);
        }
        return out;
    };
    // Three digits of salt come first, enciphered from key.start: for salt 7 the first is '0'
    // (0x30), and 0x30 ^ (14973 >> 8 = 0x3a) is the 0a that opens the text. The password then
    // starts afresh with the salt number as its state.
    const std::string salt = decipher(std::string_view(bytes).substr(0, 3), key.start);
    const int saltNumber = std::stoi(salt);
    return {saltNumber, decipher(std::string_view(bytes).substr(3), static_cast<uint16_t>(saltNumber))};
}

TEST(WebPasswordScrambler, FixedVectorsAndLengths) {
    struct Case {
        std::string password;
        int salt;
        const char* hex;
    };
    const Case cases[] = {
        {"123456", 7, "0ae1ec317fd58ed358"},
        {"", 999, "03ca7b"},
        {"密码a", 0, "0ae1ebe5756efea7d1f5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string hex = scramblePasswordForWebPage(c.password, kKey, c.salt);
        EXPECT_EQ(hex, c.hex);
        // Length counts UTF-8 bytes: "密码a" has 7, so 2 * (7 + 3) = 20 digits.
        EXPECT_EQ(hex.size(), 2 * (c.password.size() + 3));
        EXPECT_EQ(unscramble(hex, kKey), std::make_pair(c.salt, c.password));
    }
}

TEST(WebPasswordScrambler, EverySaltGivesItsOwnText) {
    std::set<std::string> texts;
    for (int salt = 0; salt < 1000; ++salt) {
        const std::string hex = scramblePasswordForWebPage("same password", kKey, salt);
        ASSERT_EQ(unscramble(hex, kKey).second, "same password");
        texts.insert(hex);
    }
    EXPECT_EQ(texts.size(), 1000u);
}

TEST(WebPasswordScrambler, ClockSaltWithTheConfiguredConstants) {
    TestHome home;
    // Without a salt argument the text varies from call to call, so the test checks its length,
    // its alphabet and what it reads back as, not a fixed value.
    auto hex = scramblePasswordForWebPage("pw");
    ASSERT_TRUE(hex.has_value());
    EXPECT_EQ(hex->size(), 10u);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(unscramble(*hex, kKey).second, "pw");
}

TEST(WebPasswordScrambler, MissingConstantsRefuseWithoutShowingThePassword) {
    TestHome home;
    // The multiplier 70000 does not fit in 16 bits, and one constant out of range refuses the
    // whole key.
    model_test::writeFile(home.resources() / "lumoraSetting.json",
                          R"({"setting": {}, "webPasswordScrambler": {"start": 1, "multiplier": 70000, "addend": 3}})");
    LogCapture log;
    EXPECT_EQ(webPasswordScramblerKey(), std::nullopt);
    EXPECT_EQ(scramblePasswordForWebPage("hunter2"), std::nullopt);
    EXPECT_NE(log.all().find("scrambler constants are missing"), std::string::npos);
    EXPECT_EQ(log.all().find("hunter2"), std::string::npos);
}

}  // namespace
