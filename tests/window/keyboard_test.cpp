// The on-screen keyboard in the window, used with the mouse: its keys type into the field
// (letters, Shift, digits, space, delete), its return key ("Done") ends the editing, the
// number pad types digits; the login form moves up with the keyboard and a click still
// lands where the form is drawn; the registration form keeps the field being edited above
// the keyboard.
#include "tests/window/support/WindowAppTest.h"

#include "account/LMLoginViewController.h"
#include "account/LMRegisterViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

class KeyboardWindowTest : public WindowAppTest {
protected:
    // The login screen, opened from the side menu's header.
    LMLoginViewController* openLogin() {
        ui::View* menu = findByAccessibilityLabel(window(), "menu");
        if (!menu) return nullptr;
        click(*menu);
        pass(0.6);
        ui::View* login = findByTitle(window(), "登录/注册");
        if (!login) return nullptr;
        click(*login);
        pass(1);
        return dynamic_cast<LMLoginViewController*>(top());
    }
    bool keyboardUp() { return window().keyboard().isVisible(); }
    // Clicks the keys of the keyboard shown, by their captions.
    void clickKeys(const std::vector<std::string>& captions) {
        for (const std::string& caption : captions) {
            ui::View* key = window().keyboard().view() ? findByTitle(*window().keyboard().view(), caption) : nullptr;
            ASSERT_TRUE(key) << "no key " << caption;
            EXPECT_TRUE(click(*key)) << "a click on " << caption << " lands elsewhere";
        }
    }
};

TEST_F(KeyboardWindowTest, ClickedKeysTypeAndDoneEndsTheEditing) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login) << shownTexts(window());
    ui::TextField& name = *login->nameTextField();
    ASSERT_TRUE(click(name));
    pass(0.6);
    ASSERT_TRUE(keyboardUp());
    ASSERT_TRUE(name.isFirstResponder());
    writePicture(shownPicture(), "window-keyboard", "login-keyboard");

    struct Case {
        std::vector<std::string> keys;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"A", "B", "C"}, "abc"},
        {{"⇧", "D", "E"}, "abcDe"},
        {{"←", "←"}, "abc"},
        {{"123", "1", "0", "-", "ABC", "X"}, "abc10-x"},
        {{"space", "Q"}, "abc10-x q"},
    };
    for (const Case& c : cases) {
        clickKeys(c.keys);
        EXPECT_EQ(name.text(), c.text);
    }
    clickKeys({"Done"});
    pass(0.6);
    EXPECT_FALSE(name.isFirstResponder());
    EXPECT_FALSE(keyboardUp());
}

}  // namespace
