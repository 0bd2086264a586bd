// The show-wall screens in the launched application against the simulated service's show
// wall scenes: a ranking of the size a test asks for, the spaces of its users (950001 an
// anchor with 25 photos, six dynamics and 31 visitors; 950002 without a space; 950003 with
// 23 photos and 7 visitors), follow, like and praise answering with the new numbers.
#pragma once

#include "tests/hall/HallServiceTest.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "platform/foundation/UserDefaults.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"
#include "showwall/LMRankShowPhotoViewController.h"

namespace showwall_test {

using hall_test::json;

inline constexpr const char* kAnchor = "950001";
inline constexpr const char* kNoSpace = "950002";
inline constexpr const char* kVisitor = "950003";
inline constexpr int64_t kMember = 950050;
inline constexpr const char* kPassword = "secret";

class ShowWallServiceTest : public hall_test::HallServiceTest {
protected:
    void SetUp() override {
        HallServiceTest::SetUp();
        if (HasFatalFailure()) return;
        webCommand("configure", {{"spacePassword", kPassword}});
    }

    void ranking(int users) { webCommand("showWallRanking", {{"count", users}}); }
    // Logs a member in (the launch logged a guest in).
    std::shared_ptr<LMCurrentUserItem> logInMember(int64_t id = kMember, const std::string& name = "小明") {
        auto user = shell_test::logInUser(id, name);
        user->setPassword(kPassword);
        return user;
    }
    std::shared_ptr<LMRankShowPhotoViewController> openRanking(size_t users) {
        auto screen = push(std::make_shared<LMRankShowPhotoViewController>());
        EXPECT_TRUE(waitUntil([&] { return screen->arrayList().size() == users && !overlayShown(); }))
            << "ranking of " << users;
        driver->settle();
        return screen;
    }
    bool overlayShown() { return driver->findByTag(LMBaseViewController::kRotatingLoadingTag) != nullptr; }
    // The requests for a route of the space service ("user/show.php", ...).
    std::vector<json> spaceRequests(const std::string& path) { return requests("space", "m/Controller/" + path); }
    std::vector<std::string> photosFetched() {
        std::vector<std::string> out;
        for (const json& r : webRequests("space")) {
            const std::string path = r.value("path", "");
            if (path.rfind("showwall/photo/", 0) == 0) out.push_back(path.substr(15));
        }
        return out;
    }
    size_t fetchedCount(const std::string& name) {
        const auto all = photosFetched();
        return static_cast<size_t>(std::count(all.begin(), all.end(), name));
    }
    bool tipShows(const std::string& text) {
        ui::View* tip = driver->findByTag(LMBaseViewController::kTipTag);
        return tip && driver->findByText(text);
    }
    // Taps the view; a failure names what took the touch instead.
    void tapOn(ui::View& view) {
        const ui::Point at = driver->centerInWindow(view);
        ui::View* hit = app->window()->hitTest(at, nullptr);
        if (!hit || !hit->isDescendantOf(&view)) {
            std::string chain;
            for (ui::View* v = hit; v; v = v->superview())
                chain += std::string(typeid(*v).name()) + "(" + std::to_string(v->tag()) + ") ";
            ADD_FAILURE() << "the tap at " << at.x << "," << at.y << " reached " << (hit ? chain : "nothing");
        }
        driver->tap(at);
    }
    void pull(ui::ScrollView& table, double finger) {
        const ui::Point from = driver->centerInWindow(table);
        driver->drag(ui::Point{from.x, from.y - 100}, ui::Point{from.x, from.y - 100 + finger}, 0.3, 10);
    }
};

}  // namespace showwall_test
