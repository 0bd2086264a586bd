/*
 * Connects the account manager to recorders and to the simulated service, and gives tests ways to
 * wait for what comes back. SetUp passes the client's salts to the web service and only then
 * installs the recording links and delegate; TearDown detaches both before the base fixture
 * closes. The waiting helpers poll a recorded log until enough entries have arrived, and logIn
 * builds on them to return after the answer.
 */
#include "tests/services-account/AccountFixture.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "omgSDK/OMGInterface.h"

namespace accounttest {

namespace {

// Keeps a missing text (null) distinct from an empty one, so tests can expect either.
json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::vector<json> named(const std::vector<json>& calls, const std::string& name) {
    std::vector<json> found;
    for (const json& call : calls)
        if (call["call"] == name) found.push_back(call);
    return found;
}

}  // namespace

std::vector<json> RecordingDelegate::of(const std::string& name) const { return named(calls, name); }
std::vector<json> RecordingLinks::of(const std::string& name) const { return named(calls, name); }

void RecordingDelegate::OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& reason) {
    record({{"call", "login"}, {"code", code}, {"user_id", userId}, {"reason", optionalText(reason)}});
}

void RecordingDelegate::OnRegisterResult(int64_t code, const std::optional<std::string>& message) {
    record({{"call", "register"}, {"code", code}, {"message", optionalText(message)}});
}

void RecordingDelegate::OnRegisterPhoneResult(int64_t code, const std::optional<std::string>& message) {
    record({{"call", "registerPhone"}, {"code", code}, {"message", optionalText(message)}});
}

void AccountTest::SetUp() {
    ServicesTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here.
    if (HasFatalFailure()) return;
    webCommand("configure", {{"uploadSalt", LMServiceConfig::uploadSalt()},
                             {"rechargeSalt", LMServiceConfig::rechargeSalt()},
                             {"passwordChangeSalt", LMServiceConfig::passwordChangeSalt()},
                             {"qqBridgeSalt", LMServiceConfig::qqBridgeSalt()},
                             {"outsideLoginSalt", LMServiceConfig::outsideLoginSalt()},
                             {"chirpletPasswordSalt", LMServiceConfig::chirpletPasswordSalt()}});
    ResetOMGFailoverState();
    LMAccountLinks::install(links);
    account().setDelegate(&delegate);
}

void AccountTest::TearDown() {
    // The manager outlives the fixture, and delegate is a member of the fixture, so the pointer
    // must not stay behind.
    account().setDelegate(nullptr);
    LMAccountLinks::install(nullptr);
    ServicesTest::TearDown();
}

json AccountTest::gateway(const std::string& command, const json& args) {
    lumora::testing::ControlReply reply = service().post("/gateway/" + command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.error;
    return reply.body;
}

std::vector<json> AccountTest::gatewayEntries(const std::string& kind) {
    std::vector<json> found;
    for (const json& entry : service().received("gateway"))
        if (entry.value("kind", "") == kind) found.push_back(entry);
    return found;
}

bool AccountTest::waitForCall(const std::string& name, size_t count) {
    return waitUntil([&] { return delegate.count(name) >= count; });
}

bool AccountTest::waitForGateway(const std::string& kind, size_t count) {
    return waitUntil([&] { return gatewayEntries(kind).size() >= count; });
}

// On a time-out this returns what has arrived so far, so callers must check the size.
json AccountTest::waitForWeb(const std::string& role, const std::string& path, size_t count) {
    json found;
    waitUntil([&] {
        found = webRequests(role, path);
        return found.size() >= count;
    });
    return found;
}

void AccountTest::logIn(const std::string& name, const std::string& password) {
    // Counted beforehand so that an earlier login's answer is not taken for this one.
    const size_t before = delegate.count("login");
    // 101 means the login was started. A failed assertion here ends only logIn; the calling test
    // goes on.
    ASSERT_EQ(account().loginWithUserName(name, password), 101);
    ASSERT_TRUE(waitForCall("login", before + 1)) << "no login answer";
}

std::vector<int> AccountTest::loginCodes() const {
    std::vector<int> codes;
    for (const json& call : delegate.of("login")) codes.push_back(call["code"]);
    return codes;
}

}  // namespace accounttest
