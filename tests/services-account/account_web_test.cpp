// The account services that are web requests: registration with a captcha, the photo upload,
// feedback and reports, purchase-record pages, QR login, the push token, password change and
// phone-card recharge; values escaped per component and signatures as the service computes
// them.
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"
#include "platform/kits/ImageScaler.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "tests/services-account/AccountFixture.h"

#include <filesystem>

namespace accounttest {
namespace {

std::shared_ptr<LMCurrentUserItem> currentUser() { return LMWebClientManager::defaultWebClient().currentUserItem(); }

// Draws the image into the square with the UI toolkit, as the shell's scaler does.
class ToolkitScaler : public kits::ImageScaler {
public:
    // The picture is stretched to the asked size without keeping its proportions and comes back as
    // PNG whatever format went in. Bytes that cannot be decoded give nullopt, which the upload
    // reports as result 0.
    std::optional<std::string> scaledPNG(std::string_view bytes, int width, int height) override {
        const ui::ImagePtr image = ui::Image::fromData(bytes.data(), bytes.size());
        if (!image) return std::nullopt;
        ui::Canvas canvas(ui::Size{double(width), double(height)});
        canvas.drawImage(*image, ui::Rect{0, 0, double(width), double(height)});
        const std::vector<uint8_t> png = canvas.makeImage()->pngData();
        return std::string(png.begin(), png.end());
    }
};

std::string pictureBytes() {
    ui::Canvas canvas(ui::Size{200, 150});
    canvas.setFillColor(ui::Color::rgb(1, 0, 0, 1));
    canvas.fillRect(ui::Rect{0, 0, 200, 150});
    const std::vector<uint8_t> png = canvas.makeImage()->pngData();
    return std::string(png.begin(), png.end());
}

// Two hex digits make one byte: "01ab" gives the bytes 1 and 171. An odd last digit is left out,
// since the loop needs i + 1 inside the text, and text without hex digits makes stoi throw.
std::string bytesOfHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Query or form pairs as the service records them: [[key, value], ...] in order.
json pairs(std::initializer_list<std::pair<std::string, json>> list) {
    // Starts as an array, so an empty list compares equal to [] and not to null.
    json array = json::array();
    for (const auto& [key, value] : list) array.push_back(json::array({key, value}));
    return array;
}

// The first pair with the key wins. A missing key gives JSON null, which equals no text, so an
// absent field and an empty one can be told apart, as the purchase test needs for pay_time.
json pairValue(const json& pairs, const std::string& key) {
    for (const json& pair : pairs)
        if (pair[0] == key) return pair[1];
    return nullptr;
}

std::string header(const json& record, const std::string& name) {
    for (const json& field : record["headers"])
        if (field[0].get<std::string>() == name) return field[1];
    return {};
}

// SetUp hands the manager a user made by hand instead of logging in, so the web requests run
// without the gateway; only the photo test that logs in replaces that user. The name has non-ASCII
// characters and the password has & and #, which would break a query apart if they were sent
// unescaped.
class AccountWebTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        if (HasFatalFailure()) return;
        auto user = std::make_shared<LMCurrentUserItem>();
        user->setID(10086);
        user->setName(std::string("小明"));
        user->setPassword(std::string("p&w#1"));
        LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
        kits::ImageScaler::install(std::make_shared<ToolkitScaler>());
    }
    void TearDown() override {
        // The scaler is installed for the whole process, so it is taken out again for the tests
        // that follow; GoogleTest runs TearDown after a failed test too.
        kits::ImageScaler::install(nullptr);
        AccountTest::TearDown();
    }
    void setOffline(bool offline) {
        foundation::Reachability::shared().setOverride(offline ? foundation::NetworkStatus::NotReachable
                                                               : foundation::NetworkStatus::ReachableViaWiFi);
    }
};

// A captcha code belongs to a session, and the cookie ties the request to it: for s1, 4711 is
// accepted and 0000 is answered with -3. The call returns 1 when the request goes out, and the
// service's verdict follows through the delegate if that implements the selector. A filtered
// nickname, 1002, or a missing network, 1001, is returned at once.
TEST_F(AccountWebTest, RegistrationCarriesTheCaptchaCookieAndEscapedValues) {
    delegate.implemented.insert(LMOMGWebClientDelegate::Selector::OnRegisterResult);
    webCommand("captcha", {{"session", "s1"}, {"code", "4711"}});
    const foundation::HttpCookie cookie{"PHPSESSID", "s1"};
    ASSERT_EQ(account().userRegisterWithName("新用户&x=1", "p#w&d", "小明", "4711", cookie, "138 0000"), 1);
    ASSERT_TRUE(waitForCall("register"));
    EXPECT_EQ(delegate.of("register")[0], (json{{"call", "register"}, {"code", 50001}, {"message", "注册成功"}}));
    const json request = webRequests("passport", "ios_reg_2.php")[0];
    // The service records the pairs after decoding, in order. Had the & and = in the account been
    // sent as they are, the account would end at 新用户 and an extra pair x=1 would follow.
    EXPECT_EQ(request["query"], pairs({{"account", "新用户&x=1"},
                                       {"nick_nm", "小明"},
                                       {"password", "p#w&d"},
                                       {"pid", "12"},
                                       {"vcode", "4711"},
                                       {"type", "vcode"},
                                       {"source", "ios"},
                                       {"mobile", "138 0000"}}));
    EXPECT_EQ(request["captchaSession"], "s1");

    ASSERT_EQ(account().userRegisterWithName("another", "pw", "nick", "0000", cookie, "1"), 1);
    ASSERT_TRUE(waitForCall("register", 2));
    EXPECT_EQ(delegate.of("register")[1], (json{{"call", "register"}, {"code", -3}, {"message", "验证码错误"}}));

    EXPECT_EQ(account().userRegisterWithName("n", "p", "测试禁词三", "1", cookie, "1"), 1002);
    setOffline(true);
    EXPECT_EQ(account().userRegisterWithName("n", "p", "nick", "1", cookie, "1"), 1001);
    setOffline(false);

    // A screen that does not take the answer, and a failed request: nobody is told.
    delegate.implemented.clear();
    ASSERT_EQ(account().userRegisterWithName("third", "pw", "nick", "4711", cookie, "1"), 1);
    script({{"route", "passport/ios_reg_2.php"}, {"fault", "500"}});
    ASSERT_EQ(account().userRegisterWithName("fourth", "pw", "nick", "4711", cookie, "1"), 1);
    // Four requests, because the two calls refused with 1002 and 1001 sent none. The pause after
    // the fourth gives its reply time to come back, so that the unchanged count of two shows that
    // nobody was told.
    waitForWeb("passport", "ios_reg_2.php", 4);
    settle(0.2);
    EXPECT_EQ(delegate.count("register"), 2u);
}

// The test cannot know the mobile code beforehand, so it reads it from the service's record of the
// first request and registers with it. This overload takes the mobile number and no cookie.
TEST_F(AccountWebTest, RegistrationByMobileCode) {
    delegate.implemented.insert(LMOMGWebClientDelegate::Selector::OnRegisterResult);
    account().userRegisterPhone("13900000000");
    ASSERT_TRUE(waitForCall("registerPhone"));
    EXPECT_EQ(delegate.of("registerPhone")[0],
              (json{{"call", "registerPhone"}, {"code", 1}, {"message", "验证码已发送"}}));
    const json sent = webRequests("passport", "ios_mobile_code.php")[0];
    EXPECT_EQ(sent["query"], pairs({{"mobile", "13900000000"}, {"step", "x000x001"}}));
    ASSERT_EQ(account().userRegisterWithName("mob", "pw", "nick", sent["code"].get<std::string>(), "13900000000"), 1);
    ASSERT_TRUE(waitForCall("register"));
    EXPECT_EQ(delegate.of("register")[0]["code"], 50001);
}

// Photo numbers run from 32000 to 32769. Inside the range the next one is one higher, 32768 giving
// 32769; the last one, 32769, goes back to 32000, and a number outside, such as 5, starts at 32000
// too.
TEST_F(AccountWebTest, UploadedPhotosTakeTheNextNumber) {
    const struct {
        int32_t before;
        int32_t next;
    } cases[] = {{32768, 32769}, {32769, 32000}, {5, 32000}, {32000, 32001}};
    const std::string picture = pictureBytes();
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        currentUser()->setPhoneNum(c.before);
        account().uploadPhotoImageWithData(picture);
        ASSERT_TRUE(waitForCall("photo", ++sent));
        EXPECT_EQ(delegate.of("photo").back()["result"], 1);
        EXPECT_EQ(currentUser()->phoneNum(), c.next);
        const json request = webRequests("client", "FlashImageCropper/upload.php").back();
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(pairValue(request["query"], "name"), "10086_" + std::to_string(c.next) + ".png");
        EXPECT_EQ(request["signatureValid"], true);
        EXPECT_EQ(request["sizeMatches"], true);
        EXPECT_EQ(header(request, "Content-Type"), "image/png");
        const std::string png = bytesOfHex(request["bodyHex"]);
        const ui::ImagePtr uploaded = ui::Image::fromData(png.data(), png.size());
        ASSERT_TRUE(uploaded);
        // The drawn picture is 200 by 150, so a square of 80 shows that the scaled picture was
        // sent and not the original.
        EXPECT_EQ(uploaded->pixelWidth(), 80);
        EXPECT_EQ(uploaded->pixelHeight(), 80);
    }
}

// Login, upload, logout and login again. The avatar starts at 3, outside the range of uploaded
// photos, so the upload gets 32000. After the second login that number has to come from the
// service, since the manager has given up the first user item.
TEST_F(AccountWebTest, AnUploadedPhotoIsTheOneTheNextLoginNames) {
    logIn("10086");
    advance(1);  // the login asks for the user's information
    ASSERT_TRUE(waitForCall("userInfo"));
    ASSERT_EQ(currentUser()->phoneNum(), 3);
    account().uploadPhotoImageWithData(pictureBytes());
    ASSERT_TRUE(waitForCall("photo"));
    ASSERT_EQ(delegate.of("photo").back()["result"], 1);
    const std::string uploaded = bytesOfHex(webRequests("client", "FlashImageCropper/upload.php").back()["bodyHex"]);

    account().logOut();
    logIn("10086");
    advance(1);
    ASSERT_TRUE(waitForCall("userInfo", 2));
    EXPECT_EQ(currentUser()->phoneNum(), 32000) << "the login's user information names the uploaded photo";
    const std::string url = currentUser()->photoUrl();
    const foundation::HttpResponse served = foundation::HttpClient::shared().sendSynchronously({.url = url});
    EXPECT_EQ(served.status, 200) << url;
    EXPECT_TRUE(served.body == uploaded) << url << " serves another picture";
}

// An answer of the form user_number.png is a success and its number becomes the avatar: 32001 is
// taken although counting on from 7 would give 32000. num=5 is told as result 5, the other answers
// as 0, and in each failure the avatar stays 7.
TEST_F(AccountWebTest, UploadAnswersAndFailures) {
    const struct {
        const char* what;
        json script;
        int result;
        int32_t photo;
    } cases[] = {
        {"an uploaded photo's name", {{"body", "10086_32001.png"}}, 1, 32001},
        {"too large", {{"body", "num=5"}}, 5, 7},
        {"garbage", {{"body", "<html>oops</html>"}}, 0, 7},
        {"no number", {{"body", "10086_.png"}}, 0, 7},
        {"not a number", {{"body", "10086_x1.png"}}, 0, 7},
        {"a number beyond 32 bits", {{"body", "10086_99999999999.png"}}, 0, 7},
        {"the request failed", {{"fault", "500"}}, 0, 7},
    };
    const std::string picture = pictureBytes();
    size_t told = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        currentUser()->setPhoneNum(7);
        json script = c.script;
        script["route"] = "client/FlashImageCropper/upload.php";
        script["charset"] = "utf-8";
        this->script(script);
        account().uploadPhotoImageWithData(picture);
        ASSERT_TRUE(waitForCall("photo", ++told));
        EXPECT_EQ(delegate.of("photo").back()["result"], c.result);
        EXPECT_EQ(currentUser()->phoneNum(), c.photo);
    }

    // No image, no scaler, no network: 0 after the call, and nothing sent.
    const size_t uploads = webRequests("client", "FlashImageCropper/upload.php").size();
    account().uploadPhotoImageWithData("not an image");
    // Still the old count right after the call: the failure is told later and not from inside the
    // call, so the screen is not called back while it is still calling.
    EXPECT_EQ(delegate.count("photo"), told);
    ASSERT_TRUE(waitForCall("photo", ++told));
    kits::ImageScaler::install(nullptr);
    account().uploadPhotoImageWithData(picture);
    ASSERT_TRUE(waitForCall("photo", ++told));
    // The scaler is back before the network goes, so the third failure has only one cause.
    kits::ImageScaler::install(std::make_shared<ToolkitScaler>());
    setOffline(true);
    account().uploadPhotoImageWithData(picture);
    ASSERT_TRUE(waitForCall("photo", ++told));
    setOffline(false);
    EXPECT_EQ(delegate.of("photo").back()["result"], 0);
    EXPECT_EQ(webRequests("client", "FlashImageCropper/upload.php").size(), uploads);
}

// Feedback gets a phone mark added to its text while a report goes out unchanged; both use the
// same page and the same delegate call. Success needs a JSON answer with type 1; another type,
// text that is not JSON or a failed request counts as failure. Without a network both return 0 and
// not 1001.
TEST_F(AccountWebTest, FeedbackAndReports) {
    ASSERT_EQ(account().sendFeedBackContent("很好&#1"), 1);
    ASSERT_TRUE(waitForCall("feedback"));
    EXPECT_EQ(delegate.of("feedback")[0]["success"], true);
    EXPECT_EQ(webRequests("client", "show/response.api.php")[0]["query"],
              pairs({{"uid", "10086"}, {"content", "很好&#1 [来自phone]"}, {"ver", "3.0.814.0"}, {"ac", "response"}}));

    const struct {
        const char* what;
        json script;
        bool success;
    } cases[] = {
        {"type 1", json(), true},
        {"another type", {{"body", R"({"type": 2})"}, {"type", "json"}}, false},
        {"no JSON", {{"body", "ok"}}, false},
        {"the request failed", {{"fault", "500"}}, false},
    };
    size_t told = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null script leaves the service's own answer in place, which is the successful case.
        if (!c.script.is_null()) {
            json script = c.script;
            script["route"] = "client/show/response.api.php";
            this->script(script);
        }
        ASSERT_EQ(account().sendReportContent(std::string("report ") + c.what), 1);
        ASSERT_TRUE(waitForCall("feedback", ++told));
        EXPECT_EQ(delegate.of("feedback").back()["success"], c.success);
    }
    EXPECT_EQ(pairValue(webRequests("client", "show/response.api.php")[1]["query"], "content"), "report type 1")
        << "a report is sent as it is";
    setOffline(true);
    EXPECT_EQ(account().sendFeedBackContent("x"), 0);
    EXPECT_EQ(account().sendReportContent("x"), 0);
}

// A page shorter than ten is the last. Nine records end on the first page; ten fill it, so a
// second, empty page has to tell the end; 23 come as 10, 10 and 3. The user's list grows over the
// pages, and asking with true starts from the front again.
TEST_F(AccountWebTest, PurchaseRecordsComeInPagesOfTen) {
    const struct {
        int records;
        std::vector<bool> lastPages;
    } cases[] = {{9, {true}}, {10, {false, true}}, {23, {false, false, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        webCommand("purchaseRecords", {{"count", c.records}});
        delegate.calls.clear();
        for (size_t page = 0; page < c.lastPages.size(); ++page) {
            ASSERT_EQ(account().getPurchaseRecordList(page == 0), 1);
            ASSERT_TRUE(waitForCall("purchases", page + 1));
            EXPECT_EQ(delegate.of("purchases").back()["last"], c.lastPages[page]) << page;
        }
        EXPECT_EQ(currentUser()->purchaseList().size(), size_t(c.records));
    }
    const json requests = webRequests("pay", "wireRegList.php");
    for (const json& request : requests) EXPECT_EQ(request["signatureValid"], true);
    // The requests pile up over the cases: index 0 belongs to the 9 records, 1 and 2 to the 10,
    // and 3 opens the 23. A following page carries the month and pay_time to go on from, while a
    // first page sends pay_time empty.
    const json& second = requests[2];  // the second page of the 10 records
    EXPECT_EQ(pairValue(second["form"], "username"), "小明");
    EXPECT_EQ(pairValue(second["form"], "userid"), "10086");
    EXPECT_EQ(pairValue(second["form"], "pid"), "12");
    EXPECT_EQ(pairValue(second["form"], "month"), "2013-05");
    EXPECT_EQ(pairValue(second["form"], "pay_time"), "2013-05-01 10:09:00");
    EXPECT_EQ(pairValue(requests[3]["form"], "pay_time"), "") << "the first page starts over";
    EXPECT_EQ(LMUitily::defaultUitily().localListWithFileName("account_rechargeList").toJson().size(), 23u);
}

// An empty list alone does not tell the end from a failure, since ten records also close with an
// empty page. So last has to stay false for an answer that is no record list, or the paging would
// end on an error.
TEST_F(AccountWebTest, APageThatIsNoRecordListIsNoLastPage) {
    const struct {
        const char* what;
        json script;
    } cases[] = {
        {"an error object", {{"body", R"({"error":"busy"})"}, {"type", "json"}}},
        {"no JSON", {{"body", "<html>502</html>"}}},
        {"the request failed", {{"fault", "500"}}},
    };
    size_t told = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json script = c.script;
        script["route"] = "pay/wireRegList.php";
        this->script(script);
        ASSERT_EQ(account().getPurchaseRecordList(true), 1);
        ASSERT_TRUE(waitForCall("purchases", ++told));
        EXPECT_EQ(delegate.of("purchases").back()["last"], false);
        EXPECT_TRUE(currentUser()->purchaseList().empty());
    }
    setOffline(true);
    EXPECT_EQ(account().getPurchaseRecordList(true), 0);
}

// The scanned address receives the user id and password, so it is used only if it agrees with the
// passport root in scheme, host and port. Otherwise, as after a failed request, the call returns 1
// and the delegate later hears null. A missing network shows in the return value, 1001.
TEST_F(AccountWebTest, QRLoginGoesOnlyToThePassportService) {
    const std::string passport = LMServiceConfig::passportRoot();
    const std::string port = std::to_string(service().addresses()["web"][0]["port"].get<int>());
    const std::string otherPort = std::to_string(service().addresses()["web"][0]["port"].get<int>() + 1);
    ASSERT_EQ(passport.rfind("http://127.0.0.1:" + port + "/", 0), 0u);

    // Replies of other requests are no QR answer while no QR login was made.
    ASSERT_EQ(account().sendReportContent("r"), 1);
    ASSERT_TRUE(waitForCall("feedback"));
    EXPECT_TRUE(delegate.of("qr").empty());

    auto opened = service().post("/web/qrLogin", json::object());
    ASSERT_TRUE(opened.ok) << opened.error;
    const std::string code = opened.body["code"];
    ASSERT_EQ(account().submitQRLogin(opened.body["url"].get<std::string>()), 1);
    ASSERT_TRUE(waitForCall("qr"));
    EXPECT_EQ(delegate.of("qr")[0]["answer"],
              (json{{"result", "succ"}, {"code", code}, {"loginState", 1}, {"message", "登录成功"}}));
    // The scanned address keeps its code in front, and the user's id and password are appended.
    // The password comes back whole, with its & and #.
    EXPECT_EQ(webRequests("passport", "qrlogin.php")[0]["query"],
              pairs({{"code", code}, {"user_id", "10086"}, {"password", "p&w#1"}}));

    // The variations on the passport address are another name for the same machine, the next port,
    // https for http, and a text before an @, which is only user information, so that the host is
    // what follows it. The last entry is no address at all.
    const std::string refused[] = {
        "http://localhost:" + port + "/passport/qrlogin.php?code=1",
        "http://127.0.0.1:" + otherPort + "/passport/qrlogin.php?code=1",
        "https://127.0.0.1:" + port + "/passport/qrlogin.php?code=1",
        "http://127.0.0.1:" + port + "@evil.example/qrlogin.php?code=1",
        "not a URL",
    };
    size_t told = 1;
    for (const std::string& scanned : refused) {
        SCOPED_TRACE(scanned);
        ASSERT_EQ(account().submitQRLogin(scanned), 1);
        ASSERT_TRUE(waitForCall("qr", ++told));
        EXPECT_EQ(delegate.of("qr").back()["answer"], nullptr);
    }
    settle(0.1);
    // The two are the report and the one accepted QR login.
    EXPECT_EQ(webRequests().size(), 2u) << "nothing went anywhere else";

    script({{"route", "passport/qrlogin.php"}, {"fault", "500"}});
    ASSERT_EQ(account().submitQRLogin(passport + "qrlogin.php?code=z"), 1);
    ASSERT_TRUE(waitForCall("qr", ++told));
    EXPECT_EQ(delegate.of("qr").back()["answer"], nullptr);
    setOffline(true);
    EXPECT_EQ(account().submitQRLogin(passport + "qrlogin.php?code=z"), 1001);
}

// The token goes out only if one was saved and the user is no guest. Its bytes are written as two
// lowercase hex digits each, with the zero byte kept: 01, ab, ff and 00 give 01abff00. The single
// recorded request shows that the two calls refused before it sent nothing.
TEST_F(AccountWebTest, PushTokenOnlyForAMemberWithAToken) {
    EXPECT_EQ(account().submitPushDeviceToken(), 0) << "no token saved";
    LMWebClientManager::defaultWebClient().saveDeviceToken(std::vector<uint8_t>{0x01, 0xab, 0xff, 0x00});
    currentUser()->setIsGuest(true);
    EXPECT_EQ(account().submitPushDeviceToken(), 0) << "a guest";
    currentUser()->setIsGuest(false);
    EXPECT_EQ(account().submitPushDeviceToken(), 1);
    const json sent = waitForWeb("client", "sendupoint/www/interface/token.api.php");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["query"], pairs({{"ac", "token"}, {"user_id", "10086"}, {"pid", "12"}, {"token", "01abff00"}}));
    setOffline(true);
    EXPECT_EQ(account().submitPushDeviceToken(), 0);
}

// The new password comes first in the call and the old one second. Result 2 means it was changed:
// the user item then holds the new password and the room manager gets setUserInfo.
TEST_F(AccountWebTest, PasswordChangeAndPhoneCardRecharge) {
    currentUser()->setHostIP(std::string("10.0.0.7"));
    account().changePassword("new&pw", "p&w#1");
    ASSERT_TRUE(waitForCall("password"));
    EXPECT_EQ(delegate.of("password")[0]["result"], 2);
    EXPECT_EQ(currentUser()->password(), "new&pw");
    EXPECT_EQ(links->of("setUserInfo").size(), 1u);
    const json change = webRequests("login", "api/chkpwd.php")[0];
    EXPECT_EQ(change["signatureValid"], true);
    // The m field is compared with the value the service worked out itself, and ip is the host
    // address set on the user above.
    EXPECT_EQ(change["form"], pairs({{"user", "10086"},
                                     {"pw", "p&w#1"},
                                     {"npw", "new&pw"},
                                     {"entry", "lumora"},
                                     {"m", change["expectedM"]},
                                     {"umd", "1"},
                                     {"pcp", "1"},
                                     {"ip", "10.0.0.7"}}));

    script({{"route", "login/api/chkpwd.php"}, {"fault", "500"}});
    account().changePassword("x", "new&pw");
    ASSERT_TRUE(waitForCall("password", 2));
    // A failed request gives -2 and leaves the password of the first change in place, so the item
    // does not run ahead of the service.
    EXPECT_EQ(delegate.of("password")[1]["result"], -2);
    EXPECT_EQ(currentUser()->password(), "new&pw");

    account().rechargeCardNum("1234", "9876", "30");
    ASSERT_TRUE(waitForCall("recharge"));
    EXPECT_EQ(delegate.of("recharge")[0]["result"], 1);
    EXPECT_EQ(webRequests("pay", "phonepay.php")[0]["form"], pairs({{"userid", "10086"},
                                                                    {"u", "3"},
                                                                    {"paymoney", "30"},
                                                                    {"paytype", "card"},
                                                                    {"cardnum", "1234"},
                                                                    {"cardpwd", "9876"}}));
    // A failed recharge request is told as -2 as well, against 1 for the accepted card.
    script({{"route", "pay/phonepay.php"}, {"fault", "500"}});
    account().rechargeCardNum("1234", "9876", "30");
    ASSERT_TRUE(waitForCall("recharge", 2));
    EXPECT_EQ(delegate.of("recharge")[1]["result"], -2);
}

}  // namespace
}  // namespace accounttest
