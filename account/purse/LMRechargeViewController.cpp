/*
 * Shows the balance and a product table, and turns a tap on a row into a store purchase, a card
 * screen or a web payment according to currentPayType_. updateData asks the shared purchase
 * manager for the products of that type, and OnEffectiveProducts puts the answer in productList_,
 * which the table callbacks read. A store tap runs in two steps: getCanRechargeWithProductID sends
 * a check, then OnResultCanRechangeWithProduct queues the payment only if the answer is for the id
 * held in currentProductID_. The manager has one delegate at a time, so this controller takes that
 * place when it appears and gives it up when it disappears.
 */
#include "account/purse/LMRechargeViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/purse/LMEpayChargeViewController.h"
#include "account/purse/LMRechargeWebViewController.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "room/LMNewMediaViewController.h"

namespace {

const ui::Color kBlue = ui::Color::rgb255(98, 176, 240);
const ui::Color kOrange = ui::Color::rgb255(244, 147, 97);
const ui::Color kGrey = ui::Color::rgb255(136, 159, 170);

// Left alignment is just the starting value; the price label in the product cell changes it to
// right afterwards.
std::shared_ptr<ui::Label> clearLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Left);
    return label;
}

LMInAppPurchaseManager& rechargePurchases() { return LMInAppPurchaseManager::defaultManager(); }

}  // namespace

// The starting pay type decides which list viewDidLoad requests: type 1 leads to the card screen,
// type 0 to the store purchase. The action sheet can change it later.
LMRechargeViewController::LMRechargeViewController() {
    currentPayType_ = channelPay() ? 1 : 0;
    productList_.reserve(10);
}

// The purchase manager, the sheet, the table and the balance observer were all given this object's
// bare pointer, so each link is cut before the members go. The manager and the sheet are cleared
// only if they still point here, because another controller may have become the manager's delegate
// since.
LMRechargeViewController::~LMRechargeViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observerToken_);
    if (rechargePurchases().delegate() == this) rechargePurchases().setDelegate(nullptr);
    if (auto sheet = sheet_.lock(); sheet && sheet->delegate() == this) sheet->setDelegate(nullptr);
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
}

// Read afresh on each call. It picks the starting pay type, forces the button for other pay types
// to show, and turns off the struck amounts in the store rows.
bool LMRechargeViewController::channelPay() const { return LMUitily::defaultUitily().getLumoraIsCrack(); }

// --- View ------------------------------------------------------------------------------------------

void LMRechargeViewController::loadView() {
    setWantsFullScreenLayout(false);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    // The root is set before the rest is built because addotherButton, called further down, reads
    // view() for both its position and its parent.
    setView(root);

    headView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 290, 28));
    auto caption = clearLabel(ui::Rect(15, 6, 70, 25), ui::Font::system(14), kBlue);
    caption->setText(LMLocalizedString("CURRENT_BALANCEPOINT1", "当前余额:"));
    headView_->addSubview(caption);
    balancePointLabel_ = clearLabel(ui::Rect(80, 6, 200, 25), ui::Font::system(14), kOrange);
    headView_->addSubview(balancePointLabel_);
    // Fills the new label at once; the balance observer is registered only in viewDidLoad and
    // reports later changes.
    updateBalanceLabel();

    // The starting height is for a table without rows: the 28 point header and the 35 point footer
    // make 63, which fits in 65. OnEffectiveProducts enlarges the frame when there are products.
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(10, 10, 300, 65), ui::TableViewStyle::Plain);
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->layer().setCornerRadius(5);
    tableView_->setClipsToBounds(true);
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 300, 65));
    if (auto picture = LMImageCategory::imageWithName("white_alpha_BG", "png", 6, 6)) background->setImage(picture);
    tableView_->setBackgroundView(background);
    tableView_->setTableHeaderView(headView_);

    footerView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 290, 35));
    auto note = clearLabel(ui::Rect(15, 0, 290, 35), ui::Font::system(14), kBlue);
    note->setNumberOfLines(0);
    note->setText(LMLocalizedString("LMRechargeViewController", "Zu：可用于房间内娱乐消费，购买礼物。"));
    footerView_->addSubview(note);
    tableView_->setTableFooterView(footerView_);
    root->addSubview(tableView_);

    auto& defaults = foundation::UserDefaults::standard();
    // Either condition is enough for the button, so with channel pay it shows whatever the stored
    // setting says.
    if (channelPay() || defaults.boolForKey("CURRENT_PAY_NUMBER")) addotherButton();
    if (defaults.boolForKey("CURRENT_PAY_GIFT")) {
        // The banner ends at height - 58 (85 less its own 27), which leaves 12 points above the
        // button that addotherButton places at height - 46.
        auto gift = std::make_shared<ui::ImageView>(ui::Rect(10, height - 85, 300, 27));
        gift->setImage(ui::Image::named("recharge_give_gift.png"));
        root->addSubview(gift);
    }
}

void LMRechargeViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    // The flag is read once here, so setIsFinish has to be called before the view loads to have an
    // effect.
    if (isFinish_)
        if (auto* nav = lmNavigationController()) nav->setUpFinishItem(LMLocalizedString("ALERT_BUTTON_CAN", "取消"));
    // The order matters: struckAmount pairs entry i with product i of the store catalogue. A
    // change in the catalogue's order or length has to be matched here.
    stateBlancePointArray_ = {"8400Zu", "28000Zu", "47600Zu", "103600Zu", "173600Zu", "453600Zu"};
    const std::string title = LMLocalizedString("LMSquareViewController7", "充值中心");
    setTitle(title);
    if (auto* nav = lmNavigationController()) nav->setUpTitleView(title);
    // The callback holds a bare this, and the token is what the destructor uses to remove it. A
    // notification that arrives after viewDidUnload does no harm to the label, since
    // updateBalanceLabel returns when there is none.
    foundation::NotificationCenter::defaultCenter().addObserver(
        observerToken_, kBalanceChangeNotification, nullptr,
        [this](const foundation::Notification&) { updateBalanceLabel(); });
    updateData();
}

void LMRechargeViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Taken again on each appearance because viewWillDisappear gives it up. If the pending product
    // is still in the manager's request list, the cover stays, and the answer can now arrive at
    // OnResultCanRechangeWithProduct.
    rechargePurchases().setDelegate(this);
    // The store check the cover waits for was answered while another centre (one presented
    // from the side menu) held the store's answers: it will not come here, so the cover goes
    // and the product can be chosen again.
    if (currentProductID_ && !rechargePurchases().getCanRechargeRequestList().contains(*currentProductID_)) {
        currentProductID_.reset();
        removeLoadView();
    }
    LMManagerSeam::GetUserValue();
    ui::Application::sharedApplication().setStatusBarHidden(false);
    if (auto* nav = lmNavigationController()) nav->showNavigationbar(true);
}

void LMRechargeViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    // Cleared only while it is still this controller: a second recharge centre may already have
    // taken the place, and an unconditional reset would cut off its answers.
    if (rechargePurchases().delegate() == this) rechargePurchases().setDelegate(nullptr);
    LMNavigationController* nav = LMViewUitily::defaultUitily().currentNavigationController();
    // viewWillAppear showed the status bar and the navigation bar. Both are hidden again only when
    // the media room is the top screen; the cast yields null for other screens, and the bars then
    // stay as they are.
    if (nav && dynamic_cast<LMNewMediaViewController*>(nav->topViewController())) {
        ui::Application::sharedApplication().setStatusBarHidden(true);
        nav->hideNavigationBar(false);
    }
}

// Drops only the views; the products, the pay type and the pending id stay. Purchase answers can
// still come afterwards, which is why the methods that touch the table or the balance label test
// the pointer first.
void LMRechargeViewController::viewDidUnload() {
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
    tableView_.reset();
    balancePointLabel_.reset();
    headView_.reset();
    footerView_.reset();
    LMHallBaseViewController::viewDidUnload();
}

// Reads the balance from the current user at the moment of the call, so callers pass nothing.
// Without a user it shows 0; with the default text a balance of 8400 reads "8400Zu".
void LMRechargeViewController::updateBalanceLabel() {
    if (!balancePointLabel_) return;
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    const int64_t balance = user ? user->userBalance() : 0;
    balancePointLabel_->setText(LMFormat::format(LMLocalizedString("BALANCEPOINTSHORT", "%lldZu"), {balance}));
}

void LMRechargeViewController::addotherButton() {
    // 40 points high and starting 46 above the bottom edge, the button leaves a margin of 6 below
    // it.
    auto button = std::make_shared<ui::Button>(ui::Rect(10, view().bounds().height() - 46, 300, 40),
                                               ui::ButtonType::RoundedRect);
    if (auto background = LMImageCategory::imageWithName("green_button_bgF", "png", 6, 6))
        button->setBackgroundImage(background);
    button->setTitle(LMLocalizedString("recharge_otherButton", "其他充值方式"));
    button->setTitleColor(ui::Color::whiteColor());
    button->addTarget(
        this, [this](ui::Control&, const ui::Event*) { otherChargeButtton(); }, ui::kControlEventTouchUpInside);
    view().addSubview(button);
}

// --- Products --------------------------------------------------------------------------------------

void LMRechargeViewController::updateData() {
    // A status of 0 ends the load with a tip before the manager is asked, so no loading cover goes
    // up that nobody would take down.
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) {
        addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"),
                   std::string("Icon_not_work"));
        return;
    }
    // On the first load this runs from viewDidLoad, before viewWillAppear has taken the delegate,
    // so it must be set here for the product answer to have a receiver.
    rechargePurchases().setDelegate(this);
    const int result = rechargePurchases().getProductListInfoWithType(currentPayType_);
    switch (result) {
        case LMInAppPurchaseManager::kWaiting:
            // Removing first keeps repeated loads, such as a quick change of pay type, down to a
            // single titled cover. OnEffectiveProducts takes it down when the answer comes.
            removeLoadViewWithTitle();
            addLoadView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_LOAD", "正在加载商品列表"));
            break;
        case LMInAppPurchaseManager::kPaymentsDisabled:
            addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_NO_OPEN", "程序内部支付功能无效，请检查您的设置！"));
            // The list is emptied before the reload because the row count and the cells are read
            // from it during the reload.
            productList_.clear();
            if (tableView_) tableView_->reloadData();
            break;
        case LMInAppPurchaseManager::kNoIdentifiers:
            addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_LOAD_FAIL", "获取商品列表失败"));
            productList_.clear();
            if (tableView_) tableView_->reloadData();
            break;
        // Empties the table without a tip from here, unlike the two failures above.
        case LMInAppPurchaseManager::kNoNetwork:
            productList_.clear();
            if (tableView_) tableView_->reloadData();
            break;
        default: break;
    }
}

// A missing list and an empty one are treated alike: both end in the failure tip and a table
// without rows. The titled cover from updateData comes down in either case.
void LMRechargeViewController::OnEffectiveProducts(const std::optional<LMInAppPurchaseManager::ProductList>& products) {
    productList_ = products.value_or(LMInAppPurchaseManager::ProductList{});
    removeLoadViewWithTitle();
    if (!productList_.empty()) {
        const double n = static_cast<double>(productList_.size());
        // The extra room is given only with at least six products on a view taller than 480. Three
        // products make 3 * 40 + 65 = 185 points; six make 6 * 40 + 125 = 365 on a tall view and
        // 305 on a shorter one.
        const bool tall = view().bounds().height() > 480 && productList_.size() >= 6;
        if (tableView_) tableView_->setFrame(ui::Rect(10, 10, 300, n * kRowHeight + (tall ? 125 : 65)));
    } else {
        addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_LOAD_FAIL", "获取商品列表失败"));
    }
    if (tableView_) tableView_->reloadData();
}

// Finds the product's position in the store catalogue, not in the table, so the amount stays right
// even if the shown list leaves some products out. The second catalogue product gives "28000Zu".
// The loop stops at the shorter of the two lists, so before viewDidLoad fills the amounts the
// result is nullopt.
std::optional<std::string> LMRechargeViewController::struckAmount(const LMInAppPurchaseProductItem& product) const {
    if (currentPayType_ != 0 || channelPay()) return std::nullopt;
    const std::optional<std::string> identifier = product.proIdentifier();
    // Must come before the loop: two empty optionals compare equal, so a product without an
    // identifier would otherwise match a catalogue entry that has none.
    if (!identifier) return std::nullopt;
    const LMInAppPurchaseManager::ProductList store = LMInAppPurchaseManager::storeCatalogue();
    for (size_t i = 0; i < store.size() && i < stateBlancePointArray_.size(); ++i)
        if (store[i]->proIdentifier() == identifier) return stateBlancePointArray_[i];
    return std::nullopt;
}

// --- Table -----------------------------------------------------------------------------------------

int LMRechargeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(productList_.size());
}

double LMRechargeViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> LMRechargeViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    // A new cell is built for every request and none is taken back for reuse, so the labels added
    // below cannot pile up on those of an earlier row.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "CellIdentifier");
    cell->setBackgroundColor(ui::Color::clearColor());
    cell->imageView()->setImage(LMImageCategory::imageWithName("Icon_recharge_cell"));
    // A row outside the list gets a cell with just the icon, which keeps the lookup below within
    // bounds.
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= productList_.size()) return cell;
    const LMInAppPurchaseProductItem& product = *productList_[static_cast<size_t>(indexPath.row)];
    ui::View& content = cell->contentView();

    auto name = clearLabel(ui::Rect(45, 2, 80, 20), ui::Font::boldSystem(14), ui::Color::blackColor());
    name->setText(product.proName().value_or(""));
    content.addSubview(name);
    const std::string points = product.proUPoint().value_or("");
    // With a struck amount the row shows two figures: the base at x 45 with a one point line drawn
    // across it, and the product's points moved right to x 135. Without one the points take the
    // place at x 45.
    if (const std::optional<std::string> struck = struckAmount(product)) {
        auto base = clearLabel(ui::Rect(45, 22, 80, 20), ui::Font::system(14), kGrey);
        base->setText(*struck);
        content.addSubview(base);
        auto line = std::make_shared<ui::Label>(ui::Rect(43, 33, 70, 1));
        line->setBackgroundColor(kGrey);
        content.addSubview(line);
        auto point = clearLabel(ui::Rect(135, 22, 80, 20), ui::Font::system(14), kGrey);
        point->setText(points);
        content.addSubview(point);
    } else {
        auto point = clearLabel(ui::Rect(45, 22, 80, 20), ui::Font::system(14), kGrey);
        point->setText(points);
        content.addSubview(point);
    }
    auto money = clearLabel(ui::Rect(220, 22, 70, 20), ui::Font::system(14), kOrange);
    money->setTextAlignment(ui::TextAlignment::Right);
    money->setText(product.proMoney().value_or(""));
    content.addSubview(money);

    // Store rows carry the store's price text, so store rows are chosen by position.
    const bool badge = currentPayType_ == 0 ? indexPath.row > 2
                                            : foundation::intValue(product.proMoney().value_or("")) >= 100;
    // For pay type 0 this starts at row index 3, the fourth product. For the other types the price
    // decides: "100" gets the picture, "99" does not.
    if (badge) {
        auto gift = std::make_shared<ui::ImageView>(ui::Rect(255, 5, 35, 17));
        gift->setImage(ui::Image::named("recharge_give_button.png"));
        content.addSubview(gift);
    }
    return cell;
}

void LMRechargeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) {
    // Done before the checks so that no early return below leaves the row highlighted.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (showNoNetworkView()) {
        addTipView(LMLocalizedString("ERROR_LOAD_WEBVIEW_DATA_FAIL", "网页加载失败，请您稍后重新尝试！"));
        return;
    }
    // Stays null for a row outside the list; each pay type below handles that case itself.
    std::shared_ptr<LMInAppPurchaseProductItem> product;
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < productList_.size())
        product = productList_[static_cast<size_t>(indexPath.row)];
    // The product is shared with the next screen, and the web payment reads the pay type back from
    // it when it builds its order. It therefore has to be set before enterRechargeView.
    if (product) product->setCurrentPayType(currentPayType_);
    switch (currentPayType_) {
        case 0: {
            // A missing product and a product without an identifier both become an empty string,
            // so one test refuses both.
            const std::string identifier = product ? product->proIdentifier().value_or("") : std::string();
            if (identifier.empty()) {
                addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_INVALID", "无效的商品，请您重新尝试！"));
                return;
            }
            rechargePurchases().setDelegate(this);
            if (rechargePurchases().getCanRechargeWithProductID(identifier) == LMInAppPurchaseManager::kNoNetwork) {
                // The check did not go out: no answer will take the cover down.
                addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"),
                           std::string("Icon_not_work"));
                return;
            }
            // OnResultCanRechangeWithProduct buys only for this id. If a second product is tapped
            // before the first check is answered, the new id replaces the old one and the late
            // answer no longer starts a purchase.
            currentProductID_ = identifier;
            // Takes down the cover of an earlier attempt before the new one goes up, so one
            // removal is enough at the end.
            removeLoadView();
            addLoadView();
            break;
        }
        case 1: {
            if (!product) return;
            auto card = std::make_shared<LMEpayChargeViewController>();
            card->setInAppPurchaseProductItem(product);
            if (auto* nav = navigationController()) nav->pushViewController(card, true);
            break;
        }
        // These three types share one web page; the type stored in the product tells the order
        // request which of them was chosen.
        case 2:
        case 3:
        case 4:
            if (product) enterRechargeView(product);
            break;
        default: break;
    }
}

void LMRechargeViewController::enterRechargeView(const std::shared_ptr<LMInAppPurchaseProductItem>& product) {
    // The pay type is not passed along: the web screen takes it from the product, so callers set
    // it there first.
    auto web = std::make_shared<LMRechargeWebViewController>(product);
    if (auto* nav = navigationController()) nav->pushViewController(web, true);
}

// --- Store purchase --------------------------------------------------------------------------------

void LMRechargeViewController::OnResultCanRechangeWithProduct(bool mayBuy, const std::optional<std::string>& reason,
                                                              const std::string& productID) {
    // Tells the answer to the current tap from one for an earlier product. Only the current one
    // may start a purchase or take the cover down; the other can at most show its reason.
    const bool forPending = currentProductID_ && *currentProductID_ == productID;
    if (mayBuy && forPending) {
        // Cleared before the purchase is added, so a repeated answer for the same product cannot
        // buy it twice. It also stops viewWillAppear from removing the cover while the payment is
        // running.
        currentProductID_.reset();
        switch (rechargePurchases().addOnePurchase(productID)) {
            // The cover stays up here: the payment is under way, and OnSucTransaction or
            // OnFailedTransaction takes it down. The other results have no transaction to wait for
            // and remove it at once.
            case LMInAppPurchaseManager::kPaymentQueued: break;
            case LMInAppPurchaseManager::kPaymentsDisabled:
                removeLoadView();
                addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_NO_OPEN", "程序内部支付功能无效，请检查您的设置！"));
                break;
            case LMInAppPurchaseManager::kProductUnknown:
                removeLoadView();
                addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_INVALID", "无效的商品，请您重新尝试！"));
                break;
            case LMInAppPurchaseManager::kNoCurrentUser:
                removeLoadView();
                LMViewUitily::defaultUitily().tipUserResgisterAlert();
                break;
            default: removeLoadView(); break;
        }
        return;
    }
    // A refusal of the product the cover waits for ends the attempt.
    if (!mayBuy && forPending) removeLoadView();
    // Reached for refusals and for answers about a product that is no longer pending, so a reason
    // is shown in both cases.
    if (reason) addTipView(*reason);
}

// The new balance is not fetched here; the label changes through the balance notification or
// OnOMGUserBalance. The product id is ignored, so any success reported to this controller ends the
// cover.
void LMRechargeViewController::OnSucTransaction(const std::string&) {
    removeLoadView();
    addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_BUY_SUC", "购买成功！"));
}

void LMRechargeViewController::OnFailedTransaction(const std::optional<std::string>& identifier, int result,
                                                   const std::optional<std::string>& reasonContent) {
    // Only a refused receipt is explained to the user, with the order identifier and the reason.
    // For other results the cover just comes down.
    if (result == LMInAppPurchaseManager::kResultReceiptRefused)
        addTipView(LMFormat::format("订单提交失败\n订单号：%@\n失败原因：%@。", {identifier, reasonContent}));
    removeLoadView();
}

void LMRechargeViewController::OnFailedTransaction(const std::optional<std::string>&, int) { removeLoadView(); }

// A second way to the same refresh, beside the notification observed since viewDidLoad. Running
// both is harmless, as the label is simply rewritten from the current user.
void LMRechargeViewController::OnOMGUserBalance() { updateBalanceLabel(); }

// --- Other pay types -------------------------------------------------------------------------------

void LMRechargeViewController::otherChargeButtton() {
    // The button titles come from the name list for the current pay type. The click handler looks
    // the index up in getPayTypeList for the same type, so the two lists must keep the same order.
    auto sheet = std::make_shared<ui::ActionSheet>("", this, LMLocalizedString("ALERT_BUTTON_CAN", "取消"), "",
                                                   LMInAppPurchaseManager::getPayTypeNameList(currentPayType_));
    sheet->setTag(kOtherPayTypesSheetTag);
    // Held weakly, so the controller does not keep a dismissed sheet alive, yet the destructor can
    // still detach itself from one that exists.
    sheet_ = sheet;
    sheet->showInView(view());
}

void LMRechargeViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    // Fetched before currentPayType_ changes, because the sheet's titles were made for the old
    // type; index 1 then means the second entry the user saw.
    const foundation::Json list = LMInAppPurchaseManager::getPayTypeList(currentPayType_);
    // An index without an entry, negative or past the end, changes nothing: title, pay type and
    // products stay.
    if (buttonIndex < 0 || !list.is_array() || static_cast<size_t>(buttonIndex) >= list.size()) return;
    const foundation::Json& entry = list[static_cast<size_t>(buttonIndex)];
    const std::string name = foundation::json::stringValue(entry, "name");
    setTitle(name);
    if (auto* nav = lmNavigationController()) nav->setUpTitleView(name);
    // Set before updateData, which requests the products of whatever type is stored at that
    // moment.
    currentPayType_ = foundation::json::intValue(entry, "type");
    updateData();
}
