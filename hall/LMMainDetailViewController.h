// An anchor theme's list, chosen in the left menu: the home screen's anchors list without
// the banner and without the start-up duties. The creator gives it the theme before it is
// shown. It renews its title on "updateNavTitleView". Main thread.
#pragma once

#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "hall/LMAnchorListViewController.h"

#include <memory>

class LMMainDetailViewController : public LMAnchorListViewController {
public:
    LMMainDetailViewController();
    ~LMMainDetailViewController() override;

    void viewDidLoad() override;

    // The theme whose anchors the list shows.
    const std::shared_ptr<LMHotUserThemeItem>& hotUserThemeItem() const { return hotUserThemeItem_; }
    void setHotUserThemeItem(std::shared_ptr<LMHotUserThemeItem> item) { hotUserThemeItem_ = std::move(item); }

protected:
    int anchorsSection() const override { return 0; }
    double anchorRowHeight() const override { return 117; }
    std::string anchorCellIdentifier() const override { return "CellIdentifier"; }
    bool barAnimates() const override { return true; }
    std::string themeTitle() const override;
    void prepareMoreCell(LMMainMoreViewCell& cell, bool made) override;

private:
    std::shared_ptr<LMHotUserThemeItem> hotUserThemeItem_;
    foundation::OwnerToken observers_;
};
