// Payment-service replies: the pay-state, can-recharge and receipt handlers take any body.
// The first byte picks the handler, the second whether the sent transaction is a saved one;
// the rest is the body. Afterwards no submission is in flight, nothing is pending, a
// transaction the reply removed has left the saved list, and a kept one has a retry time.
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ApplicationPresenter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Delegate : LMInAppPurchaseWebClientDelegate {
    size_t products = 0;
    void OnEffectiveProducts(const std::optional<ProductList>& list) override {
        if (list && list->size() > 6) __builtin_trap();  // only catalogue entries, each once
        products += list ? list->size() : 0;
    }
};

LMInAppPurchaseManager& fuzzedManager() {
    static LMInAppPurchaseManager* manager = [] {
        foundation::setLogSink([](std::string_view) {});
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-fuzz-XXXXXX").string();
        foundation::paths::setHomeOverride(std::filesystem::path(::mkdtemp(pattern.data())));
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
        return &LMInAppPurchaseManager::defaultManager();
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2) return 0;
    LMInAppPurchaseManager& manager = fuzzedManager();
    static Delegate delegate;
    manager.setDelegate(&delegate);
    static uint64_t requests = 0;

    LMInAppPurchaseManager::PayRequest request;
    request.id = ++requests;
    request.response.status = 200;
    request.response.body.assign(reinterpret_cast<const char*>(bytes + 2), size - 2);
    const std::string saved = "4294967297000001";
    switch (bytes[0] % 3) {
    case 0:
        request.url = LMInAppPurchaseManager::payStateUrl();
        break;
    case 1:
        request.url = LMInAppPurchaseManager::canRechargeUrl();
        request.fields = {{"product_id", "p1"}};
        break;
    default: {
        request.url = LMInAppPurchaseManager::receiptUrl();
        request.fields = {{"transaction_id", (bytes[1] & 1) ? saved : std::string("other")}};
        // Offline, so recording saves it without sending anything.
        kits::StoreTransaction transaction;
        transaction.transactionIdentifier = saved;
        transaction.state = kits::StoreTransactionState::Purchased;
        transaction.productIdentifier = "com.Lumora.InAppPurchase.oneExt";
        if ((bytes[1] & 1) && (!manager.transactionSaveList() || !manager.transactionSaveList()->contains(saved)))
            manager.recordTransaction(transaction);
        break;
    }
    }
    manager.requestFinished(request);
    if (manager.islLoading() || !manager.getCanRechargeRequestList().empty()) __builtin_trap();
    if (manager.transactionSaveList() && manager.transactionSaveList()->contains(saved) && (bytes[1] & 1) &&
        bytes[0] % 3 == 2 && !manager.nextSubmissionTime())
        __builtin_trap();
    for (const auto& [id, count] : manager.failList()) {
        if (count < 1 || count >= LMInAppPurchaseManager::kFailAnswersLimit) __builtin_trap();
    }
    if (auto recording = std::dynamic_pointer_cast<kits::RecordingPresenter>(kits::ApplicationPresenter::current()))
        recording->clear();
    if (requests % 512 == 0) manager.resetForTesting();
    return 0;
}
