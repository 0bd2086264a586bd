// The WeChat kit: application ids, the URLs the WeChat client opens, and the answers the
// delegate hears.
#include "platform/kits/WeChat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how the WeChat kit accepts an application id and turns the URLs opened for that id into
// calls on a delegate. An id has to be registered first, since it is the scheme a URL must carry.
// A URL then becomes a response, a request or nothing, and the delegate has heard it by the time
// handleOpenURL returns. The last test builds a response URL and parses it back.
const std::string kId = "wx0123456789abcdef";

TEST(WeChat, ApplicationIds) {
    // A valid id is "wx" and exactly sixteen lower-case hex digits: fifteen, seventeen, upper case
    // or a "g" are refused.
    const struct {
        const char* id;
        bool valid;
    } cases[] = {{"wx0123456789abcdef", true},   {"wx0123456789ABCDEF", false}, {"wx0123456789abcde", false},
                 {"wx0123456789abcdef0", false}, {"qq0123456789abcdef", false}, {"", false},
                 {"wx0123456789abcdeg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        kits::WeChat kit;
        EXPECT_EQ(kit.registerApp(c.id, "http://example/page.html"), c.valid);
        // Each case has a new kit, so a refused id must leave both the id and the page unset.
        EXPECT_EQ(kit.appId(), c.valid ? c.id : "");
        EXPECT_EQ(kit.pageUrl(), c.valid ? "http://example/page.html" : "");
    }
}

TEST(WeChat, UrlsItAnswersWith) {
    // An unset errCode means that no response may be heard, and errStr and share are then not
    // compared; an unset requestType does the same for requests. The code must be a whole number
    // that fits an int, so "1x" and 99999999999 drop the URL. The escapes %E5%8F%96%E6%B6%88
    // decode to 取消, but a lone %FF is not valid UTF-8 and drops the URL despite its good code.
    const struct {
        const char* what;
        std::string url;
        bool handled;
        std::optional<int> errCode;
        std::string errStr;
        bool share;
        std::optional<int> requestType;
    } cases[] = {
        {"a share done", kId + "://sendresp?errCode=0", true, 0, "", true, std::nullopt},
        {"a share cancelled, with text", kId + "://sendresp?errCode=-2&errStr=%E5%8F%96%E6%B6%88", true, -2, "取消",
         true, std::nullopt},
        {"a share without a code", kId + "://sendresp?errStr=x", false, std::nullopt, "", false, std::nullopt},
        {"a code that is no number", kId + "://sendresp?errCode=1x", false, std::nullopt, "", false, std::nullopt},
        {"a code out of range", kId + "://sendresp?errCode=99999999999", false, std::nullopt, "", false, std::nullopt},
        {"a request", kId + "://req?type=3&openID=abc", true, std::nullopt, "", false, 3},
        {"another kind", kId + "://oauth?errCode=4", true, 4, "", false, std::nullopt},
        {"another application's id", "wx1111111111111111://sendresp?errCode=0", false, std::nullopt, "", false,
         std::nullopt},
        {"not WeChat at all", "tencent123://x", false, std::nullopt, "", false, std::nullopt},
        {"broken escape into bad text", kId + "://sendresp?errCode=0&errStr=%FF", false, std::nullopt, "", false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kits::WeChat kit;
        ASSERT_TRUE(kit.registerApp(kId, "p"));
        struct Heard : kits::WXApiDelegate {
            void onReq(const kits::WXBaseReq& r) override { requests.push_back(r); }
            void onResp(const kits::WXBaseResp& r) override { responses.push_back(r); }
            std::vector<kits::WXBaseReq> requests;
            std::vector<kits::WXBaseResp> responses;
        } heard;
        EXPECT_EQ(kit.handleOpenURL(c.url, &heard), c.handled);
        if (c.errCode) {
            // The assertion stops the test before the element is read if nothing was heard.
            ASSERT_EQ(heard.responses.size(), 1u);
            EXPECT_EQ(heard.responses[0].errCode, *c.errCode);
            EXPECT_EQ(heard.responses[0].errStr, c.errStr);
            // The oauth row reaches onResp with code 4 too, but must not be marked as the answer
            // to a sent message.
            EXPECT_EQ(heard.responses[0].kind == kits::WXBaseResp::Kind::SendMessage, c.share);
        } else {
            EXPECT_TRUE(heard.responses.empty());
        }
        if (c.requestType) {
            ASSERT_EQ(heard.requests.size(), 1u);
            EXPECT_EQ(heard.requests[0].type, *c.requestType);
            EXPECT_EQ(heard.requests[0].openID, "abc");
        } else {
            EXPECT_TRUE(heard.requests.empty());
        }
        // Without a delegate the answer is still recognised.
        EXPECT_EQ(kit.handleOpenURL(c.url, nullptr), c.handled);
    }
}

TEST(WeChat, ShareResponseUrlsReadBack) {
    // The space and the ampersand would split or spoil the query if they were not escaped, so the
    // text must survive the trip whole.
    const std::string url = kits::WeChat::shareResponseURL(kId, -3, "发送 失败&");
    auto message = kits::WeChat::parseURL(url, kId);
    ASSERT_TRUE(message && message->response);
    EXPECT_EQ(message->response->errCode, -3);
    EXPECT_EQ(message->response->errStr, "发送 失败&");
    // Nothing is handled before an id is registered.
    kits::WeChat kit;
    EXPECT_FALSE(kit.handleOpenURL(url, nullptr));
}

}  // namespace
