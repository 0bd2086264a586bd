// The show wall's detail screens in the launched application (headless, virtual clock) with
// the real managers against the simulated service and its details data set; a member
// 900002 visits the space of 900001.
#pragma once

#include "tests/account-screens/AccountScreensFixture.h"

#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMNavigationController.h"
#include "widgets/WebImageLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace showwall_details_test {

using nlohmann::json;

inline constexpr const char* kOwner = "900001";
inline constexpr const char* kMe = "900002";

class DetailsTest : public account_screens::AccountScreensTest {
protected:
    void SetUp() override {
        AccountScreensTest::SetUp();
        if (HasFatalFailure()) return;
        webCommand("showwallDetails");
    }
    void TearDown() override {
        if (driver) driver->advance(3);
        WebImageLoader::shared().waitUntilIdle();
        WebImageLoader::shared().resetForTesting();
        LMOtherWebClientManager::defaultWebClient().resetForTesting();
        AccountScreensTest::TearDown();
    }
    void launchAsMember() {
        launch();
        logInMember(kMe, "pw900002");
    }
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        screen->setShouldShowTabBar(false);
        stack()->pushViewController(screen, false);
        driver->advance(0.5);
        return screen;
    }
    // Requests of a space page ("photo/comments.php", ...), in arrival order.
    std::vector<json> space(const std::string& page) { return list(webRequests("space", "m/Controller/" + page)); }
    std::vector<json> rose(const std::string& page) { return list(webRequests("rose", "fcgi-bin/" + page)); }
    // The rotating loading overlay lies on the screen.
    static bool overlayShown(ui::ViewController& screen) {
        ui::View* overlay = screen.view().viewWithTag(LMBaseViewController::kRotatingLoadingTag);
        return overlay != nullptr && overlay != &screen.view();
    }
    static std::string arg(const json& request, const std::string& name) {
        for (const char* part : {"form", "query"})
            if (request.contains(part))
                for (const json& pair : request[part])
                    if (pair.size() == 2 && pair[0] == name) return pair[1].get<std::string>();
        return "";
    }
private:
    static std::vector<json> list(const json& requests) {
        std::vector<json> out;
        for (const json& r : requests) out.push_back(r);
        return out;
    }
};

}  // namespace showwall_details_test
