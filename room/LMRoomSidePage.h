// What the room's side pages share when they go: whether the page has left its navigation
// stack, and the room screen's bars hidden again when it is back on top. Main thread.
#pragma once

#include "screenbase/LMNavigationController.h"
#include "platform/ui/Application.h"
#include "room/LMNewMediaViewController.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace LMRoomSidePage {

inline bool leftStack(const ui::ViewController& page, const ui::NavigationController* nav) {
    if (!nav) return true;
    const auto& stack = nav->viewControllers();
    return std::none_of(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == &page; });
}

// When the room screen is on top again: no status bar and no navigation bar.
inline void hideBarsOverRoom(LMNavigationController* nav) {
    if (!nav || !dynamic_cast<LMNewMediaViewController*>(nav->topViewController())) return;
    ui::Application::sharedApplication().setStatusBarHidden(true);
    nav->hideNavigationBar(false);
}

}  // namespace LMRoomSidePage

namespace LMRoomSidePage {

// A format's "%@", "%lld" and "%d" filled in turn with ready texts.
inline std::string fill(const std::string& format, std::initializer_list<std::string> values) {
    std::string out;
    auto value = values.begin();
    for (size_t i = 0; i < format.size();) {
        if (format[i] == '%' && value != values.end()) {
            for (const char* spec : {"%@", "%lld", "%d"}) {
                if (format.compare(i, std::char_traits<char>::length(spec), spec) == 0) {
                    out += *value++;
                    i += std::char_traits<char>::length(spec);
                    goto next;
                }
            }
        }
        out += format[i++];
    next:;
    }
    return out;
}

}  // namespace LMRoomSidePage
