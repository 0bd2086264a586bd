// The live room screen, as far as the shell uses it: made by the UI utility after a room
// login, pushed without animation, the room's title at the top with a back button that
// keeps the room entered; a failed login to another room leaves the room and returns to
// the hall. Main thread.
#pragma once

#include "app/LMRoomBaseViewController.h"

#include <memory>

namespace ui {
class Label;
}

class LMNewMediaViewController : public LMRoomBaseViewController {
public:
    LMNewMediaViewController();
    ~LMNewMediaViewController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;
    // The back button: the room stays entered.
    void dismissView();

    ui::Label* roomTitle() const { return roomTitle_.get(); }

private:
    void updateTitle();

    std::shared_ptr<ui::Label> roomTitle_;
};
