/*
 * Shows a picture given by URL as the button's background by forwarding the loading calls to an
 * LMImageLoading member, which hands images back through a callback.
 */
#include "widgets/LMButton.h"

LMButton::LMButton(const ui::Rect& frame)
    : ui::Button(frame, ui::ButtonType::Custom),
      loading_([this](ui::ImagePtr image) { setBackgroundImage(std::move(image), ui::kControlStateNormal); }) {}

LMButton::~LMButton() = default;

bool LMButton::looksUpSaveType(int saveType) { return saveType == 1 || saveType == 2; }

void LMButton::setImageViewWithPath(const std::string& url, int saveLocalType) {
    loading_.setImageViewWithPath(url, saveLocalType, &LMButton::looksUpSaveType);
}

void LMButton::addObserverOfImage(const std::string& url) { loading_.addObserverOfImage(url); }
void LMButton::updateImageWithNoti(const foundation::Notification& notification) {
    loading_.updateImageWithNoti(notification);
}
void LMButton::updateImageWithNotiPart() { loading_.updateImageWithNotiPart(); }
