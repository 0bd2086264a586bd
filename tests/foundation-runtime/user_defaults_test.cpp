/*
 * Runs UserDefaults against real files in a temporary home: one file for ordinary values and one
 * for secrets. A typical test sets values through one instance, lets synchronize() or the
 * destructor write them, and then opens a second instance on the same two paths to see what
 * reached the disk. Other tests put bytes, a folder or a FIFO at the path first, and then check
 * the log and what is left there. Further tests cover change detection, threads that share an
 * instance, a write held up halfway, and the process-wide standard() store, which depends on the
 * current application home.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "tests/support/FifoReaderWatch.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <sys/stat.h>

using foundation::UserDefaults;
using lumora::testing::LogCapture;
using lumora::testing::TestHome;
using Json = UserDefaults::Json;

namespace {

// The members are initialised in the order they are declared, so home has to stay first: both
// paths are built from it.
class UserDefaultsTest : public ::testing::Test {
protected:
    TestHome home;
    std::filesystem::path file = home.home() / "Library/Preferences/defaults.json";
    std::filesystem::path secrets = home.home() / "Library/Preferences/secrets.json";

    // Makes a new store on the same two paths at each call. Opening again after the earlier
    // instance is gone stands for a restart of the application, since the files are then all that
    // carries values over.
    std::unique_ptr<UserDefaults> open() { return std::make_unique<UserDefaults>(file, secrets); }

    // Lists the names in the preferences folder that contain ".corrupt-". The folder must exist,
    // because directory_iterator throws otherwise. The order of the names is unspecified.
    std::vector<std::string> setAside() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            std::string name = entry.path().filename().string();
            if (name.find(".corrupt-") != std::string::npos) names.push_back(name);
        }
        return names;
    }
};

TEST_F(UserDefaultsTest, TypedValuesSurviveARestart) {
    // A whole number of seconds, so the comparison after the restart does not depend on how finely
    // a date is stored.
    auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    {
        // The inner block ends the first instance before the second one opens, so the values
        // checked below can only come from the files.
        auto defaults = open();
        defaults->setBool("isFirstLAUNCH", true);
        defaults->setInteger("switchAudio", 1);
        // This is -(2^53 + 1), which a double cannot hold: a detour through floating point would
        // come back as -9007199254740992.
        defaults->setInteger("big", -9007199254740993LL);
        defaults->setDouble("ratio", 0.25);
        defaults->setString("UDID", "小明");
        defaults->setData("blob", {0x00, 0xff, 0x10});
        defaults->setObject("AppleLanguages", Json::array({"zh-Hant", "en"}));
        // JSON text has no binary type. The nested bytes must still be binary after the restart,
        // so the file has to keep them apart from an array of numbers, even inside a dictionary.
        defaults->setObject("NimbraChirpletAuthData", Json{{"UserIDKey", "42"}, {"nested", Json::binary({1, 2})}});
        defaults->setDate("periousDeleteTemporary", when);
        EXPECT_TRUE(defaults->synchronize());
    }
    auto defaults = open();
    EXPECT_TRUE(defaults->boolForKey("isFirstLAUNCH"));
    EXPECT_EQ(defaults->integerForKey("switchAudio"), 1);
    EXPECT_EQ(defaults->integerForKey("big"), -9007199254740993LL);
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("ratio"), 0.25);
    EXPECT_EQ(defaults->stringForKey("UDID"), "小明");
    EXPECT_EQ(defaults->dataForKey("blob"), (std::vector<uint8_t>{0x00, 0xff, 0x10}));
    EXPECT_EQ(defaults->arrayForKey("AppleLanguages"), Json::array({"zh-Hant", "en"}));
    auto auth = defaults->dictionaryForKey("NimbraChirpletAuthData");
    // Stops the test here if the dictionary is missing, as the next lines dereference the
    // optional.
    ASSERT_TRUE(auth);
    EXPECT_EQ((*auth)["UserIDKey"], "42");
    EXPECT_TRUE((*auth)["nested"].is_binary());
    EXPECT_EQ(defaults->dateForKey("periousDeleteTemporary"), when);
    EXPECT_FALSE(defaults->dictionaryForKey("periousDeleteTemporary"));  // a date is no dictionary
}

TEST_F(UserDefaultsTest, LenientReadersAndMissingKeys) {
    // One stored value and what each of the four typed readers has to make of it.
    struct Case {
        Json stored;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        // nullopt means that the value has no text form, which differs from "", the result for a
        // stored empty string.
        std::optional<std::string> asString;
    };
    // Numbers read from the front of a text: "12abc" gives 12, and "YES" gives 0 although it is
    // true as a boolean. 2.75 loses its fraction as an integer and becomes 2. A stored true has no
    // text form, while a stored 0 reads as "0".
    const Case cases[] = {
        {Json(), false, 0, 0, std::nullopt},  // missing
        {true, true, 1, 1, std::nullopt},
        {0, false, 0, 0, "0"},
        {7, true, 7, 7, "7"},
        {2.75, true, 2, 2.75, "2.75"},
        {"YES", true, 0, 0, "YES"},
        {"true", true, 0, 0, "true"},
        {"12abc", true, 12, 12, "12abc"},
        {" -3", true, -3, -3, " -3"},
        {"no", false, 0, 0, "no"},
        {"", false, 0, 0, ""},
        {Json::array({1}), false, 0, 0, std::nullopt},
    };
    auto defaults = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // Every row uses the same key, so each value also replaces one of another type. The first
        // row stores a null, which must read like a key that was never set.
        defaults->setObject("k", c.stored);
        EXPECT_EQ(defaults->boolForKey("k"), c.asBool);
        EXPECT_EQ(defaults->integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("k"), c.asDouble);
        EXPECT_EQ(defaults->stringForKey("k"), c.asString);
    }
    // The array of the last row is still stored at this point, so the null below shows that the
    // removal worked.
    defaults->removeObjectForKey("k");
    EXPECT_TRUE(defaults->objectForKey("k").is_null());
    EXPECT_FALSE(defaults->dataForKey("k"));
    EXPECT_FALSE(defaults->dateForKey("k"));
}

TEST_F(UserDefaultsTest, SecretsLiveInAnOwnerOnlyFileOfTheirOwn) {
    {
        auto defaults = open();
        defaults->setString("UDID", "alice");
        defaults->setString("Password", "hunter2");
        defaults->setString("chirpletPassword", "p@ss");
        // The key is registered before its value is set, so the value is already known to be
        // secret when it is written. The two password keys above need no registration.
        defaults->addSecretKey("SavedAccessHTTPBody");
        defaults->setString("SavedAccessHTTPBody", "oauth_token=abc");
        ASSERT_TRUE(defaults->synchronize());
    }
    std::string publicText = lumora::testing::readFile(file);
    // Shows that the public file was written and read; without this, the searches below would also
    // succeed on an empty text.
    EXPECT_NE(publicText.find("alice"), std::string::npos);
    for (const char* secret : {"hunter2", "p@ss", "oauth_token"}) EXPECT_EQ(publicText.find(secret), std::string::npos);
    EXPECT_NE(lumora::testing::readFile(secrets).find("hunter2"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(secrets.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. What remains must be 0600: read and write
    // for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A caller names only the key. The new instance has to find one value in the secrets file and
    // the other in the public file.
    auto defaults = open();
    EXPECT_EQ(defaults->stringForKey("Password"), "hunter2");
    EXPECT_EQ(defaults->stringForKey("UDID"), "alice");
}

TEST_F(UserDefaultsTest, ASecretFoundInThePublicFileMovesToTheSecretsFile) {
    // Written by hand to get a state that setString would not produce: a password among the public
    // values.
    lumora::testing::writeFile(file, R"({"format":"lumora-defaults","version":1,"values":{"Password":"old","tipUnread":false}})");
    auto defaults = open();
    EXPECT_EQ(defaults->stringForKey("Password"), "old");
    // There is no synchronize() and the instance is still open, so the move must have reached both
    // files by the time the value has been read.
    EXPECT_EQ(lumora::testing::readFile(file).find("old"), std::string::npos);
    EXPECT_NE(lumora::testing::readFile(secrets).find("old"), std::string::npos);
}

TEST_F(UserDefaultsTest, ADamagedFileIsReportedAndSetAsideNotSilentlyReplaced) {
    // Four kinds of damage: JSON that breaks off, bytes that are not JSON, a version number other
    // than 1, and valid JSON whose top level is an array instead of an object.
    const std::string damaged[] = {
        R"({"format":"lumora-defaults","version":1,"values":{"UDID":"al)",  // truncated
        "garbage\x01",
        R"({"format":"lumora-defaults","version":2,"values":{}})",  // from a newer build
        R"([1,2,3])",
    };
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(bytes);
        // Removes the whole folder and not just the file, so that a copy set aside for the
        // previous row is not counted in this one.
        std::filesystem::remove_all(file.parent_path());
        lumora::testing::writeFile(file, bytes);
        // Starts before open(), because the damage is met while the store loads.
        LogCapture log;
        {
            auto defaults = open();
            // Nothing is salvaged: the truncated text does contain the beginning of a UDID, but
            // the key must read as missing.
            EXPECT_TRUE(defaults->objectForKey("UDID").is_null());
            defaults->setString("UDID", "bob");
            EXPECT_TRUE(defaults->synchronize());
        }
        EXPECT_TRUE(log.contains("is damaged")) << log.all();
        auto aside = setAside();
        // Exactly one copy per damaged file. The assertion also guards aside[0] on the next line.
        ASSERT_EQ(aside.size(), 1u);
        // The copy must hold the original bytes unchanged, so that the contents can still be
        // recovered by hand.
        EXPECT_EQ(lumora::testing::readFile(file.parent_path() / aside[0]), bytes);
        EXPECT_EQ(open()->stringForKey("UDID"), "bob");
    }
}

// What stands where the file should be and is not a regular file is neither read nor
// written over; a FIFO is not even opened (the open would wait for a writer).
TEST_F(UserDefaultsTest, AnUnreadableFileIsNeverWrittenOver) {
    // make puts the obstacle in place and tells whether that worked, kind is the word expected in
    // the log, and type is what must still be there at the end.
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* kind;
        std::filesystem::file_type type;
    };
    const Case cases[] = {
        {"a folder", [&] { return std::filesystem::create_directories(file); }, "a folder",
         std::filesystem::file_type::directory},
        {"a FIFO", [&] { return ::mkfifo(file.c_str(), 0600) == 0; }, "a FIFO", std::filesystem::file_type::fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        // Only the parent folder is made here. mkfifo does not create parents, and
        // create_directories returns true only if it made something, so the path itself must still
        // be free.
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(c.make());
        lumora::testing::FifoReaderWatch readers(file);  // never a reader of a folder
        LogCapture log;
        auto defaults = open();
        // Gives synchronize() something to write, so that its false means a refused write and not
        // an idle one.
        defaults->setBool("tipUnread", true);
        EXPECT_FALSE(defaults->synchronize());
        // Closing also writes unsaved changes, so the obstacle is examined only after the
        // destructor has had its chance to replace it.
        defaults.reset();
        // symlink_status looks at the entry itself without opening it, so this check does not add
        // a reader to the FIFO.
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), c.type);
        EXPECT_TRUE(log.contains(file.string() + " is not a regular file (" + c.kind + ")")) << log.all();
        EXPECT_TRUE(log.contains("will not be written over"));
        EXPECT_EQ(readers.readersSeen(), 0) << "someone opened the file";
    }
}

TEST_F(UserDefaultsTest, OnlyAChangedValueIsWrittenAgain) {
    // A value stored over itself leaves the store clean: the next synchronize leaves the
    // file alone (here replaced by a marker the defaults never read back).
    struct Case {
        // first sets up the stored state, second is the change under test, and written tells
        // whether second must lead to a new write.
        const char* what;
        std::function<void(UserDefaults&)> first, second;
        bool written;
    };
    // Both helpers capture the value by copy, since the returned function runs long after the
    // helper has returned.
    const auto integer = [](int64_t v) { return [v](UserDefaults& d) { d.setInteger("key", v); }; };
    const auto object = [](Json v) { return [v](UserDefaults& d) { d.setObject("key", v); }; };
    // Equality here includes the type: true or 1.0 in place of the integer 1 is a change, although
    // the numbers are equal. A list counts as the same when its elements are.
    const Case cases[] = {
        {"same integer", integer(1), integer(1), false},
        {"same text", object("a"), object("a"), false},
        {"same list", object(Json::array({1, "x", 0.5})), object(Json::array({1, "x", 0.5})), false},
        {"same data", [](UserDefaults& d) { d.setData("key", {0, 1}); },
         [](UserDefaults& d) { d.setData("key", {0, 1}); }, false},
        {"same secret", [](UserDefaults& d) { d.setString("Password", "pw"); },
         [](UserDefaults& d) { d.setString("Password", "pw"); }, false},
        {"removing what is absent", [](UserDefaults&) {}, [](UserDefaults& d) { d.removeObjectForKey("key"); }, false},
        {"other integer", integer(1), integer(2), true},
        {"boolean for the integer", integer(1), [](UserDefaults& d) { d.setBool("key", true); }, true},
        {"fraction for the integer", integer(1), [](UserDefaults& d) { d.setDouble("key", 1.0); }, true},
        {"removed", integer(1), [](UserDefaults& d) { d.removeObjectForKey("key"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files go, so no row starts with the values or the marker of the one before.
        std::filesystem::remove(file);
        std::filesystem::remove(secrets);
        auto defaults = open();
        c.first(*defaults);
        ASSERT_TRUE(defaults->synchronize());
        // The store does not notice this replacement from outside. A marker that survives the next
        // synchronize() therefore proves that the file was not written.
        for (const auto& written : {file, secrets}) lumora::testing::writeFile(written, "marker");
        // The counter belongs to the class, not to an instance. It is read right before the second
        // step, so a difference comes from that step alone; only whether it moved matters, not by
        // how much.
        const uint64_t generation = UserDefaults::generation();
        c.second(*defaults);
        EXPECT_EQ(UserDefaults::generation() != generation, c.written);
        ASSERT_TRUE(defaults->synchronize());
        // Either file counts, because a password goes to the secrets file and the other keys to
        // the public one.
        const bool rewritten =
            lumora::testing::readFile(file) != "marker" || lumora::testing::readFile(secrets) != "marker";
        EXPECT_EQ(rewritten, c.written);
        defaults.reset();
    }
    // A whole number read back from the file is the same as the one stored again.
    lumora::testing::writeFile(file, UserDefaults::serializeValues(Json{{"switchVedio", 1}}));
    auto defaults = open();
    // Written only after open(), so the test relies on the constructor having read the file: a
    // load on first use would meet the marker instead of the stored 1.
    lumora::testing::writeFile(file, "marker");
    defaults->setInteger("switchVedio", 1);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(lumora::testing::readFile(file), "marker");
}

TEST_F(UserDefaultsTest, UnsavedChangesAreWrittenWhenClosed) {
    // The temporary instance is destroyed at the end of this statement. There is no synchronize(),
    // so the value can reach the next instance only through the write on closing.
    open()->setString("localizedString", "zh-Hant");
    EXPECT_EQ(open()->stringForKey("localizedString"), "zh-Hant");
}

TEST_F(UserDefaultsTest, ThreadsShareOneInstanceSafely) {
    auto defaults = open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the thread runs; everything else
        // is shared by reference.
        threads.emplace_back([&, t] {
            const std::string key = "counter" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                defaults->setInteger(key, i);
                // All four threads write this key. Each ends with i = 199, so whichever comes last
                // leaves "199" and the result does not depend on the schedule.
                defaults->setString("Password", std::to_string(i));
                (void)defaults->boolForKey("tipUnread");
                // Happens at i = 0, 50, 100 and 150, so writes to the disk overlap with the
                // setters of the other threads.
                if (i % 50 == 0) defaults->synchronize();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(defaults->synchronize());
    defaults.reset();
    auto reopened = open();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(reopened->integerForKey("counter" + std::to_string(t)), 199);
    EXPECT_EQ(reopened->stringForKey("Password"), "199");
}

TEST_F(UserDefaultsTest, ReadersAndSettersDoNotWaitForAWriteOnTheDisk) {
    // The disk is held in the middle of a synchronize on another thread; a setter and a reader
    // (as the room's dispatch does) still finish, and what they set reaches the next write.
    auto defaults = open();
    defaults->setInteger("first", 1);
    // Two signals in opposite directions: writing tells the test that the write has begun, and
    // release lets that write go on.
    std::promise<void> writing;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool once = true;
    foundation::setWriteProbeForTesting([&](const std::filesystem::path&) {
        // exchange returns the old value, so only the first write is held. A later one has to pass
        // straight through, since a second set_value() on the same promise throws.
        if (!std::exchange(once, false)) return;
        writing.set_value();
        released.wait();
    });
    std::thread writer([&] { EXPECT_TRUE(defaults->synchronize()); });
    // Without this wait the setter could finish before the write has started, and the test would
    // prove nothing.
    writing.get_future().wait();
    // The async policy forces a thread of its own. A deferred task would not start until get(),
    // and wait_for would never report it as ready.
    auto setter = std::async(std::launch::async, [&] {
        defaults->setBool("switchVedio", true);
        return defaults->boolForKey("switchVedio");
    });
    // A generous bound: on the old code the setter waits until the write is released.
    const bool finished = setter.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The write is released whether or not the setter finished. Otherwise a failure would leave
    // join() waiting for ever instead of being reported.
    release.set_value();
    writer.join();
    // The probe refers to local variables of this test, so it must be gone before they are.
    foundation::setWriteProbeForTesting(nullptr);
    EXPECT_TRUE(finished) << "the setter waited for the disk";
    EXPECT_TRUE(setter.get());
    // The boolean was set while the first write was under way. It must still count as unsaved, so
    // that this second write picks it up.
    ASSERT_TRUE(defaults->synchronize());
    defaults.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->integerForKey("first"), 1);
    EXPECT_TRUE(reopened->boolForKey("switchVedio"));
}

TEST_F(UserDefaultsTest, StandardFollowsTheApplicationHome) {
    // standard() takes no path. That it creates the fixture's file shows that it follows the home
    // set up by TestHome.
    UserDefaults::standard().setString("UDID", "first-home");
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_TRUE(std::filesystem::exists(file));
    {
        // A second TestHome becomes the application home for this block, so the same call must now
        // answer from a store that has no UDID.
        TestHome other;
        EXPECT_FALSE(UserDefaults::standard().stringForKey("UDID"));
    }
    // Names the first home explicitly, so the last check does not depend on what the inner
    // TestHome leaves behind when it ends.
    foundation::paths::setHomeOverride(home.home());
    EXPECT_EQ(UserDefaults::standard().stringForKey("UDID"), "first-home");
}

}  // namespace
