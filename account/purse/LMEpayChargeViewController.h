// Bank-card payment of one product: asks the pay server for an order for the product's
// price, hands the order document to the card-payment plug-in (which shows its own card
// screen over this one) and shows the result's description, then goes back 1.5 s later.
// Without an order it says so and goes back as well. Main thread.
#pragma once

#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/kits/CardPayment.h"

#include <memory>
#include <optional>
#include <string>

class LMEpayChargeViewController : public LMHallBaseViewController,
                                   public kits::CardPaymentDelegate,
                                   public LMInAppPurchaseWebClientDelegate {
public:
    static constexpr double kBackDelaySeconds = 1.5;

    LMEpayChargeViewController();
    ~LMEpayChargeViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<LMInAppPurchaseProductItem>& inAppPurchaseProductItem() const { return product_; }
    void setInAppPurchaseProductItem(std::shared_ptr<LMInAppPurchaseProductItem> product) {
        product_ = std::move(product);
    }
    const std::shared_ptr<kits::CardPayment>& cardPayPlugin() const { return cardPayPlugin_; }

    // The order's reply (nullopt or empty when the request failed).
    void OnGetOderDic(const std::optional<std::string>& data) override;
    // The plug-in's result.
    void cardPaymentResult(const std::string& info, const std::string& resultDocument) override;
    void goBack();

    // The text of the first respDesc element anywhere under the document's root element;
    // nullopt when there is none or the data is no XML document.
    static std::optional<std::string> resultDescription(const std::string& resultDocument);
    // The order's amount: the decimal text of the leading integer of the price ("10元"
    // gives "10", a price without leading digits "0").
    static std::string orderMoney(const std::string& proMoney);

private:
    std::shared_ptr<LMInAppPurchaseProductItem> product_;
    std::shared_ptr<kits::CardPayment> cardPayPlugin_;
};
