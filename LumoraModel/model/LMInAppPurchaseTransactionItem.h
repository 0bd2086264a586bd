// One completed store transaction whose receipt waits for the payment service: the
// receipt, the transaction and product identifiers, the buyer and the room the buyer was
// in. The purchase manager keeps them by transaction identifier in the Documents archive
// "path_tansactionList".
//
// Archive keys: "paymentTransaction" (receipt bytes), "transactionID", "productIdentifier",
// "userID" and "hallID" (64-bit).
#pragma once

#include "LumoraModel/model/LMBaseItem.h"
#include "platform/foundation/KeyedArchiver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LMInAppPurchaseTransactionItem : public LMBaseItem, public foundation::Codable {
public:
    FOUNDATION_CODABLE(LMInAppPurchaseTransactionItem)

    LMInAppPurchaseTransactionItem() = default;

    void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override;

    // Main thread only (the purchase manager's).
    std::optional<std::vector<uint8_t>> transactionReciept;
    std::optional<std::string> transactionID;
    // The buyer; 0 when no buyer was saved for the product.
    int64_t userID = 0;
    // The room the buyer was in at purchase time, else 0.
    int64_t hallID = 0;
    std::optional<std::string> theproductIdentifier;
};
