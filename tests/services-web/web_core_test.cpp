// The request core against the simulated service: duplicates, reply names and targets,
// failures, time-outs and image downloads.
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fields = LMHttpRequest::Fields;

// Records the replies it is bound to.
struct Target : LMWebClientHTTPDelegate {
    std::vector<std::string> replies;
    std::vector<std::string> failures;
    // Answers of both kinds land here in order of arrival, so requests[0] is the first answer
    // whether it succeeded or failed. The shared pointers keep the requests alive; a test that
    // checks for a freed request has to clear this list first.
    std::vector<std::shared_ptr<const LMHttpRequest>> requests;

    void receiveData(const foundation::Notification& reply) override {
        replies.push_back(reply.name);
        requests.push_back(LMHttpRequest::of(reply));
    }
    void receiveErro(const foundation::Notification& failure) override {
        failures.push_back(failure.name);
        requests.push_back(LMHttpRequest::of(failure));
    }
    // Waits count both kinds, so an unexpected failure ends the wait at once and the expectations
    // after it show what went wrong.
    size_t answers() const { return replies.size() + failures.size(); }
};

class WebCoreTest : public lumora::testing::ServicesTest {
protected:
    LMWebClientManager& web() { return LMWebClientManager::defaultWebClient(); }
    // The query must bring its own "?". The path stays "any" whatever the query is, so
    // webRequests("echo", "any") finds each request built here.
    std::string echo(const std::string& query = "") { return root("echo") + "any" + query; }
    // The query pairs the service received, in order, of its last request.
    static Fields queryOf(const nlohmann::json& record) {
        // Fields is a sequence of pairs, not a map, so order and repeated names survive and take
        // part in the comparisons.
        Fields pairs;
        for (const auto& pair : record["query"]) pairs.emplace_back(pair[0], pair[1]);
        return pairs;
    }
    static Fields formOf(const nlohmann::json& record) {
        Fields pairs;
        for (const auto& pair : record["form"]) pairs.emplace_back(pair[0], pair[1]);
        return pairs;
    }
};

// --- Duplicates ----------------------------------------------------------------------------

TEST_F(WebCoreTest, AnEqualRequestInFlightIsSentOnceAndAnswersEveryCaller) {
    struct Call {
        // nullopt and an empty list are different: without fields the request goes out as a GET,
        // while an empty list still makes it a POST.
        std::optional<Fields> fields;
        std::string method;  // "" by the fields
    };
    struct Case {
        const char* name;
        Call first;
        Call second;
        // How many requests the service must see: 1 when the second call joins the first, 2 when
        // both go out.
        size_t sent;
    };
    const Case cases[] = {
        {"two bare GETs", {std::nullopt, ""}, {std::nullopt, ""}, 1},
        {"equal posts", {Fields{{"a", "1"}}, ""}, {Fields{{"a", "1"}}, ""}, 1},
        {"posts with other values", {Fields{{"a", "1"}}, ""}, {Fields{{"a", "2"}}, ""}, 2},
        {"fields in another order", {Fields{{"a", "1"}, {"b", "2"}}, ""}, {Fields{{"b", "2"}, {"a", "1"}}, ""}, 2},
        {"a bare GET does not swallow a post", {std::nullopt, ""}, {Fields{{"a", "1"}}, ""}, 2},
        {"a post does not swallow a bare GET", {Fields{{"a", "1"}}, ""}, {std::nullopt, ""}, 2},
        {"an empty post is not a GET", {Fields{}, ""}, {std::nullopt, ""}, 2},
        {"two empty posts", {Fields{}, ""}, {Fields{}, ""}, 1},
        {"GET by name and a bare GET", {std::nullopt, "GET"}, {std::nullopt, ""}, 1},
        {"same fields, other method", {Fields{{"a", "1"}}, "GET"}, {Fields{{"a", "1"}}, ""}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the records of the case before would otherwise be added to
        // this one's count.
        ASSERT_TRUE(service().reset().ok);
        Target first, second;
        // The case name makes the URL unique to the case. It contains spaces, so it is escaped as
        // a query value.
        const std::string url = echo("?case=" + LMQueryBuilder::escapeComponent(c.name));
        web().send(LMWebRequest{.url = url, .fields = c.first.fields, .method = c.first.method}, &first);
        web().send(LMWebRequest{.url = url, .fields = c.second.fields, .method = c.second.method}, &second);
        ASSERT_TRUE(waitUntil([&] { return first.answers() == 1 && second.answers() == 1; }));
        // The answers alone do not show that nothing more is coming; the pause gives a surplus
        // request or a second reply time to turn up before the counts are checked.
        settle(0.1);
        EXPECT_EQ(webRequests("echo", "any").size(), c.sent);
        // Both callers hear a reply under the same name whether one or two requests went out, so
        // the name cannot tell the requests apart; the pointers compared below can.
        EXPECT_EQ(first.replies, std::vector<std::string>{url});
        EXPECT_EQ(second.replies, std::vector<std::string>{url});
        if (c.sent == 2) {
            EXPECT_NE(first.requests[0], second.requests[0]) << "each caller hears its own request";
        }
        EXPECT_TRUE(web().requestList().empty());
    }
}

// Joining a duplicate binds its target to the request already in flight. A target that is bound
// there already must not be added again, or it would hear the one reply twice.
TEST_F(WebCoreTest, OneTargetCallingTwiceHearsTheReplyOnceAndTheDuplicateIsLoggedRedacted) {
    lumora::testing::LogCapture log;
    Target target;
    // The password sits in the URL because the log line about the duplicate shows that URL; the
    // value must come out as "***".
    const std::string url = echo("?user=1&password=hunter2");
    web().API(url, std::nullopt, &target);
    web().API(url, std::nullopt, &target);
    ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
    settle(0.1);
    EXPECT_EQ(target.replies.size(), 1u);
    EXPECT_EQ(webRequests("echo", "any").size(), 1u);
    EXPECT_TRUE(log.contains("是相同的请求"));
    EXPECT_TRUE(log.contains("password=***"));
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(WebCoreTest, DuplicateRuleAsAQuestion) {
    const std::string url = echo("?q=1");
    // A request without a target is listed like one with a target, so it counts for the duplicate
    // rule too.
    web().API(url, Fields{{"a", "1"}}, nullptr);
    // Built by hand to match the listed request: the URL is in its escaped form, as API sends it,
    // and the method is the POST that the fields imply. The name "n" differs from the listed one
    // and still matches, so names play no part in the rule.
    const LMHttpRequest same("n", LMQueryBuilder::escapeUrlText(url), "POST", Fields{{"a", "1"}}, std::nullopt,
                             std::nullopt, "");
    const LMHttpRequest other("n", LMQueryBuilder::escapeUrlText(url), "POST", Fields{{"a", "2"}}, std::nullopt,
                              std::nullopt, "");
    EXPECT_TRUE(web().isRequestingWithRequest(same));
    EXPECT_FALSE(web().isRequestingWithRequest(other));
    ASSERT_EQ(web().requestList().size(), 1u);
    // The answer comes from the list of requests in flight: once the entry is taken off, the same
    // question is answered with no.
    web().removeRequest(web().requestList()[0]);
    web().removeRequest(&other);  // not listed: ignored
    EXPECT_TRUE(web().requestList().empty());
    EXPECT_FALSE(web().isRequestingWithRequest(same));
}

// --- Reply names and targets -----------------------------------------------------------------

TEST_F(WebCoreTest, TheReplyIsNamedByTheCallersUrlTextAsPassed) {
    // NEWAPI takes a URL that is escaped already, so the GB18030 bytes are escaped here. The
    // Component set also covers the space and the "&", which would otherwise end the value early.
    const std::string gbName = *foundation::percentEscapeGb18030("中文 & 房间", foundation::PercentEscapeSet::Component);
    struct Case {
        const char* name;
        std::string url;
        bool escaped;  // NEWAPI
        const char* key;
        // The value after the service has decoded the query: "a%26b" in the URL arrives as "a&b",
        // still one parameter.
        std::string arrives;
    };
    const Case cases[] = {
        {"plain", echo("?k=v1"), false, "k", "v1"},
        {"Chinese through API", echo("?k=房间号"), false, "k", "房间号"},
        {"an escaped ampersand stays escaped", echo("?k=a%26b"), false, "k", "a&b"},
        {"GB18030 name search", echo("?op=1&search_name=" + gbName), true, "search_name", "中文 & 房间"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service().reset().ok);
        Target target;
        std::vector<std::string> heard;
        // Listens under the caller's exact text without being a target of the request, so it hears
        // the reply only if that is also posted to the notification center.
        foundation::NotificationCenter::Observation anyone = foundation::NotificationCenter::defaultCenter().observe(
            c.url, nullptr, [&](const foundation::Notification& n) { heard.push_back(n.name); });
        if (c.escaped) {
            web().NEWAPI(c.url, std::nullopt, &target);
        } else {
            web().API(c.url, std::nullopt, &target);
        }
        ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
        EXPECT_EQ(target.replies, std::vector<std::string>{c.url});
        EXPECT_EQ(heard, std::vector<std::string>{c.url}) << "posted under that name for any observer";
        EXPECT_EQ(target.requests[0]->name(), c.url);
        // API escapes the text before sending and NEWAPI sends it as it is. In both cases name()
        // keeps the caller's own text, so for "房间号" name() and url() differ.
        EXPECT_EQ(target.requests[0]->url(), c.escaped ? c.url : LMQueryBuilder::escapeUrlText(c.url));
        const nlohmann::json records = webRequests("echo", "any");
        ASSERT_EQ(records.size(), 1u);
        // Without this flag a query that lost the key would pass, since the loop would then check
        // nothing.
        bool found = false;
        for (const auto& [key, value] : queryOf(records[0])) {
            if (key == c.key) {
                EXPECT_EQ(value, c.arrives);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(WebCoreTest, AFailureIsNamedUrlPlusErrorAndLeavesTheList) {
    // The escaped "%26" shows that the failure's name is built from the text as passed, with
    // "Error" appended, and not from a decoded or newly escaped URL.
    const std::string url = root("echo") + "broken?x=%26";
    script({{"route", "echo/broken"}, {"status", 500}, {"body", "down"}});
    Target target;
    web().API(url, Fields{{"a", "1"}}, &target);
    ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
    EXPECT_EQ(target.failures, std::vector<std::string>{url + "Error"});
    ASSERT_TRUE(target.requests[0]);
    EXPECT_TRUE(target.requests[0]->failed());
    EXPECT_EQ(target.requests[0]->status(), 500);
    EXPECT_EQ(target.requests[0]->errorText(), "HTTP 500");
    EXPECT_TRUE(web().requestList().empty());
}

TEST_F(WebCoreTest, StatusesOtherThan2xxFail) {
    struct Case {
        int status;
        bool fails;
    };
    // The edges of the range are 200 and 299. 304 is neither a client nor a server error and still
    // fails, because the rule asks for 2xx and not for the absence of an error.
    for (const Case& c : {Case{200, false}, Case{201, false}, Case{299, false}, Case{204, false}, Case{304, true},
                          Case{404, true}, Case{500, true}, Case{503, true}}) {
        SCOPED_TRACE(c.status);
        const std::string path = "status" + std::to_string(c.status);
        // A 204 answer has no body by definition, so it is scripted with an empty one; it must
        // still count as a success.
        script({{"route", "echo/" + path}, {"status", c.status}, {"body", c.status == 204 ? "" : "x"}});
        Target target;
        web().API(root("echo") + path, std::nullopt, &target);
        ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
        EXPECT_EQ(target.failures.size(), c.fails ? 1u : 0u);
        EXPECT_EQ(target.requests[0]->status(), c.status);
    }
}

TEST_F(WebCoreTest, TwoManagersSwitchingTheSlotEachHearOnlyTheirOwnRepliesOutOfOrder) {
    // The delay keeps the first request open while the second is sent and answered, so the slot
    // has already changed hands when the slow reply comes in.
    script({{"route", "echo/slow"}, {"body", "slow"}, {"delay", 0.4}});
    script({{"route", "echo/fast"}, {"body", "fast"}});
    Target account, room;
    std::vector<std::string> order;
    // A call without a target takes the one in the slot at the moment of the call. Setting the
    // slot anew affects later calls only; the slow reply still goes to account.
    web().setHttpDelegate(&account);
    web().API(root("echo") + "slow", std::nullopt);
    web().setHttpDelegate(&room);
    web().API(root("echo") + "fast", std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        if (room.answers() == 1 && order.empty()) order.push_back("room");
        if (account.answers() == 1 && order.size() == 1) order.push_back("account");
        return order.size() == 2;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"room", "account"}));
    EXPECT_EQ(account.replies, std::vector<std::string>{root("echo") + "slow"});
    EXPECT_EQ(room.replies, std::vector<std::string>{root("echo") + "fast"});
    EXPECT_EQ(account.requests[0]->responseData(), "slow");
    settle(0.1);
    EXPECT_EQ(account.answers() + room.answers(), 2u) << "no reply twice";
}

TEST_F(WebCoreTest, ASecondRequestToTheSameUrlDoesNotTakeTheFirstOnesReply) {
    script({{"route", "echo/same"}, {"body", "one"}, {"delay", 0.3}, {"count", 1}});
    script({{"route", "echo/same"}, {"body", "two"}, {"count", 1}});
    Target first, second;
    web().API(root("echo") + "same", Fields{{"n", "1"}}, &first);
    // The posts differ in one field value, so they are no duplicates, yet their replies carry the
    // same name. Delivery by name alone would give each target both replies; the fields of the
    // request received show which one it was.
    web().API(root("echo") + "same", Fields{{"n", "2"}}, &second);
    ASSERT_TRUE(waitUntil([&] { return first.answers() == 1 && second.answers() == 1; }));
    settle(0.1);
    ASSERT_EQ(first.requests.size(), 1u);
    ASSERT_EQ(second.requests.size(), 1u);
    EXPECT_EQ(first.requests[0]->fields(), (Fields{{"n", "1"}}));
    EXPECT_EQ(second.requests[0]->fields(), (Fields{{"n", "2"}}));
}

TEST_F(WebCoreTest, ATargetGoneBeforeTheReplyIsNeverCalled) {
    // On the heap, so that the test can destroy it while its request is still in flight.
    auto target = std::make_unique<Target>();
    web().setHttpDelegate(target.get());
    web().API(echo("?gone=1"), std::nullopt);
    target.reset();
    EXPECT_EQ(web().httpDelegate(), nullptr) << "the slot forgets a destroyed target";
    ASSERT_TRUE(waitUntil([&] { return webRequests("echo", "any").size() == 1; }));
    // The request runs to its end without a target and still has to leave the list.
    ASSERT_TRUE(waitUntil([&] { return web().requestList().empty(); }));
}

TEST_F(WebCoreTest, ATargetMaySendTheSameRequestAgainFromItsReply) {
    struct Retrying : Target {
        LMWebClientManager* web = nullptr;
        void receiveData(const foundation::Notification& reply) override {
            Target::receiveData(reply);
            // This works because a request leaves the list before its reply is delivered. Were it
            // still listed, the new call would be joined to it as a duplicate and no second reply
            // would come. The size check ends the chain after one repeat.
            if (replies.size() == 1) web->API(reply.name, std::nullopt, this);  // no longer in flight
        }
    } target;
    target.web = &web();
    web().API(echo("?again=1"), std::nullopt, &target);
    ASSERT_TRUE(waitUntil([&] { return target.replies.size() == 2; }));
    EXPECT_EQ(webRequests("echo", "any").size(), 2u);
}

TEST_F(WebCoreTest, AReplyPostedAgainFromItsHandlerLeavesTheFirstPostWhole) {
    // The target posts the request's reply again while it is being posted; observers after
    // it still find the request in the first post, and once both are handled nothing holds
    // the request.
    struct Reposting : Target {
        LMWebClientManager* web = nullptr;
        void receiveData(const foundation::Notification& reply) override {
            Target::receiveData(reply);
            // Posts the same reply from inside its own delivery. The check on the count keeps the
            // handler from posting it over and over.
            if (replies.size() == 1)
                web->requestFinished(std::const_pointer_cast<LMHttpRequest>(LMHttpRequest::of(reply)));
        }
    } target;
    target.web = &web();
    const std::string url = echo("?again=2");
    std::vector<bool> carried;
    // Weak, so that watching the request does not keep it alive.
    std::weak_ptr<const LMHttpRequest> request;
    {
        foundation::NotificationCenter::Observation after = foundation::NotificationCenter::defaultCenter().observe(
            url, nullptr, [&](const foundation::Notification& n) {
                // Called twice: for the inner post, which finishes first, and then for the outer
                // one. If the inner post stripped the request from what is being delivered, the
                // second entry would be false.
                carried.push_back(LMHttpRequest::of(n) != nullptr);
                request = LMHttpRequest::of(n);
            });
        web().API(url, std::nullopt, &target);
        ASSERT_TRUE(waitUntil([&] { return carried.size() == 2; }));
    }
    EXPECT_EQ(carried, (std::vector<bool>{true, true}));
    EXPECT_EQ(target.replies.size(), 1u) << "the core hands a reply to its targets once";
    // The target's own list still holds the request; only after it is cleared does expired() tell
    // whether the core kept a reference.
    target.requests.clear();
    EXPECT_TRUE(request.expired());
}

TEST_F(WebCoreTest, ARequestUnlistedBeforeItsAnswerIsAnsweredAndFreedAndAResetForgetsOne) {
    std::vector<foundation::HttpClient::Completion> pending;
    // Stands in for the network: no request reaches the service, and the test runs each completion
    // when it chooses, which fixes the order of removal, reset and answer.
    web().setTransport([&](foundation::HttpRequest, foundation::HttpClient::Completion completion) {
        pending.push_back(std::move(completion));
    });
    Target target;
    web().API(echo("?held=1"), std::nullopt, &target);
    web().API(echo("?held=2"), std::nullopt, &target);
    ASSERT_EQ(pending.size(), 2u);
    std::weak_ptr<LMHttpRequest> removed, forgotten;
    {
        // A copy holding strong references. It lives in its own block so that these are gone
        // before the weak pointers are checked.
        const std::vector<std::shared_ptr<LMHttpRequest>> listed = web().requestList();
        ASSERT_EQ(listed.size(), 2u);
        removed = listed[0];
        forgotten = listed[1];
        web().removeRequest(listed[0]);
    }
    EXPECT_EQ(web().requestList().size(), 1u);
    EXPECT_FALSE(removed.expired()) << "kept for its answer";

    foundation::HttpResponse ok;
    ok.status = 200;
    // Taking a request off the list does not cancel it: its completion still delivers the reply to
    // the target.
    pending[0](ok);
    EXPECT_EQ(target.replies, std::vector<std::string>{echo("?held=1")});
    target.requests.clear();
    // The completion that ran is still stored in pending, so this also shows that it no longer
    // keeps the request alive.
    EXPECT_TRUE(removed.expired());

    web().resetForTesting();
    EXPECT_TRUE(web().requestList().empty());
    EXPECT_FALSE(forgotten.expired()) << "kept for its completion";
    // The completion arrives after the reset. It must reach no target, so the count stays at the
    // one reply from before, and it lets go of the request.
    pending[1](ok);
    EXPECT_EQ(target.replies.size(), 1u) << "a reset forgets the requests in flight";
    EXPECT_TRUE(forgotten.expired());
}

TEST_F(WebCoreTest, RequestsInFlightAddNoObservers) {
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // Compared with the count later and not with zero, since other observers may be registered
    // already.
    const size_t before = center.observerCount();
    Target target;
    // A different number in each URL keeps the ten calls from being joined as duplicates.
    for (int i = 0; i < 10; ++i) web().API(echo("?n=" + std::to_string(i)), std::nullopt, &target);
    EXPECT_EQ(web().requestList().size(), 10u);
    EXPECT_EQ(center.observerCount(), before);
    ASSERT_TRUE(waitUntil([&] { return target.replies.size() == 10; }));
    EXPECT_EQ(center.observerCount(), before);
}

TEST_F(WebCoreTest, RequestListKeepsTheOrderOfStarting) {
    Target target;
    std::vector<std::string> started;
    for (int i = 0; i < 12; ++i) {
        // Gives 0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5: each number once, but not sorted. A list
        // ordered by URL instead of by start would not match.
        started.push_back(echo("?order=" + std::to_string((i * 7) % 12)));
        web().API(started.back(), std::nullopt, &target);
    }
    const auto names = [&] {
        std::vector<std::string> listed;
        for (const auto& request : web().requestList()) listed.push_back(request->name());
        return listed;
    };
    EXPECT_EQ(names(), started);
    // Takes out the sixth entry, "?order=11", from the middle; the others must close up without
    // changing places.
    web().removeRequest(web().requestList()[5]);
    started.erase(started.begin() + 5);
    EXPECT_EQ(names(), started);
    ASSERT_TRUE(waitUntil([&] { return web().requestList().empty(); }));
}

TEST_F(WebCoreTest, OfflineNothingIsSentOrPosted) {
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    Target target;
    int heard = 0;
    const std::string url = echo("?offline=1");
    // The empty name hears notifications of any name. The prefix test counts those that begin with
    // the URL, which covers the reply as well as the failure with "Error" appended.
    foundation::NotificationCenter::Observation anyone = foundation::NotificationCenter::defaultCenter().observe(
        "", nullptr, [&](const foundation::Notification& n) { heard += n.name.rfind(url, 0) == 0 ? 1 : 0; });
    web().setHttpDelegate(&target);
    // The four calls cover the plain form, the escaped one, the one with a method and the one with
    // a cookie; each must stop before anything is listed.
    web().API(url, std::nullopt);
    web().NEWAPI(url, Fields{{"a", "1"}});
    web().API(url, std::nullopt, std::string("GET"));
    web().API(url, std::nullopt, foundation::HttpCookie{"c", "1"});
    EXPECT_TRUE(web().requestList().empty());
    // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives a
    // stray request or post time to show.
    settle(0.3);
    EXPECT_EQ(target.answers(), 0u);
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(webRequests().empty());
}

TEST_F(WebCoreTest, CookieMethodAndFieldsArriveAsSent) {
    Target target;
    web().setHttpDelegate(&target);
    // "z" stands before "a" on purpose: the form must arrive in the caller's order and not sorted
    // by name.
    web().API(echo("?c=1"), Fields{{"z", "1"}, {"a", "2"}}, foundation::HttpCookie{"captcha", "x1"});
    web().API(echo("?m=1"), Fields{{"k", "v"}}, std::string("GET"));
    web().API(echo("?e=1"), Fields{});
    ASSERT_TRUE(waitUntil([&] { return target.answers() == 3; }));
    // The three went out at once: find each by its query.
    std::map<std::string, nlohmann::json> byQuery;
    // The key is the name of the first query pair, so "?c=1" is filed under "c". The order in
    // which the service recorded the three does not matter.
    for (const auto& record : webRequests("echo", "any")) byQuery[record["query"][0][0]] = record;
    ASSERT_EQ(byQuery.size(), 3u);
    EXPECT_EQ(byQuery["c"]["method"], "POST");
    EXPECT_EQ(formOf(byQuery["c"]), (Fields{{"z", "1"}, {"a", "2"}}));
    EXPECT_EQ(byQuery["c"]["cookie"], "captcha=x1");
    EXPECT_EQ(byQuery["m"]["method"], "GET") << "the caller's method stays, also with fields";
    EXPECT_EQ(byQuery["e"]["method"], "POST");
    EXPECT_TRUE(formOf(byQuery["e"]).empty());
    // The cookie belongs to the one call that passed it; a request sent after it must not carry it
    // along.
    EXPECT_TRUE(byQuery["e"]["cookie"].is_null());
}

// --- Escaping -------------------------------------------------------------------------------------

TEST_F(WebCoreTest, OutsideTextNeverAddsOrCutsParameters) {
    // Each value holds something that could be misread in a URL or form: separators, a fragment
    // sign, a plus that could turn into a space, or "%41", which must arrive as three characters
    // and not as "A". The empty value must keep its place as well.
    const std::vector<std::string> values = {"a&b=c",      "x#frag",        "1+1=2", "100%",       "%41",
                                             "why?",       "two words",     "房间 号", "😀 emoji", "&=#+%? all",
                                             "",           "line\nbreak"};
    Target target;
    LMQueryBuilder query(echo());
    Fields form;
    for (size_t i = 0; i < values.size(); ++i) {
        query.add("k" + std::to_string(i), values[i]);
        form.emplace_back("f" + std::to_string(i), values[i]);
    }
    // A marker behind the other values: if one of them cut the query short, for instance at a "#",
    // this pair would be missing.
    query.add("last", "end");
    // The builder has escaped the values already. API must leave those escapes alone, or a "%"
    // would be escaped twice and the values would arrive changed.
    web().API(query.url(), form, &target);
    ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
    const nlohmann::json records = webRequests("echo", "any");
    ASSERT_EQ(records.size(), 1u);
    const Fields received = queryOf(records[0]);
    // Twelve values and the marker make 13 pairs. An unescaped "&" would add to that number and a
    // cut would lower it.
    ASSERT_EQ(received.size(), values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(received[i], (std::pair<std::string, std::string>("k" + std::to_string(i), values[i])));
    }
    EXPECT_EQ(received.back(), (std::pair<std::string, std::string>("last", "end")));
    EXPECT_EQ(formOf(records[0]), form);
}

TEST_F(WebCoreTest, Gb18030ValuesArriveAsTheirText) {
    Target target;
    // Sent through NEWAPI because the URL is complete: its escapes stand for GB18030 bytes, which
    // have to reach the service as they are.
    web().NEWAPI(LMQueryBuilder(echo()).addGb18030("name", "中文 & 房间#1").add("n", 2).url(), std::nullopt, &target);
    ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
    const nlohmann::json records = webRequests("echo", "any");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["queryCharset"], "gb18030");
    EXPECT_EQ(queryOf(records[0]), (Fields{{"name", "中文 & 房间#1"}, {"n", "2"}}));
}

// --- Failures ---------------------------------------------------------------------------------------

TEST_F(WebCoreTest, AStalledRequestFailsAfterTheConfiguredTimeout) {
    // The local variable hides the fixture's config() from its own initializer on, so the method
    // has to be called through this.
    nlohmann::json config = this->config();
    config["httpTimeout"] = 1;
    writeConfig(config);
    script({{"route", "echo/stall"}, {"fault", "stall"}});
    Target target;
    web().API(root("echo") + "stall", std::nullopt, &target);
    // The limit of 15 is far above the configured timeout of 1, so the wait ends through the
    // request's own failure.
    ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }, 15));
    webCommand("release");
    ASSERT_EQ(target.failures.size(), 1u);
    EXPECT_EQ(target.requests[0]->error(), foundation::HttpError::Timeout);
    EXPECT_TRUE(web().requestList().empty());
}

TEST_F(WebCoreTest, AConnectionDroppedMidBodyFails) {
    script({{"route", "echo/drop"}, {"body", std::string(4000, 'x')}, {"fault", "drop"}});
    Target target;
    web().API(root("echo") + "drop", std::nullopt, &target);
    ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
    EXPECT_EQ(target.failures.size(), 1u);
    EXPECT_TRUE(target.requests[0]->failed());
}

TEST_F(WebCoreTest, ResponseTextFollowsTheDeclaredCharset) {
    struct Case {
        const char* fault;
        const char* charset;
        // nullopt means that the body cannot be read in the charset it declares; responseString()
        // then gives no text at all instead of a garbled one.
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {nullptr, "gb18030", std::string("中文")},
        {nullptr, "utf-8", std::string("中文")},
        {"wrongCharset", "utf-8", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.fault ? c.fault : ""));
        nlohmann::json args = {{"route", "echo/text"}, {"body", "中文"}, {"charset", c.charset}};
        if (c.fault) args["fault"] = c.fault;
        script(args);
        Target target;
        web().API(root("echo") + "text", std::nullopt, &target);
        // A body that cannot be decoded still brings an answer, so the wait ends for the third
        // case as well.
        ASSERT_TRUE(waitUntil([&] { return target.answers() == 1; }));
        EXPECT_EQ(target.requests[0]->responseString(), c.text);
    }
}

// --- Block-style request ------------------------------------------------------------------------------

TEST_F(WebCoreTest, BlockRequestSendsFieldsAsHeadersOnceAndForgetsTheEntry) {
    lumora::testing::LogCapture log;
    web().APIBlock(echo("?block=1"), Fields{{"X-Lumora-A", "1"}});
    web().APIBlock(echo("?block=1"), Fields{{"X-Lumora-A", "1"}});
    web().APIBlock(echo("?block=1"), Fields{{"X-Lumora-A", "2"}});
    // The second call equals the first and is dropped. The third differs only in the header value,
    // which is enough to make it a request of its own: three calls, two entries.
    EXPECT_EQ(web().blockRequestList().size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return web().blockRequestList().empty(); }));
    const nlohmann::json records = webRequests("echo", "any");
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record["method"], "POST");
        bool carried = false;
        // The fields must show up among the headers and not as a form, although the method is
        // POST.
        for (const auto& header : record["headers"]) carried |= header[0] == "X-Lumora-A";
        EXPECT_TRUE(carried);
    }
    EXPECT_TRUE(log.contains("是相同的请求block"));
    EXPECT_TRUE(log.contains("\"method\": \"POST\"")) << "the answer is logged";
}

// --- Image downloads -----------------------------------------------------------------------------------

TEST_F(WebCoreTest, AnImageUrlIsNotQueuedTwiceWhileItWaitsOrRuns) {
    // Long enough that the stalled downloads below are not given up while the test still counts
    // them as running.
    LMDownImageOperation::setDownloadLimits({.totalSeconds = 20, .stallSeconds = 20, .maxBytes = 1 << 20});
    for (const char* path : {"img/a.png", "img/b.png", "img/c.png"}) script({{"route", std::string("echo/") + path}, {"fault", "stall"}});
    const std::string a = root("echo") + "img/a.png", b = root("echo") + "img/b.png", c = root("echo") + "img/c.png";
    web().addDownImageWithImageUrl(a, 2);
    web().addDownImageWithImageUrl(b, 2);
    ASSERT_TRUE(waitUntil([&] { return webRequests("echo").size() == 2; })) << "two run at a time";
    web().addDownImageWithImageUrl(c, 2);  // waits for a free slot
    web().addDownImageWithImageUrl(a, 2);  // running: dropped
    web().addDownImageWithImageUrl(c, 2);  // waiting: dropped
    web().addDownImageWithImageUrl("", 2);  // ignored
    // Six calls leave three operations: a and b running, c waiting. The repeated a and c and the
    // empty URL added none.
    EXPECT_EQ(web().downImageQueue().operationCount(), 3u);
    settle(0.2);
    EXPECT_EQ(webRequests("echo").size(), 2u);
    // Ends a and b, which frees a slot for c. Its route stalls too, so c needs the second release
    // below once its request has arrived.
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return webRequests("echo", "img/c.png").size() == 1; }));
    webCommand("release");
    web().downImageQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(webRequests("echo", "img/a.png").size(), 1u);
    // The limits are set on the class and not on one download, so they would stay in force for
    // later tests.
    LMDownImageOperation::setDownloadLimits({});
}

}  // namespace
