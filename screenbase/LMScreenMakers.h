// The screens that the screen bases, the UI utility and the side-menu container open, made
// through one table instead of by name: the floors include no screen. The table is filled
// once, before main, by app/LMScreenRegistration.cpp, which every program with screens links.
// A maker left empty makes nothing, and its caller then opens nothing. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMHallBaseViewController;
class LMRoomBaseViewController;
class LMUserItem;

namespace ui {
class Responder;
class ViewController;
struct Rect;
}  // namespace ui

struct LMScreenMakers {
    using HallScreen = std::shared_ptr<LMHallBaseViewController>;

    // Account screens. `isFinish` puts the finish button on a screen presented modally.
    std::function<HallScreen(int loginType)> login;
    std::function<bool(const ui::ViewController*)> isLogin;
    std::function<HallScreen(bool isFinish)> registration;
    std::function<HallScreen(bool isFinish)> recharge;
    // The in-app web page; the type and the users offered to its script bridge only when
    // a type is given.
    std::function<HallScreen(const std::string& url, const std::string& title, const ui::Rect& frame,
                             std::optional<int> webType, const std::vector<std::shared_ptr<LMUserItem>>& users)>
        webPage;
    std::function<HallScreen()> profileEditor;
    // The feedback screen's text view when the screen is the feedback screen, else null.
    std::function<ui::Responder*(const ui::ViewController*)> feedbackInput;

    // Hall and show wall screens.
    std::function<HallScreen()> home;
    std::function<HallScreen()> userHome;
    std::function<HallScreen()> photoRanking;

    // The room screen.
    std::function<std::shared_ptr<LMRoomBaseViewController>()> room;

    static LMScreenMakers& shared();

    // The maker's screen, or null when the maker is empty.
    template <class Maker, class... Args>
    static auto make(const Maker& maker, Args&&... args) -> decltype(maker(std::forward<Args>(args)...)) {
        if (!maker) return nullptr;
        return maker(std::forward<Args>(args)...);
    }
};
