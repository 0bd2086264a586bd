/*
 * Exercises NotificationCenter: who receives a post, in what order, and what registering or
 * removing does while a delivery is under way. The fixture supplies a fresh center and a shared
 * list of calls; handlers made by record() append to it, so a typical test registers, posts and
 * compares the whole list with the expected sequence. A registration lives as long as its
 * OwnerToken or the Observation returned by observe(), and both lifetimes are tested. The last
 * test stands apart from the fixture and posts from a second thread.
 */
#include "platform/foundation/NotificationCenter.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::OwnerToken;

namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    // Has no lock, so handlers made by record() suit tests that post from one thread only.
    std::vector<std::string> calls;

    // Captures who by value because the parameter is gone by the time the handler runs. Hearing
    // "n", record("late") adds "late:n".
    NotificationCenter::Handler record(std::string who) {
        return [this, who](const Notification& n) { calls.push_back(who + ":" + n.name); };
    }
};

TEST_F(NotificationCenterTest, DeliversByNameAndSenderInRegistrationOrder) {
    // Only the addresses matter, as two distinct senders; the values are not read.
    int senderA = 0, senderB = 0;
    OwnerToken owner;
    center.addObserver(owner, "url", nullptr, record("any-sender"));
    center.addObserver(owner, "url", &senderA, record("only-A"));
    center.addObserver(owner, "", nullptr, record("every-name"));
    center.addObserver(owner, "other", nullptr, record("other"));

    // The first post reaches any-sender, only-A and every-name. The second skips only-A because
    // the sender differs. "urlError" reaches only the observer with the empty name, so "url" is
    // not matched as a prefix.
    center.post("url", &senderA);
    center.post("url", &senderB);
    center.post("urlError");

    EXPECT_EQ(calls, (std::vector<std::string>{"any-sender:url", "only-A:url", "every-name:url", "any-sender:url",
                                               "every-name:url", "every-name:urlError"}));
}

TEST_F(NotificationCenterTest, UserInfoCarriesAnyValue) {
    struct Reply {
        int status;
    };
    std::optional<int> seen;
    auto observation = center.observe("reply", nullptr, [&](const Notification& n) {
        // Two dereferences are needed: info() gives a pointer to the stored shared_ptr, which in
        // turn points to the Reply.
        if (auto reply = n.info<std::shared_ptr<const Reply>>()) seen = (*reply)->status;
        EXPECT_EQ(n.info<int>(), nullptr);  // wrong type: no value, no throw
    });
    center.post("reply", nullptr, std::make_shared<const Reply>(Reply{404}));
    // Also proves that the handler ran, since seen starts empty.
    EXPECT_EQ(seen, 404);
}

TEST_F(NotificationCenterTest, RemovalByOwnerNameAndSender) {
    int sender = 0;
    OwnerToken manager, screen;
    center.addObserver(manager, "a", nullptr, record("manager"));
    center.addObserver(manager, "aError", nullptr, record("manager"));
    center.addObserver(manager, "b", &sender, record("manager"));
    center.addObserver(screen, "a", nullptr, record("screen"));

    // Narrowed by name, this leaves the manager's "a" registration alone, which the next post to
    // "a" confirms.
    center.removeObserver(manager, "aError");
    center.removeObserver(manager, "b", &sender);
    center.post("a");
    center.post("aError");
    center.post("b", &sender);
    EXPECT_EQ(calls, (std::vector<std::string>{"manager:a", "screen:a"}));

    calls.clear();
    center.removeObserver(manager);
    center.post("a");
    EXPECT_EQ(calls, (std::vector<std::string>{"screen:a"}));
}

TEST_F(NotificationCenterTest, DestroyedOwnerAndDroppedHandleAreNeverCalled) {
    auto owner = std::make_unique<OwnerToken>();
    center.addObserver(*owner, "n", nullptr, record("owned"));
    auto handle = center.observe("n", nullptr, record("handle"));
    NotificationCenter::Observation moved = std::move(handle);
    EXPECT_FALSE(handle.active());
    EXPECT_TRUE(moved.active());
    // The move transferred the registration instead of adding one: one belongs to the owner, one
    // to moved.
    EXPECT_EQ(center.observerCount(), 2u);

    // Destroying the token is enough to end its registration; no removeObserver call is made.
    owner.reset();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"handle:n"}));

    moved.reset();
    center.post("n");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(NotificationCenterTest, ChangesDuringADeliveryApplyToTheRestOfIt) {
    OwnerToken first, second, late;
    // Declared before the handler that captures it by reference and resets it.
    NotificationCenter::Observation self;
    center.addObserver(first, "n", nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(second);  // registered later, so still ahead in this delivery
        // Runs on each post of "n", so the second post registers late once more. An observer added
        // during a delivery waits for the next one, which is why "late:n" appears once below.
        center.addObserver(late, "n", nullptr, record("late"));
    });
    center.addObserver(second, "n", nullptr, record("second"));
    self = center.observe("n", nullptr, [&](const Notification&) {
        calls.push_back("self");
        self.reset();  // removing oneself while running
        // Delivered before the outer post returns. The handler still uses its captures after the
        // reset above, so the running callable has to outlive its registration.
        center.post("nested");
    });
    center.addObserver(first, "nested", nullptr, record("first"));

    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first:nested"}));

    calls.clear();
    center.post("n");
    // second and self were removed during the first post, so "nested" is not posted again either.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late:n"}));
}

TEST_F(NotificationCenterTest, ManyObserversOfANameAreAllCalledInOrderAndRemovalsHold) {
    // More observers than a delivery gathers on the stack; one early on removes two later
    // ones, on either side of that limit.
    std::vector<OwnerToken> owners(20);
    for (size_t i = 0; i < owners.size(); ++i) {
        // i is captured by value because the loop variable changes; the rest is shared by
        // reference.
        center.addObserver(owners[i], "n", nullptr, [&, i](const Notification&) {
            calls.push_back(std::to_string(i));
            if (i == 2) {
                center.removeObserver(owners[6]);
                center.removeObserver(owners[15]);
            }
        });
    }
    center.post("n");
    std::vector<std::string> expected;
    // Of the 20 observers, 6 and 15 are removed before their turn, leaving 18 entries in index
    // order.
    for (size_t i = 0; i < owners.size(); ++i) {
        if (i != 6 && i != 15) expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(calls, expected);
}

TEST_F(NotificationCenterTest, AThrowingObserverDoesNotStopTheOthers) {
    lumora::testing::LogCapture log;
    OwnerToken owner;
    center.addObserver(owner, "n", nullptr, [](const Notification&) { throw std::runtime_error("bad"); });
    center.addObserver(owner, "n", nullptr, record("after"));
    // The exception must not escape post() either, or the test itself would fail here.
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"after:n"}));
    EXPECT_TRUE(log.contains("threw: bad"));
}

TEST(NotificationCenterThreads, DeliversOnThePostingThreadWhileObserversComeAndGo) {
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::atomic<bool> wrongThread{false};
    std::thread::id poster;
    OwnerToken owner;
    center.addObserver(owner, "image", nullptr, [&](const Notification&) {
        if (std::this_thread::get_id() != poster) wrongThread = true;
        ++delivered;
    });

    std::atomic<bool> started{false};
    std::thread worker([&] {
        // Set before the first post, because the handler compares against it.
        poster = std::this_thread::get_id();
        started = true;
        for (int i = 0; i < 2000; ++i) center.post("image");
    });
    while (!started) std::this_thread::yield();
    // Each round adds two registrations and ends both, one by removeObserver and one as transient
    // leaves scope, while the worker keeps posting.
    for (int i = 0; i < 500; ++i) {
        auto transient = center.observe("image", nullptr, [](const Notification&) {});
        OwnerToken other;
        center.addObserver(other, "image", nullptr, [](const Notification&) {});
        center.removeObserver(other, "image");
    }
    worker.join();
    // The churn may neither drop nor double a delivery to the observer that stays.
    EXPECT_EQ(delivered, 2000);
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(center.observerCount(), 1u);
}

}  // namespace
