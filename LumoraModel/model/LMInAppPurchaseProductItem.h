// One purchasable product of a recharge catalogue, as the recharge screens show it.
// Made only with all its texts; not archived.
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/model/LMBaseItem.h"

#include <cstdint>
#include <optional>
#include <string>

class LMInAppPurchaseProductItem : public LMBaseItem {
public:
    // initWithProIdentifier:proName:proMoney:proUPoint:proDescribution:proUrl:clientProID:
    // (currentPayType starts at 0).
    LMInAppPurchaseProductItem(std::optional<std::string> proIdentifier, std::optional<std::string> proName,
                               std::optional<std::string> proMoney, std::optional<std::string> proUPoint,
                               std::optional<std::string> proDescribution, std::optional<std::string> proUrl,
                               int32_t clientProID);

    // The store's product identifier.
    LM_ATOMIC_TEXT(proIdentifier, setProIdentifier)
    // Display name; the store's localized title for store products.
    LM_ATOMIC_TEXT(proName, setProName)
    // Price text ("12元"); the store's localized price for store products.
    LM_ATOMIC_TEXT(proMoney, setProMoney)
    // Amount of "Zu" as text ("8820Zu").
    LM_ATOMIC_TEXT(proUPoint, setProUPoint)
    LM_ATOMIC_TEXT(proDescribtion, setProDescribtion)
    LM_ATOMIC_TEXT(proUrl, setProUrl)
    LM_ATOMIC_SCALAR(int32_t, clientProID, setClientProID, 0)
    // The pay type the entry was chosen under (0 to 4).
    LM_ATOMIC_SCALAR(int32_t, currentPayType, setCurrentPayType, 0)
};
