// The purchase manager against the simulated store and payment service: fixture salts A
// and B (the fixture tells the service), a 1 s request time-out, a recording delegate and helpers to read
// what the service received.
#pragma once

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ApplicationPresenter.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lumora::testing {

// Every callback as one line: "effective:nil", "effective:id,id", "canRecharge:1|reason|id",
// "suc:id", "failed:id|result|reason", "failedEmpty:id|result", "order:<body>".
struct PurchaseRecorder : LMInAppPurchaseWebClientDelegate {
    std::vector<std::string> events;

    static std::string orNil(const std::optional<std::string>& text) { return text ? *text : "nil"; }

    void OnEffectiveProducts(const std::optional<ProductList>& products) override {
        if (!products) {
            events.push_back("effective:nil");
            return;
        }
        std::string line = "effective:";
        for (size_t i = 0; i < products->size(); ++i)
            line += (i ? "," : "") + orNil((*products)[i]->proIdentifier());
        events.push_back(line);
    }
    void OnResultCanRechangeWithProduct(bool mayBuy, const std::optional<std::string>& reason,
                                        const std::string& productID) override {
        events.push_back("canRecharge:" + std::to_string(mayBuy ? 1 : 0) + "|" + orNil(reason) + "|" + productID);
    }
    void OnSucTransaction(const std::string& productIdentifier) override {
        events.push_back("suc:" + productIdentifier);
    }
    void OnFailedTransaction(const std::optional<std::string>& identifier, int result,
                             const std::optional<std::string>& reasonContent) override {
        events.push_back("failed:" + orNil(identifier) + "|" + std::to_string(result) + "|" + orNil(reasonContent));
    }
    void OnFailedTransaction(const std::optional<std::string>& identifier, int result) override {
        events.push_back("failedEmpty:" + orNil(identifier) + "|" + std::to_string(result));
    }
    void OnGetOderDic(const std::optional<std::string>& data) override { events.push_back("order:" + orNil(data)); }
};

class PurchaseTest : public ServicesTest {
public:
    static constexpr const char* kSaltA = "FX7Q2M9A-3HD8RW5-PL4ZT-9C2VNB7QE";
    static constexpr const char* kSaltB = "X7Q2M9A-3HD8RW5-PL4ZT-9C2VNB7QE";
    static constexpr int64_t kBuyer = 5000000001LL;  // above 2^32
    static constexpr int64_t kRoom = 4294967301LL;

protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(service().post("/world/quiet").ok);  // no pushes of the world meanwhile
        nlohmann::json changed = config();
        changed["salts"]["payA"] = kSaltA;
        changed["salts"]["payB"] = kSaltB;
        changed["httpTimeout"] = 1;
        writeConfig(changed);  // the service is told the salts too
        manager().setDelegate(&recorder);
    }

    // Stalled answers end and every request of this test is delivered, so none reaches the
    // next test.
    void TearDown() override {
        webCommand("release");
        waitUntil([] { return foundation::HttpClient::shared().pendingCount() == 0; }, 5);
        ServicesTest::TearDown();
    }

    // The service back to its start (records, scripts, store and payment state) with the
    // salts told again and its world quiet again (a reset puts it on air).
    void resetService() {
        ASSERT_TRUE(service().reset().ok);
        ASSERT_TRUE(service().post("/world/quiet").ok);
        writeConfig(config());
    }

    LMInAppPurchaseManager& manager() { return LMInAppPurchaseManager::defaultManager(); }
    kits::RecordingPresenter& presenter() {
        return *std::dynamic_pointer_cast<kits::RecordingPresenter>(kits::ApplicationPresenter::current());
    }
    double now() const { return foundation::RunLoop::main().now(); }

    // Logs a user in (a member unless `guest`), optionally inside a room.
    std::shared_ptr<LMCurrentUserItem> logIn(int64_t id, bool guest = false, int64_t room = 0) {
        auto user = std::make_shared<LMCurrentUserItem>();
        user->setID(id);
        user->setIsGuest(guest);
        if (room != 0) user->setCurrentRoomItem(std::make_shared<LMCurrentRoomItem>(room));
        LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
        return user;
    }

    nlohmann::json payRequests(const std::string& path) { return webRequests("payment", path); }
    static std::string formValue(const nlohmann::json& record, const std::string& key) {
        for (const auto& pair : record["form"])
            if (pair[0] == key) return pair[1];
        return "<absent>";
    }
    static std::vector<std::string> formKeys(const nlohmann::json& record) {
        std::vector<std::string> keys;
        for (const auto& pair : record["form"]) keys.push_back(pair[0]);
        return keys;
    }
    // Waits until the service recorded `count` requests of the path and the manager handled
    // every answer.
    bool waitForPay(const std::string& path, size_t count) {
        return waitUntil([&] { return payRequests(path).size() >= count && inFlightDone(); });
    }
    bool inFlightDone() { return !manager().islLoading() && manager().getCanRechargeRequestList().empty(); }
    // Answers the store's sheet of the payment added last, as its button would.
    static bool answerSheet(kits::PaymentSheetAnswer answer = kits::PaymentSheetAnswer::Buy) {
        return kits::PaymentQueue::defaultQueue().answerPaymentSheet(answer);
    }

    // A store transaction as the payment queue reports it.
    static kits::StoreTransaction transaction(std::optional<std::string> id, kits::StoreTransactionState state,
                                              const std::string& product, std::string receipt = "receipt",
                                              kits::StoreError error = kits::StoreError::None) {
        kits::StoreTransaction made;
        made.transactionIdentifier = std::move(id);
        made.state = state;
        made.error = error;
        made.transactionReceipt = std::move(receipt);
        made.productIdentifier = product;
        return made;
    }
    // A receipt reply for the script of iospayNew.php.
    static nlohmann::json receiptAnswer(const std::string& body, int count = 1) {
        return {{"route", "payment/iospayNew.php"}, {"body", body}, {"charset", "utf-8"}, {"type", "json"},
                {"count", count}};
    }

    PurchaseRecorder recorder;
};

}  // namespace lumora::testing
