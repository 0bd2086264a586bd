// An anchor theme's list: the theme it shows and its title. The shell makes it, sets its flags and makes it
// the root of a new navigation stack; it answers the room entry it starts. Main thread.
#pragma once

#include <memory>
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "app/LMHallBaseViewController.h"

class LMMainDetailViewController : public LMHallBaseViewController {
public:
    LMMainDetailViewController();
    ~LMMainDetailViewController() override;

    void viewDidLoad() override;
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

    // The theme whose anchors the list shows.
    const std::shared_ptr<LMHotUserThemeItem>& hotUserThemeItem() const { return hotUserThemeItem_; }
    void setHotUserThemeItem(std::shared_ptr<LMHotUserThemeItem> item) { hotUserThemeItem_ = std::move(item); }
    void updateNavTitleView();

private:
    std::shared_ptr<LMHotUserThemeItem> hotUserThemeItem_;
    foundation::OwnerToken observers_;
};
