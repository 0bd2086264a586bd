// A full-screen layer with a 110-point panel that slides up from the bottom edge, and the
// icon buttons with a title that callers put on it. A tap outside the panel closes it.
// Main thread.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

class XXYAlertView : public ui::View {
public:
    static constexpr double kPanelHeight = 110;
    static constexpr double kSlideDuration = 0.2;

    explicit XXYAlertView(const ui::Rect& frame);

    void showAlertView();
    // Slides the panel down and removes the layer when it has gone.
    void hideAlertViews();

    // The clear layer and the panel; callers add their buttons to the panel.
    const std::shared_ptr<ui::View>& bgView() const { return bgView_; }
    const std::shared_ptr<ui::View>& showView() const { return showView_; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    std::shared_ptr<ui::View> bgView_;
    std::shared_ptr<ui::View> showView_;
};

class XXYButtonView : public ui::View {
public:
    using Handler = std::function<void(ui::ViewController* viewController)>;

    // The icon (a bundle picture by name) fills the width and stands 25 points shorter than
    // the view; the title sits 5 points under it.
    XXYButtonView(const ui::Rect& frame, const std::string& text, const std::string& iconImage,
                  ui::ViewController* viewController, Handler handler);

    // Runs the handler (when there is one) with the view controller, then closes the panel.
    void OnclickButton(ui::Button& button);

    void setAlertView(const std::shared_ptr<XXYAlertView>& alertView) { alertView_ = alertView; }
    std::shared_ptr<XXYAlertView> alertView() const { return alertView_.lock(); }
    const std::string& text() const { return text_; }
    const ui::ImagePtr& image() const { return image_; }
    ui::ViewController* viewContrller() const { return viewContrller_; }
    const std::shared_ptr<ui::Button>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    std::string text_;
    ui::ImagePtr image_;
    Handler handler_;
    ui::ViewController* viewContrller_;
    std::weak_ptr<XXYAlertView> alertView_;
    std::shared_ptr<ui::Button> iconImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
};
