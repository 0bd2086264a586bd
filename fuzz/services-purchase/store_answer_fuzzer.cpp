// The store's answers: products and purchase outcomes from any body. A readable purchase
// carries a receipt only when it succeeded and an error only when it failed; products all
// have identifiers and there are at most 256 of each list.
#include "platform/foundation/Log.h"
#include "platform/kits/Store.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (foundation::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    const std::string_view body(reinterpret_cast<const char*>(bytes), size);
    if (const auto products = kits::ProductsRequest::parseResponse(body)) {
        if (products->products.size() > 256 || products->invalidProductIdentifiers.size() > 256) __builtin_trap();
        for (const auto& product : products->products) {
            if (product.productIdentifier.empty()) __builtin_trap();
            (void)kits::localizedPrice(product);
        }
    }
    if (const auto outcome = kits::PaymentQueue::parsePurchaseAnswer(body)) {
        const bool failed = outcome->state == kits::StoreTransactionState::Failed;
        if (outcome->state == kits::StoreTransactionState::Purchasing) __builtin_trap();
        if (failed != (outcome->error != kits::StoreError::None)) __builtin_trap();
        if (failed && !outcome->receipt.empty()) __builtin_trap();
    }
    return 0;
}
