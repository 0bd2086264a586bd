// A button whose normal-state background shows a picture given by URL: from the local
// image cache (save types 1 and 2; user photos, type 3, are always downloaded) or from a
// download queued with the web manager. See LMImageLoading.h.
#pragma once

#include "widgets/LMImageLoading.h"
#include "platform/ui/Button.h"

#include <set>
#include <string>

class LMButton : public ui::Button {
public:
    explicit LMButton(const ui::Rect& frame = ui::Rect());
    ~LMButton() override;

    void setImageViewWithPath(const std::string& url, int saveLocalType);
    void addObserverOfImage(const std::string& url);
    void updateImageWithNoti(const foundation::Notification& notification);
    void updateImageWithNotiPart();

    const ui::ImagePtr& willImage() const { return loading_.willImage(); }
    void setWillImage(ui::ImagePtr image) { loading_.setWillImage(std::move(image)); }
    std::set<std::string> observedUrls() const { return loading_.observedUrls(); }

    static bool looksUpSaveType(int saveType);

private:
    LMImageLoading loading_;
};
