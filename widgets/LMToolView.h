// A 320 x 40 bar 104 points above the bottom of the screen with a left and a right button
// (tags 2000 and 2001) that report 0 or 1 to the delegate. No screen of the program
// creates it. Main thread.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <string>

class LMToolViewDelegate {
public:
    virtual ~LMToolViewDelegate() = default;
    virtual void selectedItemIndex(int /*index*/) {}
};

class LMToolView : public ui::View {
public:
    static constexpr int kLeftTag = 2000;
    static constexpr int kRightTag = 2001;

    LMToolView(const std::string& leftTitle, const std::string& rightTitle);

    LMToolViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LMToolViewDelegate* delegate) { delegate_ = delegate; }
    // Switch the button of that index (0 left, 1 right) on or off.
    void setItemEnabel(int index);
    void setItemUnEnabel(int index);
    ui::Button* item(int index) const;

private:
    LMToolViewDelegate* delegate_ = nullptr;
};
