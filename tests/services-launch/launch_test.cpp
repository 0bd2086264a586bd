// The web manager's launch, exit and logout duties, the promotion reports and the
// platform slots of LMServices, against the simulated service.
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMPromotionManager.h"
#include "LumoraModel/services/LMServicesImpl.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/InstallReporter.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using foundation::ArchiveValue;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// The value of `key` in a record's query pairs ("" when absent).
std::string queryValue(const nlohmann::json& record, const std::string& key) {
    // Takes the first pair with this name. A missing name and an empty value both give "", so a
    // check against "" cannot tell them apart.
    for (const auto& pair : record["query"]) {
        if (pair[0] == key) return pair[1];
    }
    return {};
}

// The same lookup over the pairs of a posted form.
std::string formValue(const nlohmann::json& record, const std::string& key) {
    for (const auto& pair : record["form"]) {
        if (pair[0] == key) return pair[1];
    }
    return {};
}

// Drives the web and promotion managers, which are shared objects. Tests remake them with
// resetForTesting, while user defaults and files in the test home stay as they were, which is how
// a restart is imitated.
class LaunchTest : public lumora::testing::ServicesTest {
protected:
    LMWebClientManager& web() { return LMWebClientManager::defaultWebClient(); }
    LMPromotionManager& promotion() { return LMPromotionManager::defaultManager(); }

    // A new process on the same home: every manager made afresh.
    void relaunch() {
        // Both managers are dropped before the launch call, so the launch works from what is
        // stored and not from values left in memory.
        web().resetForTesting();
        promotion().resetForTesting();
        web().didFinishLaunching();
    }
    void setBundleVersion(const std::string& version) {
        lumora::testing::writeFile(home().resources() / "Info.json",
                                   nlohmann::json{{"CFBundleIdentifier", "com.lumora.client"},
                                                  {"CFBundleShortVersionString", version},
                                                  {"CFBundleVersion", version + ".0"}}
                                       .dump());
    }
    // Puts a user straight into the manager without a login request. The isNew flag decides
    // whether the promotion manager counts this user's stays.
    std::shared_ptr<LMCurrentUserItem> logIn(int64_t id, bool isNew) {
        auto user = std::make_shared<LMCurrentUserItem>();
        user->setID(id);
        user->setIsNew(isNew);
        web().setCurrentUserItem(user);
        return user;
    }
    // Waits until the install report has been answered and handled.
    void waitForInstallReply(size_t reports) {
        // Takes the total number of reports since the service was last reset. The record shows
        // just that the report arrived; the empty request list shows that its reply has been
        // handled too.
        ASSERT_TRUE(waitUntil([&] {
            return webRequests("statistics", "interface/clientlog/e.gig").size() == reports && web().requestList().empty();
        }));
    }
};

// --- Launch --------------------------------------------------------------------------------------

TEST_F(LaunchTest, FirstLaunchWritesTheSixDefaultsOnceAndSetsUpThePromotion) {
    ASSERT_FALSE(defaults().boolForKey("isFirstLAUNCH"));
    web().didFinishLaunching();
    EXPECT_TRUE(defaults().boolForKey("isFirstLAUNCH"));
    EXPECT_TRUE(defaults().boolForKey("saveUserInfo"));
    EXPECT_FALSE(defaults().boolForKey("tipUnread"));
    EXPECT_TRUE(defaults().boolForKey("soundTipWhenWWAN"));
    EXPECT_TRUE(defaults().boolForKey("messageTipWhenWWAN"));
    EXPECT_FALSE(defaults().boolForKey("stopReceiveVideoWhenWWAN"));
    // boolForKey gives false for a missing key as well, so the raw object is checked to prove that
    // a value was stored.
    EXPECT_EQ(defaults().objectForKey("stopReceiveVideoWhenWWAN"), 0) << "written, not just absent";
    EXPECT_EQ(defaults().integerForKey("switchAudio"), 1);
    const std::optional<foundation::UserDefaults::Date> installed = defaults().dateForKey("PROMOTION_SETUPDATE");
    ASSERT_TRUE(installed.has_value()) << "setup ran";
    // Waits for the confirmation, which removes the stored setup date. Only then can the date be
    // put back below without a late reply deleting it.
    waitForInstallReply(1);

    // The user changes settings; an upgrade and another launch leave them alone.
    LMUitily::defaultUitily().setSoundTipWhenWWAN(false);
    LMUitily::defaultUitily().setUserSwitchAudioIndex(0);
    defaults().setDate("PROMOTION_SETUPDATE", *installed);  // as if still unconfirmed
    setBundleVersion("3.1.0");
    relaunch();
    EXPECT_FALSE(defaults().boolForKey("soundTipWhenWWAN"));
    // A second setup would have replaced the restored date with the time of the relaunch.
    EXPECT_EQ(defaults().dateForKey("PROMOTION_SETUPDATE"), installed) << "setup did not run again";
    EXPECT_EQ(defaults().integerForKey("switchAudio"), 1) << "the audio switch is set at every launch";
    EXPECT_EQ(defaults().stringForKey("userDefaultsLocalVersion"), "3.1.0");
}

TEST_F(LaunchTest, TheFirstLaunchOfAVersionIsSeenOnce) {
    struct Step {
        const char* version;
        bool first;
    };
    // The fixture's manager already saw 3.0.814 once.
    for (const Step& step : {Step{"3.0.814", false}, Step{"3.1.0", true}, Step{"3.1.0", false}, Step{"3.0.814", true}}) {
        SCOPED_TRACE(step.version);
        setBundleVersion(step.version);
        // The bundle version is taken up when the manager is made, so the reset must follow the
        // rewriting of the resource.
        web().resetForTesting();
        EXPECT_EQ(web().isFirstLanuch(), step.first);
        EXPECT_EQ(web().currentVersion(), step.version);
        // Until an update check says otherwise, the newest version known is the running one, and
        // therefore no new version is reported.
        EXPECT_EQ(web().nnewVersion(), step.version);
        EXPECT_FALSE(web().hasNewVersion());
    }
    web().setNnewVersion("9.9");
    EXPECT_TRUE(web().hasNewVersion());
}

TEST_F(LaunchTest, LaunchStartsAnalyticsWithTheTrackingKeyAndPostsTheOnlineConfiguration) {
    // The values must be in place before the launch, because the launch itself fetches them.
    webCommand("analyticsConfig", {{"values", {{"SHOWENTERROOM", "0"}, {"KUAIYONG_IS_OK", "1"}}}});
    std::optional<nlohmann::ordered_json> values;
    bool onMain = false;
    foundation::NotificationCenter::Observation observer = foundation::NotificationCenter::defaultCenter().observe(
        kits::kAnalyticsOnlineConfigNotification, nullptr, [&](const foundation::Notification& n) {
            onMain = foundation::RunLoop::main().isMainThread();
            // The payload is taken out by its exact type. A notification posted with another type
            // leaves values empty, and the wait below then fails.
            if (auto info = n.info<std::shared_ptr<const foundation::Json>>()) values = **info;
        });
    web().didFinishLaunching();
    // Waits for both because the configuration and the start report are separate requests with no
    // fixed order.
    ASSERT_TRUE(waitUntil([&] { return values.has_value() && webRequests("analytics", "start").size() == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ((*values)["KUAIYONG_IS_OK"], "1");
    EXPECT_EQ(kits::Analytics::shared().onlineConfigValue("SHOWENTERROOM"), "0");
    const nlohmann::json start = webRequests("analytics", "start")[0];
    const std::string key = formValue(start, "appkey");
    // The key is checked by its shape alone: 32 lowercase hexadecimal digits.
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(formValue(start, "policy"), "1");
    EXPECT_EQ(formValue(start, "channel"), "1000,1001");

    kits::Analytics::shared().event("ROOM_FULL_VIDEO");
    kits::Analytics::shared().event("ROOM_GUEST_USER_SQUEEZE_LOGOUT", "12345");
    ASSERT_TRUE(waitUntil([&] { return webRequests("analytics", "event").size() == 2; }));
    std::map<std::string, nlohmann::json> events;  // sent at once: found by name
    for (const auto& record : webRequests("analytics", "event")) events[formValue(record, "event")] = record;
    // Two distinct names must be present before they are looked up: operator[] on a map would
    // otherwise quietly create an empty record.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(formValue(events["ROOM_FULL_VIDEO"], "version"), web().currentVersion()) << "setAppVersion";
    EXPECT_EQ(formValue(events["ROOM_FULL_VIDEO"], "label"), "");
    EXPECT_EQ(formValue(events["ROOM_GUEST_USER_SQUEEZE_LOGOUT"], "label"), "12345");
}

TEST_F(LaunchTest, AMalformedOnlineConfigurationPostsNothing) {
    // One round gets a reply that cannot be parsed, the other a server error; neither may reach
    // the observers as a configuration.
    for (const char* fault : {"malformed", "500"}) {
        SCOPED_TRACE(fault);
        script({{"route", "analytics/config"}, {"fault", fault}});
        int posted = 0;
        foundation::NotificationCenter::Observation observer = foundation::NotificationCenter::defaultCenter().observe(
            kits::kAnalyticsOnlineConfigNotification, nullptr, [&](const foundation::Notification&) { ++posted; });
        const size_t before = webRequests("analytics", "config").size();
        kits::Analytics::shared().updateOnlineConfig();
        ASSERT_TRUE(waitUntil([&] { return webRequests("analytics", "config").size() == before + 1; }));
        // The request is recorded before its reply is handled, so an immediate check for zero
        // would prove nothing.
        settle(0.2);
        EXPECT_EQ(posted, 0);
    }
}

TEST_F(LaunchTest, OnlineConfigurationReader) {
    struct Case {
        const char* body;
        std::optional<std::string> values;  // as JSON text
    };
    // Numbers and true become text, 2 as "2" and true as "1", while null, lists and objects are
    // left out. An empty object is a valid configuration without values, whereas a list, a bare
    // text, cut-off JSON and an empty body give no configuration at all.
    const Case cases[] = {
        {R"({"A": "1", "B": 2, "C": true, "D": null, "E": [1], "F": {"x": 1}})", std::string(R"({"A":"1","B":"2","C":"1"})")},
        {"{}", std::string("{}")},
        {"[1, 2]", std::nullopt},
        {"\"text\"", std::nullopt},
        {"{\"A\": ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<foundation::Json> values = kits::Analytics::parseOnlineConfig(c.body);
        // Presence is compared first, and fatally, so that an unexpected result is not read as
        // values in the check below.
        ASSERT_EQ(values.has_value(), c.values.has_value());
        if (values) {
            EXPECT_EQ(values->dump(), *c.values);
        }
    }
}

// --- Install report of the distribution store ------------------------------------------------------

TEST_F(LaunchTest, StoreInstallReportByDeviceStateAndPaySwitch) {
    // The first fields set up the device state, the two switches and the service's answer. The
    // rest are the effects expected: the stored flag, the number of requests of each kind and the
    // log line.
    struct Case {
        const char* name;
        bool ok;
        int state;
        bool pay;
        const char* answer;
        bool flag;       // "iS_KUAIYONG" after
        size_t reports;  // install/report requests
        size_t marks;    // install/mark requests
        const char* log;
    };
    // With the first switch off, the device state is not even asked for. State 0 is no store
    // device, 1 a store device not yet reported and 2 one already reported. A report goes out just
    // for state 1 with pay on, and a mark follows if the answer is "1". The flag follows the pay
    // switch on a store device and not the answer: the refused report still leaves it true.
    const Case cases[] = {
        {"switched off", false, 1, true, "1", false, 0, 0, "停止上传数据"},
        {"not a store device", true, 0, true, "1", false, 0, 0, "快用==非快用设备"},
        {"not reported, pay, accepted", true, 1, true, "1", true, 1, 1, "快用==快用设备"},
        {"not reported, pay, refused", true, 1, true, "0", true, 1, 0, "快用==快用设备"},
        {"not reported, no pay", true, 1, false, "1", false, 0, 0, "快用==快用设备"},
        {"reported, pay", true, 2, true, "1", true, 0, 0, "快用==快用设备 已汇报"},
        {"reported, no pay", true, 2, false, "1", false, 0, 0, "快用==快用设备 已汇报"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service().reset().ok);
        webCommand("installState", {{"state", c.state}});
        webCommand("installAnswer", {{"answer", c.answer}});
        defaults().setBool("KUAIYONG_IS_OK", c.ok);
        defaults().setBool("KUAIYONG_IS_PAY", c.pay);
        // Starts from the opposite of the expected value, so each row proves that the flag was
        // written and not merely left alone.
        defaults().setBool("iS_KUAIYONG", !c.flag);
        lumora::testing::LogCapture log;
        // The counts below are taken without waiting, so the call must have finished its requests
        // by the time it returns.
        web().updateKuaiYongData();
        EXPECT_EQ(defaults().boolForKey("iS_KUAIYONG"), c.flag);
        EXPECT_EQ(webRequests("install", "state").size(), c.ok ? 1u : 0u);
        EXPECT_EQ(webRequests("install", "report").size(), c.reports);
        EXPECT_EQ(webRequests("install", "mark").size(), c.marks);
        EXPECT_TRUE(log.contains(c.log)) << log.all();
        if (c.reports == 1) {
            const nlohmann::json report = webRequests("install", "report")[0];
            EXPECT_EQ(formValue(report, "bundle"), "com.lumora.client");
            EXPECT_EQ(formValue(report, "version"), "3.0.814.0");
            EXPECT_EQ(formValue(report, "option"), "0");
            EXPECT_EQ(formValue(report, "idfa"), "") << "no advertising identifier";
        }
    }
}

TEST_F(LaunchTest, InstallReporterAnswersThatAreNoNumbersCountAsNothing) {
    // The third body is a number, but not one of the states 0, 1 and 2 used in the table above; it
    // counts as 0 like the unreadable ones.
    for (const char* body : {"two", "", "7"}) {
        SCOPED_TRACE(body);
        script({{"route", "install/state"}, {"body", body}});
        EXPECT_EQ(kits::InstallReporter::shared().deviceState(), 0);
    }
    // The body holds a number, but the 500 status outweighs it and the result is 0.
    script({{"route", "install/report"}, {"status", 500}, {"body", "5"}});
    EXPECT_EQ(kits::InstallReporter::shared().report("b", "v", 0, "m", ""), 0);
}

// --- Remote notifications and the delegate relays ---------------------------------------------------

TEST_F(LaunchTest, OnlyANotificationOfType1StartsTheVersionCheck) {
    struct Case {
        const char* payload;
        bool checks;
    };
    // The type may be the number 1 or the text "1", but it must stand inside aps: a type at the
    // top level starts nothing. An aps that is a list has no type and must be passed over without
    // an error.
    for (const Case& c : {Case{R"({"aps": {"type": 1, "alert": "new"}})", true}, Case{R"({"aps": {"type": "1"}})", true},
                          Case{R"({"aps": {"type": 2}})", false}, Case{R"({"type": 1})", false},
                          Case{R"({"aps": [1]})", false}}) {
        SCOPED_TRACE(c.payload);
        const size_t before = webRequests("update").size();
        web().receiveRemoteNotification(foundation::Json::parse(c.payload));
        // Checked straight after the call, before the main loop has run, so a started check is
        // already in the core's list at this point.
        EXPECT_EQ(web().requestList().size(), c.checks ? 1u : 0u) << "the update service is asked";
        // The list must be empty again before the next payload, or its count of one or zero would
        // include this request.
        ASSERT_TRUE(waitUntil([&] { return web().requestList().empty(); }));
        EXPECT_EQ(webRequests("update").size(), before + (c.checks ? 1 : 0));
    }
}

// Counts the two relayed refreshes separately, so a relay that called the wrong callback would
// show.
struct Screen : LMWebClientDelegate {
    int stored = 0;
    int recent = 0;
    void OnStoreRoomListRefresh() override { ++stored; }
    void OnRecentRoomListRefresh() override { ++recent; }
};

TEST_F(LaunchTest, RoomListRefreshesReachTheDelegateOnTheMainThreadUnlessCleared) {
    Screen screen;
    web().setDelegate(&screen);
    std::thread worker([&] {
        web().OnStoreRoomListRefresh();
        web().OnRecentRoomListRefresh();
    });
    // Joining first makes the zero below meaningful: both calls have returned on the worker and
    // just their posted parts are left.
    worker.join();
    EXPECT_EQ(screen.stored + screen.recent, 0) << "posted, not called on the worker";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(screen.stored, 1);
    EXPECT_EQ(screen.recent, 1);

    web().OnStoreRoomListRefresh();
    // Cleared between posting and running. The count stays at 1, so the delegate is read when the
    // posted call runs. Clearing also keeps the shared manager from holding the local screen after
    // this test.
    web().setDelegate(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(screen.stored, 1) << "a delegate cleared before the call ran is not called";
}

TEST_F(LaunchTest, NewActivitiesAreThoseWhoseNameWasNotSeen) {
    using foundation::Json;
    // The list shown now, the list already seen, and whether the first holds something new. Either
    // list may be JSON null, which is not the same as an empty list.
    struct Case {
        const char* name;
        Json current;
        Json seen;
        bool fresh;
    };
    const Json a = Json::array({{{"name", "A"}}});
    const Json ab = Json::array({{{"name", "A"}}, {{"name", "B"}}});
    // Names decide: with A and B listed and A seen, B is new, while the shorter list A against A
    // and B has nothing new. With nothing seen, a listed activity is enough, but an empty or null
    // list is not news.
    const Case cases[] = {
        {"nothing seen, some listed", a, nullptr, true},
        {"nothing seen, none listed", Json::array(), nullptr, false},
        {"nothing seen, no list", nullptr, nullptr, false},
        {"empty list", Json::array(), a, false},
        {"all seen", a, ab, false},
        {"one new", ab, a, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web().setActivityList(c.current);
        web().setPeriousActivityList(c.seen);
        EXPECT_EQ(web().hasNewActivity(), c.fresh);
        web().newActivityIsRead();
        // Reading takes over the current list as the seen one, even when it is null.
        EXPECT_EQ(web().periousActivityList(), c.current);
        if (c.current.is_array()) {
            // After reading, the two lists are equal, so nothing may be new any more. The null
            // list is left out of this check.
            EXPECT_FALSE(web().hasNewActivity());
        }
    }
}

TEST_F(LaunchTest, ActivitiesAndCountersComeFromTheirArchivesAtCreation) {
    // Written before the reset because the manager loads the archive when it is made.
    LMUitily::defaultUitily().recodeListAtDocuments(
        ArchiveValue::fromJson(nlohmann::ordered_json::array({{{"name", "Spring"}, {"id", 3}}})), "path_activityList");
    web().resetForTesting();
    ASSERT_TRUE(web().activityList().is_array());
    EXPECT_EQ(web().activityList()[0]["name"], "Spring");
    // The restored list is also taken as the seen one, so old activities are not announced again
    // after a restart.
    EXPECT_EQ(web().periousActivityList(), web().activityList());
    EXPECT_FALSE(web().hasNewActivity());
    ASSERT_TRUE(web().flowNumItem());
    EXPECT_EQ(web().flowNumItem()->todayDate, foundation::formatDate(std::chrono::system_clock::now(), "yyyy-MM-dd"));
    ASSERT_TRUE(web().string_GB());
    EXPECT_EQ(web().string_GB()->size(), lumora::testing::readFile(home().resources() / "gb.txt").size());
    std::filesystem::remove(home().resources() / "big5.txt");
    // The manager is made again with the resource gone: the missing table gives an empty pointer
    // while creation still succeeds.
    web().resetForTesting();
    EXPECT_FALSE(web().string_BIG5()) << "a missing table is nil";
}

// --- Device token, channel id, logout ------------------------------------------------------------

TEST_F(LaunchTest, DeviceTokenIsKeptAsBytesAndNilIsIgnored) {
    const std::vector<uint8_t> token(32, 0xAB);
    web().saveDeviceToken(token);
    // A later call without a token must not wipe the one already stored, which the next check
    // reads back.
    web().saveDeviceToken(std::nullopt);
    EXPECT_EQ(web().getDeviceToken(), token);
    EXPECT_TRUE(defaults().isSecretKey("token")) << "kept in the owner-only file";
}

TEST_F(LaunchTest, ChannelIdJoinsFatherAndSonWithEmptyForAMissingOne) {
    EXPECT_EQ(web().getChannelId(), "1000,1001");
    // A father id in user defaults outranks the bundled 1000, while the son id stays 1001: each
    // half is looked up by itself.
    defaults().setString("fatherChannelID", "77");
    EXPECT_EQ(web().channelId(), "77,1001");
    // Takes away the bundled ids; the two removals below take away the stored ones. With neither
    // source left, both halves are empty but the comma remains, so the text still has two parts.
    lumora::testing::writeFile(home().resources() / "lumoraSetting.json", R"({"setting": {}})");
    defaults().removeObjectForKey("fatherChannelID");
    defaults().removeObjectForKey("sonChannelID");
    EXPECT_EQ(web().getChannelId(), ",");
}

TEST_F(LaunchTest, ExplicitLogoutForgetsTheSavedAccount) {
    // The listed field tells whether the account has an entry in the saved-accounts file; its
    // password is stored in every row. The last field is the UDID expected after the logout.
    struct Case {
        const char* name;
        const char* account;
        bool listed;
        bool chirplet;
        const char* udidAfter;
    };
    // Logging out of a listed account removes its entry and password. Its UDID is emptied for a
    // Chirplet account but kept for an own account. An account without an entry keeps both its
    // password in the dictionary and its UDID.
    const Case cases[] = {
        {"saved Chirplet account", "chirp", true, true, ""},
        {"saved own account", "alice", true, false, "alice"},
        {"no saved entry", "nobody", false, false, "nobody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second account is saved in each row, to show that the logout removes one entry and not
        // the whole file.
        ArchiveValue::Dictionary accounts;
        accounts.emplace_back("other", ArchiveValue(ArchiveValue::Dictionary{{"UDID", "other"}, {"chirplet", false}}));
        if (c.listed) {
            accounts.emplace_back(c.account,
                                  ArchiveValue(ArchiveValue::Dictionary{{"UDID", c.account}, {"chirplet", c.chirplet}}));
        }
        LMUitily::defaultUitily().recodeListAtDocuments(ArchiveValue(accounts), LMCurrentUserItem::kSavedAccountsFile);
        // Accounts lie in an archive file and their passwords in user defaults, under the same
        // account names. Both stores have to be filled, as the logout must change them together.
        defaults().setObject(LMCurrentUserItem::kSavedAccountPasswordsKey,
                             nlohmann::ordered_json{{"other", "pw0"}, {c.account, "pw1"}});
        defaults().setString("UDID", c.account);
        defaults().setString("Password", "pw1");
        // Starts as false so that the flag read after the logout must have been set by it.
        defaults().setBool("isLogOut", false);
        logIn(5, false);

        web().logOutCurrentUser();
        EXPECT_TRUE(web().getUserIsLogOut());
        EXPECT_FALSE(defaults().stringForKey("Password").has_value());
        // For the Chirplet row this asks for a stored empty text; a removed key would not compare
        // equal to "". The password key above, in contrast, must be gone altogether.
        EXPECT_EQ(defaults().stringForKey("UDID"), c.udidAfter);
        EXPECT_EQ(web().currentUserItem(), nullptr);
        const nlohmann::ordered_json kept =
            LMUitily::defaultUitily().localListWithFileName(LMCurrentUserItem::kSavedAccountsFile).toJson();
        EXPECT_TRUE(kept.contains("other"));
        // Written as a negated pair so that the row without an entry passes here without a check
        // of its own.
        EXPECT_FALSE(c.listed && kept.contains(c.account));
        const auto passwords = defaults().dictionaryForKey(LMCurrentUserItem::kSavedAccountPasswordsKey);
        ASSERT_TRUE(passwords.has_value());
        EXPECT_EQ(passwords->contains(c.account), !c.listed) << "the password leaves with its entry";
    }
}

TEST_F(LaunchTest, ClearDataDropsTheUserTheSlotAndTheDownloadsButNotRequestsInFlight) {
    // Counts the replies that reach it. It is local to the test, so the wait at the end also keeps
    // it alive until its reply has come.
    struct Target : LMWebClientHTTPDelegate {
        int replies = 0;
        void receiveData(const foundation::Notification&) override { ++replies; }
    } target;
    // The delay keeps the request unanswered while clearData runs.
    script({{"route", "echo/slowclear"}, {"body", "x"}, {"delay", 0.3}});
    logIn(9, false);
    // Set before the request is sent. The slot is empty after clearData, yet the reply still
    // arrives here, so the request holds on to the target it was sent with.
    web().setHttpDelegate(&target);
    web().API(root("echo") + "slowclear", std::nullopt);
    web().clearData();
    EXPECT_EQ(web().currentUserItem(), nullptr);
    EXPECT_EQ(web().httpDelegate(), nullptr);
    EXPECT_EQ(web().downImageQueue().operationCount(), 0u);
    ASSERT_TRUE(waitUntil([&] { return target.replies == 1; })) << "the request in flight still answers";
}

// --- Promotion reports -----------------------------------------------------------------------------

TEST_F(LaunchTest, InstallReportCarriesTheFieldsTheServiceExpects) {
    // setup provides the date that the report carries, so it has to run before the report is sent.
    promotion().setup();
    promotion().sendSetuptime();
    waitForInstallReply(1);
    // Reads the report's fields as the simulated service has decoded them, so wrongly packed
    // fields would show up here too.
    const nlohmann::json install = webRequests("statistics", "interface/clientlog/e.gig")[0]["install"];
    EXPECT_EQ(install["product"], "lumora");
    EXPECT_EQ(install["kind"], "0");
    EXPECT_EQ(install["version"], "3.0.814.0");
    EXPECT_EQ(install["event"], "install");
    EXPECT_EQ(install["father"], "1000");
    EXPECT_EQ(install["son"], "1001");
    EXPECT_EQ(install["device"], foundation::deviceIdentifier());
    // The reply has already confirmed the report, but this manager still holds the date in memory;
    // the dereference depends on that. It is gone only once the manager is made again.
    EXPECT_EQ(install["installed"], foundation::formatDate(*promotion().setupDate(), "yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(install["number"], kPromotionInstallNumber);
}

TEST_F(LaunchTest, OnlyAnInstallReplyOf1ConfirmsTheReport) {
    struct Case {
        const char* name;
        nlohmann::json script;  // null: the service's own answer "1"
        bool kept;
        double httpTimeout;     // the no-progress limit on the wall clock; 0: the usual one
    };
    // White space around the 1 is ignored. A 500 status does not confirm even though its body is
    // "1". For the stalled reply the time limit is cut to one second so that the request gives up
    // soon.
    const Case cases[] = {
        {"answer 1", nullptr, false, 0},
        {"answer 1 with spaces", {{"body", " 1\n"}}, false, 0},
        {"answer 0", {{"body", "0"}}, true, 0},
        {"server error", {{"status", 500}, {"body", "1"}}, true, 0},
        {"dropped", {{"fault", "drop"}}, true, 0},
        {"no answer", {{"fault", "stall"}}, true, 1},
    };
    // Each row starts from this copy, so the short limit of the last row is not carried into
    // another configuration.
    const nlohmann::json usual = this->config();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service().reset().ok);
        nlohmann::json config = usual;
        if (c.httpTimeout > 0) config["httpTimeout"] = c.httpTimeout;
        writeConfig(config);
        if (!c.script.is_null()) {
            nlohmann::json args = c.script;
            args["route"] = "statistics/interface/clientlog/e.gig";
            script(args);
        }
        promotion().setup();
        promotion().sendSetuptime();
        waitForInstallReply(1);
        webCommand("release");
        // A confirmed report removes the stored date. While the date is stored, the report counts
        // as still owed.
        EXPECT_EQ(defaults().dateForKey("PROMOTION_SETUPDATE").has_value(), c.kept);
        promotion().resetForTesting();  // the next launch
        EXPECT_EQ(promotion().setupDate().has_value(), c.kept);
        promotion().sendSetuptime();
        settle(0.1);
        // The second launch sends again just when the date was kept: two requests in all for an
        // unconfirmed report, one for a confirmed report. The pause before this gives an unwanted
        // second report time to arrive.
        EXPECT_EQ(webRequests("statistics", "interface/clientlog/e.gig").size(), c.kept ? 2u : 1u);
        webCommand("release");
        // The result is ignored on purpose: this merely lets open requests drain before the next
        // row.
        waitUntil([&] { return web().requestList().empty(); }, 5);
    }
}

TEST_F(LaunchTest, RoomStaysOfANewUserAddUpToOneSignedReport) {
    // The id is larger than 32 bits can hold (the limit is 4294967295), so a narrowed conversion
    // would show in the userid field.
    logIn(123456789012, true);
    promotion().start();
    // Moves the test's clock forward instead of waiting a real minute.
    advance(60);
    promotion().stop();
    promotion().stop();  // nothing started: nothing added
    promotion().start();
    advance(30);
    promotion().sendPromotion(false);  // stops the running stay first
    // The total is back at zero as soon as the report is handed over, before any answer. The
    // report itself carries 60 + 30 = 90 seconds.
    EXPECT_EQ(promotion().validTime(), 0);
    ASSERT_TRUE(waitUntil([&] { return webRequests("statistics", "extend.php").size() == 1 && web().requestList().empty(); }));
    const nlohmann::json report = webRequests("statistics", "extend.php")[0];
    EXPECT_EQ(report["method"], "GET");
    EXPECT_EQ(queryValue(report, "userid"), "123456789012");
    EXPECT_EQ(queryValue(report, "ontime"), "90");
    EXPECT_EQ(queryValue(report, "product"), "12");
    // The fields mac and ip both carry the device identifier, not a hardware or network address.
    EXPECT_EQ(queryValue(report, "mac"), foundation::deviceIdentifier());
    EXPECT_EQ(queryValue(report, "ip"), foundation::deviceIdentifier());
    EXPECT_EQ(queryValue(report, "qid1"), "1000");
    EXPECT_EQ(queryValue(report, "version"), "3.0.814.0");
    // The service computes the signature again from the pairs it received, so a changed order or
    // escaping of the query would break the match.
    EXPECT_EQ(queryValue(report, "m"), report["expectedM"]) << "the service's own MD5 of the pairs and the salt";
    EXPECT_TRUE(report["signatureValid"].get<bool>());
}

TEST_F(LaunchTest, AUserNotNewSendsNoOnlineTime) {
    logIn(7, false);
    promotion().start();
    advance(120);
    promotion().stop();
    // The stay of 120 seconds is not even counted for this user, so there is nothing to send
    // later.
    EXPECT_EQ(promotion().validTime(), 0);
    // Tries both ways of sending, the normal one and the one used at exit, since each must hold
    // back the report.
    promotion().sendPromotion(false);
    promotion().sendPromotion(true);
    settle(0.2);
    EXPECT_TRUE(webRequests("statistics", "extend.php").empty());
}

TEST_F(LaunchTest, ExitReportAgainstADroppingRouteEndsAfterOneRetry) {
    logIn(42, true);
    promotion().start();
    advance(15);
    script({{"route", "statistics/extend.php"}, {"fault", "drop"}, {"body", std::string(200, 'x')}, {"count", 0}});
    // The records are read without waiting, so this call returns only after the report and its
    // retry are done. The order inside matters as well: the logout has to follow the report, which
    // needs the user's id.
    web().applicationWillTerminate();
    const nlohmann::json reports = webRequests("statistics", "extend.php");
    ASSERT_EQ(reports.size(), 2u) << "the report and one retry";
    // The retry repeats the same address with the same time and signature; it does not build a new
    // report from a total that has changed.
    EXPECT_EQ(reports[0]["rawPath"], reports[1]["rawPath"]);
    EXPECT_EQ(queryValue(reports[0], "ontime"), "15");
    EXPECT_EQ(web().currentUserItem(), nullptr) << "logged out after the report";
    EXPECT_EQ(promotion().validTime(), 0);
}

TEST_F(LaunchTest, ExitReportSucceedsOnceAndSendsNothingOffline) {
    logIn(43, true);
    promotion().start();
    advance(5);
    // With true the report is finished when the call returns, as the count on the next line shows;
    // the variant with false needs a wait.
    promotion().sendPromotion(true);
    EXPECT_EQ(webRequests("statistics", "extend.php").size(), 1u);

    // A second stay is built up so that the offline call has something to send. Without it, the
    // unchanged count would prove nothing.
    promotion().start();
    advance(5);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    promotion().sendPromotion(true);
    EXPECT_EQ(promotion().validTime(), 0) << "reset whatever the outcome";
    // Still the one report from before the network was turned off.
    EXPECT_EQ(webRequests("statistics", "extend.php").size(), 1u);
}

// --- Platform slots of LMServices ------------------------------------------------------------------

TEST_F(LaunchTest, PhotoAlbumKeepsTheSavedPictureInTheHomesAlbumFolder) {
    // The length is given because the data contains zero bytes: built from the bare literal, the
    // string would end after the first 8.
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00"
        "\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92"
        "\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        69);
    std::vector<bool> outcomes;
    // The same picture is saved twice, followed by three bytes that are no picture, to show
    // numbering and refusal in one run.
    LMServices::current()->saveImageToPhotoAlbum(std::vector<uint8_t>(png.begin(), png.end()),
                                                 [&](bool saved) { outcomes.push_back(saved); });
    LMServices::current()->saveImageToPhotoAlbum(std::vector<uint8_t>(png.begin(), png.end()),
                                                 [&](bool saved) { outcomes.push_back(saved); });
    LMServices::current()->saveImageToPhotoAlbum({'n', 'o', 't'}, [&](bool saved) { outcomes.push_back(saved); });
    EXPECT_TRUE(outcomes.empty()) << "told on the main thread";
    foundation::RunLoop::main().runUntilIdle();
    // The outcomes come in the order of the calls, and the refused save is reported as false
    // instead of being passed over in silence.
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false}));
    const auto album = LMServicesImpl::albumFolder();
    EXPECT_EQ(album, home().home() / "Album");
    // File names count up, so saving an equal picture again makes a second file and leaves the
    // first as it was.
    EXPECT_EQ(lumora::testing::readFile(album / "IMG_0001.png"), png);
    EXPECT_EQ(lumora::testing::readFile(album / "IMG_0002.png"), png);
    // Two entries for three saves: the refused data leaves no file behind, not even an empty one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(album), std::filesystem::directory_iterator()), 2);
}

TEST_F(LaunchTest, PlatformSlotsRecordWhatTheyWereAsked) {
    // Fetches the concrete class, as the recorded addresses and the vibration count are read
    // through it.
    const std::shared_ptr<LMServicesImpl> services = LMServicesImpl::installed();
    ASSERT_TRUE(services) << "installed at launch";
    EXPECT_TRUE(LMUitily::defaultUitily().openApplicationURL("http://other.example/page?token=abc"));
    // The address must be handed on whole, with its query part.
    EXPECT_EQ(services->openedURLs(), std::vector<std::string>{"http://other.example/page?token=abc"});
    services->playVibration();
    EXPECT_EQ(services->vibrationCount(), 1);
    EXPECT_EQ(services->uniqueGlobalDeviceIdentifier(), foundation::deviceIdentifier());
    // A missing identifier is an empty optional here, but the helper below turns it into an empty
    // text.
    EXPECT_FALSE(services->advertisingIdentifier().has_value());
    EXPECT_EQ(LMUitily::defaultUitily().getDeviceIDFA(), "");

    const auto user = logIn(77, false);
    user->setPassword("secret");
    // Compares pointers: the services hand out the manager's own user and not a copy, so the
    // password set above is seen through them.
    EXPECT_EQ(services->currentUserItem(), user);
    EXPECT_EQ(services->currentUserPassword(), "secret");
    EXPECT_EQ(services->flowNumItem(), web().flowNumItem());
    // Addresses are compared because equal behaviour is not enough: a second queue would escape
    // clearData, and a second lock would not exclude the holders of the first.
    EXPECT_EQ(&services->downImageQueue(), &web().downImageQueue());
    EXPECT_EQ(&services->localLock(), &web().localLock());
    web().setCurrentUserItem(nullptr);
    // Without a user there is no password at all, which differs from a user whose password is
    // empty.
    EXPECT_FALSE(services->currentUserPassword().has_value());
}

}  // namespace
