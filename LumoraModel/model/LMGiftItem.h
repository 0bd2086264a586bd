// The gift catalogue: categories of gifts with their prices, pictures and the checksum of
// each picture. Gift pictures downloaded once live in Documents; the local gift list
// archive ("path_giftList") names the gifts whose pictures are there.
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/model/LMBaseItem.h"
#include "LumoraModel/model/LMItemSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LMGiftItem : public LMBaseItem, public foundation::Codable {
public:
    FOUNDATION_CODABLE(LMGiftItem)

    LMGiftItem() = default;
    // initWithDic: one gift of the gift-list reply: "gift_id", "gift_price", "div",
    // "at_pic_md5" (a text, else "0"), "gift_property" (2 to 6, else 1), "gift_image",
    // "gift_unit", "gift_desc", "gift_name" (unit and name script-converted).
    explicit LMGiftItem(const foundation::Json& dic);

    // setId:name:price:
    void setId(int64_t giftId, std::optional<std::string> name, int32_t price);

    // The picture's file name in Documents: the stored name of its download address.
    std::string giftImageDocPath() const;
    // Its download address: imageString, id, "_a_t.png".
    std::string giftImageURLPath() const;

    // The local gift list: read, changed by `change`, written back when `change` answers
    // true (an emptied list too). Serialised with every other update of the archive
    // (LMSharedArchive), so concurrent updates are not lost.
    static void modifyLocalGiftList(const std::function<bool(std::vector<std::shared_ptr<LMGiftItem>>&)>& change);

    // Archive: "NAME", "at_pic_md5", "ID"; the other fields keep their defaults.
    void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override;

    LM_ATOMIC_TEXT(name, setName)
    LM_ATOMIC_SCALAR(int64_t, ID, setID, 0)
    LM_ATOMIC_SCALAR(float, price, setPrice, 100.0f)
    // Kind 1 to 6; kind 2 shows no received count in lines between other users.
    LM_ATOMIC_SCALAR(int32_t, giftType, setGiftType, 1)
    LM_ATOMIC_TEXT(imageString, setImageString)
    LM_ATOMIC_TEXT(description, setDescription)
    LM_ATOMIC_TEXT(unit, setUnit)
    LM_ATOMIC_SCALAR(int32_t, upoint, setUpoint, 0)
    LM_ATOMIC_TEXT(at_pic_md5, setAt_pic_md5)

public:
    // Share of the price paid to the receiver; set from the catalogue only.
    float userDiv() const { return userDiv_.load(); }

private:
    std::atomic<float> userDiv_{0.0f};
};

class LMSourceGiftCategoryItem : public LMBaseItem {
public:
    LMSourceGiftCategoryItem() = default;
    // initWithDic: "category_name" (script-converted), "category_id", "category_type";
    // an empty gift list.
    explicit LMSourceGiftCategoryItem(const foundation::Json& dic);

    std::vector<std::shared_ptr<LMGiftItem>> giftList() const { return giftList_.snapshot(); }
    void addGift(std::shared_ptr<LMGiftItem> gift) { giftList_.append(std::move(gift)); }
    void setGiftList(std::vector<std::shared_ptr<LMGiftItem>> gifts) { giftList_.replace(std::move(gifts)); }

    LM_ATOMIC_SCALAR(int64_t, ID, setID, 0)
    LM_ATOMIC_TEXT(name, setName)
    LM_ATOMIC_SCALAR(int32_t, giftCategoryType, setGiftCategoryType, 1)

private:
    LMGuardedList<std::shared_ptr<LMGiftItem>> giftList_;
};
