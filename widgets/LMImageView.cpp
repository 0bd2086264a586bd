/*
 * Forwards picture requests to the shared loader, which holds the loading state and calls back
 * into setImage; the view itself only decides which save types are looked up locally.
 */
#include "widgets/LMImageView.h"

LMImageView::LMImageView(const ui::Rect& frame)
    : ui::ImageView(frame), loading_([this](ui::ImagePtr image) { setImage(std::move(image)); }) {}

LMImageView::~LMImageView() = default;

// Save type 0 or 4, for example, goes straight to the download.
bool LMImageView::looksUpSaveType(int saveType) { return saveType >= 1 && saveType <= 3; }

void LMImageView::setImageViewWithPath(const std::string& url, int saveLocalType) {
    loading_.setImageViewWithPath(url, saveLocalType, &LMImageView::looksUpSaveType);
}

void LMImageView::addObserverOfImage(const std::string& url) { loading_.addObserverOfImage(url); }
void LMImageView::updateImageWithNoti(const foundation::Notification& notification) {
    loading_.updateImageWithNoti(notification);
}
void LMImageView::updateImageWithNotiPart() { loading_.updateImageWithNotiPart(); }
