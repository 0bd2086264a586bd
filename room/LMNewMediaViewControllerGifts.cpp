// The room screen's gifts and extras: the gift panel and sending gifts, the gift marquee
// and the award banner, cheers, the room applications, the recommended-rooms page and
// sharing.
#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/MYShowBoxScrollView.h"
#include "account/tools/LMShareViewController.h"
#include "widgets/LMButton.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "widgets/LMShareSheetView.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/ViewCategories.h"
#include "platform/foundation/Log.h"
#include "platform/kits/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "room/LMRoomSidePage.h"
#include "room/LMRoomSalaryViewController.h"
#include "room/LMShowVideoView.h"
#include "room/TextFlowView.h"
#include "room/XXYSubTitleView.h"
#include "room/web/LMBreakEggViewController.h"
#include "showwall/LMRankShowPhotoViewController.h"

#include <cstdio>
#include <cstdlib>

namespace room_gifts {

// Both award handlers schedule and cancel under this one key, so an award of either kind replaces
// the pending hide of the other.
constexpr const char* kHideBannerKey = "hideBigSurpriseView";
constexpr double kGiftTipDistance = 30;
constexpr double kPanelSlideSeconds = 0.7;

double giftsScreenHeight() { return ui::Screen::mainScreen().bounds().height(); }

std::string numberText(long long value) { return std::to_string(value); }

// The number is handed over as text and takes the placeholder's position in the translated line:
// with the fallback wording, 1200 reads 余额:1200 Zu.
std::string balanceText(int64_t balance) {
    return LMRoomSidePage::fill(LMLocalizedString("BALANCEPOINT", "余额:%lld Zu"), {numberText(balance)});
}

// The count at the start of a picker row's text ("1314(一生一世)" -> 1314).
int leadingCount(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace room_gifts
using namespace room_gifts;

// --- Gift marquee ----------------------------------------------------------------------------------

bool LMNewMediaViewController::marqueeHasQueue() const {
    return subTitleView_ && !subTitleView_->subTitleArray().empty();
}

void LMNewMediaViewController::startMarquee() {
    // A marquee that is already moving is left alone, so repeated calls do not restart it.
    if (subTitleView_ && !subTitleView_->running()) subTitleView_->start();
}

void LMNewMediaViewController::stopMarquee() {
    if (subTitleView_) subTitleView_->stop();
}

void LMNewMediaViewController::addGiftToMarquee(const MessagePtr& message) {
    // A gift that arrives while the screen has not appeared, or while gift display is limited, is
    // dropped here and not queued for later.
    if (!message || !subTitleView_ || !viewDidAppearYES_ || LMUitily::defaultUitily().getLimitGiftShow()) return;
    // This must be read before the message is added, because afterwards the queue is no longer
    // empty and the start condition below could not be met.
    const bool wasEmpty = subTitleView_->subTitleArray().empty();
    subTitleView_->subTitleArray().push_back(message);
    // The marquee stays behind whatever is on top while the person is searching or typing, so it
    // does not cover the search or the input bar.
    if (!isSearchState_ && !isInputState_) view().bringSubviewToFront(subTitleView_.get());
    // A tiny limit is used instead of comparing the alpha with exactly 0. Without a top bar the
    // value is false, and the marquee is not started from here. While the bar is visible the gift
    // waits in the queue until startMarquee is called.
    const bool barsHidden = topNavView_ && topNavView_->alpha() < 0.01;
    if (wasEmpty && !subTitleView_->running() && barsHidden && !isSearchState_) subTitleView_->start();
}

// --- Award banner ----------------------------------------------------------------------------------

void LMNewMediaViewController::showBigSurpriseView() {
    if (!bigSurpriseView_) return;
    // The banner is shown and hidden through its alpha and stays in the view tree, so each showing
    // has to bring it back to the front.
    bigSurpriseView_->setAlpha(1);
    view().bringSubviewToFront(bigSurpriseView_.get());
    if (bigSupriseLabel_) shakeAnimation::shakeX(*bigSupriseLabel_);
}

void LMNewMediaViewController::hideBigSurpriseView() {
    if (bigSurpriseView_) bigSurpriseView_->setAlpha(0);
}

void LMNewMediaViewController::OnAwardPropInfo(const foundation::Json& entries) {
    std::string text = LMLocalizedString("LMNewMediaViewController40", "恭喜您中奖了:");
    // Anything but an array leaves just the opening words in the text, and the banner is still
    // shown.
    if (entries.is_array()) {
        for (const auto& entry : entries) {
            const int times = foundation::json::intValue(entry, "AwardPropTimes");
            // Entries with a count of zero or less add no text. An entry with multiple 50 and
            // count 2 adds 50倍2个 and a space in the fallback wording.
            if (times <= 0) continue;
            text += LMRoomSidePage::fill(LMLocalizedString("ROOM_WEBCLICT_TEXT28", "%d倍%d个 "),
                                         {numberText(foundation::json::intValue(entry, "AwardPropMultiple")),
                                          numberText(times)});
        }
    }
    // The balance is refreshed before the label is checked, so the gift panel is brought up to
    // date even when there is no banner to show.
    updateGiftBalance();
    if (!bigSupriseLabel_) return;
    bigSupriseLabel_->setText(text);
    showBigSurpriseView();
    // The latest banner keeps its full time: an earlier award's hide is cancelled.
    foundation::RunLoop::main().cancel(token_, kHideBannerKey);
    foundation::RunLoop::main().schedule(token_, kHideBannerKey, kBannerSeconds, [this] { hideBigSurpriseView(); });
}

void LMNewMediaViewController::OnAwardBIGsurpriseInfo(const foundation::Json& award) {
    auto current = room();
    // The message carries just the gift's id, so its name is looked up in the current room.
    // Without a room, a matching gift or a name, no banner appears and a banner already showing is
    // left as it is.
    auto gift = current ? current->giftItemWithId(foundation::json::longLongValue(award, "aiGiftID")) : nullptr;
    const std::string giftName = gift ? gift->name().value_or("") : "";
    if (giftName.empty() || !bigSupriseLabel_) return;
    // The values must stay in the order of the placeholders: user, gift, multiple, points. With 10
    // and 500 the fallback line ends in 获得10倍奖金,共500Zu!
    bigSupriseLabel_->setText(LMRoomSidePage::fill(
        LMLocalizedString("LMNewMediaViewController41", "恭喜%@使用%@获得%d倍奖金,共%dZu!"),
        {foundation::json::stringValue(award, "userName"), giftName,
         numberText(foundation::json::intValue(award, "AwardTimes")), numberText(foundation::json::intValue(award, "uPoint"))}));
    showBigSurpriseView();
    foundation::RunLoop::main().cancel(token_, kHideBannerKey);
    foundation::RunLoop::main().schedule(token_, kHideBannerKey, kBannerSeconds, [this] { hideBigSurpriseView(); });
}

// --- Gift panel ------------------------------------------------------------------------------------

std::shared_ptr<LMGiftItem> LMNewMediaViewController::chosenGift() const {
    // The choice is kept as two indexes, category and gift, and looked up in the room's list at
    // each call. If the list has changed or become shorter the result is null, so callers have to
    // check it.
    auto current = room();
    if (!current) return nullptr;
    const auto categories = current->sourceGiftList();
    if (currentGiftTopTag_ < 0 || static_cast<size_t>(currentGiftTopTag_) >= categories.size() ||
        !categories[currentGiftTopTag_])
        return nullptr;
    const auto gifts = categories[currentGiftTopTag_]->giftList();
    if (currentSelectGiftTag_ < 0 || static_cast<size_t>(currentSelectGiftTag_) >= gifts.size()) return nullptr;
    return gifts[currentSelectGiftTag_];
}

// The panel is taken off the screen but giftView_ is kept, so the next opening adds the same panel
// again. The tiles are not redrawn here; the reload in showGiftListViewAction does that. The
// chosen category stays as it was.
void LMNewMediaViewController::resetGiftChoice() {
    currentSelectGiftTag_ = kNoGift;
    if (numberButon_) numberButon_->setTitle("1");
    if (giftView_) giftView_->removeFromSuperview();
}

void LMNewMediaViewController::showGiftListViewAction() {
    // The face and gift panels share their tile callbacks. With this flag still set, the reload
    // below would be answered with face tiles.
    isShowChatFace_ = false;
    if (faceButton_) faceButton_->setImage(ui::Image::named("faceButton.png"));
    if (chatTextField_) chatTextField_->resignFirstResponder();
    auto current = room();
    // A list that is already in the room ends the waiting state, even if OnGetGiftListSuc has not
    // been called on this screen.
    if (current && !current->sourceGiftList().empty()) isloadGiftState_ = false;
    if (isloadGiftState_) {
        addTipView(LMLocalizedString("ERROR_GET_GIFT_LIST_WAITING", "道具列表正在获取中，请您稍候重新尝试！"));
        return;
    }
    // The panel is refused when no earlier recipient is stored and the target is everybody. Once
    // userItem_ is set the panel opens, and sendGift makes the full check of the recipient.
    if (!userItem_ && currentRecentTag_ == 0) {
        addTipView(LMLocalizedString("ERROR_SEND_GIFT_USER", "送礼用户无效 无法送礼"));
        return;
    }
    // The panel is built after the list check because buildGiftPanel makes one tab for each
    // category that the room holds at that moment.
    if (!giftView_) buildGiftPanel();
    view().addSubview(giftView_);
    const ui::Rect main = mainView_ ? mainView_->frame() : ui::Rect(0, 260, 320, giftsScreenHeight() - 260);
    // The panel starts directly below its final place and slides up by its own height. With the
    // fallback frame on a 480-point screen it is 220 high and moves from y = 480 to y = 260.
    giftPanel_->setFrame(ui::Rect(0, main.y() + main.height(), main.width(), main.height()));
    // The block holds the panel weakly, so a running animation does not keep it alive.
    std::weak_ptr<ui::View> panel = giftPanel_;
    ui::View::animate(kPanelSlideSeconds, [panel, main] {
        if (auto live = panel.lock()) live->setFrame(ui::Rect(0, main.y(), main.width(), main.height()));
    });
    updateGiftBalance();
    // The reload comes once the panel is in place, so the tiles match the present category and
    // choice rather than those of the last opening.
    if (giftScrollView_) giftScrollView_->reloadData();
}

void LMNewMediaViewController::updateGiftBalance() {
    // The panel's balance line exists once the panel was opened.
    if (auto me = user(); me && balanceLabel_) balanceLabel_->setText(balanceText(me->userBalance()));
}

void LMNewMediaViewController::OnBalanceNotify() { updateGiftBalance(); }

void LMNewMediaViewController::OnOMGUserBalance() { updateGiftBalance(); }

// giftView_ is a clear layer over the whole screen that catches taps beside the panel, and
// giftPanel_ inside it holds what is seen. The controls are placed from top to bottom, each group
// measured from the one before it.
void LMNewMediaViewController::buildGiftPanel() {
    const ui::Rect whole(0, 0, view().bounds().width(), view().bounds().height());
    giftView_ = std::make_shared<ui::View>(whole);
    giftView_->setBackgroundColor(ui::Color::clearColor());
    giftView_->setAlpha(1);
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // The recogniser belongs to a view the screen owns, so the block holds the screen weakly; a
    // strong reference would make the two keep each other alive.
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer& recognizer) {
        auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock());
        if (me) me->tapGiftBg(recognizer.locationInView(&me->view()));
    });
    tap->numberOfTapsRequired = 1;
    // The tap covers the whole layer, including the panel's buttons. They must still receive their
    // own touches, so the recogniser does not cancel them.
    tap->setCancelsTouchesInView(false);
    tap->setDelegate(this);
    giftView_->addGestureRecognizer(tap);

    const ui::Rect main = mainView_ ? mainView_->frame() : ui::Rect(0, 260, 320, giftsScreenHeight() - 260);
    giftPanel_ = std::make_shared<ui::View>(ui::Rect(0, main.y(), main.width(), main.height()));
    giftPanel_->setBackgroundColor(ui::Color::clearColor());
    giftPanel_->setTag(kGiftPanelTag);
    giftView_->addSubview(giftPanel_);
    auto back = std::make_shared<ui::ImageView>(ui::Rect(0, 0, main.width(), main.height()));
    back->setImage(ui::Image::named("gitViewbg.png"));
    giftPanel_->addSubview(back);
    auto strip = std::make_shared<ui::ImageView>(ui::Rect(0, 27, whole.width(), 60));
    strip->setImage(ui::Image::named("giftSelectBgImage.png"));
    giftPanel_->addSubview(strip);

    // The first tab is drawn as selected below, so the stored category has to start at 0 as well.
    currentGiftTopTag_ = 0;
    auto current = room();
    const auto categories = current ? current->sourceGiftList() : std::vector<std::shared_ptr<LMSourceGiftCategoryItem>>{};
    const int count = static_cast<int>(categories.size());
    // The tabs share the width equally: with four categories on 320 points each is 80 wide and the
    // third starts at 160. The test for zero avoids a division by zero when there are no
    // categories.
    const double tabWidth = count > 0 ? main.width() / count : main.width();
    for (int i = 0; i < count; ++i) {
        auto tab = std::make_shared<ui::Button>(ui::Rect(tabWidth * i, 2, tabWidth, 25));
        tab->setTag(kGiftCategoryTagBase + i);
        tab->setTitle(categories[i] ? categories[i]->name().value_or("") : "");
        addButtonTarget(*tab, &LMNewMediaViewController::selectedGiftTopButton);
        auto line = std::make_shared<ui::ImageView>(ui::Rect(tabWidth * i, 27, tabWidth, 2));
        // The lines' tags follow straight after the tabs' tags. With four categories the third tab
        // is base + 2 and its line base + 6. selectedGiftTopButton finds both by the same sum, so
        // the two places must agree.
        line->setTag(kGiftCategoryTagBase + i + count);
        if (i == 0) {
            tab->setSelected(true);
            tab->setTitleColor(ui::Color::whiteColor());
            tab->setBackgroundImage(ui::Image::named("userlisttopbutton.png"));
        } else {
            tab->setSelected(false);
            tab->setTitleColor(ui::Color::rgb255(160, 215, 255));
            line->setImage(ui::Image::named("giftbomline.png"));
        }
        giftPanel_->addSubview(tab);
        giftPanel_->addSubview(line);
    }

    // Taller screens get three rows of five tiles in 210 points, others two rows in 140, which is
    // 70 points a row either way.
    const bool tall = giftsScreenHeight() > kFullScreenHeightSwitch;
    const int first = count > 0 && categories[0] ? static_cast<int>(categories[0]->giftList().size()) : 0;
    giftScrollView_ = std::make_shared<MYShowBoxScrollView>(ui::Rect(10, 30, 300, tall ? 210 : 140), first, tall ? 3 : 2,
                                                            5, ui::Size{60, 65}, this);
    giftScrollView_->setShouldShowActivetyView(true);
    // The tiles bring their own button, wired to selectedGiftTile, so the scroll view is told not
    // to add one.
    giftScrollView_->setShouldAddTapButton(false);
    giftScrollView_->setBackgroundColor(ui::Color::clearColor());
    giftPanel_->addSubview(giftScrollView_);

    // The lower controls hang from the end of the tile area, so they follow the screen's height:
    // its end is at 240 on tall screens and 170 on others, which puts the balance line at 244 or
    // 174.
    const double bottom = giftScrollView_->frame().maxY();
    balanceLabel_ = std::make_shared<ui::Label>(ui::Rect(17, bottom + 4, 130, 20));
    balanceLabel_->setFont(ui::Font::boldSystem(12));
    balanceLabel_->setTextColor(ui::Color::whiteColor());
    balanceLabel_->setBackgroundColor(ui::Color::clearColor());
    auto me = user();
    balanceLabel_->setText(balanceText(me ? me->userBalance() : 0));
    giftPanel_->addSubview(balanceLabel_);
    auto countLabel = std::make_shared<ui::Label>(ui::Rect(17, balanceLabel_->frame().maxY() + 5, 35, 20));
    countLabel->setText(LMLocalizedString("LMNewMediaViewController15", "数量:"));
    countLabel->setFont(ui::Font::boldSystem(12));
    countLabel->setTextColor(ui::Color::whiteColor());  // as the balance above it, on the dark panel
    countLabel->setBackgroundColor(ui::Color::clearColor());
    giftPanel_->addSubview(countLabel);

    numberButon_ = std::make_shared<ui::Button>(ui::Rect(49, balanceLabel_->frame().maxY(), 75, 27));
    numberButon_->setBackgroundImage(ui::Image::named("numberButon.png"));
    numberButon_->setTitle("1");
    numberButon_->titleLabel().setFont(ui::Font::boldSystem(12));
    numberButon_->setTitleColor(ui::Color::rgb255(61, 88, 100));
    numberButon_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    numberButon_->setContentEdgeInsets(ui::EdgeInsets{0, 1, 0, 20});
    numberButon_->setAccessibilityLabel("gift count");
    addTarget(*numberButon_, &LMNewMediaViewController::selectNumberButton);
    giftPanel_->addSubview(numberButon_);

    auto recharge = std::make_shared<ui::Button>(ui::Rect(175, bottom + 12, 38, 38));
    recharge->setBackgroundImage(ui::Image::named("rechargeButton.png"));
    recharge->setAccessibilityLabel("recharge");
    addTarget(*recharge, &LMNewMediaViewController::rechargeAction);
    giftPanel_->addSubview(recharge);

    auto give = std::make_shared<ui::Button>(ui::Rect(248, bottom + 12, 50, 35));
    give->setBackgroundImage(ui::Image::named("presentButton.png"));
    give->setTitle(LMLocalizedString("LMNewMediaViewControlle1", "赠送"));
    addTarget(*give, &LMNewMediaViewController::sendGift);
    giftPanel_->addSubview(give);
}

// A bad category, a bad index or an empty entry gives back a clear, empty tile, so the scroll view
// has a view for each place it asks about.
std::shared_ptr<ui::View> LMNewMediaViewController::giftBoxViewCellWithIndex(int index) {
    auto tile = std::make_shared<ui::View>(ui::Rect(0, 0, 60, 60));
    tile->setBackgroundColor(ui::Color::clearColor());
    auto current = room();
    const auto categories = current ? current->sourceGiftList() : std::vector<std::shared_ptr<LMSourceGiftCategoryItem>>{};
    if (currentGiftTopTag_ < 0 || static_cast<size_t>(currentGiftTopTag_) >= categories.size() ||
        !categories[currentGiftTopTag_])
        return tile;
    const auto gifts = categories[currentGiftTopTag_]->giftList();
    if (index < 0 || static_cast<size_t>(index) >= gifts.size() || !gifts[index]) return tile;
    const auto& gift = *gifts[index];
    auto price = std::make_shared<ui::Label>(ui::Rect(0, 52, 60, 15));
    price->setFont(ui::Font::boldSystem(11));
    price->setTextColor(ui::Color::whiteColor());
    price->setTextAlignment(ui::TextAlignment::Center);
    price->setBackgroundColor(ui::Color::clearColor());
    char priceText[32];
    // The format prints no decimals, so a price of 66 reads 66 followed by the unit.
    std::snprintf(priceText, sizeof priceText, "%.f", static_cast<double>(gift.price()));
    price->setText(priceText + LMLocalizedString("LMTopViewCell4", "Zu"));
    tile->addSubview(price);
    auto button = std::make_shared<LMButton>(ui::Rect(12, 5, 35, 35));
    button->setBackgroundImage(ui::Image::named("Default_gift"));
    button->setImageViewWithPath(gift.giftImageURLPath(), 1);
    // The tag is the gift's place within its category, not its id. It means something only
    // together with currentGiftTopTag_.
    button->setTag(index);
    button->setAccessibilityLabel(gift.name().value_or(""));
    addButtonTarget(*button, &LMNewMediaViewController::selectedGiftTile);
    tile->addSubview(button);
    auto name = std::make_shared<ui::Label>(ui::Rect(0, 40, 60, 15));
    name->setFont(ui::Font::boldSystem(12));
    name->setTextColor(ui::Color::rgb255(235, 221, 206));
    name->setTextAlignment(ui::TextAlignment::Center);
    name->setBackgroundColor(ui::Color::clearColor());
    name->setText(gift.name().value_or(""));
    tile->addSubview(name);
    return tile;
}

void LMNewMediaViewController::selectedGiftTile(ui::Button& button) {
    if (isShowChatFace_) return;
    const int index = button.tag();
    // A second tap on the chosen gift changes nothing; it does not undo the choice.
    if (index == currentSelectGiftTag_ || !giftScrollView_) return;
    // Both tiles are updated before the new index is stored, because updateGiftBoxView compares
    // with the old one. Going from 2 to 5, tile 2 equals the stored index and loses its mark, tile
    // 5 differs and gains one, and then 5 is stored. Storing it first would turn both steps
    // around.
    if (currentSelectGiftTag_ != kNoGift) giftScrollView_->reloadDataWithIndex(currentSelectGiftTag_);
    giftScrollView_->reloadDataWithIndex(index);
    currentSelectGiftTag_ = index;
}

void LMNewMediaViewController::updateGiftBoxView(ui::View& view, int index) {
    if (isShowChatFace_) return;
    // This reads as a switch rather than a state: the stored index is still the former choice when
    // a tile is updated, so a match means the mark has to come off, and another index means it
    // goes on.
    if (index == currentSelectGiftTag_) {
        if (auto mark = view.sharedViewWithTag(kGiftMarkTag); mark && mark.get() != &view) mark->removeFromSuperview();
        return;
    }
    ui::Rect frame;
    // The mark must cover the picture in either kind of view. Inside the button it starts at (0,
    // 0); inside the tile it takes the button's own frame at (12, 5). The exact type test lets
    // plain views through and turns away labels, image views and other subclasses.
    if (dynamic_cast<LMButton*>(&view))
        frame = ui::Rect(0, 0, 35, 35);
    else if (typeid(view) == typeid(ui::View))
        frame = ui::Rect(12, 5, 35, 35);
    else
        return;
    auto mark = std::make_shared<ui::ImageView>(frame);
    mark->setImage(ui::Image::named("giftSelectImage.png"));
    mark->setTag(kGiftMarkTag);
    view.addSubview(mark);
}

void LMNewMediaViewController::selectedGiftTopButton(ui::Button& button) {
    // The tag was made as the base plus the category's place, so taking the base away gives the
    // index back.
    currentGiftTopTag_ = button.tag() - kGiftCategoryTagBase;
    auto current = room();
    const auto categories = current ? current->sourceGiftList() : std::vector<std::shared_ptr<LMSourceGiftCategoryItem>>{};
    const int count = static_cast<int>(categories.size());
    if (giftPanel_) {
        for (int i = 0; i < count; ++i) {
            // All tabs and lines are first put back to the unselected look, so the method needs no
            // memory of which was selected before. A tag that finds nothing, or a view of another
            // type, is skipped by the cast.
            if (auto* tab = dynamic_cast<ui::Button*>(giftPanel_->viewWithTag(kGiftCategoryTagBase + i))) {
                tab->setBackgroundImage(nullptr);
                tab->setTitleColor(ui::Color::rgb255(160, 215, 255));
                tab->setSelected(false);
            }
            if (auto* line = dynamic_cast<ui::ImageView*>(giftPanel_->viewWithTag(kGiftCategoryTagBase + i + count)))
                line->setImage(ui::Image::named("giftbomline.png"));
        }
        if (auto* line =
                dynamic_cast<ui::ImageView*>(giftPanel_->viewWithTag(kGiftCategoryTagBase + currentGiftTopTag_ + count)))
            line->setImage(nullptr);
    }
    // The highlight follows the loop, since the loop has just cleared this button along with the
    // others.
    button.setTitleColor(ui::Color::whiteColor());
    button.setSelected(true);
    button.setBackgroundImage(ui::Image::named("userlisttopbutton.png"));
    // The chosen index counts within one category; kept across a change, it would point at a
    // different gift.
    currentSelectGiftTag_ = kNoGift;
    if (!giftScrollView_) return;
    // If the category no longer exists, the scroll view is given a count of 0 and shows no tiles,
    // instead of the index reading past the list.
    const bool known = currentGiftTopTag_ >= 0 && currentGiftTopTag_ < count && categories[currentGiftTopTag_];
    giftScrollView_->setTotalCount(known ? static_cast<int>(categories[currentGiftTopTag_]->giftList().size()) : 0);
    giftScrollView_->reloadData();
}

// --- Count picker ----------------------------------------------------------------------------------

std::string LMNewMediaViewController::pickerVIewWithIndex(int row) {
    // Each translation must begin with its number, because the count is read back from the row's
    // text. The first row has no key, since a bare 1 needs no translation. The table and
    // kGiftCountRows have to change together: the range check uses the constant, not the table's
    // size.
    static const std::pair<const char*, const char*> rows[] = {
        {nullptr, "1"},
        {"LMNewMediaViewController28", "9（长长久久）"},
        {"LMNewMediaViewController29", "13（一生）"},
        {"LMNewMediaViewController30", "14（一世）"},
        {"LMNewMediaViewController31", "21（爱你）"},
        {"LMNewMediaViewController32", "66(一切顺利)"},
        {"LMNewMediaViewController33", "88(发发)"},
        {"LMNewMediaViewController34", "99(爱你久久)"},
        {"LMNewMediaViewController35", "521(我爱你)"},
        {"LMNewMediaViewController36", "666(六六大顺)"},
        {"LMNewMediaViewController37", "888(发大财)"},
        {"LMNewMediaViewController38", "999(天长地久)"},
        {"LMNewMediaViewController39", "1314(一生一世)"},
    };
    if (row < 0 || row >= kGiftCountRows) return "";
    return rows[row].first ? LMLocalizedString(rows[row].first, rows[row].second) : rows[row].second;
}

int LMNewMediaViewController::numberOfComponentsInPickerView(ui::PickerView&) { return 1; }

int LMNewMediaViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) { return kGiftCountRows; }

std::optional<std::string> LMNewMediaViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    return pickerVIewWithIndex(row);
}

void LMNewMediaViewController::pickerViewDidSelectRow(ui::PickerView&, int row, int) {
    if (!numberButon_) return;
    // The button's title is where the count is stored: sendGift reads it from there. The row
    // 1314(一生一世) is cut down to 1314, as reading stops at the first character that is not a digit.
    numberButon_->setTitle(std::to_string(leadingCount(pickerVIewWithIndex(row))));
    numberButon_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    numberButon_->setContentEdgeInsets(ui::EdgeInsets{0, 1, 0, 20});
}

void LMNewMediaViewController::selectNumberButton() {
    // The wheel is made once and moved into a new tool bar at each opening.
    if (!pickView_) {
        pickView_ = std::make_shared<ui::PickerView>(ui::Rect(0, 44, 320, 216));
        pickView_->setDelegate(this);
        pickView_->setDataSource(this);
        pickView_->setShowsSelectionIndicator(true);
    }
    // Each opening starts at the first row, whatever count the button shows at the time.
    pickView_->selectRow(0, 0, false);
    ui::Window* key = ui::Window::keyWindow();
    if (!key) return;
    // A picker that is still on the window is removed first, so that two quick taps do not stack
    // two of them under the same tag.
    if (auto old = key->sharedViewWithTag(kGiftCountPickerTag); old && old.get() != key) old->removeFromSuperview();
    // The 260 points are 44 for the bar and 216 for the wheel, which is placed at y = 44 inside.
    // The tool bar starts below the screen and is moved up between the two animation calls, so the
    // new frame has to be set between them.
    auto toolbar = std::make_shared<CB_ToolbarView>(ui::Rect(0, giftsScreenHeight(), 320, 260));
    toolbar->setFrame(ui::Rect(0, giftsScreenHeight(), 320, 260));
    toolbar->setTag(kGiftCountPickerTag);
    // The tool bar keeps its delegate: the screen, for as long as the picker shows.
    toolbar->setDelegate(std::shared_ptr<CB_ToolbarViewDelegate>(shared_from_this(), static_cast<CB_ToolbarViewDelegate*>(this)));
    toolbar->addSubview(pickView_);
    key->addSubview(toolbar);
    auto& utility = LMViewUitily::defaultUitily();
    utility.moveViewAnimations(0.5f, false);
    toolbar->setFrame(ui::Rect(0, giftsScreenHeight() - 260, 320, 260));
    utility.commitAnimations();
}

namespace room_gifts {

void removeCountPicker() {
    // The tool bar is kept in no member and is found by its tag on the window. Removing it also
    // ends its hold on this screen, which is its delegate.
    if (ui::Window* key = ui::Window::keyWindow())
        if (auto picker = key->sharedViewWithTag(LMNewMediaViewController::kGiftCountPickerTag);
            picker && picker.get() != key)
            picker->removeFromSuperview();
}

}  // namespace room_gifts
using namespace room_gifts;

void LMNewMediaViewController::didFinashed(CB_ToolbarView&) {
    // The wheel opens on the first row, so leaving it there may report no selection. The count is
    // then written here; otherwise an older count would stay on the button.
    if (pickView_ && pickView_->selectedRowInComponent(0) == 0 && numberButon_) numberButon_->setTitle("1");
    removeCountPicker();
}

void LMNewMediaViewController::didCanceled(CB_ToolbarView&) {
    // Turning the wheel has already written its count to the button, so cancelling puts it back to
    // 1 and not to the count from before the picker opened.
    removeCountPicker();
    if (numberButon_) numberButon_->setTitle("1");
}

// --- Giving ------------------------------------------------------------------------------------------

void LMNewMediaViewController::sendGift() {
    // The checks run from the cheapest to the request itself, and each of them leaves the panel
    // open so that the person can correct the choice and try again.
    if (currentSelectGiftTag_ == kNoGift) {
        addTipView(LMLocalizedString("ERROR_SEND_GIFT_COUNT_NULL", "请先选择礼物"));
        return;
    }
    const std::string invalid = LMLocalizedString("ERROR_SEND_GIFT_USER", "送礼用户无效 无法送礼");
    if (currentLeftButtonTag_ == kPrivateTab) {
        // The recipient depends on the tab: the conversation partner on the private tab, the
        // chosen target on the public one. On other tabs the recipient stored earlier is used. It
        // is kept in userItem_ because OnSendGiftResult needs it after the answer has come.
        userItem_ = chatUserItem_;
    } else if (currentLeftButtonTag_ == kPublicTab) {
        if (recentArray_.empty()) return;
        // A single entry is the everybody entry that createInPutView puts in, so there is no
        // person to give to.
        if (recentArray_.size() == 1) {
            userItem_ = recentArray_[0];
            addTipView(invalid);
            return;
        }
        if (currentRecentTag_ < 0 || static_cast<size_t>(currentRecentTag_) >= recentArray_.size()) {
            addTipView(invalid);
            return;
        }
        userItem_ = recentArray_[currentRecentTag_];
    }
    if (!userItem_) {
        addTipView(invalid);
        return;
    }
    auto me = user();
    if (me && userItem_->ID() == me->ID()) {
        addTipView(LMLocalizedString("TIP_SEND_GIFT_NOT_SEND_TO_ME", "您不能给自己发送礼物！"));
        return;
    }
    if (LMUitily::defaultUitily().isNotUserItem(userItem_->ID())) {
        addTipView(LMLocalizedString("ERROR_SEND_GIFT_USER_LEAVE", "您选择用户已不在房间"));
        return;
    }
    auto gift = chosenGift();
    // The index may no longer match a gift if the room's list has changed since the tap.
    if (!gift) return;
    // The count comes from the button's title. Text without a leading number reads as 0 and stops
    // the sending; without a button the count is 1.
    const int count = numberButon_ ? std::atoi(numberButon_->titleForState(ui::kControlStateNormal).c_str()) : 1;
    if (count < 1) return;
    LMGiftMessagetItem carried;
    carried.setFromId(0, std::nullopt, userItem_->ID(), userItem_->name(), gift, 0, 0);
    const int result = LMRoomWebClientManager::defaultWebClient().SendGift(userItem_->ID(), gift->ID(), gift->name(),
                                                                          count);
    switch (result) {
        // Here 1 means that the request was taken, and the panel closes. The outcome arrives later
        // in OnSendGiftResult.
        case 1: resetGiftChoice(); break;
        // Confirming this alert ends the hidden state through alertViewClickedButtonAtIndex. The
        // gift is not sent again by that, so the person has to press the button once more.
        case 2:
            showAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"),
                      LMLocalizedString("TIP_SEND_CHAT_FAIL_HERMIT", "您当前为隐身状态，请取消隐身后再进行此操作！"),
                      kHermitGiftAlertTag, LMLocalizedString("ALERT_BUTTON_CAN", "取消"),
                      {LMLocalizedString("ALERT_BUTTON_OK", "确定")});
            break;
        case 3:
            addTipView(LMLocalizedString("ERROR_USER_HERMIT", "对方为隐身状态，不能发送礼物！"), kGiftTipDistance);
            break;
        case 4: addTipView(LMLocalizedString("ERROR_USER_LEAVE", "用户已经离开了房间！"), kGiftTipDistance); break;
        case 5:
            addTipView(LMLocalizedString("SEND_USER_GIFT_ERROR", "该礼物只能送给特定职业人"), kGiftTipDistance);
            break;
        case 1001: LMViewUitily::defaultUitily().noNetWorkTipWithDis(kGiftTipDistance); break;
        case 1003: LMViewUitily::defaultUitily().tipUserResgisterAlert(); break;
        default: break;
    }
}

void LMNewMediaViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // The base class handles its own alerts first; the tags below pick out the two that belong to
    // this screen.
    LMRoomBaseViewController::alertViewClickedButtonAtIndex(alertView, buttonIndex);
    if (alertView.tag() == kHermitGiftAlertTag && buttonIndex != alertView.cancelButtonIndex())
        LMRoomWebClientManager::defaultWebClient().changeHermitState(false);
    // The password of a room chosen from inside this one is not given: the room shown was
    // left when the choice was logged in, so the person goes back to the hall rather than
    // stay on a screen of no room.
    if (alertView.tag() == kRoomPasswordAlertTag && buttonIndex == alertView.cancelButtonIndex()) leaveForTheHall();
}

void LMNewMediaViewController::OnSendGiftResult(int result) {
    if (result == 1) {
        resetGiftChoice();
        // After a successful gift the screen turns to a private conversation with the recipient.
        // The partner has to be set before the tab and the chat view are built, and the input bar
        // is hidden first so the conversation starts at its full height.
        chatUserItem_ = userItem_;
        updatLeftButtonImageWithTag(kPrivateTab);
        creatLeftButtonView(kPrivateTab);
        if (userItem_) addRecentOBJ(userItem_->ID());
        hideInputView();
        createChatView();
    } else if (result == 15) {
        LMViewUitily::defaultUitily().balanceNoEnoughAlert();
    } else {
        addTipView(LMLocalizedString("ERROR_SEND_GIFT__FAILD", "发送礼物失败,请您重新尝试！"), kGiftTipDistance);
    }
}

void LMNewMediaViewController::tapGiftBg(ui::Point location) {
    // The panel lies on mainView_'s frame, so taps inside it belong to the panel. A tap elsewhere
    // closes it and drops the chosen gift and count.
    if (mainView_ && mainView_->frame().contains(location)) return;
    resetGiftChoice();
}

void LMNewMediaViewController::OnGetGiftListSuc() { isloadGiftState_ = false; }

void LMNewMediaViewController::rechargeAction() { LMViewUitily::defaultUitily().enterRechargeViewPush(false); }

// --- Cheers --------------------------------------------------------------------------------------------

std::vector<std::string> LMNewMediaViewController::cheerTexts() {
    // The order matters: selectCheerRow passes the row number on as the cheer's index, so moving a
    // text changes which number is sent for it.
    return {LMLocalizedString("LMNewMediaViewController16", "宝贝你真棒"),
            LMLocalizedString("LMNewMediaViewController17", "唱好最伟大"),
            LMLocalizedString("LMNewMediaViewController18", "你唱的真好"),
            LMLocalizedString("LMNewMediaViewController19", "这个真赞啊"),
            LMLocalizedString("LMNewMediaViewController20", "有你更精彩")};
}

void LMNewMediaViewController::selectedcheerButton() {
    if (chatTextField_) chatTextField_->resignFirstResponder();
    // This puts the bar back to its normal state, so the face button does not go on showing the
    // keyboard picture after the field has been left.
    isShowChatFace_ = false;
    if (faceButton_) faceButton_->setImage(ui::Image::named("faceButton.png"));
    auto popover = std::make_shared<XXYPoPoverView>(ui::Rect(0, 0, 320, giftsScreenHeight()));
    popover->setTag(kCheerPopoverTag);
    popover->setTypeArray(cheerTexts());
    popover->setDelegate(this);
    popover->setPopverArrow(2);
    ui::Point at{0, 0};
    if (cheerButton_) {
        const ui::Rect frame = cheerButton_->frame();
        // The frame is relative to whatever view holds the button, so the conversion starts from
        // its actual parent, and from the input bar if it has none. The popover then points at the
        // button's middle, 14 points above its top.
        ui::View* from = cheerButton_->superview() ? cheerButton_->superview() : inputView_.get();
        at = from ? from->convertPoint(frame.origin, &view()) : frame.origin;
        at.x += frame.width() / 2;
        at.y -= 14;
    }
    view().addSubview(popover);
    popover->showView(at);
    cheerPopover_ = popover;
}

void LMNewMediaViewController::selectCheerRow(int row) {
    if (row < 0) return;
    int64_t target = 0;
    // An index that does not fit, or an empty entry, leaves the target at 0, the same id that the
    // everybody entry carries.
    if (currentRecentTag_ >= 0 && static_cast<size_t>(currentRecentTag_) < recentArray_.size() &&
        recentArray_[currentRecentTag_])
        target = recentArray_[currentRecentTag_]->ID();
    sendFlower(target, row);
}

bool LMNewMediaViewController::sendFlower(int64_t toId, int index) {
    const int result = LMRoomWebClientManager::defaultWebClient().SendFlowerWithToID(toId, index);
    switch (result) {
        case 2: addTipView(LMLocalizedString("SEND_FLOWER_ERROR4", "本房间已暂时关闭喝彩功能！")); return false;
        case 3: addTipView(LMLocalizedString("SEND_FLOWER_ERROR1", "您已被禁止喝彩！")); return false;
        case 4: addTipView(LMLocalizedString("SEND_FLOWER_ERROR2", "发送太频繁，请稍后尝试！")); return false;
        case 1004:
            addTipView(LMLocalizedString("SEND_FLOWER_ERROR3", "隐身状态不能喝彩，请取消隐身后重试！"));
            return false;
        case 1001: LMViewUitily::defaultUitily().noNetWorkTip(); return false;
        case 1003: LMViewUitily::defaultUitily().tipUserResgisterAlert(); return false;
        // Any code without a case above counts as success and shows no tip, so a new failure code
        // has to be added here to be noticed.
        default: return true;
    }
}

// --- Room applications ----------------------------------------------------------------------------------

void LMNewMediaViewController::showBreakEggViewController(ui::Button& button) {
    auto& utility = LMViewUitily::defaultUitily();
    auto* nav = utility.currentNavigationController();
    auto me = user();
    // A missing user is treated as a guest, so the pages that need an account ask for registration
    // in both cases.
    const bool guest = !me || me->isGuest();
    switch (button.tag()) {
        case kFirstAppTag: {
            if (guest) return utility.tipUserResgisterAlert();
            auto game = std::make_shared<LMBreakEggViewController>();
            game->setShouldShowTabBar(false);
            if (nav) nav->pushViewController(game, true);
            break;
        }
        case kFirstAppTag + 1: {
            auto salary = std::make_shared<LMRoomSalaryViewController>();
            auto current = room();
            // This page opens for guests as well; a missing room or user is passed on as 0.
            salary->setRoomId(numberText(current ? current->ID() : 0));
            salary->setUserId(numberText(me ? me->ID() : 0));
            salary->setShouldShowTabBar(false);
            if (nav) nav->pushViewController(salary, true);
            break;
        }
        case kFirstAppTag + 2: {
            if (guest) return utility.tipUserResgisterAlert();
            // Slashes at the end are stripped because the path added below begins with one: a site
            // ending in two slashes loses both, and an empty site ends the loop at once.
            std::string site = LMServiceConfig::backpackSite();
            while (!site.empty() && site.back() == '/') site.pop_back();
            utility.enterWebViewWithTitle(LMLocalizedString("LMNewMediaViewControllerOther3", "背包"),
                                          site + "/mobile.php", ui::Rect(0, 0, 320, giftsScreenHeight() - 20 - 44), 1,
                                          recentArray_);
            break;
        }
        case kFirstAppTag + 3: rechargeAction(); break;
        case kFirstAppTag + 4: {
            auto stage = std::make_shared<LMRankShowPhotoViewController>();
            stage->setShouldShowTabBar(false);
            stage->setShouldShowBaseImageView(false);
            stage->setHidesBottomBarWhenPushed(true);
            if (nav) nav->pushViewController(stage, true);
            break;
        }
        default: break;
    }
}

// --- Recommended rooms ---------------------------------------------------------------------------------

void LMNewMediaViewController::OnMediaRecommentRoomList() {
    auto current = room();
    const auto rooms = current ? current->meadiaRecommnetList() : std::vector<std::shared_ptr<LMRoomItem>>{};
    // An empty answer keeps the rooms already shown instead of clearing the page.
    if (rooms.empty()) return;
    recommendArray_ = rooms;
    if (!recomendView_) return;
    // The page gets the same list as recommendArray_, so the index of a tapped button fits both.
    // The old contents are cleared before the new ones are made, or the two would lie on top of
    // each other.
    recomendView_->setArrayList(rooms);
    recomendView_->cleanUI();
    recomendView_->createUI();
}

void LMNewMediaViewController::selectedRecommendViewButtonTag(int index) {
    if (recommendArray_.empty()) return;
    if (index < 0 || static_cast<size_t>(index) >= recommendArray_.size() || !recommendArray_[index]) {
        addTipView(LMLocalizedString("TIP_NO_EXIT_ROOM", "手机端目前不存在此房间，请您尝试其它房间！"));
        return;
    }
    // The copy keeps the chosen room alive while the login runs, even if recommendArray_ is
    // replaced by a new list in the meantime.
    const auto chosen = recommendArray_[index];
    auto current = room();
    if (LMManagerSeam::isSuc() && current && current->ID() == chosen->ID()) {
        // The room is already joined, so there is no second login. The microphone is set before
        // either branch, because the views read it when they are set up.
        current->setCurrentMicIndex(1);
        // From the screen that shows the room, a second room screen would watch the same
        // room twice: this one turns back to microphone 1 instead.
        auto* nav = LMViewUitily::defaultUitily().currentNavigationController();
        if (nav && nav->topViewController() == this) {
            setUpVideoViews();
            updateVideoStates();
            updateCurrentSpickerInfo();
        } else {
            LMViewUitily::defaultUitily().enterRoomHomeView();
        }
        return;
    }
    // When the login cannot start, the method stops before it changes the delegate, the loading
    // view or the title.
    if (!LMManagerSeam::loginRoom(chosen)) {
        LMViewUitily::defaultUitily().noNetWorkTip();
        return;
    }
    // After the login call room() is asked again, as the current room may now be the chosen one,
    // and it should start at the first microphone.
    if (auto entering = room()) entering->setCurrentMicIndex(1);
    LMManagerSeam::setRoomDelegate(this);
    addFullLoadView(LMLocalizedString("NETWORK_LOADING", "加载中...."), 0.7);
    if (textPaoma_)
        textPaoma_->setText(chosen->name().value_or("") + " (" + numberText(chosen->ID()) + ")");
}

// --- Sharing ---------------------------------------------------------------------------------------------

std::vector<std::string> LMNewMediaViewController::shareToPlatforms() {
    auto& kit = kits::ShareKit::shared();
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // This makes one handler for each share type. The handlers stay with the share kit and may
    // outlive the screen, so they hold it weakly and do nothing once it is gone.
    auto own = [weakSelf](int type) {
        return [weakSelf, type](const std::any& presenter) {
            auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock());
            if (!me) return;
            auto share = std::make_shared<LMShareViewController>();
            share->setShareType(type);
            share->setShareImage(me->shareImage());
            share->setShareText(me->shareText());
            auto nav = std::make_shared<LMNavigationController>(share);
            nav->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            // The pointer form of the cast gives null on a wrong type where the other form would
            // throw. If no usable presenter is passed, the share page is shown from this screen.
            auto* from = std::any_cast<ui::ViewController*>(&presenter);
            ui::ViewController* host = from && *from ? *from : me.get();
            host->presentViewController(nav, true);
        };
    };
    for (const auto& [name, display, icon, type] :
         {std::tuple<const char*, const char*, const char*, int>{"faceb", "facebook", kits::ShareKit::kFacebook, 1},
          std::tuple<const char*, const char*, const char*, int>{"twitte", "twitter", kits::ShareKit::kTwitter, 2}}) {
        // A failed registration is logged and the loop goes on, so one bad target does not stop
        // the other.
        auto registered = kit.registerTarget(foundation::Json(name), display, icon, icon, own(type));
        if (!registered) LUMORA_LOG("a share target name must be a text (%s): %s", name, registered.error().c_str());
    }
    // The last two names must match those registered above, since they are how the sheet refers to
    // the two own targets.
    return {kits::ShareKit::kQzone,         kits::ShareKit::kChirplet,       kits::ShareKit::kTencentWeibo,
            kits::ShareKit::kRenren,        kits::ShareKit::kWechatSession, kits::ShareKit::kWechatTimeline,
            "faceb",                        "twitte"};
}

kits::ShareKit::Record LMNewMediaViewController::shareMessage() {
    kits::ShareKit::Record record;
    record.text = shareText();
    // Without a picture the record keeps its empty default and the text is shared alone.
    if (auto picture = shareImage()) record.picture = picture->pngData();
    record.wxMessageType = 2;
    return record;
}

std::string LMNewMediaViewController::shareText() {
    auto current = room();
    const std::string roomName = current ? current->name().value_or("") : "";
    const std::string roomId = numberText(current ? current->ID() : 0);
    const std::string store = LMUitily::defaultUitily().appLicationURL();
    // The placeholder speaker of an empty microphone has a name too: only a real user is
    // named as the performer.
    auto mic = watchedMic();
    auto speaker = mic ? mic->speakerUserItem() : nullptr;
    // The test for an empty name also makes it safe to read the optional below. The text with a
    // performer takes five values, the one without takes three, each in the order of its
    // placeholders.
    if (speaker && !speaker->name().value_or("").empty() && !LMUitily::defaultUitily().isNotUserItem(speaker->ID()))
        return LMRoomSidePage::fill(
            LMLocalizedString("ROOM_SHARE_MESSAGE", "#Lumora主播#之我推荐--%@(%lld),房间:%@(%lld)。视频邂逅地址:%@"),
            {*speaker->name(), numberText(speaker->ID()), roomName, roomId, store});
    return LMRoomSidePage::fill(
        LMLocalizedString("ROOM_SHARE_MESSAGE_NO_USERNAME", "#Lumora主播#之我推荐,房间:%@(%lld)。视频邂逅地址:%@"),
        {roomName, roomId, store});
}

ui::ImagePtr LMNewMediaViewController::shareImage() {
    auto current = room();
    if (!current || !scrollView_) return nullptr;
    // The video views are tagged by microphone index, so the picture comes from the microphone
    // being watched. A missing view, or one of another type, gives no picture.
    auto* video = dynamic_cast<LMShowVideoView*>(
        scrollView_->viewWithTag(kVideoViewTagBase + static_cast<int>(current->currentMicIndex())));
    return video ? video->createCurrentImage() : nullptr;
}

void LMNewMediaViewController::showShareView() {
    hideTopNavAndcontrolVideoView();
    // The event is counted before the account check, so taps by guests are included.
    kits::Analytics::shared().event("ROOM_SHATE");
    auto me = user();
    if (!me || me->isGuest()) {
        LMViewUitily::defaultUitily().tipUserResgisterAlert();
        return;
    }
    LMShareSheetView::showKitSheet(*this, shareMessage(), shareToPlatforms());
}

void LMNewMediaViewController::savePhotosAlbumSuc(bool saved) {
    addTipView(saved ? LMLocalizedString("SAVE_PHOTO_SUS", "保存成功！")
                     : LMLocalizedString("SAVE_PHOTO_ERR", "保存失败，请您重新尝试！"));
}
