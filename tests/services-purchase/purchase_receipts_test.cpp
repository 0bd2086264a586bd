// Saved store transactions and receipt submission: the payment service's answers, the
// resubmission times on the virtual clock, the watchdog, buyers, rooms and restarts.
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Reachability.h"
#include "tests/services-purchase/PurchaseFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using lumora::testing::PurchaseTest;
using Manager = LMInAppPurchaseManager;
using State = kits::StoreTransactionState;

const std::string kOne = "com.Lumora.InAppPurchase.oneExt";
// As a number this lies above 2^32, so an identifier squeezed through a 32-bit integer anywhere on
// its way would not compare equal again.
const std::string kTransaction = "4294967297000001";

class PurchaseReceiptsTest : public PurchaseTest {
protected:
    // Clock steps around a due time (clock times are sums of doubles).
    static constexpr double kStep = 0.01;

    // Records a purchased transaction (which submits it) and waits for its answer.
    void recordAndAnswer(const std::string& id, size_t requestsSoFar) {
        // Recording is what triggers the submission, so this works only while no other submission
        // is in flight; otherwise the transaction is saved and waits its turn.
        manager().recordTransaction(transaction(id, State::Purchased, kOne));
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // own checks.
        ASSERT_TRUE(waitForPay("iospayNew.php", requestsSoFar + 1));
    }
    // Looks at the list in memory, which stays null until something has been saved, hence the
    // check before the lookup. archivedIds() gives the stored side of the same state.
    bool saved(const std::string& id) {
        return manager().transactionSaveList() && manager().transactionSaveList()->contains(id);
    }
    // The saved-transaction archive's identifiers.
    static std::vector<std::string> archivedIds() {
        std::vector<std::string> ids;
        // Held in a local because the entries pointer below refers into it. A missing archive has
        // no dictionary and gives an empty result, the same as an archive without entries.
        const foundation::ArchiveValue archive = LMUitily::defaultUitily().localTransactionList();
        if (const auto* entries = archive.dictionary())
            for (const auto& [id, value] : *entries) ids.push_back(id);
        return ids;
    }
    // The next submission is due `seconds` after the last answer, which was handled at most
    // one step before the clock's end. Moves the clock to one step before the due time
    // (nothing may be sent), then one step past it (the submission goes out), and waits for
    // its answer; so the next answer too comes at most one step before the clock's end.
    void expectSubmissionAfter(double seconds, size_t requestsSoFar) {
        // An absolute clock time, not a delay; it is empty when no submission is scheduled.
        const std::optional<double> due = manager().nextSubmissionTime();
        ASSERT_TRUE(due) << "nothing scheduled";
        // With now at 100 and 5 seconds expected, a due time above 104.98 and up to 105.001
        // passes. The lower side is wider because the answer may have been handled before the
        // previous call's last clock step; the upper side only allows for rounding.
        EXPECT_GT(*due, now() + seconds - 2 * kStep) << "due before " << seconds << " s";
        EXPECT_LE(*due, now() + seconds + kStep / 10) << "due after " << seconds << " s";
        // Measured from the due time itself rather than from now plus seconds, so the tolerance
        // accepted above cannot carry the clock past the submission.
        advance(*due - now() - kStep);
        // Moving the clock alone would not reveal a premature request; this gives one the chance
        // to reach the service before the count is taken.
        settle(0.05);
        EXPECT_EQ(payRequests("iospayNew.php").size(), requestsSoFar) << "sent before " << seconds << " s";
        EXPECT_FALSE(manager().islLoading());
        // From one step before the due time to one step after it, for example from 104.99 to
        // 105.01.
        advance(2 * kStep);
        ASSERT_TRUE(waitForPay("iospayNew.php", requestsSoFar + 1)) << "not sent at " << seconds << " s";
    }
};

// Runs each kind of answer against the same transaction. Success and the reasons 4, 8 and 10
// remove it; whatever else comes back, including no usable answer, keeps it and schedules another
// try. Only the refusal with reason 7 adds to the failure count, and only the unknown result
// raises an alert.
TEST_F(PurchaseReceiptsTest, ReceiptAnswersDecideWhetherTheTransactionStays) {
    struct Case {
        const char* name;
        nlohmann::json script;
        bool kept;
        int failCount;
        size_t alerts;
        std::vector<std::string> events;
    };
    const std::string id = kTransaction;
    // Wraps the given fields with the identifier: passing the succ field gives {"transaction_id":
    // "4294967297000001", "result": "succ"}. An answer counts for the transaction it names, as the
    // case with another identifier shows.
    const auto body = [&](const std::string& rest) { return R"({"transaction_id": ")" + id + R"(", )" + rest + "}"; };
    const Case cases[] = {
        {"succ", receiptAnswer(body(R"("result": "succ")")), false, 0, 0, {}},
        {"fail 4", receiptAnswer(body(R"("result": "fail", "reason": 4)")), false, 0, 0, {}},
        {"fail 8 as text", receiptAnswer(body(R"("result": "fail", "reason": "8")")), false, 0, 0, {}},
        {"fail 10", receiptAnswer(body(R"("result": "fail", "reason": 10, "reason_content": "账号异常")")), false, 0, 0,
         {"failed:" + id + "|20|账号异常"}},
        {"fail 7", receiptAnswer(body(R"("result": "fail", "reason": 7)")), true, 1, 0, {}},
        {"another result", receiptAnswer(body(R"("result": "wait", "reason": 3)")), true, 0, 1, {}},
        {"not JSON", receiptAnswer("<html>busy</html>"), true, 0, 0, {}},
        {"succ for another transaction", receiptAnswer(R"({"transaction_id": "other", "result": "succ"})"), true, 0,
         0, {}},
        {"server error", {{"route", "payment/iospayNew.php"}, {"fault", "500"}}, true, 0, 0, {}},
        {"no answer in time", {{"route", "payment/iospayNew.php"}, {"fault", "stall"}}, true, 0, 0, {}},
    };
    // One login serves every case, since resetForTesting does not log the user out.
    logIn(PurchaseTest::kBuyer);
    // Runs on across the cases because the service's request log is not emptied between them.
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A kept case leaves its archive on disk, and the list is read back from there after a
        // reset. Since each case records the same identifier, there is still just one entry to
        // compare. The reset also drops the delegate, so it has to be set again.
        manager().resetForTesting();
        manager().setDelegate(&recorder);
        recorder.events.clear();
        presenter().clear();
        script(c.script);
        recordAndAnswer(id, requests);
        ++requests;
        EXPECT_EQ(saved(id), c.kept);
        EXPECT_EQ(archivedIds(), c.kept ? std::vector<std::string>{id} : std::vector<std::string>{});
        // A transaction that never failed has no entry in the list, which is read here as a count
        // of 0.
        EXPECT_EQ(manager().failList().contains(id) ? manager().failList().at(id) : 0, c.failCount);
        EXPECT_EQ(presenter().alerts().size(), c.alerts);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_FALSE(manager().islLoading());
        if (c.kept) {
            // Exact equality of doubles holds because the clock has not moved since the answer, so
            // both sides are the same sum.
            EXPECT_EQ(manager().nextSubmissionTime(), now() + Manager::kResubmitSeconds);
        } else {
            EXPECT_FALSE(manager().nextSubmissionTime());
        }
        webCommand("clear");
        webCommand("release");
    }
}

TEST_F(PurchaseReceiptsTest, TheRefusalAlertCopiesTheOrderAndShowsOncePerTransaction) {
    logIn(kBuyer);
    // The 2 is how many times this answer is given, enough for the first submission and the one
    // after 5 seconds.
    script(receiptAnswer(R"({"transaction_id": ")" + kTransaction + R"(", "result": "wait", "reason": 3})", 2));
    recordAndAnswer(kTransaction, 0);
    // The second refusal is the point of the test: the transaction is sent and refused again, yet
    // the alert count below must still be 1.
    expectSubmissionAfter(5, 1);
    ASSERT_EQ(presenter().alerts().size(), 1u);
    const kits::PresentedAlert& alert = presenter().alerts()[0];
    EXPECT_EQ(alert.title, "充值Zu失败");
    EXPECT_EQ(alert.message, "订单号：" + kTransaction + ",已复制到剪贴板，请您联系客服！3");
    EXPECT_EQ(alert.buttonTitles, std::vector<std::string>{"确定"});
    EXPECT_EQ(alert.tag, 1000);
    // The reason follows the identifier with no separator, so the copied text is
    // 42949672970000013.
    EXPECT_EQ(presenter().pasteboardString(), kTransaction + "3");
    EXPECT_TRUE(saved(kTransaction));
}

TEST_F(PurchaseReceiptsTest, OtherRefusalsResubmitEveryFiveSecondsAndTheSixthRemovesWithTheAlert) {
    logIn(kBuyer);
    // A count of 0 repeats the answer without limit, so the number of submissions is decided by
    // the manager and not by the script running out.
    script(receiptAnswer(R"({"transaction_id": ")" + kTransaction + R"(", "result": "fail", "reason": 7})", 0));
    recordAndAnswer(kTransaction, 0);
    // On entering pass i the transaction has been refused i + 1 times, and the pass ends with one
    // more submission. The first one and five passes make six; the sixth refusal comes at the end
    // of the last pass, after the checks that it is still saved.
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(saved(kTransaction));
        EXPECT_EQ(manager().failList().at(kTransaction), static_cast<int>(i + 1));
        EXPECT_TRUE(presenter().alerts().empty());
        expectSubmissionAfter(Manager::kResubmitSeconds, i + 1);
    }
    EXPECT_FALSE(saved(kTransaction));
    // The count goes together with the transaction, so the same identifier recorded again would
    // not start at its old total.
    EXPECT_FALSE(manager().failList().contains(kTransaction));
    EXPECT_EQ(presenter().alerts().size(), 1u);
    EXPECT_TRUE(archivedIds().empty());
    // Long enough for 120 further intervals of 5 seconds, so a schedule left behind would show as
    // a seventh request.
    advance(600);
    settle(0.1);
    EXPECT_EQ(payRequests("iospayNew.php").size(), 6u);
}

TEST_F(PurchaseReceiptsTest, UnreadableAnswersResubmitEveryFiveSeconds) {
    logIn(kBuyer);
    script(receiptAnswer("not json", 0));
    recordAndAnswer(kTransaction, 0);
    // The first submission and eight more make nine unreadable answers, past the six that remove a
    // refused transaction. Such answers are not counted as refusals, so the receipt is kept and no
    // alert appears.
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        expectSubmissionAfter(Manager::kResubmitSeconds, i + 1);
    }
    EXPECT_TRUE(saved(kTransaction));
    EXPECT_TRUE(presenter().alerts().empty());
}

// Activation and login submit whatever is saved at once, however recently it was answered.
TEST_F(PurchaseReceiptsTest, ActivationSubmitsASavedReceiptAtOnce) {
    logIn(kBuyer);
    // Scripted answers are used in order: the refusal goes to the first submission and the success
    // to the second.
    script(receiptAnswer(R"({"transaction_id": ")" + kTransaction + R"(", "result": "fail", "reason": 7})"));
    script(receiptAnswer(R"({"transaction_id": ")" + kTransaction + R"(", "result": "succ"})"));
    recordAndAnswer(kTransaction, 0);
    ASSERT_TRUE(saved(kTransaction));
    // The clock has not moved since the refusal, so the second request can only come from this
    // call and not from the 5 second schedule.
    manager().restoreTransactionObserver();
    ASSERT_TRUE(waitForPay("iospayNew.php", 2)) << "held back after its answer";
    ASSERT_TRUE(waitUntil([&] { return !saved(kTransaction); }));
}

TEST_F(PurchaseReceiptsTest, AReceiptThatKeepsFailingDoesNotHoldBackTheOthers) {
    logIn(kBuyer);
    // The failing identifier sorts before the other one, so always choosing the first saved key
    // would send it again and again and never reach the good one.
    const std::string stubborn = "1000000000000001", good = "1000000000000002";
    // The order of the scripts must match the expected order of submissions, because each answer
    // names its transaction. If the stubborn one went second, it would get the answer meant for
    // the good one.
    script(receiptAnswer(R"({"transaction_id": ")" + stubborn + R"(", "result": "fail", "reason": 7})"));
    script(receiptAnswer(R"({"transaction_id": ")" + good + R"(", "result": "succ"})"));
    script(receiptAnswer(R"({"transaction_id": ")" + stubborn + R"(", "result": "fail", "reason": 7})", 0));
    manager().recordTransaction(transaction(stubborn, State::Purchased, kOne));
    manager().recordTransaction(transaction(good, State::Purchased, kOne));  // waits: one in flight
    ASSERT_TRUE(waitForPay("iospayNew.php", 1));
    expectSubmissionAfter(Manager::kResubmitSeconds, 1);
    EXPECT_FALSE(saved(good));
    // With the good receipt gone, the stubborn one is next again. It ends the test with three
    // refusals, below the six that would remove it.
    expectSubmissionAfter(Manager::kResubmitSeconds, 2);
    expectSubmissionAfter(Manager::kResubmitSeconds, 3);
    const nlohmann::json sent = payRequests("iospayNew.php");
    std::vector<std::string> order;
    for (const auto& record : sent) order.push_back(formValue(record, "transaction_id"));
    EXPECT_EQ(order, (std::vector<std::string>{stubborn, good, stubborn, stubborn}));
    EXPECT_TRUE(saved(stubborn));
}

TEST_F(PurchaseReceiptsTest, WatchdogClearsAStuckSubmissionAfter180Seconds) {
    nlohmann::json slow = config();
    // Raised so that the HTTP timeout does not end the stalled request during the test; a timeout
    // counts as an answer and would free the manager before the watchdog does.
    slow["httpTimeout"] = 30;
    writeConfig(slow);
    logIn(kBuyer);
    script({{"route", "payment/iospayNew.php"}, {"fault", "stall"}});
    manager().recordTransaction(transaction(kTransaction, State::Purchased, kOne));
    // Waits only for the request to arrive. waitForPay would wait for its answer, which the stall
    // holds back.
    ASSERT_TRUE(waitUntil([&] { return payRequests("iospayNew.php").size() == 1; }));
    manager().restoreTransactionObserver();  // in flight: nothing more is sent
    // The restore call above armed the watchdog although it sent nothing. This stops at 179.99
    // seconds, just before it is due.
    advance(Manager::kWatchdogSeconds - kStep);
    EXPECT_EQ(payRequests("iospayNew.php").size(), 1u);
    // Must be in place before the next clock step, because the watchdog submits the saved receipt
    // again at once and that request needs an answer that removes it.
    script(receiptAnswer(R"({"transaction_id": ")" + kTransaction + R"(", "result": "succ"})"));
    advance(2 * kStep);
    ASSERT_TRUE(waitUntil([&] { return !saved(kTransaction); }));
    EXPECT_EQ(payRequests("iospayNew.php").size(), 2u);
}

TEST_F(PurchaseReceiptsTest, AnAnswerCancelsTheWatchdog) {
    nlohmann::json slow = config();
    // As in the watchdog test, the second, stalled request must still be open at the end and not
    // be ended by its own timeout.
    slow["httpTimeout"] = 30;
    writeConfig(slow);
    logIn(kBuyer);
    script(receiptAnswer(R"({"transaction_id": ")" + kTransaction + R"(", "result": "fail", "reason": 7})"));
    script({{"route", "payment/iospayNew.php"}, {"fault", "stall"}});
    manager().recordTransaction(transaction(kTransaction, State::Purchased, kOne));
    manager().restoreTransactionObserver();  // arms the watchdog; the answer cancels it
    ASSERT_TRUE(waitForPay("iospayNew.php", 1));
    // The second submission goes out at 5 seconds and stalls, so from here on the manager is busy
    // again.
    advance(Manager::kResubmitSeconds);
    ASSERT_TRUE(waitUntil([&] { return payRequests("iospayNew.php").size() == 2; }));
    EXPECT_TRUE(manager().islLoading());
    // Takes the clock to 185 seconds, past the 180 at which the watchdog armed at the start was
    // due. Had the answer not cancelled it, it would have cleared the second submission and sent a
    // third request.
    advance(Manager::kWatchdogSeconds);
    settle(0.1);
    EXPECT_TRUE(manager().islLoading());
    EXPECT_EQ(payRequests("iospayNew.php").size(), 2u);
}

TEST_F(PurchaseReceiptsTest, OfflineSubmissionRetriesAfter30Seconds) {
    logIn(kBuyer);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    manager().recordTransaction(transaction(kTransaction, State::Purchased, kOne));
    // Without a network the submission is not begun, so nothing is in flight and the manager is
    // not left loading.
    EXPECT_FALSE(manager().islLoading());
    EXPECT_EQ(manager().nextSubmissionTime(), now() + Manager::kOfflineRetrySeconds);
    advance(Manager::kOfflineRetrySeconds - kStep);
    // The network returns at 29.99 seconds, and still nothing goes out until the retry is due: the
    // timer drives the retry, not the change of reachability. It has to return before the due time
    // so that the retry finds a connection.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    EXPECT_FALSE(manager().islLoading());
    settle(0.05);
    EXPECT_TRUE(webRequests("payment").empty());
    advance(2 * kStep);
    ASSERT_TRUE(waitForPay("iospayNew.php", 1));
    EXPECT_EQ(webRequests("payment").size(), 1u);
}

TEST_F(PurchaseReceiptsTest, AReceiptGoesOutWhateverCatalogueIsLoaded) {
    logIn(kBuyer);
    manager().getProductListInfoWithType(2);
    recordAndAnswer(kTransaction, 0);  // a store receipt under the channel catalogue
    EXPECT_FALSE(manager().islLoading());
    EXPECT_EQ(formValue(payRequests("iospayNew.php")[0], "transaction_id"), kTransaction);
}

// The receipt is recorded with buyer 0, as no purchase has saved a buyer for its product, and the
// buyer is chosen when it is submitted: a logged-in member is used, a guest gets an alert, and
// with nobody logged in the receipt waits silently.
TEST_F(PurchaseReceiptsTest, BuyerOfAReceiptWithoutSavedBuyer) {
    struct Case {
        const char* name;
        bool loggedIn;
        bool guest;
        bool sent;
        size_t alerts;
    };
    const Case cases[] = {
        {"member", true, false, true, 0},
        {"guest", true, true, false, 1},
        {"nobody", false, false, false, 0},
    };
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager().resetForTesting();
        presenter().clear();
        // Needed besides the reset, which leaves the login in place; otherwise the last case would
        // still have the guest of the one before.
        LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
        if (c.loggedIn) logIn(777, c.guest);
        manager().recordTransaction(transaction(kTransaction, State::Purchased, kOne));
        EXPECT_EQ(manager().transactionSaveList()->at(kTransaction)->userID, 0);
        if (c.sent) {
            // Raised only when a request is expected, so the cases that send nothing compare with
            // the unchanged total.
            ASSERT_TRUE(waitForPay("iospayNew.php", ++requests));
            EXPECT_EQ(formValue(payRequests("iospayNew.php").back(), "userid"), "777");
        } else {
            EXPECT_FALSE(manager().islLoading());
            settle(0.1);
            EXPECT_EQ(payRequests("iospayNew.php").size(), requests);
            EXPECT_TRUE(saved(kTransaction));
        }
        ASSERT_EQ(presenter().alerts().size(), c.alerts);
        if (c.alerts) {
            EXPECT_EQ(presenter().alerts()[0].title, "恢复订单提示");
            EXPECT_EQ(presenter().alerts()[0].message, "当前为游客登录，无法恢复历史订单,请登录需要恢复订单的帐号");
            // Shown again at each attempt.
            manager().restoreTransactionObserver();
            // Unlike the refusal alert, which shows once per transaction, this one is raised by
            // each attempt.
            EXPECT_EQ(presenter().alerts().size(), 2u);
        }
    }
    // The waiting receipt goes out for the member who logs in.
    logIn(888);
    manager().restoreTransactionObserver();
    ASSERT_TRUE(waitForPay("iospayNew.php", requests + 1));
    EXPECT_EQ(formValue(payRequests("iospayNew.php").back(), "userid"), "888");
}

TEST_F(PurchaseReceiptsTest, TransactionsWithoutIdentifierAreNotKept) {
    logIn(kBuyer);
    manager().recordTransaction(transaction(std::nullopt, State::Purchased, kOne));
    manager().recordTransaction(transaction("", State::Purchased, kOne));
    // The list stays null and is not created empty, so an ignored transaction leaves no trace in
    // memory or on disk.
    EXPECT_FALSE(manager().transactionSaveList());
    EXPECT_TRUE(archivedIds().empty());
}

TEST_F(PurchaseReceiptsTest, MissingArchiveIsMadeAtTheFirstPurchase) {
    EXPECT_TRUE(LMUitily::defaultUitily().localTransactionList().isNil());
    EXPECT_FALSE(manager().transactionSaveList());
    // Offline, so that no answer can remove the transaction before the archive is examined.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    logIn(kBuyer);
    // The explicit length keeps the NUL bytes; built from the literal alone, the string would end
    // after the first character.
    manager().recordTransaction(transaction(kTransaction, State::Purchased, kOne, std::string("a\0b\0", 4)));
    EXPECT_EQ(archivedIds(), std::vector<std::string>{kTransaction});
    // Drops the list in memory, so the receipt compared below has been through the archive.
    manager().resetForTesting();
    ASSERT_TRUE(manager().transactionSaveList());
    EXPECT_EQ(manager().transactionSaveList()->at(kTransaction)->transactionReciept,
              (std::vector<uint8_t>{'a', 0, 'b', 0}));
}

// --- Scenarios with the store ------------------------------------------------------------------------

class PurchaseScenarioTest : public PurchaseReceiptsTest {
protected:
    // Brings the manager to the point where a purchase can be queued: the observer is registered
    // before anything is bought, and the product list has arrived.
    void SetUp() override {
        PurchaseReceiptsTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        manager().addTransactionObserver();
        ASSERT_EQ(manager().getProductListInfoWithType(0), Manager::kWaiting);
        ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty() && inFlightDone(); }));
        // Loading the products reports to the delegate too; cleared so that a test sees only the
        // events of its own purchase.
        recorder.events.clear();
    }
    // A restart: the managers and the store kit start again from the home's files.
    void restart() {
        // The archives stay on disk, as does the login. The observer is not registered again here,
        // so a test chooses when the unfinished transactions are delivered.
        manager().resetForTesting();
        manager().setDelegate(&recorder);
    }
    // Asks the store until it has issued exactly one transaction, and returns an empty string if
    // that does not happen in time. A test that buys more than once must reset the service in
    // between, or the count never matches.
    std::string onlyIssuedTransaction() {
        std::string issued;
        waitUntil([&] {
            const auto ids = service().post("/web/storeIssued", nlohmann::json::object()).body["transactions"];
            if (ids.size() == 1) issued = ids[0];
            return !issued.empty();
        });
        return issued;
    }
};

TEST_F(PurchaseScenarioTest, PurchaseInARoomIsRecordedSubmittedAndCredited) {
    struct Case {
        const char* name;
        int64_t room;
    };
    for (const Case& c : {Case{"in a room", kRoom}, Case{"outside a room", 0}}) {
        SCOPED_TRACE(c.name);
        // Clears the previous purchase from the service, so that the single issued transaction,
        // the first pay request and the single credit below all belong to this case.
        resetService();
        recorder.events.clear();
        logIn(kBuyer, false, c.room);
        ASSERT_EQ(manager().addOnePurchase(kOne), Manager::kPaymentQueued);
        ASSERT_TRUE(answerSheet());
        ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty(); }));
        EXPECT_EQ(recorder.events, std::vector<std::string>{"suc:" + kOne});
        const std::string id = onlyIssuedTransaction();
        // Recorded with buyer and room before the callback; finished in the queue.
        ASSERT_TRUE(manager().transactionSaveList());
        EXPECT_TRUE(kits::PaymentQueue::defaultQueue().transactions().empty());
        // Waits for the manager to be idle as well as for the removal, so the next case does not
        // begin with a submission still in flight.
        ASSERT_TRUE(waitUntil([&] { return !saved(id) && !manager().islLoading(); }));
        EXPECT_TRUE(archivedIds().empty());
        const nlohmann::json record = payRequests("iospayNew.php").at(0);
        EXPECT_EQ(formValue(record, "transaction_id"), id);
        EXPECT_EQ(formValue(record, "userid"), std::to_string(kBuyer));
        EXPECT_EQ(formValue(record, "hallid"), std::to_string(c.room));
        EXPECT_EQ(formValue(record, "receipt"), record["expectedReceipt"]);  // Python's unpadded base64
        EXPECT_TRUE(record["receiptValid"].get<bool>());
        const auto credits = service().post("/web/payCredits", nlohmann::json::object()).body["credits"];
        // One purchase must be credited once; a receipt submitted twice and credited each time
        // would show here.
        ASSERT_EQ(credits.size(), 1u);
        EXPECT_EQ(credits[0]["hallid"], std::to_string(c.room));
    }
}

// A store transaction that fails, cancelled on the store's sheet (nothing reaches the store)
// or at the store, is finished and reported with the cancelled result.
TEST_F(PurchaseScenarioTest, FailedStorePurchaseIsFinishedAndReported) {
    struct Case {
        const char* name;
        kits::PaymentSheetAnswer answer;
        nlohmann::json storeOutcome;  // null: none scripted
        size_t buyRequests;
    };
    const Case cases[] = {
        {"cancelled on the sheet", kits::PaymentSheetAnswer::Cancel, nullptr, 0},
        {"cancelled at the store", kits::PaymentSheetAnswer::Buy, {{"state", "failed"}, {"error", "cancelled"}}, 1},
    };
    logIn(kBuyer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        // The service is not reset between these cases, so buy requests are counted from this
        // point.
        const size_t buysBefore = webRequests("store", "buy").size();
        if (!c.storeOutcome.is_null()) webCommand("storeOutcomes", {{"outcomes", {c.storeOutcome}}});
        ASSERT_EQ(manager().addOnePurchase(kOne), Manager::kPaymentQueued);
        ASSERT_TRUE(answerSheet(c.answer));
        ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty(); }));
        EXPECT_EQ(recorder.events, std::vector<std::string>{"failed:" + kOne + "|6|nil"});
        EXPECT_TRUE(kits::PaymentQueue::defaultQueue().transactions().empty());
        // A failed transaction has no receipt to submit, so the saved list is not even created.
        EXPECT_FALSE(manager().transactionSaveList());
        EXPECT_EQ(webRequests("store", "buy").size(), buysBefore + c.buyRequests);
    }
}

TEST_F(PurchaseScenarioTest, RestartCompletesAnUnfinishedTransactionAndASavedReceipt) {
    logIn(kBuyer);
    // An unfinished transaction: bought while nobody observed the queue.
    kits::PaymentQueue::defaultQueue().removeTransactionObserver(&manager());
    // Queuing the purchase also saves the buyer under the product. Both receipts below are for
    // this product and find their buyer that way.
    ASSERT_EQ(manager().addOnePurchase(kOne), Manager::kPaymentQueued);
    ASSERT_TRUE(answerSheet());
    const std::string unfinished = onlyIssuedTransaction();
    // The transaction must be purchased and still in the queue before the restart, otherwise there
    // would be nothing left for the new observer to pick up.
    ASSERT_TRUE(waitUntil([&] {
        const auto pending = kits::PaymentQueue::defaultQueue().transactions();
        return pending.size() == 1 && pending[0].state == State::Purchased;
    }));
    // A saved receipt whose submission did not get through.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    const std::string savedEarlier = "4294967297999999";
    // Recorded after the purchase above, because the buyer is looked up by product; before it, the
    // receipt would have been saved with buyer 0.
    manager().recordTransaction(transaction(savedEarlier, State::Purchased, kOne));
    EXPECT_TRUE(saved(savedEarlier));
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);

    restart();
    LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
    // Names the earlier receipt, so it fits only if that one is submitted first; the script serves
    // one submission.
    script(receiptAnswer(R"({"transaction_id": ")" + savedEarlier + R"(", "result": "succ"})"));
    LMWebClientManager::defaultWebClient().didFinishLaunching();  // registers the observer
    manager().restoreTransactionObserver();                       // activation
    // The saved receipt goes first; the delivered transaction is recorded meanwhile and
    // follows 5 s after the answer. Both buyers come from the archives: nobody is logged in.
    ASSERT_TRUE(waitUntil([&] {
        return recorder.events.size() == 1 && payRequests("iospayNew.php").size() == 1 && !manager().islLoading();
    }));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"suc:" + kOne});
    advance(Manager::kResubmitSeconds);
    ASSERT_TRUE(waitUntil([&] { return manager().transactionSaveList()->empty() && !manager().islLoading(); }));
    std::vector<std::string> sent;
    for (const auto& record : payRequests("iospayNew.php")) {
        sent.push_back(formValue(record, "transaction_id"));
        EXPECT_EQ(formValue(record, "userid"), std::to_string(kBuyer));
    }
    // The comparison is of which receipts were sent, not of their order; a receipt sent twice
    // would still show as an extra element.
    std::sort(sent.begin(), sent.end());
    std::vector<std::string> expected{savedEarlier, unfinished};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(kits::PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_TRUE(archivedIds().empty());
}

TEST_F(PurchaseScenarioTest, AGuestCannotSubmitAReceiptWithoutBuyer) {
    logIn(kBuyer, true);
    // Bought by a product with no saved buyer: the product archive is emptied first.
    ASSERT_EQ(manager().addOnePurchase(kOne), Manager::kPaymentQueued);
    ASSERT_TRUE(answerSheet());
    // Has to happen before the purchase is delivered. With the observer still there the
    // transaction would be recorded and finished, and the wait for a pending one below would fail.
    kits::PaymentQueue::defaultQueue().removeTransactionObserver(&manager());
    const std::string id = onlyIssuedTransaction();
    ASSERT_TRUE(waitUntil([&] { return kits::PaymentQueue::defaultQueue().transactions().size() == 1 &&
                                       kits::PaymentQueue::defaultQueue().transactions()[0].state == State::Purchased; }));
    // Removed before the restart, so the manager starts again without a saved buyer. With the file
    // left in place the receipt would be recorded with the buyer from the purchase instead of 0.
    std::filesystem::remove(foundation::paths::documents() / "path_productList");
    restart();
    manager().addTransactionObserver();
    ASSERT_TRUE(waitUntil([&] { return saved(id); }));
    EXPECT_EQ(manager().transactionSaveList()->at(id)->userID, 0);
    // Recording is itself an attempt to submit, so the alert comes without a separate restore
    // call.
    ASSERT_EQ(presenter().alerts().size(), 1u);
    EXPECT_EQ(presenter().alerts()[0].title, "恢复订单提示");
    settle(0.1);
    EXPECT_TRUE(payRequests("iospayNew.php").empty());
    // The receipt is held back, not dropped: it stays archived and can go out once a member logs
    // in.
    EXPECT_EQ(archivedIds(), std::vector<std::string>{id});
}

}  // namespace
