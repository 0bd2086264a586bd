/*
 * Builds the navigation bar of whichever screen is on top of the stack: title views, left and
 * right buttons, and a bar picture placed in the screen's own view. The setters look up the top
 * screen at the moment of the call, so a screen has to be on top when it sets up its bar, and an
 * empty stack leaves the items alone. Selector actions stay bound to that screen through a weak
 * reference. Buttons and labels are not stored here; later calls find them through the bar item's
 * custom view or by tag.
 */
#include "screenbase/LMNavigationController.h"

#include "widgets/DeviceIdentity.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace {

// Bar buttons of this class are custom views; their button is the view or inside it.
ui::Button* buttonOf(const std::shared_ptr<ui::BarButtonItem>& item) {
    // Null for a missing item, for one without a custom view, and for one whose custom view is not
    // itself a Button.
    if (!item || !item->customView()) return nullptr;
    return dynamic_cast<ui::Button*>(item->customView().get());
}

ui::Label* asLabel(const std::shared_ptr<ui::View>& view) { return dynamic_cast<ui::Label*>(view.get()); }

std::shared_ptr<ui::Label> titleStyleLabel(const ui::Rect& frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(LMFontCategory::maxBoldFont());
    label->setTextColor(ui::Color::rgb(0.2, 0.2, 0.2));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

LMNavigationController::LMNavigationController(std::shared_ptr<ui::ViewController> rootViewController)
    : ui::NavigationController(std::move(rootViewController)) {
    setNavigationBarImage();
}

LMNavigationController::~LMNavigationController() = default;

// True from 7.0 up, not for 7 alone: 6.1 gives false, 7.0 and 8.0 give true.
bool LMNavigationController::isIOS7() { return DeviceIdentity::getSystemVersion() >= 7.0f; }

// The appearance call is static, so the picture is not set for this bar alone, while the bar style
// is. The title setters call this again after they change the title view.
void LMNavigationController::setNavigationBarImage() {
    if (isIOS7()) {
        ui::NavigationBar::setAppearanceBackgroundImage(LMImageCategory::imageWithName("nav_bg_ios7"));
    } else {
        ui::NavigationBar::setAppearanceBackgroundImage(LMImageCategory::imageWithName("nav_bg"));
        navigationBar().setBarStyle(ui::BarStyle::Black);
    }
}

ui::ViewController* LMNavigationController::top() const { return topViewController(); }

// Picks the target now, not at the tap: the action stays with this screen even if another is
// pushed later. The weak reference keeps the button, which the screen's own bar item holds, from
// owning the screen in a cycle. At the tap, lock() keeps the screen alive until the selector
// returns, even if the selector pops it. Without a selector or a screen the result is an empty
// function, which callers test before adding a target.
std::function<void()> LMNavigationController::sendToTop(Selector selector) {
    ui::ViewController* screen = top();
    if (!selector || !screen) return {};
    std::weak_ptr<ui::ViewController> weak = screen->weak_from_this();
    return [weak, selector] {
        if (auto target = weak.lock()) selector(*target);
    };
}

void LMNavigationController::pop() { popViewControllerAnimated(true); }

void LMNavigationController::done() { dismissViewControllerAnimated(true); }

void LMNavigationController::hideNavigationBar(bool animated) { setNavigationBarHidden(true, animated); }

void LMNavigationController::showNavigationbar(bool animated) { setNavigationBarHidden(false, animated); }

std::shared_ptr<ui::View> LMNavigationController::makeTitleLabel(const std::string& text) const {
    auto label = titleStyleLabel(ui::Rect(0, 0, 120, 30));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setText(text);
    label->setTag(kTitleTag);
    return label;
}

void LMNavigationController::setUpTitleView(const std::string& text) {
    // With an empty stack the bar picture is still applied; the other title setters return first.
    if (auto* screen = top()) screen->navigationItem().setTitleView(makeTitleLabel(text));
    setNavigationBarImage();
}

void LMNavigationController::setupDetailTitleView(const std::string& text) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto& item = screen->navigationItem();
    std::shared_ptr<ui::View> titleView = item.titleView();
    // The first call finds a plain label and wraps it with a detail line in a container. The next
    // call finds that container, which is no label, and only changes the text of the tagged line.
    // Without a title view nothing is added, so the title has to be set first.
    if (titleView) {
        if (asLabel(titleView)) {
            auto detail = std::make_shared<ui::Label>(ui::Rect(0, 20, 120, 13));
            detail->setFont(LMFontCategory::minMinFont());
            detail->setAdjustsFontSizeToFitWidth(true);
            detail->setTextColor(ui::Color::rgb255(214, 243, 255));
            detail->setTextAlignment(ui::TextAlignment::Center);
            detail->setBackgroundColor(ui::Color::clearColor());
            detail->setTag(kDetailTitleTag);
            detail->setText(text);
            auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 120, 33));
            container->setBackgroundColor(ui::Color::clearColor());
            // The title gets 20 points, and the detail line starts at 20 and is 13 high, which
            // fills the container's 33.
            titleView->setFrame(ui::Rect(0, 0, 120, 20));
            container->addSubview(titleView);
            container->addSubview(detail);
            item.setTitleView(container);
        } else if (auto* line = dynamic_cast<ui::Label*>(titleView->viewWithTag(kDetailTitleTag))) {
            line->setText(text);
        }
    }
    setNavigationBarImage();
}

void LMNavigationController::setUpTitlevButtonView(const std::string& title, const std::string& /*imageString*/,
                                                   Selector selector, bool alignmentRight) {
    ui::ViewController* screen = top();
    if (!screen) return;
    // With alignmentRight the button spans 215 to 255 in a container of 280, leaving 25 points to
    // its right.
    const double containerWidth = alignmentRight ? 280 : 180;
    const double labelWidth = alignmentRight ? 220 : 180;
    const double buttonX = alignmentRight ? 215 : 150;
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, containerWidth, 44));
    container->setBackgroundColor(ui::Color::clearColor());
    auto label = titleStyleLabel(ui::Rect(0, 7, labelWidth, 30));
    label->setShadowOffset(ui::Size{0, 1});
    // The label takes up the change in width and the button shifts by it: a 280 container narrowed
    // to 240 leaves the label 180 wide and the button at 175.
    label->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    label->setText(title);
    container->addSubview(label);
    auto button = std::make_shared<ui::Button>(ui::Rect(buttonX, 2, 40, 40));
    // Keeps to the right end when the bar narrows the view between its items.
    button->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
    button->setImage(LMImageCategory::imageWithName("search_rAnda"));
    button->setImage(LMImageCategory::imageWithName("search_rAnda_select"), ui::kControlStateHighlighted);
    button->setTitleColor(ui::Color::lightGrayColor(), ui::kControlStateHighlighted);
    // Without an action the button is still shown but gets no target.
    if (auto action = sendToTop(std::move(selector)))
        button->addTarget(
            this, [action](ui::Control&, const ui::Event*) { action(); }, ui::kControlEventTouchUpInside);
    container->addSubview(button);
    screen->navigationItem().setTitleView(container);
    setNavigationBarImage();
}

// The type of the last argument picks the overload: an int of whatever value lands here and gets
// the narrow layout, while a bool goes to the one above. Passing false, and not 0, keeps this from
// calling itself.
void LMNavigationController::setUpTitlevButtonView(const std::string& title, const std::string& imageString,
                                                   Selector selector, int /*type*/) {
    setUpTitlevButtonView(title, imageString, std::move(selector), false);
}

void LMNavigationController::setUpTitleView(const std::vector<std::string>& titles, double width) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto segmented = std::make_shared<LMCustomSegmentedView>(ui::Rect(2, 0, width, 44), titles, 1);
    // A screen that implements the segment delegate hears the taps itself; for others this
    // controller stands in.
    auto* delegate = dynamic_cast<LMCustomSegmentedViewDelegate*>(screen);
    segmented->setDelegate(delegate ? delegate : this);
    screen->navigationItem().setTitleView(segmented);
    setNavigationBarImage();
}

void LMNavigationController::setUpTitleViewWithTitleList(const std::vector<std::string>& titles) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 30));
    container->setBackgroundColor(ui::Color::clearColor());
    struct Slot {
        double x, width;
        ui::TextAlignment alignment;
    };
    // The slots meet at 68 and 163 and end at 200, the container's width. A fourth title and later
    // ones are still added as labels, but with an empty frame and the default alignment.
    static const Slot slots[] = {
        {0, 68, ui::TextAlignment::Left}, {68, 95, ui::TextAlignment::Center}, {163, 37, ui::TextAlignment::Right}};
    for (size_t i = 0; i < titles.size(); ++i) {
        const bool placed = i < std::size(slots);
        auto label = std::make_shared<ui::Label>(placed ? ui::Rect(slots[i].x, 0, slots[i].width, 30) : ui::Rect());
        label->setFont(LMFontCategory::maxBoldFont());
        label->setTextColor(ui::Color::whiteColor());
        label->setBackgroundColor(ui::Color::clearColor());
        if (placed) label->setTextAlignment(slots[i].alignment);
        label->setText(titles[i]);
        container->addSubview(label);
    }
    screen->navigationItem().setTitleView(container);
    setNavigationBarImage();
}

// These views go into the screen's view, not its navigation item, and the label is added last so
// that it draws over the picture. Each call adds a new pair, so change the text later with
// updateCustomNavigationBarTitle.
void LMNavigationController::setUpCustomNavigationBarWithTitle(const std::string& title) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto bar = std::make_shared<ui::ImageView>(ui::Rect(5, 0, 310, 25));
    bar->setImage(LMImageCategory::imageWithName("BG_NavigationBar"));
    bar->setTag(kCustomBarTag);
    auto label = std::make_shared<ui::Label>(ui::Rect(35, 0, 240, 25));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(LMFontCategory::maxBoldFont());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTag(kCustomBarTitleTag);
    label->setText(title);
    screen->view().addSubview(bar);
    screen->view().addSubview(label);
}

void LMNavigationController::updateCustomNavigationBarTitle(const std::string& title) {
    ui::ViewController* screen = top();
    if (!screen) return;
    if (auto* label = dynamic_cast<ui::Label*>(screen->view().viewWithTag(kCustomBarTitleTag))) label->setText(title);
}

void LMNavigationController::setUpBackItem(const std::string& /*title*/) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 40, 40));
    button->setBackgroundColor(ui::Color::clearColor());
    button->setImage(LMImageCategory::imageWithName("Nav_back"));
    button->setShowsTouchWhenHighlighted(true);
    // The controller owns the screen and so, through the bar item, this button; a strong capture
    // would close a cycle. The controller must already be held by a shared_ptr here, or the weak
    // reference is empty and the tap does nothing. The pop acts on the screen on top at the tap.
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    button->addTarget(
        this,
        [self](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMNavigationController>(self.lock())) me->pop();
        },
        ui::kControlEventTouchUpInside);
    screen->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

// Looks like the back button, but the tap dismisses the presented controller instead of popping
// one screen.
void LMNavigationController::setUpFinishItem(const std::string& /*title*/) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 40, 40));
    button->setBackgroundColor(ui::Color::clearColor());
    button->setImage(LMImageCategory::imageWithName("Nav_back"));
    button->titleLabel().setFont(isIOS7() ? LMFontCategory::maxBoldFont() : LMFontCategory::minBoldFont());
    button->setTitleColor(ui::Color::grayColor(), ui::kControlStateHighlighted);
    button->setShowsTouchWhenHighlighted(true);
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    button->addTarget(
        this,
        [self](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMNavigationController>(self.lock())) me->done();
        },
        ui::kControlEventTouchUpInside);
    screen->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

void LMNavigationController::setUpRightItem(const std::string& title, const std::string& imageString,
                                            Selector selector) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto button = std::make_shared<ui::Button>();
    const bool withImage = !imageString.empty();
    const ui::Font font = withImage ? LMFontCategory::minBoldFont() : LMFontCategory::maxBoldFont();
    button->titleLabel().setFont(font);
    if (!withImage && isIOS7()) button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    // The named lookup: the name may give ".png" or leave it out.
    ui::ImagePtr picture = withImage ? ui::Image::named(imageString) : nullptr;
    // A title turns the picture into the background behind the text; without one the picture is
    // the button's own image at a fixed 40 by 40.
    if (!title.empty()) {
        // Text narrower than 10 points counts as 10 before the padding: 6 gives a button 40 wide,
        // 50 gives 80.
        const double titleWidth = std::max(10.0, font.sizeOf(title).width);
        button->setTitle(title);
        button->setTitleColor(ui::Color::white(0.2));  // as the bar's title, on its light picture
        button->setBackgroundImage(picture);
        button->setFrame(ui::Rect(0, 13, titleWidth + 30, 40));
    } else {
        button->setImage(picture);
        button->setFrame(ui::Rect(0, 0, 40, 40));
    }
    button->setBackgroundColor(ui::Color::clearColor());
    if (auto action = sendToTop(std::move(selector)))
        button->addTarget(
            this, [action](ui::Control&, const ui::Event*) { action(); }, ui::kControlEventTouchUpInside);
    screen->navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

void LMNavigationController::setUpLeftItem(const std::string& title, const std::string& /*imageString*/,
                                           Selector selector, int /*type*/) {
    ui::ViewController* screen = top();
    if (!screen) return;
    auto button = std::make_shared<ui::Button>();
    const ui::Font font = isIOS7() ? LMFontCategory::maxBoldFont() : LMFontCategory::minBoldFont();
    button->titleLabel().setFont(font);
    if (isIOS7()) button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button->setTitle(title);
    button->setTitleColor(ui::Color::whiteColor());
    // The width follows the text with 30 points of padding, so text 50 wide gives 80.
    button->setFrame(ui::Rect(0, 0, font.sizeOf(title).width + 30, 30));
    if (auto action = sendToTop(std::move(selector)))
        button->addTarget(
            this, [action](ui::Control&, const ui::Event*) { action(); }, ui::kControlEventTouchUpInside);
    screen->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

// The bar item owns the button, so use the pointer at once and don't keep it: a new right item
// replaces the button. Null makes the callers below do nothing.
ui::Button* LMNavigationController::rightButton() const {
    ui::ViewController* screen = top();
    return screen ? buttonOf(screen->navigationItem().rightBarButtonItem()) : nullptr;
}

ui::Button* LMNavigationController::leftButton() const {
    ui::ViewController* screen = top();
    return screen ? buttonOf(screen->navigationItem().leftBarButtonItem()) : nullptr;
}

void LMNavigationController::hideRightItem() {
    // The button stays in its bar item while hidden.
    if (auto* button = rightButton()) button->setHidden(true);
}

void LMNavigationController::setRightItemEnable() {
    if (auto* button = rightButton()) button->setEnabled(true);
}

void LMNavigationController::setRightItemUnEnable() {
    // The state belongs to this button, so a later setUpRightItem, which builds a new one, does
    // not carry it over.
    if (auto* button = rightButton()) button->setEnabled(false);
}

void LMNavigationController::setLeftItemShow() {
    if (auto* button = leftButton()) button->setHidden(false);
}

// The back, finish and left items share the left slot, so this hides whichever was set last.
void LMNavigationController::setLeftItemHide() {
    if (auto* button = leftButton()) button->setHidden(true);
}

void LMNavigationController::setLeftItemEnable() {
    if (auto* button = leftButton()) button->setEnabled(true);
}

void LMNavigationController::setLeftItemUnEnable() {
    // This also stops the back and finish buttons, which sit in the same slot.
    if (auto* button = leftButton()) button->setEnabled(false);
}

void LMNavigationController::setBackItemUnEnable() {
    ui::ViewController* screen = top();
    if (!screen) return;
    if (auto* button = buttonOf(screen->navigationItem().backBarButtonItem())) button->setEnabled(false);
}

void LMNavigationController::setBackItemEnable() {}
