/*
 * Shows one theme's anchors by feeding the theme's id, title and list into the inherited anchor
 * list, and keeps the title current through a notification.
 */
#include "hall/LMMainDetailViewController.h"

LMMainDetailViewController::LMMainDetailViewController() {
    foundation::NotificationCenter::defaultCenter().addObserver(
        observers_, "updateNavTitleView", nullptr, [this](const foundation::Notification&) { updateDefautTitleText(); });
}

LMMainDetailViewController::~LMMainDetailViewController() {
    // The observer captures this, so it has to be removed before the object is gone.
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
}

std::string LMMainDetailViewController::themeTitle() const {
    return hotUserThemeItem_ ? hotUserThemeItem_->hotUserThemeName.value_or("") : std::string();
}

void LMMainDetailViewController::viewDidLoad() {
    LMAnchorListViewController::viewDidLoad();
    setShouldShowRoomBanner(true);
    // The theme must be set before the view loads, as it is read here once. Without a theme the id
    // is empty and the list has no rows.
    setCurHotThemeId(hotUserThemeItem_ ? hotUserThemeItem_->hotUserThemeId : std::nullopt);
    showTheme(hotUserThemeItem_ ? hotUserThemeItem_->hotUserList().value_or(std::vector<std::shared_ptr<LMHotUserItem>>{})
                                : std::vector<std::shared_ptr<LMHotUserItem>>{});
}

void LMMainDetailViewController::prepareMoreCell(LMMainMoreViewCell& cell, bool) { cell.loadingMore(isMoreLoding()); }
