// The gift marquee: a 40-point strip over the lower edge of the video that scrolls gifts
// between other users of the room from right to left, up to two lines a pass, each line
// followed by the gift's picture. The room screen queues the gift messages and starts it
// while the overlay bars are hidden. Main thread.
//
// Every pass carries the marquee's generation; stop() moves the generation on, so the end
// of a pass that was running at the stop removes nothing and starts nothing.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LMBaseMessageItem;

class XXYSubTitleView : public ui::View {
public:
    explicit XXYSubTitleView(const ui::Rect& frame);
    ~XXYSubTitleView() override;

    void setupView();
    // Starts a pass over the queue (alpha 0 and nothing else when it is empty).
    void start();
    // Empties the queue and hides the strip.
    void stop();
    // One pass of one or two queued items.
    void animateCurrentSubTitleArray();
    // The end of a pass of the given generation.
    void subTitleMoveAnimationDidStop(uint64_t generation, bool finished);
    // The Documents folder with the name appended.
    static std::string documentsPath(const std::string& name);
    // Nothing calls these: they flip the running flag only, never a pass under way.
    void pause();
    void resume();
    // Nothing calls these either: stop a layer's clock where it stands, and start it again
    // from there.
    static void pauseLayer(ui::Layer& layer);
    static void resumeLayer(ui::Layer& layer);

    std::vector<std::shared_ptr<LMBaseMessageItem>>& subTitleArray() { return subTitleArray_; }
    ui::Label* subTitleLabel() const { return subTitleLabel_.get(); }
    ui::ImageView* giftImageView() const { return giftImageView_.get(); }
    ui::Label* subTitleLabel1() const { return subTitleLabel1_.get(); }
    ui::ImageView* giftImageView1() const { return giftImageView1_.get(); }
    ui::View* bgView() const { return bgView_.get(); }
    ui::ImageView* subTitleImageView() const { return subTitleImageView_.get(); }
    int currentIndex() const { return currentIndex_; }
    float speed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed; }
    bool loops() const { return loops_; }
    void setLoops(bool loops) { loops_ = loops; }
    int direction() const { return direction_; }
    void setDirection(int direction) { direction_ = direction; }
    bool running() const { return running_; }
    void setRunning(bool running) { running_ = running; }
    bool isRemoveTWO() const { return isRemoveTWO_; }
    bool isPauseBefor() const { return isPauseBefor_; }
    const ui::Font& subTitleFont() const { return subTitleFont_; }
    // The duration of the pass under way (0 before the first).
    double passSeconds() const { return passSeconds_; }

private:
    std::vector<std::shared_ptr<LMBaseMessageItem>> subTitleArray_;
    int currentIndex_ = 0;
    float speed_ = 0;
    bool running_ = false;
    ui::Font subTitleFont_;
    std::shared_ptr<ui::Label> subTitleLabel_;
    std::shared_ptr<ui::ImageView> giftImageView_;
    std::shared_ptr<ui::Label> subTitleLabel1_;
    std::shared_ptr<ui::ImageView> giftImageView1_;
    std::shared_ptr<ui::View> bgView_;
    bool isRemoveTWO_ = false;
    bool isPauseBefor_ = false;
    std::shared_ptr<ui::ImageView> subTitleImageView_;
    bool loops_ = false;
    int direction_ = 0;
    uint64_t generation_ = 0;
    double passSeconds_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
