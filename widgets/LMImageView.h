// An image view that shows a picture given by URL: from the local image cache (save types
// 1, 2 and 3) or from a download queued with the web manager. See LMImageLoading.h.
#pragma once

#include "widgets/LMImageLoading.h"
#include "platform/ui/ImageView.h"

#include <set>
#include <string>

class LMImageView : public ui::ImageView {
public:
    explicit LMImageView(const ui::Rect& frame = ui::Rect());
    ~LMImageView() override;

    void setImageViewWithPath(const std::string& url, int saveLocalType);
    void addObserverOfImage(const std::string& url);
    void updateImageWithNoti(const foundation::Notification& notification);
    void updateImageWithNotiPart();

    const ui::ImagePtr& willImage() const { return loading_.willImage(); }
    void setWillImage(ui::ImagePtr image) { loading_.setWillImage(std::move(image)); }
    std::set<std::string> observedUrls() const { return loading_.observedUrls(); }

    // Save types whose folder this class looks in before downloading.
    static bool looksUpSaveType(int saveType);

private:
    LMImageLoading loading_;
};
