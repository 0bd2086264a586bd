/*
 * Runs queued messages across the view in passes of one or two lines. A pass lays out its items on
 * bgView_ and animates that one container from the right edge to beyond the left; its end callback
 * removes the shown items and either begins the next pass or calls stop(). Shown items therefore
 * stay at the head of the queue until the pass ends, and new ones must be added behind them.
 * isRemoveTWO_ carries the pass's item count to its end, while generation_ and alive_ let a late
 * callback be ignored.
 */
#include "room/XXYSubTitleView.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "platform/foundation/Paths.h"

#include <algorithm>

namespace sub_title {

constexpr double kSubTitleLineHeight = 20;
constexpr double kSubTitlePictureSide = 18;

std::shared_ptr<ui::Label> makeSubTitleLine(const ui::Rect& frame, const ui::Color& colour, const ui::Font& font) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setNumberOfLines(1);
    label->setFont(font);
    return label;
}

std::shared_ptr<ui::ImageView> makeSubTitlePicture(const ui::Rect& frame) {
    auto picture = std::make_shared<ui::ImageView>(frame);
    picture->setImage(ui::Image::named("Default_gift.png"));
    return picture;
}

// A queued item's line and the picture of its gift (none when the file is missing).
std::string lineOf(const LMBaseMessageItem& item) { return item.showMessageContent().value_or(""); }

// Also null for an item that is not a gift message or carries no gift.
ui::ImagePtr pictureOf(const LMBaseMessageItem& item) {
    const auto* gift = dynamic_cast<const LMGiftMessagetItem*>(&item);
    auto giftItem = gift ? gift->giftItem() : nullptr;
    if (!giftItem) return nullptr;
    return ui::Image::fromFile(XXYSubTitleView::documentsPath(giftItem->giftImageDocPath()));
}

}  // namespace sub_title
using namespace sub_title;

// The font is chosen in the initialiser list because setupView() already builds both labels with
// it.
XXYSubTitleView::XXYSubTitleView(const ui::Rect& frame)
    : ui::View(frame), subTitleFont_(ui::Font::named("Marker Felt", 12).value_or(ui::Font::system(12))) {
    running_ = false;
    isPauseBefor_ = false;
    subTitleArray_.reserve(10);
    setupView();
}

// Tells a pending end callback, which holds a raw pointer to this view, not to use it.
XXYSubTitleView::~XXYSubTitleView() { *alive_ = false; }

void XXYSubTitleView::setupView() {
    const double width = bounds().width();
    subTitleImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 40));
    subTitleImageView_->setImage(ui::Image::named("subTitleImageView.png"));
    addSubview(subTitleImageView_);
    bgView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 40));
    bgView_->setBackgroundColor(ui::Color::clearColor());
    addSubview(bgView_);
    // Sizes here are provisional: a pass resets them from the measured text and keeps just the
    // labels' y, 23 for the first item and 3 for the second.
    subTitleLabel_ = makeSubTitleLine(ui::Rect(0, 23, width, kSubTitleLineHeight), ui::Color::rgb255(81, 214, 115), subTitleFont_);
    giftImageView_ = makeSubTitlePicture(ui::Rect(subTitleLabel_->frame().width() - 20, 20, kSubTitlePictureSide, kSubTitlePictureSide));
    subTitleLabel1_ = makeSubTitleLine(ui::Rect(0, 3, width, kSubTitleLineHeight), ui::Color::rgb255(247, 239, 175), subTitleFont_);
    giftImageView1_ = makeSubTitlePicture(ui::Rect(subTitleLabel1_->frame().width() - 20, 0, kSubTitlePictureSide, kSubTitlePictureSide));
    giftImageView1_->setAlpha(0);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{subTitleLabel_, giftImageView_,
                                                                            subTitleLabel1_, giftImageView1_})
        bgView_->addSubview(view);
}

std::string XXYSubTitleView::documentsPath(const std::string& name) {
    return (foundation::paths::documents() / name).string();
}

void XXYSubTitleView::start() {
    currentIndex_ = 0;
    running_ = true;
    if (subTitleArray_.empty()) {
        setAlpha(0);
        return;
    }
    setAlpha(1);
    animateCurrentSubTitleArray();
}

void XXYSubTitleView::animateCurrentSubTitleArray() {
    if (static_cast<size_t>(currentIndex_) >= subTitleArray_.size() || !subTitleArray_[currentIndex_]) return;
    const double height = bounds().height();
    const auto& first = *subTitleArray_[currentIndex_];
    const std::string text = lineOf(first);
    giftImageView_->setImage(pictureOf(first));
    const ui::Size size1 = subTitleFont_.sizeOf(text, ui::Size{9999, height});
    std::string text1;
    ui::Size size2{0, 0};
    const bool two = subTitleArray_.size() >= 2 && static_cast<size_t>(currentIndex_) + 1 < subTitleArray_.size() &&
                     subTitleArray_[currentIndex_ + 1];
    if (two) {
        const auto& second = *subTitleArray_[currentIndex_ + 1];
        text1 = lineOf(second);
        giftImageView1_->setImage(pictureOf(second));
        size2 = subTitleFont_.sizeOf(text1, ui::Size{9999, height});
        // Remembered now because more items may be queued before the pass ends; one that arrives
        // during a single-item pass has not been shown and must not be removed with it.
        isRemoveTWO_ = true;
        giftImageView1_->setAlpha(1);
    }
    const double w1 = size1.width, w2 = size2.width;
    subTitleLabel_->setFrame(ui::Rect(0, subTitleLabel_->frame().y(), w1, size1.height));
    giftImageView_->setFrame(ui::Rect(w1 + 5, 20, kSubTitlePictureSide, kSubTitlePictureSide));
    subTitleLabel1_->setFrame(ui::Rect(0, subTitleLabel1_->frame().y(), w2, size2.height));
    giftImageView1_->setFrame(ui::Rect(w2 + 5, 0, kSubTitlePictureSide, kSubTitlePictureSide));
    // A lone item uses the lower line, so the backdrop shrinks to the lower 20 points.
    subTitleImageView_->setFrame(two ? ui::Rect(0, 0, 320, 40) : ui::Rect(0, 20, 320, 20));
    const double viewWidth = bounds().width();
    // Set outside the animation block, so the container jumps to its start at the right edge; only
    // the later frame change is animated.
    bgView_->setFrame(ui::Rect(viewWidth, 0, std::max(w1, w2), two ? 40 : 20));
    subTitleLabel_->setText(text);
    subTitleLabel1_->setText(text1);

    // At speed 40, a 200-point line in a 320-point view takes (200 + 320) / 40 = 13 s. A speed of
    // 0 or less gives 0 and avoids the division.
    passSeconds_ = speed_ > 0 ? (bgView_->frame().width() + viewWidth) / speed_ : 0;
    const uint64_t generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    ui::View::beginAnimations("subTitleMove");
    ui::View::setAnimationCurve(ui::AnimationCurve::Linear);
    ui::View::setAnimationDuration(passSeconds_);
    ui::View::setAnimationDidStop([this, alive, generation](const std::string&, bool finished, void*) {
        if (auto live = alive.lock(); live && *live) subTitleMoveAnimationDidStop(generation, finished);
    });
    ui::Rect moved = bgView_->frame();
    // The wider line decides: widths 150 and 200 give -220, which puts the end of the longer text
    // at -20.
    moved.origin.x = std::min(-20 - w1, -20 - w2);
    bgView_->setFrame(moved);
    ui::View::commitAnimations();
}

void XXYSubTitleView::subTitleMoveAnimationDidStop(uint64_t generation, bool) {
    // A pass that was running when the marquee stopped: its items are gone already, and
    // whatever was queued since belongs to a later start.
    if (generation != generation_) return;
    giftImageView1_->setAlpha(0);
    if (!subTitleArray_.empty()) {
        // With A, B and C queued, a two-item pass removes A here; B moves into the same index and
        // goes next, and C is left for the following pass. The clamp keeps the position inside the
        // queue.
        subTitleArray_.erase(subTitleArray_.begin() + std::min<size_t>(currentIndex_, subTitleArray_.size() - 1));
        if (isRemoveTWO_ && !subTitleArray_.empty())
            subTitleArray_.erase(subTitleArray_.begin() + std::min<size_t>(currentIndex_, subTitleArray_.size() - 1));
    }
    isRemoveTWO_ = false;
    if (!subTitleArray_.empty())
        animateCurrentSubTitleArray();
    else
        stop();
}

void XXYSubTitleView::stop() {
    ++generation_;
    subTitleArray_.clear();
    isRemoveTWO_ = false;
    running_ = false;
    setAlpha(0);
}

void XXYSubTitleView::pause() {
    if (!running_) return;
    running_ = false;
    isPauseBefor_ = true;
}

void XXYSubTitleView::resume() {
    if (!running_) running_ = true;
}

void XXYSubTitleView::pauseLayer(ui::Layer& layer) {
    // Read before the speed becomes 0, since the conversion depends on the layer's speed.
    const double pausedTime = layer.convertTime(ui::currentMediaTime());
    layer.setSpeed(0);
    layer.setTimeOffset(pausedTime);
}

void XXYSubTitleView::resumeLayer(ui::Layer& layer) {
    const double pausedTime = layer.timeOffset();
    layer.setSpeed(1);
    layer.setTimeOffset(0);
    layer.setBeginTime(0);
    // The conversion needs the begin time at 0 first. Paused at 10 and resumed at 14, the layer
    // gets begin time 4, so its own time goes on from 10.
    layer.setBeginTime(layer.convertTime(ui::currentMediaTime()) - pausedTime);
}
