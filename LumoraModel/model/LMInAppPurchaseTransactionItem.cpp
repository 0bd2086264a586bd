/*
 * Archives a completed store transaction and restores it under matching keys.
 */
#include "LumoraModel/model/LMInAppPurchaseTransactionItem.h"

FOUNDATION_REGISTER_CODABLE(LMInAppPurchaseTransactionItem);

void LMInAppPurchaseTransactionItem::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    // The key differs from the field name, as it does for theproductIdentifier below. Renaming
    // either key on one side only would leave the value unfound when an archive is read.
    coder.encodeObject(transactionReciept, "paymentTransaction");
    coder.encodeObject(transactionID, "transactionID");
    coder.encodeObject(theproductIdentifier, "productIdentifier");
    coder.encodeInt64(userID, "userID");
    coder.encodeInt64(hallID, "hallID");
}

void LMInAppPurchaseTransactionItem::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    transactionReciept = coder.decodeDataForKey("paymentTransaction");
    transactionID = coder.decodeStringForKey("transactionID");
    theproductIdentifier = coder.decodeStringForKey("productIdentifier");
    userID = coder.decodeInt64ForKey("userID");
    hallID = coder.decodeInt64ForKey("hallID");
}
