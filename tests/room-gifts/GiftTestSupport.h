// Shared by the room gifts tests: the room screen in the launched application on the
// virtual clock, a room with a gift catalogue of two categories, the everybody entry and
// other users as chat targets.
#pragma once

#include "tests/room-screen/RoomScreenTestSupport.h"

#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Xml.h"
#include "room/XXYSubTitleView.h"

#include <string>
#include <vector>

namespace gift_test {

using S = LMNewMediaViewController;

constexpr int64_t kEverybody = 0;
constexpr int64_t kReceiver = 30001;
constexpr int64_t kOther = 30002;

// The catalogue as the gift service answers it: category "热门" with 3 gifts (ids 3, 8, 9),
// "职业" with the microphone gift 100000107 (for some professions only).
inline foundation::Json catalogue() {
    auto gift = [](int64_t id, const char* name, double price) {
        return foundation::Json{{"gift_id", id},     {"gift_name", name}, {"gift_price", price},
                                {"gift_image", "http://gifts.invalid/"}, {"gift_unit", "个"}};
    };
    return foundation::Json::array(
        {{{"category_id", 1}, {"category_name", "热门"}, {"gift_item", {gift(3, "玫瑰", 1.5), gift(8, "跑车", 500), gift(9, "幸运星", 1)}}},
         {{"category_id", 2}, {"category_name", "职业"}, {"gift_item", {gift(100000107, "话筒", 10)}}}});
}

inline std::shared_ptr<LMUserItem> roomUser(int64_t id, const std::string& name) {
    auto user = std::make_shared<LMUserItem>();
    user->setID(id);
    user->setName(name);
    return user;
}

// A gift between two other users, as the marquee queues it.
inline std::shared_ptr<LMGiftMessagetItem> othersGift(const std::string& from, const std::string& to, int count) {
    auto gift = std::make_shared<LMGiftItem>();
    gift->setId(3, "玫瑰", 2);
    auto message = std::make_shared<LMGiftMessagetItem>();
    message->setFromId(kReceiver, from, kOther, to, gift, count, count);
    message->setChatType(8);
    return message;
}

class GiftScreenTest : public room_test::RoomScreenTest {
protected:
    // In a room of 4 microphones with the catalogue, the everybody entry and two users.
    S* openGiftRoom(bool withCatalogue = true, double screenHeight = 480) {
        launchPastSplash(screenHeight);
        enterRoom(4);
        user->setUserBalance(5000);
        if (withCatalogue) room->setSourceGiftListWithXMLData(catalogue());
        room->addUserItem(roomUser(kEverybody, "大家"));
        room->addUserItem(roomUser(kReceiver, "Receiver"));
        room->addUserItem(roomUser(kOther, "Other"));
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        return openScreen();
    }
    // The chat target: everybody first, then the user (as the input bar keeps them).
    void chooseTarget(int64_t id) {
        screen->addRecentOBJ(kEverybody);
        screen->addRecentOBJ(id);
    }
    std::string tipText() {
        return driver->findByTag(LMBaseViewController::kTipTag) ? driver->textInViewWithTag(LMBaseViewController::kTipTag)
                                                                  : std::string();
    }
    // Opens the panel and chooses gift `index` of the shown category.
    void chooseGift(int index) {
        if (!screen->giftView() || !screen->giftView()->superview()) {
            screen->showGiftListViewAction();
            driver->advance(1);
        }
        driver->window().layoutAndDisplayIfNeeded();  // the grid builds its tiles when drawn
        auto* tile = driver->findFirst([&](const ui::View& v) {
            return dynamic_cast<const ui::Button*>(&v) && v.tag() == index && v.superview() &&
                   v.superview()->superview() && screen->giftScrollView() &&
                   ui::TestDriver::isVisible(v) && v.frame().width() == 35;
        });
        ASSERT_TRUE(tile) << "no tile " << index;
        driver->tap(*tile);
        driver->advance(0.1);
    }
};

}  // namespace gift_test
