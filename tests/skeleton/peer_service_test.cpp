/*
 * Runs the real service process through PeerService: one test follows a normal life to an exit
 * with code 0, the other kills the process and expects both the control channel and expectAlive()
 * to name signal 9.
 */
#include "tests/support/PeerService.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

using lumora::testing::PeerService;

namespace {

TEST(PeerServiceFixture, StartsAnswersAndStops) {
    PeerService service;
    ASSERT_TRUE(service.started()) << service.error();
    for (const char* peer : {"gateway", "chatroom", "push", "media", "web"}) {
        auto endpoint = service.endpoint(peer);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(endpoint.host.rfind("127.0.0.", 0), 0u) << peer;
        EXPECT_GT(endpoint.port, 0) << peer;
    }
    auto health = service.get("/health");
    ASSERT_TRUE(health.ok) << health.error;
    EXPECT_EQ(health.body["ok"], true);
    EXPECT_TRUE(service.reset().ok);
    EXPECT_TRUE(service.received("push").empty());
    EXPECT_EQ(service.post("/nobody/faults").status, 400);
    int status = service.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << service.logTail();
}

TEST(PeerServiceFixture, AKilledServiceFailsTheTestWithItsReason) {
    PeerService service;
    ASSERT_TRUE(service.started()) << service.error();
    kill(service.pid(), SIGKILL);
    // The control channel reports the death instead of hanging.
    auto reply = service.get("/health");
    // The kill takes effect asynchronously, and an early request may fail with a different error.
    // Fifty tries 20 ms apart allow about a second.
    for (int i = 0; i < 50 && reply.error.find("signal 9") == std::string::npos; ++i) {
        usleep(20000);
        reply = service.get("/health");
    }
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.error.find("killed by signal 9"), std::string::npos) << reply.error;
    EXPECT_NONFATAL_FAILURE(service.expectAlive(), "simulated service is gone: killed by signal 9");
}

}  // namespace
