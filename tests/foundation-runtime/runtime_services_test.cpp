// Logging and redaction, paths, device identity, localisation and reachability.
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

using foundation::NetworkInterface;
using foundation::NetworkStatus;
using foundation::Reachability;
using lumora::testing::LogCapture;
using lumora::testing::TestHome;
using lumora::testing::readFile;
using lumora::testing::writeFile;

namespace {

// ---- logging ----

TEST(Redaction, SecretParameterValuesAreReplaced) {
    // A null url or form means that the row does not test that function.
    struct Case {
        const char* input;
        const char* url;   // redactUrl
        const char* form;  // redactFormBody
    };
    // Names match whatever their case, and ";" separates pairs just as "&" does. Near misses such
    // as passport, openid and userid keep their values, an empty value stays empty, and the
    // fragment is left alone. Names are percent-decoded for the comparison only: "us%65r_p%77d"
    // reads as "user_pwd" but keeps its spelling in the output. A password ahead of the host is
    // hidden while the user name stays.
    const Case cases[] = {
        {"http://h/login.php?user=al&password=hunter2&x=1", "http://h/login.php?user=al&password=***&x=1", nullptr},
        {"http://h/a?openid=1&access_token=T&sign=abc&keyid=9",
         "http://h/a?openid=1&access_token=***&sign=***&keyid=***", nullptr},
        {"http://h/a?PWD=1;Secret=2#frag?pwd=3", "http://h/a?PWD=***;Secret=***#frag?pwd=3", nullptr},
        {"http://h/a?user_pwd=&pass=x&pw=y&passport=z", "http://h/a?user_pwd=&pass=***&pw=***&passport=z", nullptr},
        {"http://bob:hunter2@h:8080/p?q=1", "http://bob:***@h:8080/p?q=1", nullptr},
        {"http://h/a?us%65r_p%77d=1&cardpwd=2", "http://h/a?us%65r_p%77d=***&cardpwd=***", nullptr},
        {"http://h/plain/path", "http://h/plain/path", nullptr},
        {"userid=12&pwd=5f4dcc3b&amount=10&Authorization=x", nullptr, "userid=12&pwd=***&amount=10&Authorization=***"},
        {"name=%E5%B0%8F&chirpletPassword=p", nullptr, "name=%E5%B0%8F&chirpletPassword=***"},
        {"no pairs here", nullptr, "no pairs here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        if (c.url) {
            EXPECT_EQ(foundation::redactUrl(c.input), c.url);
        }
        if (c.form) {
            EXPECT_EQ(foundation::redactFormBody(c.input), c.form);
        }
    }
}

TEST(Logging, PrefixNamesTheFunctionAndLine) {
    LogCapture log;
    // Works only while the log call sits on the very next line; anything inserted between the two
    // makes the expected number wrong.
    int line = __LINE__ + 1;
    LUMORA_LOG("version %s-%d", "3.0.814.0", 12);
    ASSERT_EQ(log.lines().size(), 1u);
    std::string text = log.lines()[0];
    // TestBody is the method that googletest's TEST macro generates around this code, so it is the
    // function name the prefix reports.
    EXPECT_NE(text.find("TestBody"), std::string::npos) << text;
    EXPECT_NE(text.find(" [Line " + std::to_string(line) + "] version 3.0.814.0-12"), std::string::npos) << text;
    // The format string alone must be accepted too, with no arguments after it.
    LUMORA_LOG("no arguments");
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Logging, DiagnosticLinesReachTheConsoleOnlyAtTheDebugLevel) {
    // The level outlives this test, so it is put back at the end.
    const bool before = foundation::debugLogging();
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        foundation::setDebugLogging(debug);
        // Paired with GetCapturedStderr() below in each round; a capture has to be ended before
        // the next one starts.
        testing::internal::CaptureStderr();
        foundation::logLine("an ordinary line");
        foundation::debugLine("a diagnostic line");
        LUMORA_LOG("a manager's line");
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_NE(console.find("an ordinary line\n"), std::string::npos) << console;
        // Comparing "was found" with debug covers both rounds: absent when the level is off,
        // present when it is on. LUMORA_LOG lines follow the same rule, while logLine shows in
        // both.
        EXPECT_EQ(console.find("a diagnostic line") != std::string::npos, debug) << console;
        EXPECT_EQ(console.find("a manager's line") != std::string::npos, debug) << console;
    }
    // Switched off on purpose before the capture, so that "heard" shows the sink receiving a
    // diagnostic line that the console would not show.
    foundation::setDebugLogging(false);
    LogCapture log;  // a sink hears every level
    foundation::debugLine("heard");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"heard"});
    foundation::setDebugLogging(before);
}

TEST(Logging, RepeatedFailuresOfOneKindAreCounted) {
    LogCapture log;
    // The first argument is the key for counting, not the message: the five texts differ, "A
    // failed 0" to "A failed 4", yet only the first gets through. Kind B is counted separately.
    for (int i = 0; i < 5; ++i) foundation::debugRepeated("test kind A", "A failed %d", i);
    foundation::debugRepeated("test kind B", "B failed");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"A failed 0", "B failed"}))
        << "the first of a kind shows, the later ones within the minute are held";
}

// ---- paths ----

TEST(Paths, HomeFoldersAreMadeOnDemand) {
    TestHome home;
    // TestHome leaves the folder unmade, so the directories found below come from the calls
    // themselves.
    EXPECT_FALSE(std::filesystem::exists(home.home()));
    EXPECT_EQ(foundation::paths::documents(), home.home() / "Documents");
    EXPECT_TRUE(std::filesystem::is_directory(home.home() / "Documents"));
    EXPECT_TRUE(std::filesystem::is_directory(foundation::paths::caches()));
    EXPECT_TRUE(std::filesystem::is_directory(foundation::paths::temporary()));
    // Compares the path only, without asking whether the folder exists.
    EXPECT_EQ(foundation::paths::preferences(), home.home() / "Library/Preferences");
}

TEST(Paths, EnvironmentChoosesHomeAndResources) {
    TestHome scratch;
    // Overrides take precedence over the environment, so both must be cleared for the variables to
    // have an effect.
    foundation::paths::setHomeOverride(std::nullopt);
    foundation::paths::setResourcesOverride(std::nullopt);
    // The test run's own home (set for every test) comes back after.
    const char* runHome = std::getenv("LUMORA_HOME");
    // Copied into a string because the pointer from getenv() may no longer be valid once setenv()
    // changes the variable.
    const std::optional<std::string> previousHome = runHome ? std::optional<std::string>(runHome) : std::nullopt;
    ::setenv("LUMORA_HOME", (scratch.root() / "env-home").c_str(), 1);
    ::setenv("LUMORA_RESOURCES", scratch.resources().c_str(), 1);
    EXPECT_EQ(foundation::paths::library(), scratch.root() / "env-home/Library");
    EXPECT_EQ(foundation::paths::resources(), scratch.resources());
    if (previousHome) ::setenv("LUMORA_HOME", previousHome->c_str(), 1);
    else ::unsetenv("LUMORA_HOME");
    ::unsetenv("LUMORA_RESOURCES");
    // With neither an override nor the variable set, the lookup must have moved on from the
    // scratch folder.
    EXPECT_NE(foundation::paths::resources(), scratch.resources());
}

TEST(Paths, ResourcesByNameAndType) {
    TestHome home;
    writeFile(home.resources() / "Word_410.kqw", "w");
    writeFile(home.resources() / "gb.txt", "g");
    EXPECT_EQ(foundation::paths::pathForResource("Word_410", "kqw"), home.resources() / "Word_410.kqw");
    // With an empty type the name is taken as the complete file name, and no dot is added.
    EXPECT_EQ(foundation::paths::pathForResource("gb.txt", ""), home.resources() / "gb.txt");
    EXPECT_FALSE(foundation::paths::pathForResource("Word_410", "txt"));
    // The name is built to leave the folder and come back to gb.txt, so the empty result shows
    // that a name containing a path is refused.
    EXPECT_FALSE(foundation::paths::pathForResource("../resources/gb", "txt"));
    EXPECT_FALSE(foundation::paths::pathForResource("", ""));
}

// ---- device identity ----

TEST(DeviceIdentity, MadeOnceAndKeptOwnerOnly) {
    TestHome home;
    std::string id = foundation::deviceIdentifier();
    EXPECT_TRUE(foundation::isUuidText(id)) << id;
    // In the 8-4-4-4-12 layout, index 14 (8 + 1 + 4 + 1) opens the third group and holds the
    // version; 4 marks a random UUID.
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(foundation::deviceIdentifier(), id);
    std::filesystem::path file = home.home() / "Library/device-id";
    // The newline belongs to the file only; the returned identifier has none.
    EXPECT_EQ(readFile(file), id + "\n");
    // The struct keyword is required because the function stat() shares the name.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Takes over as the current home, so an identifier remembered from the first one must not be
    // returned here.
    TestHome other;
    EXPECT_NE(foundation::deviceIdentifier(), id);
}

TEST(DeviceIdentity, AKeptIdentifierIsReusedAndADamagedOneReplaced) {
    TestHome home;
    std::filesystem::path file = home.home() / "Library/device-id";
    // The trailing newline is stripped on reading, as the comparison below shows.
    writeFile(file, "0E4F2C1A-9B7D-4C3E-8F21-6A5B4C3D2E1F\n");
    EXPECT_EQ(foundation::deviceIdentifier(), "0E4F2C1A-9B7D-4C3E-8F21-6A5B4C3D2E1F");

    TestHome damaged;
    std::filesystem::path damagedFile = damaged.home() / "Library/device-id";
    // Cut off after two groups: 13 characters of the 36 in a full identifier.
    writeFile(damagedFile, "0E4F2C1A-9B7D");
    LogCapture log;
    std::string fresh = foundation::deviceIdentifier();
    EXPECT_TRUE(foundation::isUuidText(fresh));
    // The new identifier replaces the damaged text under the same file name, so later calls can
    // find it.
    EXPECT_EQ(readFile(damagedFile), fresh + "\n");
    EXPECT_TRUE(log.contains("holds no identifier; set aside"));
}

// ---- localisation ----

class LocalizationTest : public ::testing::Test {
protected:
    // Runs after the members below are initialised, so the home is in place before the tables are
    // written. The Localization object is shared between tests; reload() makes it drop tables read
    // under an earlier home.
    LocalizationTest() {
        writeFile(home.resources() / "zh-Hans.strings.json",
                            R"({"PEER_LEVEL_TITLE1":"紫金皇冠","ONLY_SIMPLIFIED":"简体","NUMBER":3})");
        // Needs the json delimiter because the text contains a closing parenthesis followed by a
        // quote, which would end a plain raw string early.
        writeFile(home.resources() / "zh-Hant.strings.json", R"json({"PEER_LEVEL_TITLE1":"紫金皇冠(繁)"})json");
        localization.reload();
    }
    // Must stay the first member: the references below are obtained while this home is already the
    // current one.
    TestHome home;
    foundation::Localization& localization = foundation::Localization::shared();
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
};

TEST_F(LocalizationTest, LooksUpTheChosenScriptWithTheChineseTextAsFallback) {
    struct Case {
        const char* language;  // user default "localizedString"; nullptr: unset
        const char* key;
        const char* expected;
    };
    // Simplified serves an unset choice and "en" as well, while zh-HK selects Traditional. A key
    // missing from the Traditional table gives the caller's fallback, not the Simplified text, and
    // so does a value that is not a string.
    const Case cases[] = {
        {nullptr, "PEER_LEVEL_TITLE1", "紫金皇冠"},
        {"zh-Hans", "ONLY_SIMPLIFIED", "简体"},
        {"en", "PEER_LEVEL_TITLE1", "紫金皇冠"},
        {"zh-Hant", "PEER_LEVEL_TITLE1", "紫金皇冠(繁)"},
        {"zh-HK", "PEER_LEVEL_TITLE1", "紫金皇冠(繁)"},
        {"zh-Hant", "ONLY_SIMPLIFIED", "fallback"},
        {"zh-Hans", "MISSING", "fallback"},
        {"zh-Hans", "NUMBER", "fallback"},  // not a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "(unset)") + " " + c.key);
        if (c.language) {
            defaults.setString("localizedString", c.language);
        } else {
            // The rows share one set of defaults, so "unset" has to remove whatever an earlier run
            // of the loop stored.
            defaults.removeObjectForKey("localizedString");
        }
        EXPECT_EQ(localization.localizedString(c.key, "fallback"), c.expected);
    }
}

TEST_F(LocalizationTest, PreferredLanguagesDecideWithoutAChoice) {
    // An explicit choice would hide the list of preferred languages set next.
    defaults.removeObjectForKey("localizedString");
    defaults.setObject("AppleLanguages", nlohmann::ordered_json::array({"zh-Hant", "en"}));
    EXPECT_EQ(foundation::Localization::preferredLanguages().front(), "zh-Hant");
    EXPECT_EQ(localization.script(), foundation::ChineseScript::Traditional);
    defaults.removeObjectForKey("AppleLanguages");
    // With neither a choice nor a list stored, the lookup ends at the Simplified table.
    EXPECT_EQ(LUMORA_LOCALIZED("PEER_LEVEL_TITLE1", "x"), "紫金皇冠");
}

TEST_F(LocalizationTest, AMissingOrBrokenTableGivesTheFallback) {
    LogCapture log;
    // One table is missing and the other is cut off in the middle of a string; both must lead to
    // the caller's text without an exception.
    std::filesystem::remove(home.resources() / "zh-Hans.strings.json");
    writeFile(home.resources() / "zh-Hant.strings.json", R"({"PEER_LEVEL_TITLE1":"紫)");
    // Forgets what was read before, so the next lookups meet the changed files.
    localization.reload();
    defaults.setString("localizedString", "zh-Hans");
    EXPECT_EQ(localization.localizedString("PEER_LEVEL_TITLE1", "紫金皇冠"), "紫金皇冠");
    defaults.setString("localizedString", "zh-Hant");
    EXPECT_EQ(localization.localizedString("PEER_LEVEL_TITLE1", "紫金皇冠"), "紫金皇冠");
    EXPECT_TRUE(log.contains("is not a JSON object"));
}

TEST_F(LocalizationTest, ALanguageChangeIsSeenAtOnceWhileEachTableIsReadOnce) {
    defaults.setString("localizedString", "zh-Hans");
    EXPECT_EQ(localization.localizedString("ONLY_SIMPLIFIED", "x"), "简体");
    // The table in hand serves further lookups; the file is not read again.
    writeFile(home.resources() / "zh-Hans.strings.json", R"({"ONLY_SIMPLIFIED":"新"})");
    EXPECT_EQ(localization.localizedString("ONLY_SIMPLIFIED", "x"), "简体");
    // Choosing another language takes effect with the next lookup.
    defaults.setString("localizedString", "zh-Hant");
    EXPECT_EQ(localization.localizedString("PEER_LEVEL_TITLE1", "x"), "紫金皇冠(繁)");
    defaults.setString("localizedString", "zh-Hans");
    // The rewritten file no longer has this key, so the old text can only come from the Simplified
    // table kept in memory while Traditional was in use.
    EXPECT_EQ(localization.localizedString("PEER_LEVEL_TITLE1", "x"), "紫金皇冠");
    localization.reload();
    EXPECT_EQ(localization.localizedString("ONLY_SIMPLIFIED", "x"), "新");
    // Another home with its own defaults chooses again.
    TestHome other;
    writeFile(other.resources() / "zh-Hant.strings.json", R"({"PEER_LEVEL_TITLE1":"別處"})");
    // standard() is called again because the fixture's reference was taken under the first home.
    foundation::UserDefaults::standard().setString("localizedString", "zh-TW");
    // No reload() is needed after the change of home, although a Traditional table had already
    // been read for the first one. zh-TW selects Traditional too.
    EXPECT_EQ(localization.localizedString("PEER_LEVEL_TITLE1", "x"), "別處");
}

// ---- reachability ----

TEST(Reachability, ClassifiesInterfaces) {
    // Builds an interface that is usable unless marked as loopback.
    auto up = [](const char* name, bool loopback = false) {
        return NetworkInterface{name, true, true, loopback, true};
    };
    // This entry and the next differ from a usable one in a single flag each, so either flag alone
    // must rule an interface out.
    NetworkInterface down{"wlan0", true, false, false, true};
    NetworkInterface noAddress{"eth0", true, true, false, false};
    struct Case {
        std::vector<NetworkInterface> interfaces;
        NetworkStatus expected;
    };
    // Wired eth0 is reported as WiFi, since there is no separate status for it. In the last row
    // WiFi wins although ppp0 comes first, so the order of the list does not decide.
    const Case cases[] = {
        {{}, NetworkStatus::NotReachable},
        {{up("lo", true)}, NetworkStatus::NotReachable},
        {{up("lo", true), down, noAddress}, NetworkStatus::NotReachable},
        {{up("lo", true), up("wlan0")}, NetworkStatus::ReachableViaWiFi},
        {{up("eth0")}, NetworkStatus::ReachableViaWiFi},
        {{up("wwan0")}, NetworkStatus::ReachableViaWWAN},
        {{up("rmnet_data0")}, NetworkStatus::ReachableViaWWAN},
        {{up("ppp0"), up("wlan0")}, NetworkStatus::ReachableViaWiFi},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index is the only label a failing row has.
        SCOPED_TRACE(i);
        EXPECT_EQ(Reachability::classify(cases[i].interfaces), cases[i].expected);
    }
}

TEST(Reachability, OverridesBeatTheInterfaces) {
    foundation::RunLoop loop;
    foundation::NotificationCenter center;
    Reachability reachability(loop, center);
    // Loopback alone counts as not reachable, so a reachable status below must come from an
    // override.
    reachability.setInterfaceSource([] { return std::vector<NetworkInterface>{{"lo", true, true, true, true}}; });
    EXPECT_FALSE(reachability.isReachable());

    struct Case {
        const char* environment;
        NetworkStatus expected;
    };
    // "Mobile" shows that case is ignored. An unknown word such as "bogus" gives the same status
    // as the loopback-only interfaces.
    for (Case c : {Case{"wifi", NetworkStatus::ReachableViaWiFi}, Case{"Mobile", NetworkStatus::ReachableViaWWAN},
                   Case{"none", NetworkStatus::NotReachable}, Case{"bogus", NetworkStatus::NotReachable}}) {
        SCOPED_TRACE(c.environment);
        ::setenv("LUMORA_REACHABILITY", c.environment, 1);
        // The variable is changed after the object was built, so it has to be consulted on each
        // call.
        EXPECT_EQ(reachability.currentStatus(), c.expected);
    }
    ::setenv("LUMORA_REACHABILITY", "wifi", 1);
    // The environment still says wifi at this point, so the result shows the override set in code
    // taking precedence over it.
    reachability.setOverride(NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(reachability.currentStatus(), NetworkStatus::ReachableViaWWAN);
    reachability.setOverride(std::nullopt);
    ::unsetenv("LUMORA_REACHABILITY");
    EXPECT_EQ(reachability.currentStatus(), NetworkStatus::NotReachable);
}

TEST(Reachability, NotifierPostsOncePerChange) {
    foundation::RunLoop loop;
    // Time moves only through advance(), so the polling below needs no sleeping and gives the same
    // result on each run.
    loop.useVirtualClock();
    foundation::NotificationCenter center;
    Reachability reachability(loop, center);
    std::vector<NetworkInterface> interfaces{{"lo", true, true, true, true}};
    // Captured by reference: editing the vector is how the test changes the network between polls.
    reachability.setInterfaceSource([&] { return interfaces; });
    std::vector<NetworkStatus> posted;
    // Limited to this object as sender, and kept in a variable because dropping the handle would
    // end the registration.
    auto observation = center.observe(foundation::kReachabilityChangedNotification, &reachability,
                                      [&](const foundation::Notification& n) { posted.push_back(*n.info<NetworkStatus>()); });

    // With an interval of one second, each advance(1) below covers one poll.
    ASSERT_TRUE(reachability.startNotifier(1.0));
    loop.advance(3);
    // The starting status is only the baseline; three polls without a change post nothing.
    EXPECT_TRUE(posted.empty());

    interfaces.push_back({"wlan0", true, true, false, true});
    loop.advance(1);
    // Renaming the same entry turns WiFi into WWAN, a direct change with no unreachable state
    // between.
    interfaces.back().name = "wwan0";
    loop.advance(1);
    reachability.setOverride(NetworkStatus::ReachableViaWWAN);  // same status: no post
    loop.advance(1);
    // wwan0 is still listed when the override goes, so the status holds until the entry is
    // removed. Only loopback is left then, which gives one post: NotReachable.
    reachability.setOverride(std::nullopt);
    interfaces.pop_back();
    loop.advance(1);
    EXPECT_EQ(posted, (std::vector<NetworkStatus>{NetworkStatus::ReachableViaWiFi, NetworkStatus::ReachableViaWWAN,
                                                   NetworkStatus::NotReachable}));

    reachability.stopNotifier();
    // A change that would have been posted, so the unchanged count of 3 shows that polling has
    // ended.
    interfaces.push_back({"wlan0", true, true, false, true});
    loop.advance(5);
    EXPECT_EQ(posted.size(), 3u);
    // Stopping must also take the timer out of the loop, not merely silence it.
    EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
