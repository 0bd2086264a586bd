// The room screen's menu (save the speaker or the room, the gift filter, going hidden,
// leaving) and leaving the room.
#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMViewUitily.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace {

// Leaving the room cancels the waiting register alert by this key, so the alert has to be posted
// under the same key or the cancel finds nothing.
constexpr const char* kRegisterAlertKey = "showRegisterAlert";

// The speaker of the watched microphone, when somebody is on it.
std::shared_ptr<LMUserItem> speakerOf(const std::shared_ptr<LMMicInfoItem>& mic) {
    // Null covers three cases: no watched microphone, nobody on it, and the placeholder user,
    // whose ID isNotUserItem recognises.
    auto speaker = mic ? mic->speakerUserItem() : nullptr;
    if (!speaker || LMUitily::defaultUitily().isNotUserItem(speaker->ID())) return nullptr;
    return speaker;
}

std::string leaveTitle() { return LMLocalizedString("ALERT_BUTTON_LOGOUT_ROOM", "退出房间"); }

}  // namespace

// Chooses one of three item lists together with a tag. The tag travels on the sheet and tells
// actionSheetClickedButtonAtIndex which list was shown, so the order of items here and the order
// of methods there have to change together.
LMNewMediaViewController::MenuSheet LMNewMediaViewController::roomMenu() const {
    auto current = user();
    if (!current || current->isGuest()) return {kGuestSheetTag, {leaveTitle()}};
    auto speaker = watchedMic() ? watchedMic()->speakerUserItem() : nullptr;
    const bool anchorSaved = speaker && current->isAnchorsWithID(speaker->ID());
    auto entered = room();
    const bool roomSaved = entered && current->isSaveRoomWithRoomID(entered->ID());
    const std::string anchor = anchorSaved ? LMLocalizedString("LMNewMediaViewController9", "取消收藏") : "收藏主播";
    const std::string roomItem = roomSaved ? LMLocalizedString("LMNewMediaViewController9", "取消收藏")
                                           : LMLocalizedString("LMNewMediaViewController10", "收藏房间");
    const std::string filter = LMUitily::defaultUitily().getLimitGiftShow()
                                   ? LMLocalizedString("LMNewMediaViewController11", "关闭过滤信息")
                                   : LMLocalizedString("LMNewMediaViewController12", "开启过滤信息");
    // Power 5 gets four items, power 6 gets five. The extra item stands first and moves the rest
    // down by one: saving the room is index 1 on the member sheet and index 2 on the power sheet.
    if (current->power() < 6) return {kMemberSheetTag, {anchor, roomItem, filter, leaveTitle()}};
    const std::string hermit = current->isHermitState() ? LMLocalizedString("LMNewMediaViewController13", "取消隐身")
                                                        : LMLocalizedString("LMNewMediaViewController14", "隐身");
    return {kPowerSheetTag, {hermit, anchor, roomItem, filter, leaveTitle()}};
}

void LMNewMediaViewController::showRoomSettings() {
    const MenuSheet menu = roomMenu();
    auto sheet = std::make_shared<ui::ActionSheet>("", this, LMLocalizedString("ALERT_BUTTON_CAN", "取消"), "",
                                                   menu.items);
    sheet->setTag(menu.tag);
    sheet->showInView(view());
}

// The sheet's tag picks the method list, not the user's present power. If the power changes while
// the sheet is open, a button still runs the action its title showed.
void LMNewMediaViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (buttonIndex == sheet.cancelButtonIndex()) return;
    using Item = void (LMNewMediaViewController::*)();
    static const std::vector<Item> guest = {&LMNewMediaViewController::tipLogOutAlertView};
    static const std::vector<Item> member = {&LMNewMediaViewController::saveAnchors, &LMNewMediaViewController::saveRoom,
                                             &LMNewMediaViewController::limitGift,
                                             &LMNewMediaViewController::tipLogOutAlertView};
    static const std::vector<Item> power = {&LMNewMediaViewController::switchHermitAction,
                                            &LMNewMediaViewController::saveAnchors, &LMNewMediaViewController::saveRoom,
                                            &LMNewMediaViewController::limitGift,
                                            &LMNewMediaViewController::tipLogOutAlertView};
    const std::vector<Item>* items = nullptr;
    switch (sheet.tag()) {
        case kGuestSheetTag: items = &guest; break;
        case kMemberSheetTag: items = &member; break;
        case kPowerSheetTag: items = &power; break;
        default: return;
    }
    // Keeps a negative index or one past the list from being used, such as index 4 on the member
    // sheet with its four methods.
    if (buttonIndex < 0 || static_cast<size_t>(buttonIndex) >= items->size()) return;
    (this->*(*items)[static_cast<size_t>(buttonIndex)])();
}

// The saved state is read again at the press and sent negated, so an anchor already saved is
// removed and one not yet saved is added.
void LMNewMediaViewController::saveAnchors() {
    auto current = user();
    // Nobody on the microphone (the placeholder user): nothing to save.
    auto speaker = speakerOf(watchedMic());
    if (!current || !speaker) return;
    LMWebClientManager::defaultWebClient().switchSaveAnchors(!current->isAnchorsWithID(speaker->ID()), speaker->ID());
}

// Turns the result of switchSaveRoom into a text. An empty text means success and nothing to show;
// kNoNetworkTip is a marker that saveRoom swaps for the shared network tip.
std::string LMNewMediaViewController::saveRoomTip(int result, int vipLevel, int peerLevel) {
    switch (result) {
        case 1: return "";
        case 2:
            // At the limit, a user with neither level is told that upgrading gives more room;
            // somebody with vipLevel 1 just reads that the list is full.
            return vipLevel <= 0 && peerLevel <= 0
                       ? LMLocalizedString("LM_STORE_FAIL_FULL", "您收藏的房间已经达到上限，升级为秀星获得更大容量")
                       : LMLocalizedString("LM_STORE_FAIL_FULL1", "您收藏的房间已经达到上限！");
        case 1001: return kNoNetworkTip;
        default: return LMLocalizedString("LM_STORE_FAIL_EXPECTION", "操作异常，请您重新尝试！");
    }
}

void LMNewMediaViewController::saveRoom() {
    auto current = user();
    auto entered = room();
    if (!current || !entered) return;
    const int result = LMOMGWebClientManager::defaultWebClient().switchSaveRoom(
        !current->isSaveRoomWithRoomID(entered->ID()), entered->ID(), entered->name().value_or(""));
    const std::string tip = saveRoomTip(result, current->vipLevel(), current->peerLevel());
    if (tip == kNoNetworkTip)
        LMViewUitily::defaultUitily().noNetWorkTip();
    else if (!tip.empty())
        addTipView(tip);
}

// Needs vipLevel or peerLevel above 0, for switching the filter off as well as on. The setting
// lives in LMUitily, and roomMenu reads it back to word the item.
void LMNewMediaViewController::limitGift() {
    auto current = user();
    if (!current || (current->vipLevel() <= 0 && current->peerLevel() <= 0)) {
        addTipView(LMLocalizedString("ERROR_RECHARGE_NEED_VIP", "请开通会员后使用该功能"));
        return;
    }
    auto& settings = LMUitily::defaultUitily();
    const bool on = !settings.getLimitGiftShow();
    // What is already on screen has to go at once: the subtitle is made transparent and the
    // marquee stopped before the setting is stored.
    if (on) {
        if (subTitleView_) subTitleView_->setAlpha(0);
        stopMarquee();
    }
    settings.setLimitGiftShow(on);
}

void LMNewMediaViewController::switchHermitAction() {
    auto current = user();
    if (!current) return;
    // This just sends the wanted state. The menu title changes once isHermitState answers
    // differently the next time the sheet is built.
    LMRoomWebClientManager::defaultWebClient().changeHermitState(!current->isHermitState());
}

// With unread messages, and a user who wants to be warned, this asks first and leaves nothing
// changed; the alert's tag identifies the answer. Otherwise the room is left without a question.
void LMNewMediaViewController::tipLogOutAlertView() {
    auto current = user();
    auto entered = room();
    if (entered && current && entered->isExistUnreadMessage() && current->isNeedTipUnReadSetting()) {
        showAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"),
                  LMLocalizedString("ERROR_Has_UnRead_Message", "您还有未读消息，退出房间消息将被清除，确定退出？"),
                  kLeaveRoomAlertTag, LMLocalizedString("ALERT_BUTTON_CAN", "取消"),
                  {LMLocalizedString("ALERT_BUTTON_OK", "确定")});
        return;
    }
    // A register alert still waiting would otherwise come up after the room is left.
    foundation::RunLoop::main().cancel(token_, kRegisterAlertKey);
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // Leaving waits for a later turn of the main loop, so the sheet's callback has returned by
    // then. The weak pointer lets the screen go away in the meantime; the block then does nothing.
    foundation::RunLoop::main().post(token_, [weakSelf] {
        if (auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock())) me->logOutRoom();
    });
}

void LMNewMediaViewController::showRegisterAlert() { LMViewUitily::defaultUitily().tipUserResgisterAlert2(); }

ui::ImagePtr LMNewMediaViewController::screenshotForViewController() {
    if (!flowerView_) return nullptr;
    ui::Canvas canvas(flowerView_->bounds().size, ui::Screen::mainScreen().scale());
    // The canvas is painted black first, so transparent parts of the flower view come out black in
    // the picture.
    canvas.setFillColor(ui::Color::blackColor());
    canvas.fillRect(ui::Rect(0, 0, flowerView_->bounds().width(), flowerView_->bounds().height()));
    flowerView_->layer().renderInContext(canvas);
    return canvas.makeImage();
}
