// The settings utility: switches and remembered values, the settings list, files and
// archives, text conversion, relative times, device and chat-face helpers, RSA of
// passwords, the province table and the network state.
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include "tests/model-utilities/ModelTestSupport.h"
#include "tests/model-utilities/TimeZone.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>

using model_test::InstalledFake;
using model_test::LogCapture;
using model_test::ScopedTimeZone;
using model_test::TestHome;
using model_test::localTime;

namespace {

namespace fs = std::filesystem;

// The utility and these tests share this one process-wide store. A test plants a key here and
// reads it back through LMUitily, or sets it through LMUitily and looks at the raw key.
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Spells the folder out by hand instead of asking UserDefaults for it, so a change of the on-disk
// layout makes the tests that read defaults.json and secrets.json fail.
fs::path preferences(const TestHome& home) { return home.home() / "Library" / "Preferences"; }

// --- Switches and remembered values ---------------------------------------------------------------

TEST(SettingsSwitches, FirstLaunchValues) {
    // Declared first and so destroyed last: the services and the utility are gone before the home
    // goes. The other tests keep this order wherever it matters.
    TestHome home;
    InstalledFake services;
    LMUitily utility;
    // False here and true after setAppIsFirstLanuch() below, so the flag really means that the
    // launch step has already run, the reverse of what the getter's name suggests.
    EXPECT_FALSE(utility.getAppIsFirstLanuch());
    EXPECT_FALSE(utility.getSaveUserLogin());
    EXPECT_FALSE(utility.getSoundTipWhenWWAN());
    EXPECT_FALSE(utility.getMessageTipWhenWWAN());
    EXPECT_FALSE(utility.getUserTipUnReadSetting());
    EXPECT_FALSE(utility.getStopReceiveVideoWhenWWAN());
    EXPECT_FALSE(utility.getUserSwitchViedoIndex());
    EXPECT_FALSE(utility.getLimitGiftShow());

    // The web manager's launch step.
    utility.setSaveUserLogin(true);
    utility.setSoundTipWhenWWAN(true);
    utility.setMessageTipWhenWWAN(true);
    utility.setUserTipUnReadSetting(false);
    utility.setStopReceiveVideoWhenWWAN(false);
    // Takes a number although the getter is read as a switch; the file check below expects the
    // number 1 for it, not true.
    utility.setUserSwitchAudioIndex(1);
    utility.setAppIsFirstLanuch();

    EXPECT_TRUE(utility.getAppIsFirstLanuch());
    EXPECT_TRUE(utility.getSaveUserLogin());
    EXPECT_TRUE(utility.getSoundTipWhenWWAN());
    EXPECT_TRUE(utility.getMessageTipWhenWWAN());
    EXPECT_FALSE(utility.getUserTipUnReadSetting());
    EXPECT_FALSE(utility.getStopReceiveVideoWhenWWAN());
    EXPECT_TRUE(utility.getUserSwitchAudioIndex());

    // Written at once, with the stored kinds other readers expect.
    const auto file = foundation::UserDefaults::parseFile(model_test::readFile(preferences(home) / "defaults.json"));
    ASSERT_TRUE(file.has_value());
    // The two kinds are not interchangeable: soundTipWhenWWAN and switchAudio are kept as the
    // number 1, saveUserInfo and isFirstLAUNCH as a boolean. A setter that changes its kind breaks
    // readers that look at the raw value.
    EXPECT_EQ((*file)["soundTipWhenWWAN"], 1);
    EXPECT_EQ((*file)["switchAudio"], 1);
    EXPECT_EQ((*file)["saveUserInfo"], true);
    EXPECT_EQ((*file)["isFirstLAUNCH"], true);
    // The whole launch step makes exactly one service call. Switching the saving of the login off,
    // in the next test, makes none.
    EXPECT_EQ(services->calls(), (std::vector<std::string>{"saveCurrentUserLogIn"}));
}

TEST(SettingsSwitches, SavedAccountSwitchAndPasswordsStayInTheSecretsFile) {
    TestHome home;
    InstalledFake services;
    LMUitily utility;
    LogCapture log;
    // As the current user's account saving writes them.
    defaults().setString("UDID", "alice");
    defaults().setString("Password", "s3cret-1");
    defaults().setString("chirpletUserName", "alice_mb");
    defaults().setString("chirpletPassword", "s3cret-2");
    utility.setLimitGiftShow(true);  // synchronises

    const std::string publicFile = model_test::readFile(preferences(home) / "defaults.json");
    const std::string secretFile = model_test::readFile(preferences(home) / "secrets.json");
    // Both passwords start with the same text, so this one search rules out either of them. The
    // secrets file is searched for each in full, to show that neither was dropped.
    EXPECT_EQ(publicFile.find("s3cret"), std::string::npos);
    EXPECT_NE(secretFile.find("s3cret-1"), std::string::npos);
    EXPECT_NE(secretFile.find("s3cret-2"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((preferences(home) / "secrets.json").c_str(), &info), 0);
    // The mask removes the file-type bits that stat also reports and leaves the permissions: read
    // and write for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(utility.getSaveChirpletUserName(), "alice_mb");
    EXPECT_EQ(utility.getSaveChirpletUserPassword(), "s3cret-2");

    utility.setSaveUserLogin(false);  // forgets the remembered account
    EXPECT_EQ(defaults().stringForKey("UDID"), std::nullopt);
    EXPECT_EQ(defaults().stringForKey("Password"), std::nullopt);
    // Reads the file again rather than the store, since forgetting the account must also reach the
    // disk and not only the values in memory.
    EXPECT_EQ(model_test::readFile(preferences(home) / "secrets.json").find("s3cret-1"), std::string::npos);
    EXPECT_TRUE(services->calls().empty());
    // The capture began before the passwords were stored, so this covers both the saving and the
    // forgetting of the account.
    EXPECT_EQ(log.all().find("s3cret"), std::string::npos);
}

TEST(SettingsSwitches, LanguageIsTheFirstPreferredOne) {
    TestHome home;
    LMUitily utility;
    // The order of the array carries the preference: zh-Hant comes first and is the one copied to
    // localizedString, while en is ignored.
    defaults().setObject("AppleLanguages", foundation::Json::array({"zh-Hant", "en"}));
    utility.loadLocalizedString();
    EXPECT_EQ(defaults().stringForKey("localizedString"), "zh-Hant");
}

// Settings written by one process are read by the next: each child runs one of the
// disabled tests below against the same home.
int runChild(const std::string& test, const fs::path& homeFolder) {
    // A new process is needed because the standard store and defaultUitily() live as long as the
    // process does. In the same process, Read could be answered from memory and would prove
    // nothing about the files.
    const pid_t pid = ::fork();
    // Only the child enters here. A successful execl never returns, so _exit is reached only when
    // the program could not be started, and it ends the child without running the exit handlers
    // copied from the parent.
    if (pid == 0) {
        ::setenv("LUMORA_HOME", homeFolder.c_str(), 1);
        ::setenv("LUMORA_RESOURCES", model_test::sourceResources().c_str(), 1);
        // "Write" becomes SettingsRestart.DISABLED_Write, so the argument must match the end of a
        // test name below. GoogleTest skips names with the DISABLED_ prefix unless the extra flag
        // passed to execl is present.
        const std::string filter = "--gtest_filter=SettingsRestart.DISABLED_" + test;
        ::execl("/proc/self/exe", "child", filter.c_str(), "--gtest_also_run_disabled_tests", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit. A child killed by a signal gives -1,
    // which fails the caller's comparison with 0 just as a failed test does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SettingsRestart, SettingsSurviveARestartOfTheProcess) {
    TestHome home;
    // Write has to finish before Read starts, and runChild sees to that by waiting. Both children
    // get the same folder, which lies beside this test's own home so that the two do not mix.
    ASSERT_EQ(runChild("Write", home.root() / "shared-home"), 0);
    ASSERT_EQ(runChild("Read", home.root() / "shared-home"), 0);
    struct stat info {};
    ASSERT_EQ(::stat((home.root() / "shared-home/Library/Preferences/secrets.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The prefix keeps this out of a normal run: it makes no TestHome and would write to whatever home
// the process has. In the child, LUMORA_HOME points it to the shared folder.
TEST(SettingsRestart, DISABLED_Write) {
    LMUitily& utility = LMUitily::defaultUitily();
    utility.setAppIsFirstLanuch();
    utility.setSoundTipWhenWWAN(true);
    utility.setLimitGiftShow(true);
    utility.setUserSwitchViedoIndex(true);
    ASSERT_EQ(utility.getLumoraFatherChannelID(), "1000");  // cached from the settings list
    defaults().setString("chirpletPassword", "pw-across-restart");
    defaults().setString("localizedString", "zh-Hant");
    utility.deleteFileAtTemporary();  // marks the start of the clean-up period
}

TEST(SettingsRestart, DISABLED_Read) {
    LMUitily& utility = LMUitily::defaultUitily();
    EXPECT_TRUE(utility.getAppIsFirstLanuch());
    EXPECT_TRUE(utility.getSoundTipWhenWWAN());
    EXPECT_TRUE(utility.getLimitGiftShow());
    EXPECT_TRUE(utility.getUserSwitchViedoIndex());
    // Write never touches this switch, so it must still have its first-launch value; the values
    // that were stored do not spill over to their neighbours.
    EXPECT_FALSE(utility.getMessageTipWhenWWAN());
    // Asks the store and not the getter, because the getter could fetch 1000 from the settings
    // list again and hide that the cached copy was not kept.
    EXPECT_EQ(defaults().objectForKey("fatherChannelID"), "1000");
    EXPECT_EQ(utility.getSaveChirpletUserPassword(), "pw-across-restart");
    EXPECT_EQ(defaults().stringForKey("localizedString"), "zh-Hant");
    EXPECT_TRUE(defaults().dateForKey("periousDeleteTemporary").has_value());
}

// --- Settings list and fixed values --------------------------------------------------------------

TEST(SettingsList, ChannelIdsAreCachedFromTheList) {
    TestHome home;
    LMUitily utility;
    EXPECT_EQ(utility.getLumoraFatherChannelID(), "1000");
    EXPECT_EQ(utility.getLumoraSonChannelID(), "1001");
    // The new list differs in two ways that matter below: the father id is a number instead of
    // text, and there is no son id at all.
    model_test::writeFile(home.resources() / "lumoraSetting.json", R"({"setting": {"fatherChannelID": 7}})");
    EXPECT_EQ(utility.getLumoraFatherChannelID(), "1000");  // the cached copy wins
    defaults().removeObjectForKey("fatherChannelID");
    defaults().removeObjectForKey("sonChannelID");
    // With the cached copy gone the list is read again, and its number 7 comes back as the text
    // "7".
    EXPECT_EQ(utility.getLumoraFatherChannelID(), "7");
    EXPECT_EQ(utility.getLumoraSonChannelID(), std::nullopt);
    // A missing id leaves no trace in the store, so the failed lookup is not cached as an empty
    // value.
    EXPECT_TRUE(defaults().objectForKey("sonChannelID").is_null());
}

TEST(SettingsList, PayChannelFlag) {
    // The two optional flags stand for keys in the store. An empty one leaves its key unset, which
    // is a different case from storing false.
    struct Case {
        const char* setting;
        std::optional<bool> reported, pay;
        bool crack;
    };
    // Without a reported flag the list decides, and a missing isCrack counts as false. Once
    // reported is true the pay flag overrides the list in both directions: list true with pay
    // false gives false, list false with pay true gives true. The text "1" is accepted in the list
    // as well as a boolean.
    const Case cases[] = {
        {R"({"setting": {"isCrack": false}})", std::nullopt, std::nullopt, false},
        {R"({"setting": {"isCrack": true}})", std::nullopt, std::nullopt, true},
        {R"({"setting": {"isCrack": "1"}})", false, true, true},
        {R"({"setting": {"isCrack": true}})", true, false, false},
        {R"({"setting": {"isCrack": false}})", true, true, true},
        {R"({})", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new home for each row, so that flags stored for one row cannot decide the result of
        // the next.
        TestHome home;
        LMUitily utility;
        // Written after the utility was made, so the list has to be read when the question is
        // asked and not in the constructor.
        model_test::writeFile(home.resources() / "lumoraSetting.json", c.setting);
        if (c.reported) defaults().setBool("iS_KUAIYONG", *c.reported);
        if (c.pay) defaults().setBool("KUAIYONG_IS_PAY", *c.pay);
        EXPECT_EQ(utility.getLumoraIsCrack(), c.crack);
    }
}

TEST(SettingsList, KeysAndStoreAddresses) {
    TestHome home;
    InstalledFake services;
    LMUitily utility;
    EXPECT_EQ(utility.lumoraProductID(), 12);
    // regex_match has to cover the whole text, so this fixes the length and the lower-case
    // hexadecimal form of the keys without repeating their values here.
    EXPECT_TRUE(std::regex_match(utility.trackingAppKey(), std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(std::regex_match(utility.shareAppKey(), std::regex("[0-9a-f]{24}")));
    EXPECT_EQ(utility.appLicationURL(), "https://store.lumora.example/cn/app/id600100200?mt=8");
    EXPECT_TRUE(utility.upgradeApplication());
    EXPECT_TRUE(utility.openAppStoreScoreURL());
    // Exactly two addresses are opened, in call order: appLicationURL() only returns its text,
    // while the upgrade and the score page go out under the itms-apps scheme.
    EXPECT_EQ(services->calls(),
              (std::vector<std::string>{
                  "openURL:itms-apps://store.lumora.example/cn/app//id600100200?mt=8",
                  "openURL:itms-apps://ax.store.lumora.example/WebObjects/MZStore.woa/wa/"
                  "viewContentsUserReviews?type=Purple+Software&id=600100200"}));
}

TEST(ServicesStandIn, TheDeviceIdentifierIsTheDevicesOwnAndNeverEmpty) {
    TestHome home;
    LMServices::install(nullptr);  // nothing installed: the stand-in answers
    const std::string id = LMServices::current()->uniqueGlobalDeviceIdentifier();
    EXPECT_TRUE(foundation::isUuidText(id)) << id;
    EXPECT_EQ(id, foundation::deviceIdentifier());
    EXPECT_EQ(LMServices::current()->uniqueGlobalDeviceIdentifier(), id) << "stable";
}

TEST(SettingsList, TheRoomKernelTakesTheVerificationLinkStartFromTheList) {
    const struct {
        const char* setting;
        const char* prefix;
    } cases[] = {
        {R"({"verifyLinkPrefix":"http://client.example/identify/"})", "http://client.example/identify/"},
        {R"({})", ""},
        {R"({"verifyLinkPrefix":5})", ""},
    };
    // A prefix of the wrong kind is treated like a missing one: the number 5 gives an empty text,
    // not "5". That differs from the channel ids, where a number in the list is turned into text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        TestHome home;
        model_test::writeFile(home.resources() / "lumoraSetting.json", c.setting);
        const RoomKernelSettings settings = LMUitily().roomKernelSettings();
        EXPECT_EQ(settings.verifyLinkPrefix, c.prefix);
        // Compared with a default-made object, because the list has no say in this field whatever
        // it holds.
        EXPECT_EQ(settings.packetKey, RoomKernelSettings().packetKey);
    }
}

// --- Files and archives -----------------------------------------------------------------------------

TEST(SettingsFiles, DocumentsFiles) {
    TestHome home;
    LMUitily utility;
    const fs::path documents = home.home() / "Documents";
    // The lookup answers only for a file that is there, so callers can use it as a test for
    // existence and not just to build a path.
    EXPECT_EQ(utility.PathAtDocument("a.png"), std::nullopt);
    EXPECT_TRUE(utility.saveFileAtDocmuent("one", "a.png"));
    EXPECT_TRUE(utility.saveFileAtDocmuent("two", "a.png"));  // replaces
    EXPECT_EQ(model_test::readFile(documents / "a.png"), "two");
    EXPECT_EQ(utility.PathAtDocument("a.png"), documents / "a.png");
    EXPECT_TRUE(utility.deleteFileAtDocmuent("a.png"));
    EXPECT_TRUE(utility.deleteFileAtDocmuent("a.png"));  // also when there is none
    EXPECT_EQ(utility.PathAtDocument("a.png"), std::nullopt);

    EXPECT_TRUE(utility.createFileAtDocmentWithName("userPhoto"));
    // Creating a folder that already exists counts as success, so callers may ask for it each time
    // before they save into it.
    EXPECT_TRUE(utility.createFileAtDocmentWithName("userPhoto"));
    EXPECT_TRUE(utility.saveFileAtDocmuent("face", "userPhoto/u1.jpg"));
    EXPECT_EQ(utility.PathAtDocumentUserPhoto("u1.jpg"), documents / "userPhoto" / "u1.jpg");
    EXPECT_EQ(utility.PathAtDocumentUserPhoto("u2.jpg"), std::nullopt);
}

TEST(SettingsFiles, NamesThatLeaveTheirFolderAreRefused) {
    TestHome home;
    LMUitily utility;
    LogCapture log;
    // The rule is stricter than staying inside the folder. "a/../../b" climbs out, but "a/./b" and
    // "dir/" do not and are refused all the same. Plain subfolders such as "userPhoto/u1.jpg" in
    // the test above remain allowed.
    for (const char* name : {"../escape", "/etc/passwd", "a/../../b", "", ".", "..", "a/./b", "dir/"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(utility.saveFileAtDocmuent("x", name));
        EXPECT_FALSE(utility.saveFileAtTemporary("x", name));
        EXPECT_EQ(utility.PathAtDocument(name), std::nullopt);
        EXPECT_FALSE(utility.deleteFileAtDocmuent(name));
        EXPECT_FALSE(utility.recodeListAtDocuments(foundation::ArchiveValue(1), name));
    }
    // This is where "../escape" would have landed, one level above Documents.
    EXPECT_FALSE(fs::exists(home.home() / "escape"));
    EXPECT_NE(log.all().find("refused file name"), std::string::npos);
}

TEST(SettingsFiles, BundleFileIsCopiedNotMoved) {
    TestHome home;
    LMUitily utility;
    const fs::path source = home.resources() / "Word_410.kqw";
    model_test::writeFile(source, "word list");
    // A bundle lookup that found nothing can be handed straight in; it gives false.
    EXPECT_FALSE(utility.moveFileToDocmuentWithPath(std::nullopt, "Word_410.kqw"));
    EXPECT_TRUE(utility.moveFileToDocmuentWithPath(source, "Word_410.kqw"));
    EXPECT_EQ(model_test::readFile(home.home() / "Documents" / "Word_410.kqw"), "word list");
    EXPECT_TRUE(fs::exists(source));
    model_test::writeFile(source, "newer list");
    // Unlike saveFileAtDocmuent, which replaces, this keeps the file already in Documents, so a
    // newer list in the bundle does not reach a home that has the old one.
    EXPECT_FALSE(utility.moveFileToDocmuentWithPath(source, "Word_410.kqw"));  // the name exists
    EXPECT_EQ(model_test::readFile(home.home() / "Documents" / "Word_410.kqw"), "word list");
}

TEST(SettingsFiles, TemporaryPicturesAreClearedOncePerPeriod) {
    TestHome home;
    LMUitily utility;
    const fs::path roomPic = home.home() / "tmp" / "RoomPic";
    utility.deleteFileAtTemporary();  // first call: only marks the start
    // Kept so that the check after the save can tell an untouched mark from one that was set
    // again.
    const auto begun = defaults().dateForKey("periousDeleteTemporary");
    ASSERT_TRUE(begun.has_value());

    ASSERT_TRUE(utility.saveFileAtTemporary("jpeg", "room1.jpg"));
    EXPECT_EQ(utility.PathAtTemporary("room1.jpg"), roomPic / "room1.jpg");
    EXPECT_EQ(defaults().dateForKey("periousDeleteTemporary"), begun);  // not moved by a save
    utility.deleteFileAtTemporary();
    EXPECT_TRUE(fs::exists(roomPic / "room1.jpg"));  // within the period

    // Moves the mark back by one day and one second instead of waiting, which puts the clean-up
    // just past the end of its period.
    defaults().setDate("periousDeleteTemporary", std::chrono::system_clock::now() - std::chrono::seconds(86401));
    utility.deleteFileAtTemporary();
    // The whole RoomPic folder goes, not only the pictures in it, so the next save has to be able
    // to create it again, as the one for room2.jpg does.
    EXPECT_FALSE(fs::exists(roomPic));
    const auto renewed = defaults().dateForKey("periousDeleteTemporary");
    ASSERT_TRUE(renewed.has_value());
    // The clean-up sets the mark anew. Without that the period would count as over on the next
    // call too, and room2.jpg below would be lost at once. The sixty seconds only allow for a slow
    // run.
    EXPECT_GT(*renewed, std::chrono::system_clock::now() - std::chrono::seconds(60));

    // The next period keeps new pictures until it ends.
    ASSERT_TRUE(utility.saveFileAtTemporary("jpeg", "room2.jpg"));
    utility.deleteFileAtTemporary();
    EXPECT_TRUE(fs::exists(roomPic / "room2.jpg"));
}

TEST(SettingsFiles, FirstSaveMarksThePeriod) {
    TestHome home;
    LMUitily utility;
    ASSERT_TRUE(utility.saveFileAtTemporary("jpeg", "room1.jpg"));
    // No clean-up has run here: the first save has to start the period by itself, without a call
    // to deleteFileAtTemporary().
    EXPECT_TRUE(defaults().dateForKey("periousDeleteTemporary").has_value());
}

TEST(SettingsArchives, NamedArchives) {
    TestHome home;
    LMUitily utility;
    const foundation::ArchiveValue::Dictionary products{{"p1", foundation::ArchiveValue("6元")}};
    EXPECT_TRUE(utility.recodeProductListAtDocuments(products));
    EXPECT_TRUE(utility.recodeTransactionListAtDocuments(foundation::ArchiveValue::Array{1, 2}));
    EXPECT_TRUE(utility.recodeSaveFlowNumItemAtDocuments(foundation::ArchiveValue("counters")));
    EXPECT_TRUE(utility.recodeListAtDocuments(foundation::ArchiveValue::Array{"r1"}, "path_recentRoomList"));
    const foundation::ArchiveValue productsBack = utility.localProductList();
    // Asserted and not just expected, because the next check follows the pointer and would crash
    // the test program if the product were missing.
    ASSERT_NE(productsBack.find("p1"), nullptr);
    EXPECT_EQ(*productsBack.find("p1")->string(), "6元");
    EXPECT_EQ(utility.localTransactionList().array()->size(), 2u);
    EXPECT_EQ(*utility.localFlowNumItem().string(), "counters");
    EXPECT_EQ(*utility.localListWithFileName("path_recentRoomList").array()->at(0).string(), "r1");
    // The file name is spelled this way on disk. Archives already written carry it, so correcting
    // the spelling would leave them unread.
    EXPECT_TRUE(fs::exists(home.home() / "Documents" / "path_tansactionList"));

    // Nil writes nothing; an empty gift list leaves the last one in place.
    EXPECT_FALSE(utility.recodeListAtDocuments(nullptr, "path_activityList"));
    EXPECT_FALSE(fs::exists(home.home() / "Documents" / "path_activityList"));
    ASSERT_TRUE(utility.recodeGiftListAtDocuments(foundation::ArchiveValue::Array{"gift"}));
    EXPECT_FALSE(utility.recodeGiftListAtDocuments(foundation::ArchiveValue::Array{}));
    // One entry is still the "gift" from before: the refused empty list neither cleared nor
    // rewrote the archive.
    EXPECT_EQ(utility.localGiftList().array()->size(), 1u);

    // Missing and unreadable archives read as nil.
    EXPECT_TRUE(utility.localListWithFileName("historyRoomList").isNil());
    // The text breaks off in the middle of a key, as a half-written file would, so it cannot be
    // parsed. The check before it covered the case of no file at all.
    model_test::writeFile(home.home() / "Documents" / "historyRoomList", "{\"format\": \"lumora-archive\", \"ver");
    LogCapture log;
    EXPECT_TRUE(utility.localListWithFileName("historyRoomList").isNil());

    // The saved-accounts archive holds passwords: owner only.
    ASSERT_TRUE(utility.recodeListAtDocuments(foundation::ArchiveValue::Dictionary{}, "more_accountList"));
    struct stat info {};
    ASSERT_EQ(::stat((home.home() / "Documents" / "more_accountList").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// --- Text conversion ---------------------------------------------------------------------------------

TEST(SettingsText, Conversions) {
    TestHome home;
    LMUitily utility;
    // Holds a tag and an escaped sign on purpose, so that the two ways of converting it below give
    // different results.
    const std::string gbName = foundation::encodeText("<b>小明</b>&gt;1", foundation::TextEncoding::Gb18030).text;
    // The cast gives the null pointer the type const char*, so that the call picks the overload
    // for C strings.
    EXPECT_EQ(utility.exchangeString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(utility.exchangeString(static_cast<const char*>(nullptr), foundation::TextEncoding::Big5), "");
    EXPECT_EQ(utility.exchangeString(gbName.c_str()), "小明>1");
    // Naming an encoding only decodes. The call without one also strips the tags and turns &gt;
    // into a plain sign, so the same bytes give 小明>1 there and the full markup here.
    EXPECT_EQ(utility.exchangeString(gbName.c_str(), utility.encGB()), "<b>小明</b>&gt;1");
    // 0x81 opens a multi-byte character in GB18030 and nothing follows it. The result is empty,
    // with no replacement character in its place.
    EXPECT_EQ(utility.exchangeString("\x81", foundation::TextEncoding::Gb18030), "");  // undecodable
    EXPECT_EQ(utility.exchangeC(""), "");
    // The literal is split in two because a hexadecimal escape takes every hex digit after it, and
    // the letter a would otherwise be read as part of \xD0.
    EXPECT_EQ(utility.exchangeC("中a"), "\xD6\xD0" "a");
    // The smallest int is written as a subtraction because 2147483648 by itself does not fit an
    // int before the minus sign is applied.
    EXPECT_EQ(utility.exchangeCWithInt(-2147483647 - 1), "-2147483648");
    EXPECT_TRUE(utility.exchageboolToBOOL(true));
    EXPECT_EQ(utility.exchangeTenToSixteen(10), "A");
    EXPECT_EQ(utility.exchangeTenToSixteen(255), "FF");
    EXPECT_EQ(utility.exchangeTenToSixteen(0), "0");
    EXPECT_EQ(utility.exchangeIpToLongValue("1.0.0.0"), "1");
    // The first part of the address is the lowest byte: 192 + 168*256 + 1*65536 + 1*16777216 =
    // 16885952.
    EXPECT_EQ(utility.exchangeIpToLongValue("192.168.1.1"), "16885952");
    EXPECT_EQ(utility.exchangeIpToLongValue("1.2.3.200"), "-939326975");
    EXPECT_EQ(utility.exchangeIpToLongValue("not an address"), "-1");
    // The characters themselves change between simplified and traditional, not only their bytes,
    // and the result is in the same encoding as the literals here.
    EXPECT_EQ(utility.gbToBig5(foundation::encodeText("发展", foundation::TextEncoding::Gb18030).text), "發展");
    EXPECT_EQ(utility.big5ToGb(foundation::encodeText("發展", foundation::TextEncoding::Big5).text), "发展");
}

TEST(SettingsText, DatesNow) {
    LMUitily utility;
    // The clock moves between the call and any second reading of it, so only the shape is checked,
    // over the whole text.
    EXPECT_TRUE(std::regex_match(utility.currentDate(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_TRUE(std::regex_match(utility.currentDate2(), std::regex(R"(\d{4}-\d\d-\d\d)")));
    EXPECT_TRUE(std::regex_match(utility.currentDateMonth(), std::regex(R"(\d{4}-\d\d)")));
    EXPECT_TRUE(std::regex_match(utility.currentTime(), std::regex(R"(\d\d:\d\d:\d\d)")));
}

// Whole seconds since 1970 as decimal text, the form in which the utility takes its time stamps.
// Any fraction is cut off, which loses nothing for the whole-second times used here.
std::string stamp(std::chrono::system_clock::time_point when) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
}

TEST(SettingsText, RelativeTimes) {
    LMUitily utility;
    using std::chrono::seconds;
    {
        ScopedTimeZone zone("Asia/Shanghai");
        const auto now = localTime(2013, 6, 15, 12, 0, 0);
        // Minutes and hours are rounded, not cut: 90 seconds are 1.5 and give 2, 3570 are 59.5 and
        // give 60, 86399 give 24 hours. From 86400 seconds on, calendar days, months and years
        // take over: 45 days before 15 June is 1 May, a full month. A time in the future reads as
        // just now.
        const std::pair<long long, const char*> elapsed[] = {
            {0, "刚刚"},        {59, "刚刚"},        {-3600, "刚刚"},       {60, "1分钟前"},
            {90, "2分钟前"},    {3570, "60分钟前"},  {3600, "1小时前"},     {86399, "24小时前"},
            {86400, "1天前"},   {45 * 86400, "1月前"}, {400 * 86400, "1年前"}, {29 * 86400, "29天前"},
        };
        for (const auto& [ago, text] : elapsed) EXPECT_EQ(utility.timeStringWithTimeStamp(stamp(now - seconds(ago)), now), text) << ago;
        EXPECT_EQ(utility.timeStringWithTimeStamp("", now), "未知时间");
        EXPECT_EQ(utility.timeStringWithTimeStamp(stamp(now) + ".75", now), "刚刚");
        // A zero stamp is a real time, the start of 1970, and not an unknown one as the empty text
        // is: 2013 less 1970 gives 43 years.
        EXPECT_EQ(utility.timeStringWithTimeStamp("0", now), "43年前");
        // A stamp the calendar cannot place (from the network) is an unknown time.
        for (const char* far : {"-1e300", "-100000000000000000", "-62135596801"})
            EXPECT_EQ(utility.timeStringWithTimeStamp(far, now), "未知时间") << far;
    }
    struct Case {
        const char* zone;
        std::chrono::system_clock::time_point then, now;
        const char* text;
    };
    // Local clock times mean nothing without their zone, so the zone is set just while the time is
    // worked out. What comes back is an absolute time that stays right after the zone is restored.
    auto in = [](const char* zone, int y, int mo, int d, int h, int mi) {
        ScopedTimeZone scope(zone);
        return localTime(y, mo, d, h, mi, 0);
    };
    // A month is full only when its day comes round: 31 January to 28 February is 28 days, to 2
    // March one month. 29 February 2012 does make a full year by 28 February 2013. In Berlin, 30
    // March noon to 31 March 11:30 is 22.5 real hours and gives 22, as halves go to the even
    // number. The next noon is 23 hours off, too short for a day.
    const Case cases[] = {
        // Month and year ends.
        {"Asia/Shanghai", in("Asia/Shanghai", 2013, 1, 1, 8, 0), in("Asia/Shanghai", 2013, 1, 31, 8, 0), "30天前"},
        {"Asia/Shanghai", in("Asia/Shanghai", 2013, 1, 31, 10, 0), in("Asia/Shanghai", 2013, 2, 28, 12, 0), "28天前"},
        {"Asia/Shanghai", in("Asia/Shanghai", 2013, 1, 31, 10, 0), in("Asia/Shanghai", 2013, 3, 2, 10, 0), "1月前"},
        {"Asia/Shanghai", in("Asia/Shanghai", 2013, 11, 30, 9, 0), in("Asia/Shanghai", 2014, 1, 29, 9, 0), "1月前"},
        {"Asia/Shanghai", in("Asia/Shanghai", 2013, 11, 30, 9, 0), in("Asia/Shanghai", 2014, 1, 30, 9, 0), "2月前"},
        {"Asia/Shanghai", in("Asia/Shanghai", 2012, 1, 1, 0, 0), in("Asia/Shanghai", 2012, 12, 31, 0, 0), "11月前"},
        {"Asia/Shanghai", in("Asia/Shanghai", 2012, 2, 29, 0, 0), in("Asia/Shanghai", 2013, 2, 28, 0, 0), "1年前"},
        {"Asia/Shanghai", in("Asia/Shanghai", 2010, 12, 31, 23, 0), in("Asia/Shanghai", 2013, 12, 31, 22, 59), "2年前"},
        // Daylight-saving changes: calendar days, not 24-hour blocks.
        {"Europe/Berlin", in("Europe/Berlin", 2013, 3, 30, 12, 0), in("Europe/Berlin", 2013, 3, 31, 11, 30), "22小时前"},
        {"Europe/Berlin", in("Europe/Berlin", 2013, 3, 30, 12, 0), in("Europe/Berlin", 2013, 3, 31, 12, 0), "23小时前"},
        {"Europe/Berlin", in("Europe/Berlin", 2013, 3, 30, 12, 0), in("Europe/Berlin", 2013, 4, 29, 12, 0), "30天前"},
        {"Europe/Berlin", in("Europe/Berlin", 2013, 3, 3, 12, 0), in("Europe/Berlin", 2013, 4, 3, 12, 0), "1月前"},
        {"Europe/Berlin", in("Europe/Berlin", 2013, 10, 26, 12, 0), in("Europe/Berlin", 2013, 10, 27, 12, 0), "1天前"},
        {"America/New_York", in("America/New_York", 2013, 11, 2, 12, 0), in("America/New_York", 2013, 11, 3, 12, 0), "1天前"},
        {"America/New_York", in("America/New_York", 2013, 3, 9, 2, 30), in("America/New_York", 2013, 3, 11, 2, 0), "1天前"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        // The zone is set again because the utility counts days and months on the local calendar;
        // under another zone the same two instants could fall on other dates.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(utility.timeStringWithTimeStamp(stamp(c.then), c.now), c.text);
    }
}

// --- Device, users, chat faces ------------------------------------------------------------------------

TEST(SettingsDevice, AddressesAndIdentifiers) {
    InstalledFake services;
    LMUitily utility;
    std::string expected;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    // Works out the expected address independently: the first IPv4 address of an interface that is
    // up and not the loopback. On a machine without one the text stays empty, and the utility must
    // return an empty text too.
    for (ifaddrs* entry = list; entry != nullptr && expected.empty(); entry = entry->ifa_next) {
        // The address pointer is tested first because getifaddrs may list an interface with none.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) &&
            !(entry->ifa_flags & IFF_LOOPBACK)) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            expected = text;
        }
    }
    // The list belongs to the caller and is released once. The address was copied into expected
    // before, so it stays valid.
    freeifaddrs(list);
    EXPECT_EQ(utility.deviceIPAdress(), expected);
    EXPECT_EQ(utility.deviceIPAdress(), expected);  // collecting again gives the same

    // A machine may have no hardware address to report, and then there is nothing to check.
    if (auto mac = utility.macaddress()) {
        EXPECT_TRUE(std::regex_match(*mac, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")));
    }
    EXPECT_EQ(utility.getDeviceIDFA(), "");
    services->advertising = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    EXPECT_EQ(utility.getDeviceIDFA(), "6D92078A-8246-4BA4-AE5B-76104861E7DC");
}

TEST(SettingsUsers, SystemSendersAndCrownTitles) {
    LMUitily utility;
    for (int64_t id : std::vector<int64_t>{0, 8001, 8002, 8003, 9001, 9002, 9003}) EXPECT_TRUE(utility.isNotUserItem(id)) << id;
    // Takes the neighbours on both sides of each range and two traps: the negative of a known id,
    // and 8001 plus 2^32, which would match if the id were cut to 32 bits on the way.
    for (int64_t id : std::vector<int64_t>{8000, 8004, 9000, 9004, 1, -8001, 8001 + (int64_t{1} << 32)}) EXPECT_FALSE(utility.isNotUserItem(id)) << id;

    TestHome home;
    const std::pair<int, const char*> simplified[] = {{1, "紫金皇冠"}, {2, "黄金皇冠"}, {3, "宝石皇冠"},
                                                      {4, "钻石皇冠"}, {5, "王者皇冠"}, {0, ""},  {6, ""}};
    defaults().setString("localizedString", "zh-Hans");
    for (const auto& [level, title] : simplified) EXPECT_EQ(utility.peerLevelTitle(level), title) << level;
    // The same utility object has to follow the change, so the title is chosen by the language
    // stored at the time of the call.
    defaults().setString("localizedString", "zh-Hant");
    EXPECT_EQ(utility.peerLevelTitle(2), "黃金皇冠");
}

TEST(SettingsFaces, FaceListLookups) {
    TestHome home;
    InstalledFake services;
    LMUitily utility;
    EXPECT_EQ(utility.chatFaceImageNameWithStringExpress("/微笑"), "face01");
    // An unknown expression gives the name of a placeholder picture, so the caller always has
    // something to draw. The opposite lookup below reports an unknown picture name as no value.
    EXPECT_EQ(utility.chatFaceImageNameWithStringExpress("/nothing"), "Icon_notFound");
    EXPECT_TRUE(utility.isExistChatFaceAtChatFaceList("face40"));
    EXPECT_FALSE(utility.isExistChatFaceAtChatFaceList("face41"));
    EXPECT_EQ(utility.getChatFaceStringExpressWithImageName("face40"), "/再见");
    EXPECT_EQ(utility.getChatFaceStringExpressWithImageName("x"), std::nullopt);
    fs::remove(home.resources() / "LMChatFaceList.json");
    // face01 was in the list until the file was removed, so the list is not kept from the earlier
    // lookups, and a missing file counts as an empty list.
    EXPECT_FALSE(utility.isExistChatFaceAtChatFaceList("face01"));

    utility.savePhotosAlbum({1, 2, 3});
    services->photoSaveSucceeds = false;
    utility.savePhotosAlbum({4});
    // The number after saveImage is the count of bytes handed over, 3 and then 1. Each save is
    // followed by its own outcome, and the second reports NO because the fake was told to fail.
    EXPECT_EQ(services->calls(), (std::vector<std::string>{"saveImage:3", "savePhotosAlbumSuc:YES", "saveImage:1",
                                                           "savePhotosAlbumSuc:NO"}));
}

// --- RSA of passwords --------------------------------------------------------------------------------------

TEST(SettingsPasswords, CurrentPasswordIsEncipheredAndEscapedAsAFormValue) {
    TestHome home;
    InstalledFake services;
    LMUitily utility;
    LogCapture log;
    EXPECT_FALSE(utility.getCurrentPassRSApass().ok());  // no current user

    services->password = "pa ss+word/密码";
    auto escaped = utility.getCurrentPassRSApass();
    ASSERT_TRUE(escaped.ok()) << escaped.error();
    // Base64 text can hold +, / and =, which have a meaning of their own in a form value; a +
    // would be read as a space. The escaped text must hold none of them, and no line breaks.
    EXPECT_EQ(escaped->find_first_of("+/=\r\n "), std::string::npos);
    auto plain = utility.getRSApass(*services->password);
    ASSERT_TRUE(plain.ok());
    // The two sides come from separate calls, so this relies on the same password giving the same
    // enciphered text each time.
    EXPECT_EQ(foundation::percentUnescape(*escaped), *plain);
    // 128 bytes is one RSA block of a 1024-bit key, whatever the length of the password. That is
    // also why the 1024 characters below cannot fit.
    EXPECT_EQ(foundation::base64Decode(*plain)->size(), 128u);

    EXPECT_FALSE(utility.getRSApass(std::string(1024, 'x')).ok());  // refused, not cut
    // Removed after calls that succeeded, so the certificate has to be read afresh for each
    // password, and the error has to name the file that is gone.
    fs::remove(home.resources() / "pubkeynew.cer");
    auto missing = utility.getRSApass("x");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("pubkeynew.cer"), std::string::npos);
    EXPECT_EQ(log.all().find("pa ss+word"), std::string::npos);
}

// --- Province table ---------------------------------------------------------------------------------------

TEST(SettingsProvinces, TableAndLookups) {
    TestHome home;
    LMUitily utility;
    defaults().setString("localizedString", "zh-Hans");
    const foundation::Json table = utility.getAdressConfigList();
    ASSERT_EQ(table.size(), 34u);
    // Cities per province in table order. The positions matter, because the lookups below hand
    // them out as indexes. Entries 31 and 32 have no cities, and the last one, 33, has 23.
    const int counts[] = {18, 18, 11, 11, 12, 14, 9, 13, 19, 13, 11, 17, 9, 11, 17, 18, 17,
                          14, 21, 14, 21, 40, 21, 9,  16, 7,  10, 14, 8, 5,  18, 0,  0,  23};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Each entry is an object with a single key, the province, whose value is the array of its
        // cities. This must hold before begin() can be taken as the whole entry.
        ASSERT_EQ(table[i].size(), 1u);
        EXPECT_EQ(table[i].begin().value().size(), static_cast<std::size_t>(counts[i])) << table[i].begin().key();
    }
    EXPECT_EQ(table[0]["北京"][0], "东城");
    EXPECT_EQ(table[0]["北京"][17], "延庆");
    EXPECT_EQ(utility.indexOfProvinceName("北京"), 0);
    EXPECT_EQ(utility.indexOfProvinceName("台湾"), 33);
    // An unknown name gives 0, the same as 北京, so a caller cannot tell the two apart by the index
    // alone.
    EXPECT_EQ(utility.indexOfProvinceName("火星"), 0);
    EXPECT_EQ(utility.indexOfCityName("海淀", 0), 7);
    EXPECT_EQ(utility.indexOfCityName("海淀", 1), 0);
    // The province index may be out of range at either end: 34 is one past the last entry and -1
    // lies before the first. Both give 0 like a city that is not found.
    EXPECT_EQ(utility.indexOfCityName("海淀", 34), 0);
    EXPECT_EQ(utility.indexOfCityName("海淀", -1), 0);

    defaults().setString("localizedString", "zh-Hant");
    const foundation::Json traditional = utility.getAdressConfigList();
    ASSERT_EQ(traditional.size(), 34u);
    EXPECT_EQ(traditional[0]["北京"][0], "東城");
    // The names change with the language but the order does not, so an index saved under one
    // language still points to the same province under the other.
    EXPECT_EQ(utility.indexOfProvinceName("臺灣"), 33);
    EXPECT_EQ(utility.indexOfCityName("門頭溝", 0), 8);
}

// --- Network state -------------------------------------------------------------------------------------------

TEST(SettingsNetwork, ProbeStoresTheType) {
    LMUitily utility;
    auto& reachability = foundation::Reachability::shared();
    reachability.setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(utility.examineNetWorkStatus(), 1);
    EXPECT_EQ(utility.networkType(), 1);
    reachability.setOverride(foundation::NetworkStatus::ReachableViaWWAN);
    // This probe only tells whether there is a network: mobile data gives 1 just as WiFi does. The
    // type 2 for mobile data comes from the change notification tested below.
    EXPECT_EQ(utility.examineNetWorkStatus(), 1);
    reachability.setOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_EQ(utility.examineNetWorkStatus(), 0);
    EXPECT_EQ(utility.networkType(), 0);
    // The reachability object is shared by the whole process, so a leftover override would decide
    // the result of later tests.
    reachability.setOverride(std::nullopt);
}

TEST(SettingsNetwork, ChangesReachTheMediaManagerAndTheDelegate) {
    TestHome home;
    InstalledFake services;
    LMUitily utility;
    utility.setSoundTipWhenWWAN(true);
    std::vector<int> posted;
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        kMYReachabilityChangedNotification, nullptr,
        [&](const foundation::Notification& n) { posted.push_back(*n.info<int>()); });

    utility.postReachabilityChangedNotification(2);
    EXPECT_TRUE(utility.isWWANStatu());
    utility.postReachabilityChangedNotification(2);
    // Turned off between two equal changes, so that the third one differs from the second only by
    // the missing vibration.
    utility.setSoundTipWhenWWAN(false);
    utility.postReachabilityChangedNotification(2);
    utility.postReachabilityChangedNotification(1);
    EXPECT_FALSE(utility.isWWANStatu());
    EXPECT_EQ(utility.networkType(), 1);
    // Observers hear about every call, even when the type is the same as before.
    EXPECT_EQ(posted, (std::vector<int>{2, 2, 2, 1}));
    // OnNetWorkStatus appears only when the type differs from the last one, so the repeated 2 does
    // not reach it. isWWANEnd comes first on each call, and isWWANStart follows only for type 2.
    // The vibration needs both type 2 and the sound switch.
    EXPECT_EQ(services->calls(),
              (std::vector<std::string>{"isWWANEnd", "isWWANStart", "playVibration", "OnNetWorkStatus:2",
                                        "isWWANEnd", "isWWANStart", "playVibration",
                                        "isWWANEnd", "isWWANStart",
                                        "isWWANEnd", "OnNetWorkStatus:1"}));
}

TEST(SettingsNetwork, NotifierDeliversOnTheMainLoop) {
    TestHome home;
    InstalledFake services;
    foundation::RunLoop& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    // With the virtual clock, advance(3) moves the loop's time by itself, so the checks run
    // without real waiting and at known moments.
    loop.useVirtualClock(true);
    auto& reachability = foundation::Reachability::shared();
    // Set before the notifier starts, so that the later switch to mobile data is a change and not
    // the first reading.
    reachability.setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    {
        // The inner block ends the utility's life before the override and the clock are put back,
        // so restoring them cannot reach a notifier that is still alive.
        LMUitily utility;
        ASSERT_TRUE(utility.detectionReachabilityChanged());
        ASSERT_TRUE(utility.startNotifier());  // once only
        loop.advance(3);
        reachability.setOverride(foundation::NetworkStatus::ReachableViaWWAN);
        loop.advance(3);
        loop.runUntilIdle();
        EXPECT_TRUE(utility.isWWANStatu());
        EXPECT_EQ(utility.networkType(), 2);
        utility.stopNotifier();
        reachability.setOverride(foundation::NetworkStatus::NotReachable);
        loop.advance(3);
        loop.runUntilIdle();
        EXPECT_EQ(utility.networkType(), 2);  // stopped: no more changes
    }
    const auto calls = services->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "OnNetWorkStatus:2"), calls.end());
    // The loss of the network was set only after stopNotifier(), so a 0 in the calls would mean
    // that the notifier went on after being stopped.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "OnNetWorkStatus:0"), calls.end());
    reachability.setOverride(std::nullopt);
    loop.useVirtualClock(false);
}

}  // namespace
