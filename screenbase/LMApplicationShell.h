// The application as the screen floors reach it: its window, its side-menu container and
// the share platforms it offers. The application delegate fills it; the floors find it as
// the shared application's delegate. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

class SlideFrameController;

namespace ui {
class Window;
}

class LMApplicationShell {
public:
    virtual ~LMApplicationShell() = default;

    virtual const std::shared_ptr<ui::Window>& window() const = 0;
    virtual const std::shared_ptr<SlideFrameController>& menuController() const = 0;

    // The shared application's delegate when it is the application shell, else null.
    static LMApplicationShell* shared();

    // The share kit's platforms offered when a screen shares, in this order: the brand
    // microblog, Tencent microblog, QZone, Renren, WeChat session, WeChat timeline.
    static std::vector<std::string> uMShareArray();
};
