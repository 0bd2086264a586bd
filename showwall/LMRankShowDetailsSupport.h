// What the show wall's detail, board, rose and follow screens share: who is logged in, the
// reply texts, the paged-list rule and the input bar that rides on the keyboard. Main thread.
#pragma once

#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "textinput/XXYTextField.h"
#include "showwall/LMLoadMoreTableFooterView.h"
#include "showwall/LMRefreshTableHeaderView.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace showwall_details {

LMOtherWebClientManager& other();

// The logged-in user's id ("me", 0 without a user) and whether that user is a guest.
int64_t myId();
std::string me();
bool isGuest();

// "msg" of a reply as a text converted to the chosen script ("" when it is no text).
std::string messageText(const foundation::Json& reply);

// How many items a refresh asks for: as many as are held, at least a page.
int refreshCount(size_t held, int pageSize);

// The pull-down header and pull-up footer of a list screen's table, with the screen's
// routing of the table's events: a scroll away from where the last deceleration began goes
// to the footer while it shows, anything else to the header. The header sits above the
// content; the footer, hidden until a full page arrived, under it.
class RefreshControls : public LMRefreshTableHeaderDelegate, public LMLoadMoreTableFooterDelegate {
public:
    struct Owner {
        std::function<void()> refresh;          // the header triggered
        std::function<void()> loadMore;         // the footer triggered
        std::function<bool()> refreshing;       // _reloading
        std::function<bool()> loadingMore;      // _reloading1
        std::function<bool()> noNetwork;        // showNoNetworkView
    };
    RefreshControls(ui::ScrollView& table, Owner owner);
    ~RefreshControls() override;
    RefreshControls(const RefreshControls&) = delete;
    RefreshControls& operator=(const RefreshControls&) = delete;

    const std::shared_ptr<LMRefreshTableHeaderView>& header() const { return header_; }
    const std::shared_ptr<LMLoadMoreTableFooterView>& footer() const { return footer_; }

    // A page arrived: the footer shows at the end of the content after a full page.
    void pageArrived(bool fullPage);
    void headerDone();
    void footerDone();

    void didScroll(ui::ScrollView& scrollView);
    void willBeginDecelerating(ui::ScrollView& scrollView);
    void didEndDragging(ui::ScrollView& scrollView);

    void refreshTableHeaderDidTriggerRefresh(LMRefreshTableHeaderView&) override { owner_.refresh(); }
    bool refreshTableHeaderDataSourceIsLoading(LMRefreshTableHeaderView&) override { return owner_.refreshing(); }
    void loadMoreTableFooterDidTriggerLoad(LMLoadMoreTableFooterView&) override { owner_.loadMore(); }
    bool loadMoreTableFooterDataSourceIsLoading(LMLoadMoreTableFooterView&) override { return owner_.loadingMore(); }

private:
    ui::ScrollView& table_;
    Owner owner_;
    ui::Point point_{};
    std::shared_ptr<LMRefreshTableHeaderView> header_;
    std::shared_ptr<LMLoadMoreTableFooterView> footer_;
};

// The input bar of the detail and board screens: field over its picture and a send button.
// The bar rides on the keyboard and lays a transparent cover over the screen above it.
class InputBar {
public:
    // `background` is the bar's own background colour under its picture.
    InputBar(ui::View& screenView, const ui::Color& background, int coverTag);
    ~InputBar();
    InputBar(const InputBar&) = delete;
    InputBar& operator=(const InputBar&) = delete;

    const std::shared_ptr<ui::View>& inputView() const { return inputView_; }
    const std::shared_ptr<XXYTextField>& inputTextField() const { return inputTextField_; }
    const std::shared_ptr<ui::Button>& sendButton() const { return sendButton_; }

    // alpha 1, in front, the field first responder.
    void open();
    // Keyboard will show (or change frame): the bar sits on the keyboard, the cover above it.
    void keyboardWillShow(double keyboardHeight);
    // Keyboard will hide: the bar closes, the cover goes.
    void keyboardWillHide();
    // A touch ending on the screen's own view at `point` (in the screen view's coordinates):
    // the field is made first responder and resigns at once when the touch is beside the bar.
    // Returns true when it resigned.
    bool touchEnded(const ui::Point& point);

    // Observes the keyboard until this bar goes; `hidden` runs after a will-hide.
    void observeKeyboard(std::function<void()> hidden);

private:
    ui::View& screenView_;
    int coverTag_;
    std::shared_ptr<ui::View> inputView_;
    std::shared_ptr<XXYTextField> inputTextField_;
    std::shared_ptr<ui::Button> sendButton_;
    std::function<void()> hidden_;
    foundation::OwnerToken token_;  // last: observers end with the bar
};

}  // namespace showwall_details
