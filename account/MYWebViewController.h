// The in-app web page: an address, a title and a frame; the users its page bridge may
// offer; it answers the room entry its page starts. Main thread.
#pragma once

#include "LumoraModel/model/LMUserItem.h"
#include "app/LMHallBaseViewController.h"

#include <memory>
#include <string>
#include <vector>

class MYWebViewController : public LMHallBaseViewController {
public:
    MYWebViewController(std::string urlString, std::string title, const ui::Rect& frame);
    ~MYWebViewController() override;

    void viewDidLoad() override;
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

    const std::string& urlString() const { return urlString_; }
    const ui::Rect& webFrame() const { return frame_; }
    int webViewType() const { return webViewType_; }
    void setWebViewType(int type) { webViewType_ = type; }
    std::vector<std::shared_ptr<LMUserItem>>& packageUserArray() { return packageUserArray_; }

private:
    std::string urlString_;
    std::string title_;
    ui::Rect frame_;
    int webViewType_ = 0;
    std::vector<std::shared_ptr<LMUserItem>> packageUserArray_;
};
