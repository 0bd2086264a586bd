// The home screen: the anchor theme whose list it shows, a login prompt when the splash
// ends for a guest, and a title refreshed when a room is left. The shell makes it at launch
// and from the menus; it answers the room entry it starts. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

#include <optional>
#include <string>

class LMMainViewController : public LMHallBaseViewController {
public:
    LMMainViewController();
    ~LMMainViewController() override;

    void viewDidLoad() override;
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

    const std::optional<std::string>& curHotThemeId() const { return curHotThemeId_; }
    void setCurHotThemeId(std::optional<std::string> id) { curHotThemeId_ = std::move(id); }

    // "alertLogin": the login prompt for a guest who did not choose to stay logged in.
    void alertLogin();
    // "updateNavTitleView".
    void updateNavTitleView();

private:
    std::optional<std::string> curHotThemeId_;
    foundation::OwnerToken observers_;
};
