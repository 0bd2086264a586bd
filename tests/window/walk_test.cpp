// The window walk: from launch, by clicks and keys only, through the screens a person
// reaches from the menus, doing each screen's main action once. After every step: the
// expected screen is on top; the window is neither blank nor turned (its labels are drawn
// upright where the tree places them, the interface upright); no label, picture or button
// is cut off, drawn outside its view or over another (the readability checks' layout check,
// with their allow-list and the walk's own, walk-layout-allowed.txt); nothing
// was printed on standard error. One picture per step in <build>/window-walk/. Steps the
// simulated service cannot serve yet are told as pending with their reason.
#include "tests/support/ViewChecks.h"
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/StderrLines.h"
#include "tests/window/support/WindowAppTest.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "account/login/LMLoginViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "account/purse/MYWebViewController.h"
#include "app/LMLeftViewController.h"
#include "app/LMStoreSheetPresenter.h"
#include "screenbase/SlideFrameController.h"
#include "screenbase/SpreadMenu.h"
#include "screenbase/LMBaseViewController.h"
#include "account/settings/LMSettingsViewController.h"
#include "account/tools/LMFeedBackViewController.h"
#include "account/tools/LMRecommentAppListViewController.h"
#include "account/login/LMSweepQRViewController.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "account/profile/LMChangeUserMoodViewController.h"
#include "account/login/LMMoreAccountMangerViewController.h"
#include "account/settings/SogouInputSetViewController.h"
#include "account/settings/LMTipSettingsViewController.h"
#include "account/settings/LMFlowCountViewController.h"
#include "account/settings/LMLumoraAboutViewController.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/purse/LMMyPurseViewController.h"
#include "account/tools/LMShareViewController.h"
#include "hall/LMTopViewController.h"
#include "hall/LMMainDetailViewController.h"
#include "hall/LMSquareViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "showwall/LMRankShowPhotoViewController.h"
#include "showwall/LMRankShowPhotoCell.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"
#include "showwall/LMRankShowPhotoInfoCells.h"
#include "showwall/LMRankShowGivingViewController.h"
#include "showwall/LMRankShowFollowerViewController.h"
#include "showwall/LMRankShowCommentsViewController.h"
#include "showwall/LMRankShowScrollPhotoViewController.h"
#include "showwall/LMRankShowBiddingViewController.h"
#include "platform/ui/ImageView.h"
#include "widgets/XXYCoverView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextField.h"
#include "room/LMFullMediaViewController.h"
#include "room/LMUserListCell.h"
#include "room/LMRoomSalaryViewController.h"
#include "hall/LMSquareHotUsersViewCell.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "hall/LMMainViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/webview/RecordingWebEngine.h"
#include "platform/ui/webview/WebView.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace window_test;
using Clock = std::chrono::steady_clock;

std::string typeNameOf(const void* object, const std::type_info& type) {
    if (!object) return "none";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

// A page's picture for the recording engine: its title on white.
ui::ImagePtr pagePicture(const std::string& title) {
    ui::Canvas canvas(ui::Size{320, 416}, 1);
    canvas.setFillColor(ui::Color::whiteColor());
    canvas.fillRect(ui::Rect(0, 0, 320, 416));
    canvas.setFillColor(ui::Color::blackColor());
    canvas.drawText(title, ui::Rect(10, 10, 300, 30), ui::Font::boldSystem(24), ui::LineBreakMode::Clip,
                    ui::TextAlignment::Left);
    return canvas.makeImage();
}

class WalkTest : public WindowAppTest {
protected:
    struct Outcome {
        std::string name;
        std::string picture;
        std::vector<std::string> problems;
        std::string pending;
    };

    void SetUp() override {
        WindowAppTest::SetUp();
        std::string error;
        const char* source = std::getenv("LUMORA_SOURCE_DIR");
        const auto walkOnly = lumora::checks::AllowList::load(
            std::filesystem::path(source ? source : ".") / "tests/window/walk-layout-allowed.txt", &error);
        ASSERT_TRUE(error.empty()) << error;
        auto entries = lumora::checks::AllowList::standard().entries();
        entries.insert(entries.end(), walkOnly.entries().begin(), walkOnly.entries().end());
        allowed_ = lumora::checks::AllowList(std::move(entries));
        std::filesystem::remove_all(folder());
    }

    static std::string folder() {
        const char* binary = std::getenv("LUMORA_BINARY_DIR");
        return (std::filesystem::path(binary && *binary ? binary : ".") / "window-walk").string();
    }

    // The checks after a step; `expected` says whether the right screen is on top.
    // A loaded machine may be slow to bring the screen: it gets some seconds to come.
    void check(const std::string& name, const std::function<bool()>& expected, bool landscape = false) {
        waitFor(expected, 10);
        pass(0.3);
        Outcome outcome;
        char number[8];
        std::snprintf(number, sizeof number, "%02zu", outcomes_.size() + 1);
        outcome.name = std::string(number) + "-" + name;
        const ui::ImagePtr picture = shownPicture();
        outcome.picture = writePicture(picture, "window-walk", outcome.name);
        ui::ViewController* shown = top();
        if (!expected())
            outcome.problems.push_back("not on top; the top screen is " + typeNameOf(shown, shown ? typeid(*shown) : typeid(void)));
        // (A full screen of one plain colour is the video, not a blank window.)
        if (!picture || (!landscape && looksBlank(*picture))) outcome.problems.push_back("the window looks blank");
        const auto orientation = ui::Application::sharedApplication().interfaceOrientation();
        if (landscape != ui::isLandscape(orientation)) outcome.problems.push_back("the interface is turned");
        if (!landscape && picture && !labelsUpright(*picture))
            outcome.problems.push_back("its labels are not drawn upright where they are");
        for (const lumora::checks::Finding& finding : lumora::checks::checkLayout(window(), allowed_))
            outcome.problems.push_back("layout: " + finding.describe());
        for (const std::string& line : stderr_.take()) outcome.problems.push_back("stderr: " + line);
        report(outcome);
    }

    void pending(const std::string& name, const std::string& reason) {
        Outcome outcome;
        outcome.name = name;
        outcome.pending = reason;
        report(outcome);
    }

    void report(Outcome& outcome) {
        std::string line = "walk " + outcome.name + ": ";
        if (outcome.pending.empty() && !outcome.problems.empty()) {
            line += "FAILED";
            for (const auto& problem : outcome.problems) line += "\n    " + problem;
            ADD_FAILURE() << line;
        } else {
            line += outcome.pending.empty() ? "ok -> " + outcome.picture : "PENDING (" + outcome.pending + ")";
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        outcomes_.push_back(std::move(outcome));
    }

    // Drawn upright where the tree places it: the navigation bar when one lies across the
    // window's top; else at least one of the front-most twelve labels (two at least to judge
    // by) with text that nothing
    // takes the touches of and nothing is drawn across (a turned window matches none; a
    // translucent strip over some of them, or an alert's dimming, leaves others).
    bool labelsUpright(const ui::Image& picture) {
        // A navigation bar across the window's top, drawn as the tree has it: the surest sign.
        for (ui::NavigationBar* bar : findAll<ui::NavigationBar>(window())) {
            const ui::Rect frame = frameInWindow(*bar);
            if (frame.minY() < 0 || frame.maxY() > 480 || frame.width() < 320) continue;
            if (ui::View* hit = viewAt(window(), centreInWindow(*bar)); hit && !hit->isDescendantOf(bar)) continue;
            return drawnWhereTheTreeSays(picture, *bar);
        }
        std::vector<ui::Label*> candidates;
        for (ui::Label* label : findAll<ui::Label>(window())) {
            if (label->displayedText().size() < 2 || label->textColor().alpha() < 0.99) continue;
            bool opaque = true;
            for (const ui::View* v = label; v; v = v->superview()) opaque = opaque && v->alpha() >= 0.99;
            if (!opaque) continue;
            const ui::Rect frame = frameInWindow(*label);
            if (!window().bounds().contains(frame.origin) || frame.maxX() > 320 || frame.maxY() > 480) continue;
            bool whole = true;  // not cut by a clipping view above it
            for (ui::View* v = label->superview(); v && whole; v = v->superview()) {
                if (!v->clipsToBounds()) continue;
                const ui::Rect box = frameInWindow(*v);
                whole = frame.minX() >= box.minX() - 0.5 && frame.minY() >= box.minY() - 0.5 &&
                        frame.maxX() <= box.maxX() + 0.5 && frame.maxY() <= box.maxY() + 0.5;
            }
            if (!whole) continue;
            ui::View* hit = viewAt(window(), centreInWindow(*label));
            if (hit && !label->isDescendantOf(hit)) continue;
            candidates.push_back(label);
        }
        // Only labels nothing else is drawn across (overlaps are the layout check's).
        std::vector<ui::View*> drawn = findAll(window(), [](const ui::View& v) {
            return dynamic_cast<const ui::Label*>(&v) || dynamic_cast<const ui::Button*>(&v);
        });
        std::erase_if(candidates, [&](ui::Label* label) {
            const ui::Rect frame = frameInWindow(*label);
            for (ui::View* other : drawn) {
                if (other == label || label->isDescendantOf(other) || other->isDescendantOf(label)) continue;
                const ui::Rect both = frame.intersection(frameInWindow(*other));
                if (!both.isNull() && both.width() > 1 && both.height() > 1) return true;
            }
            return false;
        });
        if (candidates.size() < 2) return true;  // too little to judge by
        if (candidates.size() > 12) candidates.erase(candidates.begin(), candidates.end() - 12);
        for (ui::Label* label : candidates)
            if (drawnWhereTheTreeSays(picture, *label)) return true;
        return false;
    }

    // --- Moving about, by clicks -----------------------------------------------------------

    // A shown view with the text or title (front-most), clicked at its centre.
    void clickUncovered(ui::Point at) {
        waitUncovered(at);
        click(at);
    }
    bool clickText(const std::string& text) {
        ui::View* view = findLast(window(), [&](const ui::View& v) {
            return v.displayedText() == text || v.displayedTitle() == text;
        });
        if (!view) return false;
        clickUncovered(centreInWindow(*view));
        return true;
    }
    bool clickLabelled(const std::string& label) {
        ui::View* view = findByAccessibilityLabel(window(), label);
        if (!view) return false;
        clickUncovered(centreInWindow(*view));
        return true;
    }
    bool menuOut() { return app().menuController()->menuFlags().showingLeftView; }
    // The side menu's row (or header button) with the text.
    bool fromMenu(const std::string& text) {
        if (!menuOut()) {
            if (!clickLabelled("menu")) return false;
            pass(0.6);
        }
        if (!clickText(text)) return false;
        pass(1);
        return true;
    }
    // The navigation bar's back (or finish) button at its left.
    bool back() {
        ui::NavigationBar* bar = find<ui::NavigationBar>(window());
        if (!bar) return false;
        ui::View* button = findLast(*bar, [](const ui::View& v) {
            return dynamic_cast<const ui::Button*>(&v) && frameInWindow(v).minX() < 80;
        });
        if (!button) return false;
        click(centreInWindow(*button));
        pass(1);
        return true;
    }
    template <class T>
    bool onTop() {
        return dynamic_cast<T*>(top()) != nullptr;
    }
    // Whatever shows, back to a new home screen: alerts answered with their first button,
    // screens left by their back or finish buttons, then the menu's first row.
    void home() {
        // A search under way hides the bar: its cancel first.
        if (window().keyboard().isVisible() && (clickText("Cancel") || clickText("取消"))) pass(0.6);
        for (int i = 0; i < 8; ++i) {
            if (auto* alert = find<ui::AlertView>(window()); alert && alert->isVisible()) {
                if (ui::Button* first = alert->buttonAtIndex(0)) click(*first);
                pass(0.5);
                continue;
            }
            if (menuOut() || navigationStack(window()).size() <= 1) break;
            if (!back()) break;
        }
        if (menuOut() || clickLabelled("menu")) {
            pass(0.6);
            clickText("热门主播");
            pass(1);
        }
        if (menuOut()) {
            click(ui::Point{300, 250});
            pass(0.6);
        }
    }
    // Keys of the keyboard shown, clicked; a key another page of the keyboard has is reached
    // through its mode keys first.
    void keys(const std::vector<std::string>& captions) {
        for (const std::string& caption : captions) {
            ui::View* pad = window().keyboard().view();
            if (!pad) return;
            for (int turn = 0; turn < 3 && !findByTitle(*pad, caption); ++turn) {
                ui::View* mode = findLast(*pad, [](const ui::View& v) {
                    const std::string t = v.displayedTitle();
                    return t == "123" || t == "#+=" || t == "abc" || t == "ABC";
                });
                if (!mode) break;
                click(*mode);
            }
            if (ui::View* key = findByTitle(*pad, caption)) click(*key);
        }
    }
    // A settings screen's (or list's) row by its text; false when none shows.
    bool row(const std::string& text) {
        if (!clickText(text)) return false;
        pass(1);
        return true;
    }
    // The fan-out menu's choice (0 home, 1 show wall, 2 own home page, 3 recharge centre).
    bool fanOut(size_t choice) {
        auto* screen = top();
        auto* menu = screen ? dynamic_cast<SpreadMenu*>(screen->view().viewWithTag(LMBaseViewController::kCurveMenuTag))
                            : nullptr;
        if (!menu) return false;
        click(centreInWindow(menu->addButton()));
        pass(0.8);

        if (choice >= menu->menusArray().size()) return false;
        click(centreInWindow(*menu->menusArray()[choice]));
        pass(1);
        return true;
    }

    lumora::checks::AllowList allowed_;
    StderrLines stderr_;
    std::vector<Outcome> outcomes_;
};

TEST_F(WalkTest, EveryScreenByClicksAndKeys) {
    const auto started = Clock::now();

    // The hall, and the guest's login prompt.
    launchToPrompt();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return findByTitle(window(), "稍等一下") != nullptr; }));
    check("login-prompt", [&] { return findByTitle(window(), "马上登录") != nullptr; });
    clickText("稍等一下");
    pass(0.5);
    check("hall", [&] { return onTop<LMMainViewController>(); });

    // The side menu.
    clickLabelled("menu");
    pass(0.6);
    check("side-menu", [&] { return menuOut(); });

    // Login from the menu's header; registration from the login screen; the terms page.
    fromMenu("登录/注册");
    check("login", [&] { return onTop<LMLoginViewController>(); });
    clickText("注册");
    pass(1);
    check("registration", [&] { return onTop<LMRegisterViewController>(); });
    if (ui::View* link = findByText(window(), "Lumora用户服务条款")) click(centreInWindow(*link));
    pass(1);
    auto* terms = dynamic_cast<MYWebViewController*>(top());
    ui::WebView* web = terms ? find<ui::WebView>(terms->view()) : nullptr;
    waitFor([&] { return web && web->picture() && !web->isLoading() &&
                         !findByTag(terms->view(), MYWebViewController::kLoadingCoverTag); }, 30);
    check("terms", [&] { return onTop<MYWebViewController>() && web && web->picture(); });
    // The one real page of the walk: the others are played by the recording engine.
    ui::RecordingWebEngine::install();
    back();
    back();
    check("login-again", [&] { return onTop<LMLoginViewController>(); });

    // A member logs in with the keyboard.
    if (auto* login = dynamic_cast<LMLoginViewController*>(top())) {
        click(*login->nameTextField());
        pass(0.6);
        typeKeys("10086");
        click(*login->passwordTextField());
        pass(0.6);
        typeKeys("secret");
        if (ui::View* send = findByTitle(login->view(), "登录")) click(*send);
    }
    waitFor([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); });
    waitFor([&] { return !onTop<LMLoginViewController>(); });
    pass(1);
    if (menuOut()) {
        click(ui::Point{300, 250});
        pass(0.6);
    }
    check("logged-in", [&] { return onTop<LMMainViewController>() && LMOMGWebClientManager::defaultWebClient().isLogin(); });


    // The side menu's rows.
    fromMenu("新人");
    check("theme-list", [&] { return onTop<LMMainDetailViewController>(); });
    fromMenu("排行榜");
    check("rankings", [&] { return onTop<LMTopViewController>(); });
    clickText("周榜");
    pass(1);
    check("rankings-week", [&] { return onTop<LMTopViewController>(); });
    // Its "+" at the bottom left, drawn beside the ranking's panel, opens the fan-out menu.
    fanOut(0);
    check("rankings-fan-out-home", [&] { return onTop<LMMainViewController>(); });
    fromMenu("应用推荐");
    check("recommended-apps", [&] { return onTop<LMRecommentAppListViewController>(); });
    if (auto* table = find<ui::TableView>(top()->view())) {
        if (auto cells = findAll<ui::TableViewCell>(*table); !cells.empty()) click(centreInWindow(*cells.front()));
    }
    pass(1);
    check("recommended-app-chosen", [&] { return onTop<LMRecommentAppListViewController>(); });
    fanOut(0);
    check("recommended-apps-fan-out-home", [&] { return onTop<LMMainViewController>(); });
    fromMenu("意见反馈");
    check("feedback", [&] { return onTop<LMFeedBackViewController>(); });
    // A note typed and sent; a success empties the text (the "提交成功！" box has gone again
    // by then).
    const auto sendFeedback = [&](const std::string& keys) {
        auto* text = find<ui::TextView>(top()->view());
        if (!text) return false;
        click(*text);
        pass(0.6);
        typeKeys(keys);
        clickText("提交");
        pass(1);
        return waitFor([&] { return text->text().empty(); }, 10);
    };
    const bool feedbackSent = sendFeedback("hello");
    check("feedback-sent", [&] { return feedbackSent && onTop<LMFeedBackViewController>(); });
    // The menu opened over the screen and closed by a click on the strip beside it: a note
    // sent then is still answered on the screen.
    clickLabelled("menu");
    pass(0.6);
    click(ui::Point{300, 250});
    pass(0.6);
    const bool feedbackSentAfterMenu = sendFeedback("again");
    check("feedback-sent-after-menu",
          [&] { return feedbackSentAfterMenu && !menuOut() && onTop<LMFeedBackViewController>(); });
    // The service holds the answer to a note until the menu has opened over the screen: the
    // screen still hears it (the text emptied) and tells it by a tip over the menu, where it is
    // read (in the step's picture), and the menu closes over a free form.
    bool answeredUnderMenu = false;
    bool toldOverMenu = false;
    if (auto* text = find<ui::TextView>(top()->view())) {
        peers().post("/web/script", {{"route", "client/show/response.api.php"}, {"count", 1}, {"delay", 60}});
        click(*text);
        pass(0.6);
        typeKeys("held");
        clickText("提交");
        pass(0.5);
        clickLabelled("menu");
        pass(0.6);
        peers().post("/web/release");
        answeredUnderMenu = menuOut() && waitFor([&] { return text->text().empty(); }, 10, 0.5);
        // The tip's text inside the window, its tip in front of everything.
        for (ui::Label* label : findAll<ui::Label>(window())) {
            const ui::View* tip = label->superview();
            while (tip && tip->tag() != LMBaseViewController::kTipTag) tip = tip->superview();
            toldOverMenu = toldOverMenu || (tip && label->text() == "提交成功！" && tip == window().subviews().back().get() &&
                                            window().bounds().contains(frameInWindow(*label)));
        }
        check("feedback-answer-told-over-menu", [&] { return answeredUnderMenu && toldOverMenu && menuOut(); });
        click(ui::Point{300, 250});
        pass(1.5);
    }
    check("feedback-answered-under-menu", [&] {
        return answeredUnderMenu && !menuOut() && onTop<LMFeedBackViewController>() &&
               !findByTag(top()->view(), LMFeedBackViewController::kBoxCoverTag);
    });
    fromMenu("扫描二维码");
    check("qr-login", [&] { return onTop<LMSweepQRViewController>(); });
    // The menu opened over the screen and closed by a drag back past its width, which takes the
    // menu away before the drag ends: the screen hears the account manager again.
    clickLabelled("menu");
    pass(0.6);
    dragPointer({300, 250}, {20, 250}, 1.0, 20);
    pass(1);
    check("menu-closed-by-long-drag", [&] {
        return !menuOut() && onTop<LMSweepQRViewController>() &&
               LMManagerSeam::accountDelegate() == dynamic_cast<LMOMGWebClientDelegate*>(top());
    });

    // Settings and the screens of its rows.
    fromMenu("我的设置");
    check("settings", [&] { return onTop<LMSettingsViewController>(); });
    row("个人资料");
    check("profile", [&] { return onTop<LMChangeInfoViewController>(); });
    row("签名");
    check("signature", [&] { return onTop<LMChangeUserMoodViewController>(); });
    if (auto* text = find<ui::TextView>(top()->view())) {
        click(*text);
        pass(0.6);
        typeKeys("hi");
        clickText("提交");
        pass(1);
    }
    check("signature-saved", [&] {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        const auto mood = user ? user->moodContent() : std::nullopt;
        return mood && mood->find("hi") != std::string::npos &&
               (onTop<LMChangeInfoViewController>() || onTop<LMChangeUserMoodViewController>());
    });
    while (!onTop<LMSettingsViewController>() && back()) {
    }
    row("我的钱包");
    check("purse", [&] { return onTop<LMMyPurseViewController>(); });
    back();
    row("多帐号管理");
    check("saved-accounts", [&] { return onTop<LMMoreAccountMangerViewController>(); });
    back();
    row("输入法设置");
    check("keyboard-settings", [&] { return onTop<SogouInputSetViewController>(); });
    if (ui::View* on = findByTag(top()->view(), SogouInputSetViewController::kSwitchTag)) click(*on);
    pass(0.5);
    check("keyboard-in-app", [&] { return onTop<SogouInputSetViewController>(); });
    back();
    row("提醒设置");
    check("reminders", [&] { return onTop<LMTipSettingsViewController>(); });
    if (auto switches = findAll<ui::Switch>(top()->view()); !switches.empty()) click(*switches.back());
    pass(0.5);
    check("reminder-switched", [&] { return onTop<LMTipSettingsViewController>(); });
    back();
    row("流量统计");
    check("traffic", [&] { return onTop<LMFlowCountViewController>(); });
    back();
    dragPointer({160, 400}, {160, 150}, 0.4, 8);
    pass(1);
    row("关于我们");
    check("about", [&] { return onTop<LMLumoraAboutViewController>(); });
    back();
    home();

    // The fan-out menu's choices; the hall's search.
    fanOut(2);
    check("own-home-page", [&] { return onTop<LMUserHomeViewController>(); });
    fanOut(1);
    check("show-wall", [&] { return onTop<LMRankShowPhotoViewController>(); });
    // The show wall's own "+" lies under a cover that takes its clicks (a control without a
    // visible result, the behaviour issue's): the recharge centre from the hall's.
    home();
    fanOut(3);
    check("recharge-centre", [&] { return onTop<LMRechargeViewController>(); });
    // A package is asked for on the store's sheet first; its cancel charges nothing and frees
    // the centre.
    {
        auto storeSheet = [&] {
            auto* sheet = dynamic_cast<ui::ActionSheet*>(findByTag(window(), LMStoreSheetPresenter::kSheetTag));
            return sheet && sheet->isVisible() ? sheet : nullptr;
        };
        auto covered = [&] {
            ui::ViewController* shown = top();
            return shown && findByTag(shown->view(), LMBaseViewController::kPlainLoadingTag) != nullptr;
        };
        waitFor([&] { return findByText(window(), "礼包1") != nullptr; }, 10);
        clickText("礼包1");
        check("recharge-store-sheet", [&] { return onTop<LMRechargeViewController>() && storeSheet(); });
        if (ui::ActionSheet* sheet = storeSheet()) {
            if (ui::Button* cancel = sheet->buttonAtIndex(LMStoreSheetPresenter::kCancelButtonIndex)) click(*cancel);
        }
        check("recharge-sheet-cancelled",
              [&] { return onTop<LMRechargeViewController>() && !storeSheet() && !covered(); });
    }
    home();
    check("home-again", [&] { return onTop<LMMainViewController>(); });
    {
        ui::NavigationBar* bar = find<ui::NavigationBar>(window());
        ui::View* search = bar ? findLast(*bar, [](const ui::View& v) {
            return dynamic_cast<const ui::Button*>(&v) && frameInWindow(v).minX() > 240;
        }) : nullptr;
        if (search) click(*search);
        pass(1);
    }
    check("search", [&] { return onTop<LMSquareViewController>(); });
    if (auto* field = find<ui::TextField>(top()->view())) click(*field);
    pass(0.6);
    typeKeys("Luna\n");
    pass(1);
    check("search-results", [&] { return onTop<LMSquareViewController>(); });
    home();

    // The show wall: a space, its roses, the people it follows, a photo's detail with a
    // comment and the pager; the bidding.
    home();
    fanOut(1);
    check("show-wall-ranking", [&] { return onTop<LMRankShowPhotoViewController>(); });
    // The first visit's guide covers the wall; only the first place's photo takes a click
    // through it, and that click takes the guide away for good.
    {
        // The first place's photo: the largest.
        LMRankShowPhotoView* first = nullptr;
        for (LMRankShowPhotoView* tile : findAll<LMRankShowPhotoView>(window()))
            if (!first || tile->bounds().width() > first->bounds().width()) first = tile;
        if (first) click(centreInWindow(*first));
    }
    pass(1.5);
    if (onTop<LMRankShowPhotoInfoViewController>()) {
        check("space", [] { return true; });
        auto* space = top();
        const ui::ImagePtr rose = ui::Image::named("show_info_flower.png");
        if (ui::View* button = findLast(space->view(), [&](const ui::View& v) {
                auto* b = dynamic_cast<const ui::Button*>(&v);
                return b && rose && b->currentImage() == rose;
            }))
            click(*button);
        pass(1.5);
        check("roses", [&] { return onTop<LMRankShowGivingViewController>(); });
        if (auto fields = findAll<ui::TextField>(top()->view()); !fields.empty()) {
            click(*fields.front());
            pass(0.6);
            keys({"1"});
            clickText("赠送");
            pass(1.5);
        }
        check("roses-given", [&] { return onTop<LMRankShowGivingViewController>() || onTop<LMRankShowPhotoInfoViewController>(); });
        while (top() != space && back()) {
        }
        // The bar's more button: the people the space follows.
        if (ui::NavigationBar* bar = find<ui::NavigationBar>(window())) {
            if (ui::View* more = findLast(*bar, [](const ui::View& v) {
                    return dynamic_cast<const ui::Button*>(&v) && frameInWindow(v).minX() > 240;
                }))
                click(*more);
        }
        pass(1);
        clickText("关注的人");
        pass(1.5);
        check("followers", [&] { return onTop<LMRankShowFollowerViewController>(); });
        while (top() != space && back()) {
        }
        // A photo of the space's album: its detail, a comment, the pager.
        waitFor([&] { return !findAll<LMRankShowPhotoInfo1Cell>(space->view()).empty(); }, 10);
        if (auto rows = findAll<LMRankShowPhotoInfo1Cell>(space->view()); !rows.empty())
            click(rows.front()->photoButton(0));
        pass(1.5);
        auto* detail = dynamic_cast<LMRankShowCommentsViewController*>(top());
        if (detail) waitFor([&] { return detail->buttonBgView() && detail->buttonBgView()->currentBackgroundImage(); }, 10);
        check("photo-detail", [&] { return detail && top() == detail && detail->buttonBgView(); });
        // 写评论 opens the input bar over the keyboard; its send button posts the comment.
        const size_t comments = detail ? detail->commentsArray().size() : 0;
        if (detail && detail->commentsButton()) {
            click(*detail->commentsButton());
            pass(0.6);
            typeKeys("nice");
            if (detail->inputBar().sendButton()) click(*detail->inputBar().sendButton());
            waitFor([&] { return detail->commentsArray().size() > comments; }, 10);
            pass(0.5);
        }
        check("comment", [&] { return detail && top() == detail && detail->commentsArray().size() > comments; });
        if (detail && top() == detail && detail->buttonBgView()) click(*detail->buttonBgView());
        pass(1.5);
        check("photo-pager", [&] { return onTop<LMRankShowScrollPhotoViewController>(); });
        // The pager has its own bar: its back button at the top left.
        if (auto* pager = dynamic_cast<LMRankShowScrollPhotoViewController*>(top())) {
            if (ui::View* close = findLast(pager->view(), [](const ui::View& v) {
                    return dynamic_cast<const ui::Button*>(&v) && frameInWindow(v).minX() < 80 && frameInWindow(v).maxY() < 60;
                }))
                click(*close);
            pass(1);
        }
        while (top() != space && back()) {
        }
    } else {
        ADD_FAILURE() << "the show wall's first place opens no space";
    }
    home();

    // The room, its microphones streaming.
    LMNewMediaViewController* room = enterStreamingRoom(*this);
    check("room", [&] { return room && top() == room; });
    if (room) {
        auto current = [] { return LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem(); };
        // The bars come and go over the video: a click on the video brings them back, and
        // they go again a few seconds of the virtual clock later. The frames turned while a
        // click travels through a slow machine's X server can outlast them: when `opened`
        // (if given) does not come, the room is still on top and the bars went, they come
        // back and the control is clicked once more.
        auto withBars = [&](const std::string& control, const std::function<bool()>& opened = {}) {
            // Shown, and past the fade that takes no touches while it runs.
            const auto barsShown = [&] {
                const ui::View* view = findByAccessibilityLabel(window(), control);
                for (const ui::View* v = view; v; v = v->superview())
                    if (v->layer().blocksInteraction()) return false;
                return view != nullptr;
            };
            const auto bringBars = [&] {
                if (barsShown()) return;
                click(ui::Point{160, 130});
                waitFor(barsShown, 5);
            };
            bringBars();
            bool clicked = clickLabelled(control);
            if (opened && !waitFor(opened, 5) && top() == room && !barsShown()) {
                bringBars();
                clicked = clickLabelled(control);
            }
            return clicked;
        };
        // Away from the chat bar and its keyboard: a click beside the bar.
        auto closeInput = [&] {
            if (window().keyboard().isVisible() || room->isShowInputView()) {
                click(ui::Point{160, 130});
                pass(0.8);
            }
        };
        const uint32_t before = current() ? current()->currentMicIndex() : 0;
        dragPointer({60, 130}, {280, 130}, 0.25, 6);
        pass(1.5);
        check("room-other-microphone", [&] { return top() == room && current() && current()->currentMicIndex() != before; });

        // Full screen and back.
        withBars("full screen", [&] { return top() != room; });
        pass(1.5);
        check("full-screen", [&] {
            auto* full = dynamic_cast<LMFullMediaViewController*>(top());
            return full && full->videoView() && full->videoView()->hasVideoData();
        }, true);
        click(ui::Point{160, 240});
        pass(1.5);
        check("room-upright-again", [&] { return top() == room; });

        // Public chat, typed on the in-app keyboard chosen in the settings.
        peers().post("/chatroom/send", {{"type", 5410}, {"fields", {{"room_id", current() ? current()->ID() : 0}, {"property_type", 1}, {"value", 1}}}});
        waitFor([&] { return current() && current()->allowPublicChat(); }, 10);
        click(ui::Point{180, 450});
        pass(1);
        if (room->chatTextField()) click(*room->chatTextField());
        pass(0.6);
        keys({"h", "i"});
        check("chat-typing", [&] { return top() == room && room->chatTextField() && room->chatTextField()->text() == "hi"; });
        clickLabelled("send");
        pass(1);
        check("chat-sent", [&] { return top() == room && room->chatTextField() && room->chatTextField()->text().empty(); });
        clickLabelled("faces");
        pass(0.6);
        check("faces", [&] { return top() == room; });
        closeInput();

        // The users, a card, a private conversation.
        clickLabelled("tab 102");
        pass(1);
        if (ui::View* everyone = findByTextPrefix(window(), "全部")) click(centreInWindow(*everyone));
        else if (ui::View* all = findLast(window(), [](const ui::View& v) { return v.displayedTitle().rfind("全部", 0) == 0; }))
            click(centreInWindow(*all));
        pass(1);
        check("users", [&] { return top() == room && find<LMUserListCell>(window()); });
        auto openCard = [&] {
            // Another user than oneself (the list shows oneself first).
            auto cells = findAll<LMUserListCell>(window());
            if (cells.size() > 1) click(centreInWindow(*cells[1]));
            pass(1);
            return findByAccessibilityLabel(window(), "close card") != nullptr;
        };
        openCard();
        check("user-card", [&] { return top() == room && findByAccessibilityLabel(window(), "close card"); });
        clickLabelled("card message");
        pass(1);
        check("private-chat", [&] { return top() == room && findByAccessibilityLabel(window(), "close conversation"); });
        clickLabelled("close conversation");
        pass(0.6);
        closeInput();

        // A gift to a user: from the card, a gift chosen and given.
        clickLabelled("tab 102");
        pass(1);
        if (ui::View* all = findLast(window(), [](const ui::View& v) {
                return v.displayedTitle().rfind("全部", 0) == 0 || v.displayedText().rfind("全部", 0) == 0;
            }))
            click(centreInWindow(*all));
        pass(1);
        openCard();
        clickLabelled("card gift");
        pass(1);
        check("gift-panel", [&] { return top() == room && room->giftView() && isShown(*room->giftView()); });
        if (room->giftView()) {
            if (ui::View* tile = findLast(*room->giftView(), [](const ui::View& v) {
                    return dynamic_cast<const ui::Button*>(&v) && !v.accessibilityLabel().empty() &&
                           v.accessibilityLabel() != "gift count" && v.accessibilityLabel() != "recharge";
                }))
                click(*tile);
        }
        pass(0.3);
        clickText("赠送");
        waitFor([&] { return room->currentLeftButtonTag() == LMNewMediaViewController::kPrivateTab; }, 10);
        pass(0.5);
        check("gift-given", [&] { return top() == room && room->currentLeftButtonTag() == LMNewMediaViewController::kPrivateTab; });
        if (findByAccessibilityLabel(window(), "close conversation")) clickLabelled("close conversation");
        pass(0.6);
        closeInput();

        clickLabelled("tab 100");
        pass(0.6);
        clickLabelled("cheer");
        pass(1);
        check("cheer", [&] { return top() == room; });
        closeInput();

        withBars("room menu", [&] { return findByTitle(window(), "退出房间") != nullptr; });
        pass(0.6);
        check("room-menu", [&] { return top() == room && findByTitle(window(), "退出房间"); });
        clickText("取消");
        pass(0.6);

        // The room's applications.
        clickLabelled("tab 103");
        pass(1);
        check("room-apps", [&] { return top() == room && findByAccessibilityLabel(window(), "凿金蛋"); });
        clickLabelled("凿金蛋");
        pass(1.5);
        check("egg-game", [&] { return top() != room; });
        back();
        clickLabelled("tab 103");
        pass(1);
        clickLabelled("背包");
        pass(1.5);
        // The backpack's page, played by the test in place of the service's site.
        if (ui::RecordingWebEngine* page = ui::RecordingWebEngine::newest()) {
            page->showPicture(pagePicture("背包"));
            page->finishLoad();
        }
        pass(0.5);
        check("backpack", [&] { return onTop<MYWebViewController>() && !findByTag(window(), MYWebViewController::kLoadingCoverTag); });
        back();
        clickLabelled("tab 103");
        pass(1);
        clickLabelled("充值中心");
        pass(1.5);
        check("room-recharge", [&] { return onTop<LMRechargeViewController>(); });
        back();

        withBars("share");
        pass(1);
        check("room-share", [&] { return top() == room; });
        clickText("取消");
        pass(0.6);

        leaveRoom(*this, *room);
        check("room-left", [&] { return onTop<LMMainViewController>(); });
        peers().post("/world/live");  // the scripted room's quiet ends with it
    }

    // As the anchor: an account added on the saved-accounts screen; the show wall's bidding,
    // offered to anchors only; the anchor's own room (小雪's tile in the hall, unscripted) and
    // the salary among its applications.
    home();
    fromMenu("我的设置");
    row("多帐号管理");
    clickText("添加帐号");
    pass(1);
    check("add-account", [&] { return onTop<LMLoginViewController>(); });
    auto me = [] { return LMWebClientManager::defaultWebClient().currentUserItem(); };
    if (auto* login = dynamic_cast<LMLoginViewController*>(top())) {
        click(*login->nameTextField());
        pass(0.6);
        typeKeys("900001");
        click(*login->passwordTextField());
        pass(0.6);
        // Return closes the keyboard, which covers 登录.
        typeKeys("secret\n");
        pass(0.6);
        if (ui::View* send = findByTitle(login->view(), "登录")) click(*send);
    }
    waitFor([&] { return me() && me()->ID() == 900001 && !onTop<LMLoginViewController>(); });
    pass(1);
    check("anchor-logged-in", [&] { return me() && me()->ID() == 900001 && !onTop<LMLoginViewController>(); });
    home();
    // The answer that brings the bidding button, made late, as a loaded service gives it.
    peers().post("/web/script", {{"route", "space/interface/getUser.php"}, {"count", 1}, {"delay", 3}});
    fanOut(1);
    pass(1);
    // The bidding button comes with the service's answer on the anchor's space.
    ui::View* bidding = nullptr;
    waitFor([&] {
        for (ui::Button* b : findAll<ui::Button>(top()->view()))
            if (frameInWindow(*b).minX() >= 250 && frameInWindow(*b).minY() >= 400) bidding = b;
        return bidding != nullptr;
    }, 10);
    if (bidding) click(*bidding);
    pass(1.5);
    check("bidding", [&] { return onTop<LMRankShowBiddingViewController>(); });
    home();
    ui::Button* tile = nullptr;
    waitFor([&] {
        for (LMSquareHotUsersViewCell* cell : findAll<LMSquareHotUsersViewCell>(window()))
            for (ui::View* v = findByText(*cell, "小雪"); v && !tile; v = v->superview()) tile = dynamic_cast<ui::Button*>(v);
        return tile != nullptr;
    });
    if (tile) click(*tile);
    auto inOwnRoom = [&] {
        auto user = me();
        auto room = user ? user->currentRoomItem() : nullptr;
        return room && room->ID() == 10001 && user->power() > 5 && dynamic_cast<LMNewMediaViewController*>(top());
    };
    waitFor(inOwnRoom, 20);
    pass(1);
    check("anchor-room", inOwnRoom);
    auto* ownRoom = dynamic_cast<LMNewMediaViewController*>(top());
    clickLabelled("tab 103");
    pass(1);
    clickLabelled("领工资");
    pass(1.5);
    auto* salary = dynamic_cast<LMRoomSalaryViewController*>(top());
    waitFor([&] { return salary && findByTitle(salary->view(), "领取工资"); }, 10);
    check("salary", [&] { return salary && top() == salary && findByTitle(salary->view(), "领取工资"); });
    clickText("领取工资");
    waitFor([&] { return findByTitle(window(), "已领取") != nullptr; }, 10);
    pass(0.5);
    check("salary-claimed", [&] { return onTop<LMRoomSalaryViewController>() && findByTitle(window(), "已领取"); });
    if (auto* alert = find<ui::AlertView>(window()); alert && alert->isVisible())
        if (ui::Button* ok = alert->buttonAtIndex(0)) click(*ok);
    pass(0.5);
    back();
    if (ownRoom && top() == ownRoom) {
        leaveRoom(*this, *ownRoom);
        check("anchor-room-left", [&] { return onTop<LMMainViewController>(); });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    size_t pendingSteps = 0;
    for (const auto& o : outcomes_) pendingSteps += o.pending.empty() ? 0 : 1;
    std::printf("walk: %zu steps (%zu pending) in %.1f s\n", outcomes_.size(), pendingSteps, seconds);
}

}  // namespace
