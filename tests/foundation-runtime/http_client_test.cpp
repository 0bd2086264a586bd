/*
 * Sends requests with an HTTP client to a local Python server and checks both ends: the server's
 * /echo answer shows what arrived, and the completion shows what the caller got back. One server
 * process is started on first use and shared by the tests, while each test has its own log
 * capture, run loop and client. Completions reach the test only while its own thread runs the
 * loop, so the fixture's helpers start a request and then turn the loop until the answer is in.
 * Tests of cancelling and of gone owners instead hold the loop still, so that a finished request
 * waits there undelivered.
 */
#include "platform/foundation/HttpClient.h"

#include "tests/support/RefusingPort.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <thread>
#include <unistd.h>
#include <vector>

using foundation::HttpClient;
using foundation::HttpError;
using foundation::HttpRequest;
using foundation::HttpResponse;
using foundation::OwnerToken;
using foundation::RunLoop;

namespace {

// The Python test server, one per test binary.
class TestServer {
public:
    // Starts the script with its stdin and stdout on pipes and blocks until it has written one
    // line. "PORT 8123" sets port_ to 8123; a failed pipe or spawn, or another line, leaves port_
    // at 0, which SetUp turns into a failure.
    TestServer() {
        const char* source = std::getenv("LUMORA_SOURCE_DIR");
        const char* python = std::getenv("LUMORA_PYTHON");
        std::string script = std::string(source ? source : ".") + "/tests/foundation-runtime/http_test_server.py";
        std::string interpreter = python ? python : "/usr/bin/python3";
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // The child must not keep the write end of its own stdin: with that copy open it would
        // never see end of input, even after the parent has closed its end.
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        // posix_spawn takes writable char pointers, so argv points into the two strings, which
        // live until the constructor returns.
        char* argv[] = {interpreter.data(), script.data(), nullptr};
        if (::posix_spawn(&pid_, interpreter.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // Held open for the server's lifetime. The server's stdin reaches end of input when this
        // closes, in the destructor or when the test process ends.
        stdin_ = toChild[1];
        // The parent's copy of the write end is closed by now, so if the child dies early or was
        // never spawned, read returns 0 and the loop ends with whatever came so far.
        std::string line;
        char c;
        while (::read(fromChild[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(fromChild[0]);
        // rfind with position 0 is a prefix test, and 5 skips the length of "PORT ".
        if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    }
    ~TestServer() {
        if (stdin_ >= 0) ::close(stdin_);
        // The check matters: kill with -1, the value after a failed spawn, would signal every
        // process this user may signal. waitpid then reaps the child, so no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// A function-local static: the first caller starts the server, later tests reuse it, and its
// destructor stops it at exit.
TestServer& server() {
    static TestServer instance;
    return instance;
}

class HttpClientTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against port 0.
    void SetUp() override { ASSERT_GT(server().port(), 0) << "test server did not start"; }

    // Runs the loop until `done` holds; bounded so a lost completion fails the test.
    bool runUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Completions run inside this call, on the test's thread. The sleep gives the client's
            // worker time without spinning.
            loop.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Makes an asynchronous request look like a plain call. If no completion comes in time, the
    // test is marked failed and the caller gets a default HttpResponse, so its later checks still
    // have something to read.
    HttpResponse fetch(HttpRequest request) {
        std::optional<HttpResponse> response;
        client.start(std::move(request), [&](const HttpResponse& r) { response = r; });
        EXPECT_TRUE(runUntil([&] { return response.has_value(); }));
        return response.value_or(HttpResponse{});
    }

    // With exceptions turned off, a body that is not JSON gives a discarded value instead of a
    // parse error thrown here.
    static nlohmann::json echoOf(const HttpResponse& response) {
        return nlohmann::json::parse(response.body, nullptr, false);
    }

    lumora::testing::LogCapture log;
    RunLoop loop;
    // Declared last, so destroyed first: the loop it was given is still alive while the client
    // shuts down.
    HttpClient client{loop};
};

TEST_F(HttpClientTest, DeliversStatusHeadersAndBodyOnTheLoop) {
    // 404 and 500 also count as completed: completed() tells whether an answer arrived, and the
    // status is judged separately.
    for (int status : {200, 404, 500}) {
        SCOPED_TRACE(status);
        std::optional<HttpResponse> response;
        bool onLoop = false;
        client.start({.url = server().url("/status/" + std::to_string(status))}, [&](const HttpResponse& r) {
            onLoop = loop.isMainThread();
            response = r;
        });
        ASSERT_TRUE(runUntil([&] { return response.has_value(); }));
        EXPECT_TRUE(onLoop);
        EXPECT_TRUE(response->completed());
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, "status " + std::to_string(status));
        EXPECT_EQ(response->header("x-test"), "yes");
    }
    // The caller sees only the final answer, not the redirect that led to it.
    HttpResponse redirected = fetch({.url = server().url("/redirect")});
    EXPECT_EQ(redirected.status, 200);
    EXPECT_EQ(redirected.body, "status 200");
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, FormPostsKeepFieldOrderAndEscapeValues) {
    HttpRequest post{.url = server().url("/echo")};
    // No method is set, so having fields is what makes this a POST. The keys are deliberately out
    // of alphabetical order: a sorted container would send "a" first.
    post.formFields = {{"z", "1"}, {"a", "2"}, {"name", "小 明&=+/"}, {"password", "s3cret"}};
    auto echo = echoOf(fetch(post));
    EXPECT_EQ(echo["method"], "POST");
    // Values are escaped byte by byte in UTF-8: 小 becomes %E5%B0%8F, the space %20 rather than a
    // plus, and & = + / become %26 %3D %2B %2F, so none can be taken for a separator.
    EXPECT_EQ(echo["body"], "z=1&a=2&name=%E5%B0%8F%20%E6%98%8E%26%3D%2B%2F&password=s3cret");
    EXPECT_EQ(echo["content_type"], "application/x-www-form-urlencoded; charset=utf-8");

    HttpRequest encoded{.url = server().url("/echo")};
    encoded.body = "name=%D0%A1%C3%F7";  // fields escaped in GB18030 by the caller
    // A ready body goes out untouched. Escaping it again would turn each % into %25.
    EXPECT_EQ(echoOf(fetch(encoded))["body"], "name=%D0%A1%C3%F7");

    HttpRequest emptyPost{.url = server().url("/echo"), .method = "POST"};
    auto empty = echoOf(fetch(emptyPost));
    EXPECT_EQ(empty["method"], "POST");
    EXPECT_EQ(empty["body"], "");

    // An explicit method wins over the POST that fields would imply, and the fields still travel
    // in the body.
    HttpRequest getWithFields{.url = server().url("/echo"), .method = "GET"};
    getWithFields.formFields = {{"id", "12"}};
    auto get = echoOf(fetch(getWithFields));
    EXPECT_EQ(get["method"], "GET");
    EXPECT_EQ(get["body"], "id=12");

    EXPECT_EQ(echoOf(fetch({.url = server().url("/echo")}))["method"], "GET");
}

TEST_F(HttpClientTest, SendsTheOneCookie) {
    HttpRequest request{.url = server().url("/echo")};
    request.formFields = {{"captcha", "7f3k"}};
    request.cookie = foundation::HttpCookie{"ASPSESSIONID", "abc123"};
    EXPECT_EQ(echoOf(fetch(request))["cookie"], "ASPSESSIONID=abc123");
    // The cookie belongs to its request: the next one on the same client sends none.
    EXPECT_TRUE(echoOf(fetch({.url = server().url("/echo")}))["cookie"].is_null());
}

// After a redirect the same origin keeps the cookie, the credential fields and a 307's or
// 308's POST; another origin gets a GET only, without them; a POST never goes there (its
// redirect answer is the response).
TEST_F(HttpClientTest, RedirectsKeepCredentialsAndPostsToTheirOrigin) {
    const std::string here = server().url("/echo");
    // Same server and port under another host name. That alone makes it another origin, and the
    // echo can still report what crossed over.
    const std::string elsewhere = "http://localhost:" + std::to_string(server().port()) + "/echo";
    struct Case {
        const char* what;
        int code;
        bool post;
        bool crossOrigin;
        int status;          // of the response
        const char* method;  // the echo's; null when the redirect answer is the response
        bool credentials;
        bool body;
    };
    // For example, a same-origin 307 repeats the POST with its body, while a 302 turns it into a
    // GET that drops the body but keeps the credentials.
    const Case cases[] = {
        {"302 GET, same origin", 302, false, false, 200, "GET", true, false},
        {"302 GET, other origin", 302, false, true, 200, "GET", false, false},
        {"307 GET, other origin", 307, false, true, 200, "GET", false, false},
        {"307 POST, same origin", 307, true, false, 200, "POST", true, true},
        {"308 POST, same origin", 308, true, false, 200, "POST", true, true},
        {"302 POST, same origin", 302, true, false, 200, "GET", true, false},
        {"303 POST, same origin", 303, true, false, 200, "GET", true, false},
        {"307 POST, other origin", 307, true, true, 307, nullptr, false, false},
        {"308 POST, other origin", 308, true, true, 308, nullptr, false, false},
        {"302 POST, other origin", 302, true, true, 302, nullptr, false, false},
        {"303 POST, other origin", 303, true, true, 303, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is itself a URL inside a query, so it is escaped; its own : and / must not be
        // read as part of the outer one.
        HttpRequest request{.url = server().url("/to?code=" + std::to_string(c.code) + "&url=" +
                                                HttpClient::escapeFormComponent(c.crossOrigin ? elsewhere : here))};
        request.cookie = foundation::HttpCookie{"session", "s3cret"};
        request.headers = {{"Authorization", "Bearer t0k3n"}, {"X-Kept", "1"}};
        if (c.post) request.formFields = {{"password", "pw"}};
        const HttpResponse response = fetch(request);
        EXPECT_TRUE(response.completed()) << response.errorText;
        EXPECT_EQ(response.status, c.status);
        // Here the redirect was not followed, so the body is the server's own "moved" text and
        // there is no echo to parse.
        if (c.method == nullptr) {
            EXPECT_EQ(response.body, "moved");
            continue;
        }
        const nlohmann::json echo = echoOf(response);
        EXPECT_EQ(echo["method"], c.method);
        EXPECT_EQ(echo["cookie"].is_null(), !c.credentials) << echo.dump();
        bool authorization = false, kept = false;
        for (const auto& header : echo["headers"]) {
            authorization |= header[0] == "Authorization";
            kept |= header[0] == "X-Kept";
        }
        EXPECT_EQ(authorization, c.credentials);
        // X-Kept carries no credential, so it must survive the change of origin that strips
        // Authorization.
        EXPECT_TRUE(kept);
        EXPECT_EQ(echo["body"], c.body ? "password=pw" : "");
    }
}

TEST_F(HttpClientTest, AtMostFiveRedirectsAreFollowed) {
    // The path number is one below the redirects needed: /chain/4 takes five and arrives, /chain/5
    // would take a sixth.
    const HttpResponse five = fetch({.url = server().url("/chain/4")});
    EXPECT_EQ(five.status, 200);
    EXPECT_EQ(five.body, "status 200");
    const HttpResponse six = fetch({.url = server().url("/chain/5")});
    EXPECT_FALSE(six.completed());
    // Going past the limit is an error, not a completed response holding the last redirect.
    EXPECT_EQ(six.error, HttpError::Other);
    EXPECT_NE(six.body, "status 200");
}

TEST_F(HttpClientTest, ExtraHeaderFieldsArriveInOrderAndUnsafeOnesFailTheRequest) {
    HttpRequest request{.url = server().url("/echo"), .method = "POST"};
    request.headers = {{"X-Second", "2"}, {"X-First", "1"}, {"X-Empty", ""}};
    nlohmann::json sent = echoOf(fetch(request))["headers"];
    std::vector<std::string> names;
    for (const auto& header : sent) {
        const std::string name = header[0];
        // Keeps only the test's own fields, as the request also carries headers the client adds
        // itself.
        if (name.rfind("X-", 0) == 0) names.push_back(name + "=" + header[1].get<std::string>());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"X-Second=2", "X-First=1", "X-Empty="}));

    // A CR LF in a value would begin a second header line, and a name with a space, or none, is
    // not a valid header name. Each must fail the whole request rather than lose just that field.
    for (const HttpRequest::Fields& unsafe : {HttpRequest::Fields{{"X-Split", "a\r\nX-Injected: 1"}},
                                              HttpRequest::Fields{{"Bad Name", "1"}},
                                              HttpRequest::Fields{{"", "1"}}}) {
        HttpRequest refused{.url = server().url("/echo")};
        refused.headers = unsafe;
        HttpResponse response = fetch(refused);
        EXPECT_FALSE(response.completed());
        EXPECT_EQ(response.status, 0) << "nothing was sent";
    }
}

TEST_F(HttpClientTest, FailsAfterTheTimeoutWithoutProgressOnly) {
    // The token is in the query so that the failure's log line can be checked for it below.
    HttpRequest stalled{.url = server().url("/stall?token=t0k3n")};
    stalled.timeout = 0.3;
    HttpResponse response = fetch(stalled);
    EXPECT_EQ(response.error, HttpError::Timeout);
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(log.contains("failed"));
    EXPECT_FALSE(log.contains("t0k3n"));  // secrets are redacted from the logged URL

    // 3 s in all, a byte every 0.1 s: longer than the limit, never that long without a byte,
    // even when the server waits its turn on a busy machine.
    HttpRequest trickle{.url = server().url("/trickle")};
    trickle.timeout = 2;
    HttpResponse slow = fetch(trickle);
    EXPECT_TRUE(slow.completed()) << slow.errorText;
    EXPECT_EQ(slow.body, std::string(30, 'x'));
}

TEST_F(HttpClientTest, ConnectionFailuresAndBadUrlsAreReported) {
    {
        // Lives until the fetch has returned, so the port is still refusing when the client
        // connects.
        const lumora::testing::RefusingPort refusing;
        ASSERT_GT(refusing.port(), 0);
        const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
        EXPECT_EQ(fetch({.url = closed}).error, HttpError::Connection);
    }
    EXPECT_EQ(fetch({.url = "ftp://127.0.0.1/x"}).error, HttpError::InvalidUrl);
    HttpRequest small{.url = server().url("/status/200")};
    // The body "status 200" is 10 bytes, over this limit of 4.
    small.maxResponseBytes = 4;
    EXPECT_EQ(fetch(small).error, HttpError::TooLarge);
}

TEST_F(HttpClientTest, NoCompletionAfterCancel) {
    int cancelledCalls = 0;
    auto inFlight = client.start({.url = server().url("/stall")}, [&](const HttpResponse&) { ++cancelledCalls; });
    client.cancel(inFlight);

    // Finished on the worker and posted, but cancelled before the loop runs it.
    auto posted = client.start({.url = server().url("/status/200")}, [&](const HttpResponse&) { ++cancelledCalls; });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the worker to post without running the loop. Running it here would deliver the
    // completion before the cancel.
    while (loop.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    client.cancel(posted);

    // This fetch turns the same loop, so a cancelled completion still queued would run and be
    // counted.
    HttpResponse later = fetch({.url = server().url("/status/204")});
    EXPECT_EQ(later.status, 204);
    loop.runUntilIdle();
    EXPECT_EQ(cancelledCalls, 0);
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, NoCompletionForAGoneOwnerOrAfterTheClientIsDestroyed) {
    int calls = 0;
    auto owner = std::make_unique<OwnerToken>();
    client.start(*owner, {.url = server().url("/status/200")}, [&](const HttpResponse&) { ++calls; });
    // The loop has not run since start, so the owner is gone before any completion can be
    // delivered.
    owner.reset();
    fetch({.url = server().url("/status/200")});
    loop.runUntilIdle();
    EXPECT_EQ(calls, 0);

    {
        HttpClient shortLived(loop);
        shortLived.start({.url = server().url("/stall")}, [&](const HttpResponse&) { ++calls; });
        shortLived.start({.url = server().url("/status/200")}, [&](const HttpResponse&) { ++calls; });
        // Time for the quick request to finish and post while the stalled one is still open, so
        // the destructor meets both cases.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    loop.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, SynchronousRequestsBlockTheCallerOnly) {
    // Sized before the threads start: each writes only its own element, so no lock or reallocation
    // is involved.
    std::vector<HttpResponse> responses(3);
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&, i] {
            HttpRequest request{.url = server().url("/echo?n=" + std::to_string(i))};
            request.formFields = {{"n", std::to_string(i)}};
            responses[i] = client.sendSynchronously(request);
        });
    }
    // The main thread is blocked here and cannot run the loop, so these requests must finish
    // without it.
    for (auto& caller : callers) caller.join();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(echoOf(responses[i])["body"], "n=" + std::to_string(i));

    HttpRequest stalled{.url = server().url("/stall")};
    stalled.timeout = 0.2;
    EXPECT_EQ(client.sendSynchronously(stalled).error, HttpError::Timeout);
    EXPECT_EQ(loop.pendingCount(), 0u);  // nothing went through the loop
}

}  // namespace
