// The home and theme screens in the launched application against the simulated service:
// the start-up requests, paging, refresh, a stalled page, entering rooms from the tiles and
// the activity banner.
#include "HallServiceTest.h"

#include "hall/LMMainDetailViewController.h"
#include "hall/LMMainViewController.h"
#include "hall/XXYBannerView.h"

namespace {

using namespace hall_test;

class HomeScreenTest : public HallServiceTest {};

TEST_F(HomeScreenTest, FirstStartAsksInOrderThenTheFirstThemesFirstPage) {
    launchToHome();
    EXPECT_EQ(gatewayCount("login"), 1u) << "the automatic login";
    const json all = webRequests();
    std::vector<std::string> order;
    for (const json& r : all) {
        const std::string where = r.value("role", "") + "/" + r.value("path", "");
        for (const char* wanted : {"update/cgi-bin/get_update_info.fcgi", "wordFile/kq_interface/down_policy/Word_410.kqw",
                                   "anchor/fcgi_bin/get_anchor_class.fcgi", "anchor/fcgi_bin/get_anchors_info.fcgi"})
            if (where == wanted) order.push_back(where);
    }
    const std::vector<std::string> expected = {"update/cgi-bin/get_update_info.fcgi",
                                               "wordFile/kq_interface/down_policy/Word_410.kqw",
                                               "anchor/fcgi_bin/get_anchor_class.fcgi",
                                               "anchor/fcgi_bin/get_anchors_info.fcgi"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(pagesAsked(), std::vector<std::string>{std::string(kFirstThemeId) + " 0 10"});
    EXPECT_EQ(mainScreen()->curHotThemeId().value_or(""), kFirstThemeId);
    EXPECT_EQ(mainScreen()->listData().front()->name, "小雪");
    EXPECT_TRUE(driver->findByText(kFirstTheme)) << "the title names the first theme";
}

}  // namespace
