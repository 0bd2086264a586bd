// The share sheet: an action sheet with one button per share platform, titled with the
// platform's display name, then the cancel button "取消". The chosen platform (none for
// cancel) goes to the handler; the sheet is its own delegate. Main thread.
#pragma once

#include "platform/kits/ShareKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class LMShareSheetView : public ui::ActionSheet, private ui::ActionSheetDelegate {
public:
    using Handler = std::function<void(const std::optional<std::string>& platform)>;

    LMShareSheetView(std::vector<std::string> platforms, Handler handler);
    ~LMShareSheetView() override;

    // Hands the record to the share kit's sheet and shows the kit's entries over the
    // presenter's view: a tap shares (or runs an own target), cancel dismisses the kit's
    // sheet. A share's answer shows as a tip (`resultTip`).
    static void showKitSheet(ui::ViewController& presenter, kits::ShareKit::Record record,
                             std::vector<std::string> entries);
    // The kit's answer to a share as the share screen tells it: the tip "分享成功" or
    // "分享失败，请稍后在试" on the presenter while it is on the window, else on the top screen.
    static kits::ShareKit::Completion resultTip(ui::ViewController& presenter);

    const std::vector<std::string>& platforms() const { return platforms_; }

private:
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) override;

    std::vector<std::string> platforms_;
    Handler handler_;
};
