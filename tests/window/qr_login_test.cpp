// QR-code login in the window: a member opens 扫描二维码 from the side menu while the camera
// shows the code of a web login waiting at the service; the service confirms it and the
// screen tells 登录成功. The screen, the root of its stack, stays and its reader reads on:
// the confirmed code is not sent again, so no failure follows the success.
#include "tests/support/QrPicture.h"
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "account/login/LMSweepQRViewController.h"
#include "screenbase/LMBaseViewController.h"
#include "screenbase/SlideFrameController.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace window_test;
using json = nlohmann::json;

class QrLoginWindowTest : public QuietWorldAppTest {
protected:
    // The camera shows the code of `text`.
    void cameraShows(const std::string& text) {
        const auto file = std::filesystem::path(std::getenv("LUMORA_HOME")) / "camera-frame.png";
        std::optional<kits::GreyFrame> frame = lumora::testing::qrFrame(text, 320, 480, 4);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(lumora::testing::writeGreyPng(*frame, file));
        json config = this->config();
        config["camera"] = {{"pictures", {file.string()}}};
        writeConfig(config);
    }
    // The text of the tip the screen shows ("" for none).
    static std::string tipOn(ui::ViewController& screen) {
        ui::View* cover = screen.view().viewWithTag(LMBaseViewController::kTipTag);
        if (!cover || cover == &screen.view()) return "";
        return shownTexts(*cover);
    }
    json confirmations() { return webRequests("passport", "qrlogin.php"); }
};

TEST_F(QrLoginWindowTest, AConfirmedCodeIsToldAsALogin) {
    launch();
    ASSERT_TRUE(logIn(*this));
    auto reply = service().post("/web/qrLogin", json::object());
    ASSERT_TRUE(reply.ok) << reply.error;
    cameraShows(reply.body["url"].get<std::string>());

    ui::View* menu = findByAccessibilityLabel(window(), "menu");
    ASSERT_TRUE(menu);
    click(*menu);
    pass(0.6);
    ui::View* row = findByText(window(), "扫描二维码");
    ASSERT_TRUE(row);
    click(centreInWindow(*row));
    pass(1);
    auto* screen = dynamic_cast<LMSweepQRViewController*>(top());
    ASSERT_TRUE(screen);

    // Every tip the screen shows from the read on, while the reader reads on.
    std::set<std::string> tips;
    ASSERT_TRUE(waitFor([&] {
        if (const std::string tip = tipOn(*screen); !tip.empty()) tips.insert(tip);
        return tips.count("登录成功") > 0;
    }, 20)) << "tips: " << ::testing::PrintToString(tips);
    writePicture(shownPicture(), "window-qr", "qr-login-confirmed");
    ASSERT_FALSE(confirmations().empty());
    EXPECT_EQ(confirmations()[0].value("confirmedUserId", ""), "10086");
    const uint64_t runs = screen->readerView()->reader().runs();
    for (int i = 0; i < 50; ++i) {
        pass(0.1);
        if (const std::string tip = tipOn(*screen); !tip.empty()) tips.insert(tip);
    }
    EXPECT_EQ(tips, (std::set<std::string>{"登录成功"}));
    EXPECT_EQ(confirmations().size(), 1u);
    EXPECT_GT(screen->readerView()->reader().runs(), runs) << "the reader read on";
    EXPECT_EQ(top(), screen);
}

}  // namespace
