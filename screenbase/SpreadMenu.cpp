/*
 * Throws a set of item buttons out from a centre button, pulls them back in and reports the item
 * that was chosen. The menu is the delegate of its items and of the centre button: a press on the
 * button toggles the menu, a release on an item chooses it. setExpanding starts a repeating timer
 * whose ticks call expandStep or closeStep, which find one item by its tag and count along in
 * flag_. They rely on the tags and points that layoutItems has set. A non-zero timer_ marks a
 * running sequence and keeps a second one from starting.
 */
#include "screenbase/SpreadMenu.h"

#include "widgets/LMImageCategory.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Responder.h"

#include <cmath>
#include <numbers>

// --- SpreadMenuItem -------------------------------------------------------------------------

SpreadMenuItem::SpreadMenuItem(ui::ImagePtr image, ui::ImagePtr highlightedImage, ui::ImagePtr contentImage,
                               ui::ImagePtr highlightedContentImage)
    : ui::ImageView(image, highlightedImage) {
    setUserInteractionEnabled(true);
    contentImageView_ = std::make_shared<ui::ImageView>(contentImage, highlightedContentImage);
    addSubview(contentImageView_);
}

SpreadMenuItem::~SpreadMenuItem() { delegate_ = nullptr; }

// The picture decides the size: the bounds take the image's size, and the centre read beforehand
// is put back, so the item stays where the menu placed it. The symbol is then centred by halving
// the spare room: 20 points wide in an item of 50, it starts at x = 15.
void SpreadMenuItem::layoutSubviews() {
    ui::ImageView::layoutSubviews();
    const ui::Point centre = center();
    if (image()) {
        setBounds(ui::Rect(ui::Point{}, image()->size()));
        setCenter(centre);
    }
    const ui::Size own = bounds().size;
    const ui::Size content = contentImageView_->image() ? contentImageView_->image()->size() : ui::Size{};
    contentImageView_->setFrame(
        ui::Rect((own.width - content.width) / 2, (own.height - content.height) / 2, content.width, content.height));
}

void SpreadMenuItem::setHighlighted(bool highlighted) {
    ui::ImageView::setHighlighted(highlighted);
    contentImageView_->setHighlighted(highlighted);
}

// Bounds of (0, 0, 40, 40) give (-20, -20, 80, 80), so a finger may slip half the item's size past
// an edge and still count.
ui::Rect SpreadMenuItem::touchArea() const {
    const ui::Rect b = bounds();
    return ui::Rect(b.x() - b.width() / 2, b.y() - b.height() / 2, b.width() * 2, b.height() * 2);
}

void SpreadMenuItem::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    setHighlighted(true);
    if (delegate_) delegate_->spreadMenuItemTouchesBegan(*this);
}

// Sliding out of the touch area drops the highlight and sliding back does not restore it.
// touchesEnded tests the position afresh, so such a touch can still choose the item.
void SpreadMenuItem::touchesMoved(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    if (!touchArea().contains(touches.front()->locationInView(this))) setHighlighted(false);
}

void SpreadMenuItem::touchesEnded(const ui::TouchSet& touches, const ui::Event&) {
    // Comes before the early return, so the item does not stay pressed when no touch is passed.
    setHighlighted(false);
    if (touches.empty()) return;
    if (touchArea().contains(touches.front()->locationInView(this)) && delegate_)
        delegate_->spreadMenuItemTouchesEnd(*this);
}

void SpreadMenuItem::touchesCancelled(const ui::TouchSet&, const ui::Event&) { setHighlighted(false); }

// --- SpreadMenu ----------------------------------------------------------------------------

namespace {

using ui::Point;

const std::string kButtonImage = "story-add-button";
const std::string kButtonPressedImage = "story-add-button-pressed";

ui::AffineTransform rotation(double radians) { return ui::AffineTransform::rotation(radians); }

}  // namespace

SpreadMenu::SpreadMenu(const ui::Rect& frame, Items menus) : ui::View(frame) {
    setBackgroundColor(ui::Color::clearColor());
    menusArray_ = std::move(menus);
    // addButton_ does not exist yet, so the items go in through addSubview and the button, added
    // last, covers them.
    layoutItems();
    addButton_ = std::make_shared<SpreadMenuItem>(
        LMImageCategory::imageWithName(kButtonImage), LMImageCategory::imageWithName(kButtonPressedImage),
        LMImageCategory::imageWithName("story-add-plus"), LMImageCategory::imageWithName("story-add-plus-pressed"));
    addButton_->setDelegate(this);
    addButton_->setCenter(startPoint_);
    addSubview(addButton_);
}

SpreadMenu::~SpreadMenu() {
    stopTimer();
    // The items are shared and may outlive the menu, but they hold it as a raw delegate pointer.
    for (auto& item : menusArray_) item->setDelegate(nullptr);
    if (addButton_) addButton_->setDelegate(nullptr);
}

// Types 4 to 7 put the items on a straight line, the others spread them evenly over 90 degrees,
// both ends included. With four items, index 1 and radius 90 the angle is 30 degrees, so s = 45
// and c is about 77.9; from (100, 130) the default type gives about (145, 52). There index 0 lies
// straight above the start and the last item straight to its right.
Point SpreadMenu::layoutPoint(int type, Point start, int index, int count, double radius) {
    // A single item divides by nothing: it takes angle 0.
    const double angle = count > 1 ? index * (std::numbers::pi / 2) / (count - 1) : 0;
    const double s = radius * std::sin(angle);
    const double c = radius * std::cos(angle);
    const double step = index * radius;
    switch (type) {
        case 1: return {start.x - s, start.y - c};
        case 2: return {start.x + s, start.y + c};
        case 3: return {start.x - s, start.y + c};
        case 4: return {start.x, start.y - step};
        case 5: return {start.x, start.y + step};
        case 6: return {start.x - step, start.y};
        case 7: return {start.x + step, start.y};
        default: return {start.x + s, start.y - c};
    }
}

// Tags, delegates and the points of the current type around the current start point;
// every item rests on its start point (items added before the centre button lie under it).
void SpreadMenu::layoutItems() {
    const int count = static_cast<int>(menusArray_.size());
    // For a line the distance is a step multiplied by the index, for an arc a radius common to the
    // items, hence two sets of constants.
    const bool line = type_ >= 4 && type_ <= 7;
    for (int i = 0; i < count; ++i) {
        SpreadMenuItem& item = *menusArray_[static_cast<size_t>(i)];
        item.setTag(kItemTagBase + i);
        item.setStartPoint(startPoint_);
        item.setEndPoint(layoutPoint(type_, startPoint_, i, count, line ? kLineEndStep : kEndRadius));
        item.setNearPoint(layoutPoint(type_, startPoint_, i, count, line ? kLineNearStep : kNearRadius));
        item.setFarPoint(layoutPoint(type_, startPoint_, i, count, line ? kLineFarStep : kFarRadius));
        item.setCenter(startPoint_);
        item.setDelegate(this);
        if (item.superview() != this) {
            if (addButton_)
                insertSubviewBelow(menusArray_[static_cast<size_t>(i)], addButton_.get());
            else
                addSubview(menusArray_[static_cast<size_t>(i)]);
        }
    }
}

void SpreadMenu::setType(int type) {
    type_ = type;
    if (menusArray_.empty()) return;
    layoutItems();
}

// Going through setType recomputes the items' points and puts them back on the new start point,
// even when the menu was open.
void SpreadMenu::setStartPoint(Point point) {
    startPoint_ = point;
    addButton_->setCenter(point);
    setType(type_);
}

void SpreadMenu::setMenusArray(Items items) {
    // Compares the pointers in order, so passing the same items again changes nothing.
    if (items == menusArray_) return;
    std::vector<std::shared_ptr<ui::View>> old;
    // The views are collected first because removing one changes the list being walked. The tag
    // test picks out the items, which are numbered from 1000.
    for (const auto& sub : subviews())
        if (sub->tag() > 999) old.push_back(sub);
    for (auto& view : old) view->removeFromSuperview();
    menusArray_ = std::move(items);
    const int keep = type_;
    // The new items are laid out with type 0; the stored type is put back afterwards and shapes
    // the points at the next setType or setStartPoint.
    type_ = 0;
    layoutItems();
    type_ = keep;
}

void SpreadMenu::setExpanding(bool open) {
    expanding_ = open;
    // The button keeps taking touches while it turns: a second touch turns it back.
    ui::View::animate(kButtonTurnDuration, 0, ui::kAnimationAllowUserInteraction,
                      [this, open] { addButton_->setTransform(rotation(open ? -std::numbers::pi / 4 : 0)); });
    addButton_->setImage(LMImageCategory::imageWithName(open ? kButtonPressedImage : kButtonImage));
    if (timer_ != 0) return;  // the running sequence goes on to its end
    // Opening counts 0 to 5 and closing 5 to 0, so the sequence addresses tags 1000 to 1005.
    flag_ = open ? 0 : 5;
    // The timer keeps the menu alive while its sequence runs.
    auto self = std::static_pointer_cast<SpreadMenu>(shared_from_this());
    // The closure holds a shared pointer to the menu, so the menu must already be owned by one
    // when this is called. The direction is captured by value and stays fixed for the whole
    // sequence.
    timer_ = foundation::RunLoop::main().schedule(
        kStepInterval,
        [self, open] {
            if (open)
                self->expandStep();
            else
                self->closeStep();
        },
        kStepInterval);
}

void SpreadMenu::stopTimer() {
    if (timer_ == 0) return;
    const auto timer = timer_;
    // Cleared before the cancel, which may release the closure and with it the last reference to
    // the menu. The destructor's own stopTimer then finds 0, and no member is touched after the
    // cancel.
    timer_ = 0;
    foundation::RunLoop::main().cancel(timer);
}

void SpreadMenu::expandStep() {
    if (flag_ == 6) {
        stopTimer();
        return;
    }
    // A tag without an item gives null and the tick passes idle, so a menu of fewer than six items
    // still runs through the full count.
    if (auto* item = dynamic_cast<SpreadMenuItem*>(viewWithTag(kItemTagBase + flag_))) {
        auto position = ui::KeyframeAnimation::make("position");
        // The item overshoots and swings back before it settles: on an arc it goes out to 104, in
        // to 80 and rests at 90.
        position.path = {item->startPoint(), item->farPoint(), item->nearPoint(), item->endPoint()};
        position.duration = kFlightDuration;
        auto turn = ui::KeyframeAnimation::make("transform.rotation.z");
        turn.values = {std::numbers::pi, 0.0};
        // Fractions of the flight: in 0.5 s the half turn unwinds between 0.15 s and 0.2 s.
        turn.keyTimes = {0.3, 0.4};
        turn.duration = kFlightDuration;
        ui::AnimationGroup group;
        group.animations = {std::make_shared<ui::KeyframeAnimation>(position),
                            std::make_shared<ui::KeyframeAnimation>(turn)};
        group.duration = kFlightDuration;
        group.fillMode = ui::FillMode::Forwards;
        group.timingFunction = ui::TimingFunction::easeIn();
        item->layer().addAnimation(group, "Expand");
        // The resting place is set at once, while the animation shows the way there.
        item->setCenter(item->endPoint());
    }
    ++flag_;
}

// Mirrors expandStep from the highest tag down, so the last item leaves first. The way back swings
// out to the far point and skips the near one; -1 ends the sequence.
void SpreadMenu::closeStep() {
    if (flag_ == -1) {
        stopTimer();
        return;
    }
    if (auto* item = dynamic_cast<SpreadMenuItem*>(viewWithTag(kItemTagBase + flag_))) {
        auto position = ui::KeyframeAnimation::make("position");
        position.path = {item->endPoint(), item->farPoint(), item->startPoint()};
        position.duration = kFlightDuration;
        auto turn = ui::KeyframeAnimation::make("transform.rotation.z");
        turn.values = {0.0, 2 * std::numbers::pi, 0.0};
        turn.keyTimes = {0, 0.4, 0.5};
        turn.duration = kFlightDuration;
        ui::AnimationGroup group;
        group.animations = {std::make_shared<ui::KeyframeAnimation>(position),
                            std::make_shared<ui::KeyframeAnimation>(turn)};
        group.duration = kFlightDuration;
        group.fillMode = ui::FillMode::Forwards;
        group.timingFunction = ui::TimingFunction::easeIn();
        item->layer().addAnimation(group, "Close");
        item->setCenter(item->startPoint());
    }
    --flag_;
}

// Open, the menu takes touches anywhere, so items beyond its frame can be reached and a touch
// beside them closes it. Closed, it claims the button's frame alone and leaves other touches to
// the views around it.
bool SpreadMenu::pointInside(Point point, const ui::Event*) const {
    if (expanding_) return true;
    return addButton_->frame().contains(point);
}

void SpreadMenu::touchesBegan(const ui::TouchSet&, const ui::Event&) { setExpanding(!expanding_); }

void SpreadMenu::spreadMenuItemTouchesBegan(SpreadMenuItem& item) {
    if (&item == addButton_.get()) setExpanding(!expanding_);
}

void SpreadMenu::spreadMenuItemTouchesEnd(SpreadMenuItem& item) {
    if (&item == addButton_.get()) return;
    choose(item);
}

namespace {

// Holds the item at the given point while it scales and fades out, because choose moves its real
// centre away at the same moment.
ui::AnimationGroup burst(Point at, double scale) {
    auto hold = ui::KeyframeAnimation::make("position");
    hold.values = {at};
    hold.keyTimes = {0.3};
    auto grow = ui::BasicAnimation::make("transform");
    grow.toValue = ui::AffineTransform::scale(scale, scale);
    auto fade = ui::BasicAnimation::make("opacity");
    fade.toValue = 0.0;
    ui::AnimationGroup group;
    group.animations = {std::make_shared<ui::KeyframeAnimation>(hold), std::make_shared<ui::BasicAnimation>(grow),
                        std::make_shared<ui::BasicAnimation>(fade)};
    group.duration = SpreadMenu::kBurstDuration;
    group.fillMode = ui::FillMode::Forwards;
    return group;
}

}  // namespace

void SpreadMenu::choose(SpreadMenuItem& chosen) {
    // The delegate may drop its reference to the menu when told of the choice; this one lasts
    // until the method returns.
    auto keep = shared_from_this();
    for (auto& item : menusArray_) {
        const bool isChosen = item.get() == &chosen;
        // The centre is read before the next line resets it, so the burst plays where the item was
        // lying. The chosen item grows to three times its size, the others shrink to a hundredth.
        item->layer().addAnimation(burst(item->center(), isChosen ? 3 : 0.01), isChosen ? "blowup" : "shrink");
        item->setCenter(item->startPoint());
    }
    // Set directly and not through setExpanding, since the items are already back on the start
    // point and need no closing flight.
    expanding_ = false;
    ui::View::animate(kButtonTurnDuration, 0, ui::kAnimationAllowUserInteraction,
                      [this] { addButton_->setTransform(rotation(0)); });
    if (delegate_) delegate_->spreadMenuDidSelectIndex(*this, chosen.tag() - kItemTagBase);
}
