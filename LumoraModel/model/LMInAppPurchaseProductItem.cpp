/*
 * Builds a recharge product by handing each constructor argument to the setter of its property,
 * moving the optional texts along.
 */
#include "LumoraModel/model/LMInAppPurchaseProductItem.h"

LMInAppPurchaseProductItem::LMInAppPurchaseProductItem(std::optional<std::string> proIdentifier,
                                                       std::optional<std::string> proName,
                                                       std::optional<std::string> proMoney,
                                                       std::optional<std::string> proUPoint,
                                                       std::optional<std::string> proDescribution,
                                                       std::optional<std::string> proUrl, int32_t clientProID) {
    setProIdentifier(std::move(proIdentifier));
    setProName(std::move(proName));
    setProMoney(std::move(proMoney));
    setProUPoint(std::move(proUPoint));
    // The parameter and the property are spelled differently; the accessors use proDescribtion.
    setProDescribtion(std::move(proDescribution));
    setProUrl(std::move(proUrl));
    setClientProID(clientProID);
    // The constructor takes no pay type, so code that needs a value other than 0 must set it
    // afterwards.
    setCurrentPayType(0);
}
