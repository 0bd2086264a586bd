// The placeholder of a text view: shown while the text is empty, gone once typed, back
// after everything is deleted or the text is set empty; it takes the text view's font.
#include "platform/ui/PlaceholderTextView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

TEST(PlaceholderTextView, ShowsOnlyWhileTheTextIsEmpty) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    TestDriver driver(window);
    auto view = std::make_shared<PlaceholderTextView>(Rect(20, 50, 280, 128));
    view->setPlaceholder("reason");
    view->setFont(Font::system(14));
    window->addSubview(view);

    EXPECT_NE(driver.findByText("reason"), nullptr);
    EXPECT_DOUBLE_EQ(view->placeholderLabel()->font().pointSize(), 14);

    ASSERT_TRUE(view->becomeFirstResponder());
    driver.typeText("ab");
    EXPECT_EQ(view->displayedText(), "ab");
    EXPECT_EQ(driver.findByText("reason"), nullptr);

    view->deleteBackward();
    view->deleteBackward();
    EXPECT_NE(driver.findByText("reason"), nullptr);

    view->setText("x");
    EXPECT_EQ(driver.findByText("reason"), nullptr);
    view->setText("");
    EXPECT_NE(driver.findByText("reason"), nullptr);

    view->setPlaceholder("");
    EXPECT_FALSE(view->isShowingPlaceholder());
}

}  // namespace
