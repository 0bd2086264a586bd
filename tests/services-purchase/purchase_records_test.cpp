// Purchase records and their archives, the store kit's price texts and answer readers.
#include "LumoraModel/model/LMInAppPurchaseProductItem.h"
#include "LumoraModel/model/LMInAppPurchaseTransactionItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/kits/Store.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(PurchaseRecordsTest, ProductItemKeepsWhatItWasMadeWith) {
    LMInAppPurchaseProductItem item("id", "name", "10元", "100Zu", "desc", std::nullopt, 12);
    EXPECT_EQ(item.proIdentifier(), "id");
    EXPECT_EQ(item.proName(), "name");
    EXPECT_EQ(item.proMoney(), "10元");
    EXPECT_EQ(item.proUPoint(), "100Zu");
    EXPECT_EQ(item.proDescribtion(), "desc");
    // An address that was not given stays unset and does not turn into an empty string.
    EXPECT_FALSE(item.proUrl());
    EXPECT_EQ(item.clientProID(), 12);
    // Not among the constructor's arguments, so this is the value an item starts with.
    EXPECT_EQ(item.currentPayType(), 0);
}

TEST(PurchaseRecordsTest, TransactionItemsSurviveTheArchive) {
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> receipt;
        std::optional<std::string> transactionID;
        int64_t userID;
        int64_t hallID;
        std::optional<std::string> product;
    };
    // The first identifiers are 2^32 + 1 and 2^33 + 1, which would both become 1 if cut to 32
    // bits. The receipt has NULs at its start, middle and end, and a byte that is not valid UTF-8,
    // so handling it as text would damage it. The second case has an empty receipt and the third
    // none at all; the two must stay distinct.
    const Case cases[] = {
        {"ids above 2^32, receipt with NULs", std::vector<uint8_t>{0, 'a', 0, 0xff, 0}, "4294967297000001",
         4294967297LL, 8589934593LL, "com.Lumora.InAppPurchase.oneExt"},
        {"extreme ids", std::vector<uint8_t>{}, "t", std::numeric_limits<int64_t>::max(),
         std::numeric_limits<int64_t>::min(), "p"},
        {"nothing set", std::nullopt, std::nullopt, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = std::make_shared<LMInAppPurchaseTransactionItem>();
        item->transactionReciept = c.receipt;
        item->transactionID = c.transactionID;
        item->userID = c.userID;
        item->hallID = c.hallID;
        item->theproductIdentifier = c.product;
        // The item is archived as a dictionary entry, the same shape in which the saved
        // transactions are stored.
        const std::string bytes = foundation::KeyedArchiver::archivedData(
            foundation::ArchiveValue::Dictionary{{"key", foundation::ArchiveValue(item)}});
        const foundation::ArchiveValue back = foundation::KeyedUnarchiver::unarchiveObjectWithData(bytes);
        // Stops the test before the result of find is dereferenced in the next statement.
        ASSERT_TRUE(back.find("key"));
        const auto read = back.find("key")->objectAs<LMInAppPurchaseTransactionItem>();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->transactionReciept, c.receipt);
        EXPECT_EQ(read->transactionID, c.transactionID);
        EXPECT_EQ(read->userID, c.userID);
        EXPECT_EQ(read->hallID, c.hallID);
        EXPECT_EQ(read->theproductIdentifier, c.product);
    }
}

TEST(PurchaseRecordsTest, TransactionItemReadsItsKeysAndNothingElse) {
    // An archive written elsewhere: the named keys, plus one it does not know.
    const std::string archive = R"({"format": "lumora-archive", "version": 1, "root":
        {"$class": "LMInAppPurchaseTransactionItem", "fields": {"paymentTransaction": {"$data": "00ff"},
         "transactionID": "t1", "productIdentifier": "p1", "userID": 7, "unknown": 3}}})";
    // The archive's keys differ from the field names in places: paymentTransaction holds the
    // receipt, with its bytes as hexadecimal digits, and productIdentifier fills
    // theproductIdentifier. The unknown key is skipped and does not make the read fail.
    const auto item =
        foundation::KeyedUnarchiver::unarchiveObjectWithData(archive).objectAs<LMInAppPurchaseTransactionItem>();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->transactionReciept, (std::vector<uint8_t>{0, 0xff}));
    EXPECT_EQ(item->transactionID, "t1");
    EXPECT_EQ(item->theproductIdentifier, "p1");
    EXPECT_EQ(item->userID, 7);
    // The archive has no key for the room, so the field keeps 0.
    EXPECT_EQ(item->hallID, 0);
}

TEST(PurchaseRecordsTest, ArchivesOfSavedTransactionsAndBuyers) {
    // Gives the test its own home, in which neither archive exists yet; declared first so that it
    // is in place for every read and write below.
    lumora::testing::TestHome home;
    LMUitily& utility = LMUitily::defaultUitily();
    EXPECT_TRUE(utility.localTransactionList().isNil());
    EXPECT_TRUE(utility.localProductList().isNil());
    // Writing nil leaves no file behind, so a later read still reports a missing archive.
    utility.recodeTransactionListAtDocuments(foundation::ArchiveValue());  // nil: nothing written
    EXPECT_FALSE(std::filesystem::exists(foundation::paths::documents() / "path_tansactionList"));

    auto item = std::make_shared<LMInAppPurchaseTransactionItem>();
    item->transactionID = "t1";
    // Above 2^32; cut to 32 bits it would come back as 705032705.
    item->userID = 5000000001LL;
    ASSERT_TRUE(utility.recodeTransactionListAtDocuments(foundation::ArchiveValue::Dictionary{{"t1", item}}));
    // Buyers are kept per product with the user id as text, while the transaction item holds it as
    // a number.
    ASSERT_TRUE(utility.recodeProductListAtDocuments(foundation::ArchiveValue::Dictionary{{"p1", "5000000001"}}));
    const foundation::ArchiveValue transactions = utility.localTransactionList();
    const foundation::ArchiveValue buyers = utility.localProductList();
    // Both lookups are checked before their results are dereferenced below.
    ASSERT_TRUE(transactions.find("t1") && buyers.find("p1"));
    EXPECT_EQ(transactions.find("t1")->objectAs<LMInAppPurchaseTransactionItem>()->userID, 5000000001LL);
    EXPECT_EQ(*buyers.find("p1")->string(), "5000000001");
}

// --- Store kit ----------------------------------------------------------------------------------

TEST(StoreKitTest, PricesAreCurrencyTextsOfTheirLocale) {
    struct Case {
        const char* price;
        const char* locale;
        std::string text;
    };
    // A currency named in the locale wins over the region's own, so en_US with CNY gives CN¥6.00.
    // The German text swaps the separators and puts a no-break space before the sign. Without a
    // locale, or with a price that is not a number, the price text comes back unchanged.
    const Case cases[] = {
        {"12", "zh_CN", "¥12.00"},
        {"0.99", "en_US", "$0.99"},
        {"1234.5", "en_US", "$1,234.50"},
        {"6", "en_US@currency=CNY", "CN¥6.00"},
        {"1234.5", "de_DE", "1.234,50\u00a0€"},
        {"12", "", "12"},
        {"twelve", "zh_CN", "twelve"},
        {"", "zh_CN", ""},
    };
    for (const Case& c : cases) {
        kits::StoreProduct product{"id", "t", "d", c.price, c.locale};
        EXPECT_EQ(kits::localizedPrice(product), c.text) << c.price << " " << c.locale;
    }
}

TEST(StoreKitTest, ProductsAnswersAreReadLeniently) {
    struct Case {
        const char* name;
        const char* body;
        bool readable;
        std::vector<std::string> products;
        std::vector<std::string> invalid;
    };
    // A bad entry costs only itself: items without an identifier, or of the wrong type, are
    // dropped and the rest are kept. The answer as a whole is refused only when it is not a JSON
    // object; an empty object is a valid answer with no products.
    const Case cases[] = {
        {"two products and an unknown one",
         R"({"products": [{"identifier": "a", "title": "A", "description": "d", "price": "1", "locale": "zh_CN"},
                          {"identifier": "b", "price": 2}], "invalid": ["x"]})",
         true, {"a", "b"}, {"x"}},
        {"entries without identifier or not objects", R"({"products": [{"title": "A"}, 3, null], "invalid": [4, "y"]})",
         true, {}, {"y"}},
        {"empty object", "{}", true, {}, {}},
        {"not an object", "[]", false, {}, {}},
        {"not JSON", "<products/>", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = kits::ProductsRequest::parseResponse(c.body);
        ASSERT_EQ(parsed.has_value(), c.readable);
        // Reached without a value only when the case expects none, so there are no lists to
        // compare.
        if (!parsed) continue;
        std::vector<std::string> ids;
        for (const auto& product : parsed->products) ids.push_back(product.productIdentifier);
        EXPECT_EQ(ids, c.products);
        EXPECT_EQ(parsed->invalidProductIdentifiers, c.invalid);
    }
    // Reads the first case again for its second product, whose price is the number 2 in the JSON
    // and must arrive as text.
    const auto parsed = kits::ProductsRequest::parseResponse(cases[0].body);
    EXPECT_EQ(parsed->products[1].price, "2");
}

TEST(StoreKitTest, PurchaseAnswersAreRead) {
    using State = kits::StoreTransactionState;
    using Error = kits::StoreError;
    struct Case {
        const char* body;
        bool readable;
        State state;
        Error error;
        std::optional<std::string> id;
        std::string receipt;
    };
    // Receipts are base64, with or without padding: AGE= gives a NUL and an a, and YQ gives an a.
    // A numeric identifier becomes text, and a missing one does not make a purchase unreadable. A
    // failure with an unknown or absent error is still a failure, with the error Unknown. A
    // receipt that cannot be decoded, or a state that is not an outcome, such as purchasing, makes
    // the whole answer unreadable.
    const Case cases[] = {
        {R"({"state": "purchased", "transaction_id": "10", "receipt": "AGE="})", true, State::Purchased, Error::None,
         "10", std::string("\0a", 2)},
        {R"({"state": "restored", "transaction_id": 4294967297, "receipt": "YQ"})", true, State::Restored, Error::None,
         "4294967297", "a"},
        {R"({"state": "purchased", "receipt": "YQ=="})", true, State::Purchased, Error::None, std::nullopt, "a"},
        {R"({"state": "failed", "error": "cancelled"})", true, State::Failed, Error::PaymentCancelled, std::nullopt, ""},
        {R"({"state": "failed", "error": "clientInvalid"})", true, State::Failed, Error::ClientInvalid, std::nullopt, ""},
        {R"({"state": "failed", "error": "paymentInvalid"})", true, State::Failed, Error::PaymentInvalid, std::nullopt,
         ""},
        {R"({"state": "failed", "error": "notAllowed"})", true, State::Failed, Error::PaymentNotAllowed, std::nullopt, ""},
        {R"({"state": "failed", "error": "storeDown"})", true, State::Failed, Error::Unknown, std::nullopt, ""},
        {R"({"state": "failed"})", true, State::Failed, Error::Unknown, std::nullopt, ""},
        {R"({"state": "purchased", "receipt": "!!"})", false, State::Failed, Error::Unknown, std::nullopt, ""},
        {R"({"state": "purchasing"})", false, State::Failed, Error::Unknown, std::nullopt, ""},
        {R"({"state": "odd"})", false, State::Failed, Error::Unknown, std::nullopt, ""},
        {"nonsense", false, State::Failed, Error::Unknown, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto outcome = kits::PaymentQueue::parsePurchaseAnswer(c.body);
        ASSERT_EQ(outcome.has_value(), c.readable);
        // For the unreadable cases the state and error in the table only fill the row and are not
        // compared.
        if (!outcome) continue;
        EXPECT_EQ(outcome->state, c.state);
        EXPECT_EQ(outcome->error, c.error);
        EXPECT_EQ(outcome->transactionIdentifier, c.id);
        // Compared as a string with its length, so a NUL at the start counts and does not end the
        // comparison.
        EXPECT_EQ(outcome->receipt, c.receipt);
    }
}

}  // namespace
