/*
 * Keeps a panel just below the bottom edge of a clear layer, slides it into view and out again,
 * and builds the icon buttons that go on it. The constructor only parks the panel, so nothing
 * shows until showAlertView runs. A tap outside the panel and a click on a button both end in
 * hideAlertViews, which detaches the whole layer once the slide is over. A button finds its layer
 * through the weak pointer given to setAlertView.
 */
#include "widgets/XXYAlertView.h"

#include "widgets/LMImageCategory.h"

XXYAlertView::XXYAlertView(const ui::Rect& frame) : ui::View(frame) {
    bgView_ = std::make_shared<ui::View>(frame);
    bgView_->setBackgroundColor(ui::Color::clearColor());
    bgView_->setAlpha(1);
    addSubview(bgView_);
    const double width = bgView_->frame().width(), height = bgView_->frame().height();
    // The panel's top starts at the layer's bottom edge: in a layer 568 points high it waits at y
    // 568, and showAlertView moves it to 458.
    showView_ = std::make_shared<ui::View>(ui::Rect(0, height, width, kPanelHeight));
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, kPanelHeight));
    background->setImage(LMImageCategory::imageWithName("other_Login_bgF"));
    showView_->addSubview(background);
    addSubview(showView_);
}

void XXYAlertView::showAlertView() {
    ui::View::animate(kSlideDuration, [this] {
        ui::Rect frame = showView_->frame();
        frame.origin.y = bgView_->frame().height() - kPanelHeight;
        showView_->setFrame(frame);
    });
}

void XXYAlertView::hideAlertViews() {
    // The completion runs after the slide, when the layer may already be gone, so it holds a weak
    // pointer and does nothing in that case.
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::View::animate(
        kSlideDuration,
        [this] {
            ui::Rect frame = showView_->frame();
            frame.origin.y = bgView_->frame().height();
            showView_->setFrame(frame);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

void XXYAlertView::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    // The touch is converted to the panel's own coordinates to match bounds(), so the test holds
    // wherever the panel has slid.
    if (!showView_->bounds().contains(touches.front()->locationInView(showView_.get()))) hideAlertViews();
}

XXYButtonView::XXYButtonView(const ui::Rect& frame, const std::string& text, const std::string& iconImage,
                             ui::ViewController* viewController, Handler handler)
    : ui::View(frame),
      text_(text),
      image_(ui::Image::named(iconImage)),
      handler_(std::move(handler)),
      viewContrller_(viewController) {
    // The 25 points left free are the 5-point gap and the 20-point title: a view 80 high gets a
    // 55-point icon and a title from 60 to 80.
    iconImageView_ = std::make_shared<ui::Button>(ui::Rect(0, 0, frame.width(), frame.height() - 25),
                                                  ui::ButtonType::Custom);
    iconImageView_->setImage(image_, ui::kControlStateNormal);
    iconImageView_->addTarget(
        this, [this](ui::Control& sender, const ui::Event*) { OnclickButton(static_cast<ui::Button&>(sender)); },
        ui::kControlEventTouchUpInside);
    addSubview(iconImageView_);
    const ui::Rect icon = iconImageView_->frame();
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, icon.maxY() + 5, icon.width(), 20));
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setText(text);
    addSubview(titleLabel_);
}

void XXYButtonView::OnclickButton(ui::Button&) {
    if (handler_) handler_(viewContrller_);
    // A button whose layer was never set, or no longer exists, runs its handler and closes
    // nothing.
    if (auto alert = alertView_.lock()) alert->hideAlertViews();
}
