// In-app web pages in the window: the registration's terms link opens on a click at its
// text; the page the service answers is drawn in the window (WebKit rendered offscreen and
// composited into the view); the video views' OpenGL ES still works once WebKit runs in the
// process.
#include "tests/window/support/WindowAppTest.h"

#include "account/purse/MYWebViewController.h"
#include "platform/ui/GLView.h"
#include "platform/ui/webview/WebView.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

class WebPageWindowTest : public WindowAppTest {
protected:
    // From the hall: the menu's header, the login screen's 注册.
    bool openRegistration() {
        ui::View* menu = findByAccessibilityLabel(window(), "menu");
        if (!menu) return false;
        click(*menu);
        pass(0.6);
        ui::View* header = findByTitle(window(), "登录/注册");
        if (!header) return false;
        click(*header);
        pass(1);
        ui::View* button = findByTitle(window(), "注册");
        if (!button) return false;
        click(*button);
        pass(1);
        return true;
    }
};

TEST_F(WebPageWindowTest, TheTermsOpenFromTheirLinkAndTheirPageShows) {
    launch();
    ASSERT_TRUE(openRegistration());
    ui::View* link = findByText(window(), "Lumora用户服务条款");
    ASSERT_TRUE(link);
    click(centreInWindow(*link));
    pass(1);
    auto* page = dynamic_cast<MYWebViewController*>(top());
    ASSERT_TRUE(page) << "a click on the link's text did not open the terms";
    ui::WebView* web = find<ui::WebView>(page->view());
    ASSERT_TRUE(web);
    // WebKit answers in real time: the page is loaded and its picture taken.
    ASSERT_TRUE(waitFor([&] { return web->picture() && !web->isLoading() && !findByTag(page->view(), MYWebViewController::kLoadingCoverTag); }, 30))
        << "the terms page did not load";
    // The page's own text: dark pixels inside the web view (WebKit may paint the page after
    // its load has finished: a later snapshot brings it).
    const ui::Rect area = frameInWindow(*web);
    ui::ImagePtr shown;
    auto darkPixels = [&] {
        shown = shownPicture();
        int dark = 0;
        if (!shown) return dark;
        for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); y += 2)
            for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); x += 2)
                dark += (shown->pixel(x, y) & 0xFF) < 80 ? 1 : 0;
        return dark;
    };
    const bool text = waitFor([&] { return darkPixels() > 100; }, 30);
    writePicture(shown, "window-web", "terms");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(drawnWhereTheTreeSays(*shown, *web)) << "the page is not drawn in the window";
    EXPECT_TRUE(text) << "no text of the page shows";
}

TEST_F(WebPageWindowTest, VideoViewsStillDrawOnceWebKitRuns) {
    launch();
    ASSERT_TRUE(ui::GLContext::create()) << "no OpenGL ES before WebKit";
    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 416));
    web->loadHTMLString("<p>web</p>", "");
    ASSERT_TRUE(waitFor([&] { return web->picture() != nullptr; }, 30));
    EXPECT_TRUE(ui::GLContext::create()) << "OpenGL ES contexts are no longer made once WebKit runs";
}

}  // namespace
