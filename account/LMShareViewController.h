// The program's own share screen for Facebook (1) and Twitter (2): a type, a picture and a
// text, shown in a navigation stack presented modally. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"
#include "platform/ui/Image.h"

#include <string>

class LMShareViewController : public LMHallBaseViewController {
public:
    LMShareViewController();
    ~LMShareViewController() override;

    void viewDidLoad() override;

    int shareType() const { return shareType_; }
    void setShareType(int type) { shareType_ = type; }
    const ui::ImagePtr& shareImage() const { return shareImage_; }
    void setShareImage(ui::ImagePtr image) { shareImage_ = std::move(image); }
    const std::string& shareText() const { return shareText_; }
    void setShareText(std::string text) { shareText_ = std::move(text); }

private:
    int shareType_ = 0;
    ui::ImagePtr shareImage_;
    std::string shareText_;
};
