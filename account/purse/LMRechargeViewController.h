// The recharge centre: the user's balance in "Zu", the products of the current pay type in a
// table, a button for the other pay types and an optional gift banner. A product tap starts
// its pay type's road: the store purchase runs here (pay-server check, then the store), the
// bank card and the web payment in their own screens. When presented with isFinish set, a
// finish button on its navigation bar dismisses the presented stack.
//
// The plain loading cover of a store tap comes down on every end of the attempt: a refused
// or failed check, a check that could not be sent, a purchase that could not start, and the
// store's transaction result. Main thread.
#pragma once

#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Label;
}

class LMRechargeViewController : public LMHallBaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public LMInAppPurchaseWebClientDelegate,
                                 public ui::ActionSheetDelegate {
public:
    static constexpr int kOtherPayTypesSheetTag = 10000;
    static constexpr double kRowHeight = 40;

    LMRechargeViewController();
    ~LMRechargeViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    bool isFinish() const { return isFinish_; }
    void setIsFinish(bool on) { isFinish_ = on; }
    int currentPayType() const { return currentPayType_; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& balancePointLabel() const { return balancePointLabel_; }
    const std::shared_ptr<ui::View>& headView() const { return headView_; }
    const std::shared_ptr<ui::View>& footerView() const { return footerView_; }
    const std::vector<std::string>& stateBlancePointArray() const { return stateBlancePointArray_; }
    const std::optional<std::string>& currentProductID() const { return currentProductID_; }
    const LMInAppPurchaseManager::ProductList& productList() const { return productList_; }

    void updateData();
    void updateBalanceLabel();
    void addotherButton();
    void otherChargeButtton();
    void enterRechargeView(const std::shared_ptr<LMInAppPurchaseProductItem>& product);

    // The struck base amount of a store row ("8400Zu" for the first store product), by the
    // product's store identifier; nullopt for other products.
    std::optional<std::string> struckAmount(const LMInAppPurchaseProductItem& product) const;

    // Account manager.
    void OnOMGUserBalance() override;
    // Purchase manager.
    void OnEffectiveProducts(const std::optional<LMInAppPurchaseManager::ProductList>& products) override;
    void OnResultCanRechangeWithProduct(bool mayBuy, const std::optional<std::string>& reason,
                                        const std::string& productID) override;
    void OnSucTransaction(const std::string& productIdentifier) override;
    void OnFailedTransaction(const std::optional<std::string>& identifier, int result,
                             const std::optional<std::string>& reasonContent) override;
    void OnFailedTransaction(const std::optional<std::string>& identifier, int result) override;

    // Table.
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // Other pay types.
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;

private:
    bool channelPay() const;

    bool isFinish_ = false;
    int currentPayType_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Label> balancePointLabel_;
    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<ui::View> footerView_;
    std::vector<std::string> stateBlancePointArray_;
    std::optional<std::string> currentProductID_;
    LMInAppPurchaseManager::ProductList productList_;
    std::weak_ptr<ui::ActionSheet> sheet_;
    foundation::OwnerToken observerToken_;
};
