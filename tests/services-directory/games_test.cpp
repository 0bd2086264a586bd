// Egg game, pay checks, top lists, roses and the start image of the show-wall manager
// against the simulated service.
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/services-directory/DirectoryTestSupport.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using namespace directory_test;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs the show-wall manager's calls against the simulated service and checks the recorded
// requests, the callbacks on the recording wall and, for the start image, the stored file and
// defaults. A case resets the service, replaces the recorder, sends, waits for its callbacks and
// then compares. For roses the manager's cipher is checked twice, against blocks made by the
// openssl tool and by what the service deciphers. The rose and start-image tests also depend on
// the logged-in user, the key file in the test home and the user defaults, so they set these up
// before sending.
class GamesTest : public DirectoryTest {
protected:
    // Raw RSA of one block (the bytes, zero-padded to the key size) by the openssl tool.
    std::string opensslBlock(const std::string& piece) {
        // Without RSA padding the tool takes only input as long as the key, 128 bytes here. A
        // piece of 32 characters is therefore written with 96 zero bytes after it.
        const std::filesystem::path input = home().root() / "piece.bin";
        std::string padded = piece;
        padded.resize(128, '\0');
        lumora::testing::writeFile(input, padded);
        // The key is read from the source tree and not from the test home, because another test
        // deletes the copy in the home. With no output file named, the result comes through the
        // pipe.
        const std::string command = "openssl pkeyutl -encrypt -pubin -inkey " +
                                    (std::filesystem::path(lumora::testing::sourceDir()) / "resources/pubkeynew.cer").string() +
                                    " -pkeyopt rsa_padding_mode:none -in " + input.string();
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            ::pclose(pipe);
        }
        // If the tool cannot be started or fails, the text is not 128 bytes long. The caller
        // asserts that size first, so a missing tool is not mistaken for a wrong cipher.
        return out;
    }

    // The blocks of joined Base64 texts of 128 bytes each (172 characters, line breaks aside).
    static std::vector<std::string> base64Blocks(const std::string& text) {
        std::string compact;
        for (char c : text) {
            if (c != '\r' && c != '\n') compact.push_back(c);
        }
        std::vector<std::string> blocks;
        // 128 bytes are 42 groups of three and two bytes over, so 43 groups of four characters,
        // 172 in all. Each block was encoded separately and ends in its own padding, so the joined
        // text has to be cut before decoding.
        for (size_t at = 0; at < compact.size(); at += 172) {
            foundation::Outcome<std::string> bytes = foundation::base64Decode(compact.substr(at, 172));
            // A block that cannot be decoded becomes an empty text instead of being dropped. The
            // number of blocks stays right, and the comparison fails at the block concerned.
            blocks.emplace_back(bytes ? bytes.value() : std::string());
        }
        return blocks;
    }
};

// --- Egg game ------------------------------------------------------------------------------------------

TEST_F(GamesTest, EggRequestsAreSignedWithTheSaltAndTheirBodiesPassedUnparsed) {
    struct Case {
        const char* name;
        std::function<void(LMOtherWebClientManager&)> send;
        std::string page;
        std::string event;
        // The result expected inside the answer. Cashing out a new egg is refused by the game with
        // "fail", yet this is an ordinary answer and reaches the same callback as a success.
        std::string result;  // of a new egg
    };
    const Case cases[] = {
        {"state", [](auto& m) { m.getUserEggState("900001", "10001"); }, "get_useregg.php", "OnUserEggState", "success"},
        {"smash", [](auto& m) { m.beginEggCheck("900001", "10001"); }, "egg_check.php", "OnBeginEggCheck", "success"},
        {"cash out", [](auto& m) { m.endEggCheck("900001", "10001"); }, "get_paycash.php", "OnEndEggCheck", "fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        wall = OtherRecorder();
        c.send(other());
        waitForAnswer();
        EXPECT_EQ(wall.events, std::vector<std::string>{c.event});
        const nlohmann::json records = webRequests("roomWeb", "eggmobile/" + c.page);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["method"], "POST");
        const Pairs form = pairs(records[0]["form"]);
        ASSERT_EQ(form.size(), 4u);
        EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"user_id", "900001"}));
        EXPECT_EQ(form[1].first, "md");
        EXPECT_EQ(form[1].second, records[0]["expectedMd"]) << "MD5 of the user id and the egg salt";
        // The digest is also worked out here from the user id and the salt. The line before only
        // shows that manager and service agree; this one would notice if both changed together.
        EXPECT_EQ(form[1].second, foundation::md5Hex(std::string("900001") + kEggSalt));
        EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"pid", "12"}));
        EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"roomid", "10001"}));
        ASSERT_TRUE(wall.texts[0]);
        // The manager hands over the body as text without reading it, so the test parses it itself
        // to look at the result and the room.
        const foundation::Json body = foundation::json::parse(*wall.texts[0]).value();
        EXPECT_EQ(foundation::json::stringValue(body, "result"), c.result);
        EXPECT_EQ(foundation::json::stringValue(body, "roomid"), "10001");
    }
}

TEST_F(GamesTest, AFailedEggOrTopListRequestGivesNilThenTheNetworkError) {
    struct Case {
        const char* name;
        std::function<void(LMOtherWebClientManager&)> send;
        std::string route;
        // The callback that gets nil before the error is told. An empty text marks the calls that
        // have no such callback and report the error alone.
        std::string event;
    };
    const Case cases[] = {
        {"egg state", [](auto& m) { m.getUserEggState("900001", "10001"); }, "roomWeb/eggmobile/get_useregg.php",
         "OnUserEggState"},
        {"smash", [](auto& m) { m.beginEggCheck("900001", "10001"); }, "roomWeb/eggmobile/egg_check.php",
         "OnBeginEggCheck"},
        {"cash out", [](auto& m) { m.endEggCheck("900001", "10001"); }, "roomWeb/eggmobile/get_paycash.php",
         "OnEndEggCheck"},
        {"top list", [](auto& m) { m.getListWithTypeId(1, 2); }, "roomWeb/ios/list/get_giftconsume_list.php",
         "OnTopList"},
        {"pay check: the error only", [](auto& m) { m.selectPayChecks("900001", "10001"); },
         "client/chat/paychecks_v_3_xml.php", ""},
        {"start image description: the error only", [](auto& m) { m.getDefautImageData(); },
         "portal/html/urlMessage.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        wall = OtherRecorder();
        script({{"route", c.route}, {"fault", "500"}});
        c.send(other());
        // Calls with a callback of their own give two events and the others one. Waiting for the
        // exact number keeps the comparison from running between the nil and the error.
        waitForAnswer(c.event.empty() ? 1 : 2);
        std::vector<std::string> expected;
        if (!c.event.empty()) expected.push_back(c.event);
        expected.push_back("OnGetSpaceAllErrorCode");
        EXPECT_EQ(wall.events, expected);
        // Top lists are recorded apart from texts, together with the type and period asked, so a
        // screen can tell which list failed although the list itself is nil.
        if (c.event == "OnTopList") {
            EXPECT_EQ(wall.topLists[0], std::nullopt);
            EXPECT_EQ(wall.topAsked[0].listType, 1);
            EXPECT_EQ(wall.topAsked[0].period, 2);
        } else if (!c.event.empty()) {
            EXPECT_EQ(wall.texts[0], std::nullopt);
        }
        EXPECT_EQ(wall.errors.back(),
                  (std::pair<std::string, std::string>{"-1", "无法连接网络，请配置您的网络重新尝试！"}));
    }
}

// --- Pay checks ------------------------------------------------------------------------------------------

TEST_F(GamesTest, PayChecksReadTheLastWageElementOrNil) {
    struct Case {
        const char* name;
        bool query;
        bool wage;
    };
    for (const Case& c : {Case{"query", true, true}, Case{"query without wage", true, false},
                          Case{"collect", false, true}, Case{"collect without wage", false, false}}) {
        SCOPED_TRACE(c.name);
        resetService();
        wall = OtherRecorder();
        // The switch is set after the reset and before the request, so it holds for this row's
        // answer. The service then replies without a wage element, which is not a network error.
        if (!c.wage) webCommand("payChecks", {{"wage", false}});
        if (c.query) {
            other().selectPayChecks("900001", "10001");
        } else {
            other().getPayChecks("900001", "10001");
        }
        waitForAnswer();
        const nlohmann::json records = webRequests("client", "chat/paychecks_v_3_xml.php");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["method"], "GET");
        if (c.query) {
            // Both calls use the same page and differ only in the query: hall and user ask for the
            // state, while hid, uid and recive=1 collect the pay.
            EXPECT_EQ(pairs(records[0]["query"]), (Pairs{{"hall", "10001"}, {"user", "900001"}}));
            EXPECT_EQ(wall.events, std::vector<std::string>{"OnSelectPayCheck"});
            if (c.wage) {
                // The query passes on the whole wage element as an object of eight entries, with
                // its values kept as texts. Without the element the callback still comes, with
                // null.
                const foundation::Json& wage = wall.replies[0];
                EXPECT_EQ(wage.size(), 8u);
                EXPECT_EQ(foundation::json::stringValue(wage, "total_room_fund"), "1000");
                EXPECT_EQ(foundation::json::stringValue(wage, "is_receive"), "0");
            } else {
                EXPECT_TRUE(wall.replies[0].is_null());
            }
        } else {
            EXPECT_EQ(pairs(records[0]["query"]), (Pairs{{"hid", "10001"}, {"uid", "900001"}, {"recive", "1"}}));
            EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetPayCheck"});
            // Collecting passes on two separate texts, the result and the message. Both are nil
            // when the wage element is missing, so a receiver has to allow for that.
            EXPECT_EQ(wall.texts[0], c.wage ? std::optional<std::string>("1") : std::nullopt);
            EXPECT_EQ(wall.texts[1], c.wage ? std::optional<std::string>("领取成功") : std::nullopt);
        }
    }
}

// --- Top lists ---------------------------------------------------------------------------------------------

TEST_F(GamesTest, TopListsBecomeUsersOrRoomsWithTheirTypeAndPeriod) {
    struct Case {
        int type;
        int period;
        std::string page;
        std::string period_name;
    };
    // The type selects the page and the period the word in its query, so type 2 with period 3 asks
    // the login list with type=year.
    const Case cases[] = {{0, 0, "get_recharge_list.php", "day"},
                          {1, 1, "get_giftconsume_list.php", "week"},
                          {2, 3, "get_LoginTimes_list.php", "year"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        resetService();
        wall = OtherRecorder();
        other().getListWithTypeId(c.type, c.period);
        waitForAnswer();
        EXPECT_EQ(wall.topAsked[0].listType, c.type);
        EXPECT_EQ(wall.topAsked[0].period, c.period);
        const nlohmann::json records = webRequests("roomWeb", "ios/list/" + c.page);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(pairs(records[0]["query"]), (Pairs{{"type", c.period_name}}));
        ASSERT_TRUE(wall.topLists[0]);
        const auto& items = *wall.topLists[0];
        // Types 0 and 1 give users and type 2 gives rooms, all through one list of a common base
        // type. The cast yields null for the wrong kind, which the assertion after it catches
        // before use.
        if (c.type < 2) {
            const auto first = std::dynamic_pointer_cast<LMUserItem>(items[0]);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->ID(), c.type == 0 ? 900001 : 900003);
            EXPECT_EQ(first->name(), c.type == 0 ? "富豪甲" : "送礼王");
            EXPECT_EQ(first->picUrl(), root("photos") + (c.type == 0 ? "user/900001.png" : "user/900003.png"));
            // The points used belong to the gift list only; on the recharge list the value has to
            // be absent, not zero or empty.
            EXPECT_EQ(first->usePoint(), c.type == 1 ? std::optional<std::string>("5600") : std::nullopt);
            if (c.type == 0) {
                const auto second = std::dynamic_pointer_cast<LMUserItem>(items[1]);
                EXPECT_EQ(second->ID(), 900002) << "a numeric id";
            }
        } else {
            ASSERT_EQ(items.size(), 2u);
            const auto first = std::dynamic_pointer_cast<LMRoomItem>(items[0]);
            const auto second = std::dynamic_pointer_cast<LMRoomItem>(items[1]);
            ASSERT_TRUE(first && second);
            EXPECT_EQ(first->ID(), 10001);
            // For this yearly list the expected number is 35 times 365, that is 12775.
            EXPECT_EQ(first->curUser(), 35 * 365);
            EXPECT_EQ(first->picURL(), root("photos") + "room/10001.jpg");
            EXPECT_EQ(second->ID(), 10002);
            // A room whose pic is null gets an address made from the configured picture base and
            // its own ID, here ending in 10002.jpg.
            EXPECT_EQ(second->picURL(), LMServiceConfig::activityPictureBase() + "10002.jpg") << "a null pic";
            EXPECT_EQ(second->name(), "夜色 & 星光");
        }
    }

    // A list type or period outside the pages sends nothing.
    resetService();
    // One step outside each limit: type 3 is past the last type 2, period 4 is past the last
    // period 3, and -1 is below the first type. The reset before makes the expected record count
    // zero.
    other().getListWithTypeId(3, 0);
    other().getListWithTypeId(0, 4);
    other().getListWithTypeId(-1, 0);
    settle(0.05);
    EXPECT_TRUE(webRequests("roomWeb").empty());
}

// --- Roses -------------------------------------------------------------------------------------------------

TEST_F(GamesTest, ARoseTextIsEncipheredInPiecesOfThirtyTwoAsTheOpensslToolDoes) {
    struct Case {
        size_t length;
        size_t blocks;
    };
    // The number of blocks is the length divided by 32, rounded up: 70 gives pieces of 32, 32 and
    // 6, while 33 needs a second block for a single character.
    for (const Case& c : {Case{70, 3}, Case{32, 1}, Case{33, 2}, Case{1, 1}}) {
        SCOPED_TRACE(c.length);
        std::string text;
        // The letters run on through the alphabet, so pieces differ: the first starts with A, the
        // second with G as 32 % 26 is 6, and the third with M as 64 % 26 is 12. Blocks in the
        // wrong order would show.
        for (size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('A' + i % 26));
        const std::optional<std::string> enciphered = other().getRsaPassWord(text);
        ASSERT_TRUE(enciphered);
        const std::vector<std::string> blocks = base64Blocks(*enciphered);
        ASSERT_EQ(blocks.size(), c.blocks);
        for (size_t block = 0; block < c.blocks; ++block) {
            // Raw RSA adds nothing random, so the same piece and key give the same bytes each time
            // and the two results can be compared directly. substr shortens the last piece by
            // itself.
            const std::string expected = opensslBlock(text.substr(block * 32, 32));
            ASSERT_EQ(expected.size(), 128u) << "openssl ran";
            EXPECT_EQ(blocks[block], expected) << "block " << block;
        }
    }
    EXPECT_FALSE(other().getRsaPassWord(""));

    // A 70-character message in three blocks, as the service reads it.
    std::string message = R"({"user_id":900001,"random":"1400000000","pid":12,"amount":5,"pwd":""})";
    // The text has 69 characters, and size - 2 is the place between the quotes of the empty pwd.
    // One f goes in there, which makes 70 and keeps the JSON valid, so the third piece has 6
    // characters.
    message.insert(message.size() - 2, 70 - message.size(), 'f');
    ASSERT_EQ(message.size(), 70u);
    const std::optional<std::string> enciphered = other().getRsaPassWord(message);
    ASSERT_TRUE(enciphered);
    foundation::HttpRequest post{.url = root("rose") + "fcgi-bin/GrabTopRoseRank.fcgi"};
    post.formFields = {{"msg", *enciphered}, {"version", "3.0.814.0"}};
    EXPECT_EQ(foundation::HttpClient::shared().sendSynchronously(post).status, 200);
    const nlohmann::json record = webRequests("rose", "fcgi-bin/GrabTopRoseRank.fcgi")[0];
    // The service must get back the pieces that were cut, at 0, 32 and 64. The amount read from
    // the joined message shows that the pieces were put together in order.
    EXPECT_EQ(record["rosePieces"], (nlohmann::json{message.substr(0, 32), message.substr(32, 32), message.substr(64)}));
    EXPECT_EQ(record["roseMessage"]["amount"], 5);
}

TEST_F(GamesTest, RosesAreSentEncipheredAndTheServiceReadsThem) {
    const auto user = logIn();
    other().getUserFlowerGiving(kUserID, "900003", "5");
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetUserFlowerGiveRose"});
    EXPECT_TRUE(foundation::json::boolValue(wall.replies[0], "result"));
    EXPECT_EQ(foundation::json::intValue(wall.replies[0], "f_remain"), 15);
    nlohmann::json record = webRequests("rose", "fcgi-bin/GiveRose.fcgi")[0];
    EXPECT_EQ(record["method"], "POST");
    Pairs form = pairs(record["form"]);
    ASSERT_EQ(form.size(), 2u);
    EXPECT_EQ(form[0].first, "msg");
    EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"version", "3.0.814.0"}));
    nlohmann::json message = record["roseMessage"];
    EXPECT_EQ(message["f_user"], kUserID);
    // The nickname is percent-encoded UTF-8 inside the message: 小 is E5 B0 8F and 明 is E6 98 8E.
    // This keeps the text to be enciphered in plain ASCII.
    EXPECT_EQ(message["f_nick"], "%E5%B0%8F%E6%98%8E");
    // The receiver and the amount are passed in as texts but stand in the message as numbers.
    EXPECT_EQ(message["t_user"], 900003);
    EXPECT_EQ(message["pid"], 12);
    EXPECT_EQ(message["amount"], 5);
    EXPECT_TRUE(record["pwdValid"].get<bool>()) << "MD5 of the password";
    const std::string random = message["random"].get<std::string>();
    EXPECT_FALSE(random.empty());
    EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos);
    // The pieces the service deciphered: 32 characters each but the last.
    const nlohmann::json pieces = record["rosePieces"];
    // At least two pieces are needed for the loop below to check anything. It stops before the
    // last piece, which may be shorter than 32.
    ASSERT_GE(pieces.size(), 2u);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].get<std::string>().size(), 32u);
    EXPECT_LE(pieces.back().get<std::string>().size(), 32u);

    wall = OtherRecorder();
    // The service is not reset between the three calls, only the recorder is replaced. The records
    // are therefore told apart by path, and wall.replies[0] is the reply of the latest call.
    other().getUserFlowerGrabtop(kUserID, "30", 1);
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetUserFlowerGrabTopRoseRank"});
    EXPECT_EQ(foundation::json::intValue(wall.replies[0], "cur"), 30);
    message = webRequests("rose", "fcgi-bin/GrabTopRoseRank.fcgi")[0]["roseMessage"];
    EXPECT_EQ(message["user_id"], kUserID);
    EXPECT_EQ(message["type"], 1);
    EXPECT_EQ(message["amount"], 30);

    wall = OtherRecorder();
    other().getUserFlowerInfo(kUserID);
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetUserFlowerInfo"});
    EXPECT_EQ(foundation::json::intValue(wall.replies[0], "top1"), 999);
    record = webRequests("rose", "fcgi-bin/QueryRoseRankingList.fcgi")[0];
    // Reading the roses needs no enciphered message: it is a plain GET with the user id as its
    // only field.
    EXPECT_EQ(record["method"], "GET");
    EXPECT_EQ(pairs(record["query"]), (Pairs{{"uid", std::to_string(kUserID)}}));
}

TEST_F(GamesTest, ARoseMessageThatCannotBeEncipheredIsNotSentAndTheScreenIsTold) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no key", [&] { std::filesystem::remove(home().resources() / "pubkeynew.cer"); }},
        {"nobody logged in", [&] { web().setCurrentUserItem(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        wall = OtherRecorder();
        logIn();
        // This runs after the login, because one row takes the logged-in user away again; done
        // earlier, the login would undo it.
        c.prepare();
        other().getUserFlowerGiving(kUserID, "900003", "5");
        other().getUserFlowerGrabtop(kUserID, "5", 0);
        // Both calls must report on their own, so two errors are awaited. The short wait further
        // down then gives a wrongly sent message time to show up at the service.
        waitForAnswer(2);
        EXPECT_EQ(wall.events, (std::vector<std::string>{"OnGetSpaceAllErrorCode", "OnGetSpaceAllErrorCode"}));
        EXPECT_EQ(wall.errors[0].first, "-1");
        settle(0.05);
        EXPECT_TRUE(webRequests("rose").empty());
    }
}

// --- Start image ---------------------------------------------------------------------------------------------

TEST_F(GamesTest, TheStartImageIsStoredOnlyForANewWellFormedIdentifierAndAnImage) {
    struct Case {
        const char* name;
        nlohmann::json startImage;  // control startImage
        std::optional<std::string> stored;  // DefalutImageMD5 before
        // The two expectations are separate because a download does not have to end in a stored
        // file: the error page is fetched and then refused.
        bool downloads;
        bool stores;
    };
    const std::string fresh = "0123456789abcdef0123456789ABCDEF";
    // An identifier has to be 32 hexadecimal digits, in either case. The path and the text of 31
    // digits are refused before the image is asked for, which matters because the identifier
    // becomes the file name in the documents folder.
    const Case cases[] = {
        {"new", {{"siteUrlMd5", fresh}}, std::nullopt, true, true},
        {"same", {{"siteUrlMd5", fresh}}, fresh, false, false},
        {"another than stored", {{"siteUrlMd5", fresh}}, std::string(32, 'a'), true, true},
        {"a path for an identifier", {{"siteUrlMd5", "../../Library/Preferences/defaults"}}, std::nullopt, false, false},
        {"31 digits", {{"siteUrlMd5", fresh.substr(1)}}, std::nullopt, false, false},
        {"an error page for the image", {{"siteUrlMd5", fresh}, {"image", "error"}}, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        other().resetForTesting();
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
        defaults.removeObjectForKey("DefalutImage");
        if (c.stored) {
            defaults.setString("DefalutImageMD5", *c.stored);
        } else {
            defaults.removeObjectForKey("DefalutImageMD5");
        }
        // An earlier row may have stored this very file. Left in place, it would make the rows
        // that expect no file fail.
        std::filesystem::remove(foundation::paths::documents() / (fresh + ".png"));
        webCommand("startImage", c.startImage);

        other().getDefautImageData();
        // The description is one request and the image a second one, so the count shows whether
        // the identifier led to a download.
        ASSERT_TRUE(waitUntil([&] { return webRequests("portal").size() == (c.downloads ? 2u : 1u); }));
        ASSERT_TRUE(waitUntil([&] { return web().requestList().empty(); }));
        // Storing follows the download outside the request list, so its end is not visible there.
        // The reset waits for it and the main loop then runs what is left, before the file and the
        // defaults are read.
        other().resetForTesting();  // waits for the download
        foundation::RunLoop::main().runUntilIdle();

        const std::filesystem::path file = foundation::paths::documents() / (fresh + ".png");
        EXPECT_EQ(std::filesystem::exists(file), c.stores);
        if (c.stores) {
            EXPECT_EQ(defaults.stringForKey("DefalutImageMD5"), fresh);
            EXPECT_EQ(defaults.stringForKey("DefalutImage"), file.string());
            // A PNG file starts with one byte that is not text, followed by the letters PNG, hence
            // three characters from position 1.
            EXPECT_EQ(lumora::testing::readFile(file).substr(1, 3), "PNG");
        } else {
            // A refused image must leave the identifier as it was. If the new one were kept
            // without its file, the next start would take the image as already stored and not ask
            // again.
            EXPECT_EQ(defaults.stringForKey("DefalutImageMD5"), c.stored);
            EXPECT_EQ(defaults.stringForKey("DefalutImage"), std::nullopt);
        }
    }
}

}  // namespace
