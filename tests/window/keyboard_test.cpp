// The on-screen keyboard in the window, used with the mouse: its keys type into the field
// (letters, Shift, digits, space, delete), its return key ("Done") ends the editing, the
// number pad types digits; the login form moves up with the keyboard and a click still
// lands where the form is drawn; the registration form keeps the field being edited above
// the keyboard.
#include "tests/window/support/WindowAppTest.h"

#include "account/login/LMLoginViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layer.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "textinput/XXYTextField.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

// No pushes of the world: their strip tip would cover the upper fields for a while.
class KeyboardWindowTest : public QuietWorldAppTest {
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

namespace {

class LoginKeyboardWindowTest : public KeyboardWindowTest {};

// The form moves up as the keyboard comes (by the screen's rule); while it slides it takes
// no clicks, and once it stands every click lands on what the window shows there: a person
// who aims at the password field as drawn edits it, and logs in with the keyboard's keys
// and the login button.
TEST_F(LoginKeyboardWindowTest, ClicksLandWhereTheMovedFormIsDrawn) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    ui::TextField& name = *login->nameTextField();
    ui::TextField& password = *login->passwordTextField();
    ui::View* send = findByTitle(login->view(), "登录");
    ASSERT_TRUE(send);
    const ui::Point passwordBefore = centreInWindow(password);

    ASSERT_TRUE(click(name));
    // Sliding: a click where the password field was drawn before lands on nothing.
    pass(0.1);
    const size_t loginsBefore = service().received("gateway").size();
    click(passwordBefore);
    EXPECT_TRUE(name.isFirstResponder());
    EXPECT_FALSE(password.isFirstResponder());
    pass(0.6);
    EXPECT_EQ(service().received("gateway").size(), loginsBefore) << "a click during the slide logged in";

    // Standing: the form is drawn where its fields take clicks.
    EXPECT_LT(centreInWindow(password).y, passwordBefore.y) << "the form did not move up";
    const ui::ImagePtr shown = shownPicture();
    writePicture(shown, "window-keyboard", "login-moved-form");
    EXPECT_TRUE(drawnWhereTheTreeSays(*shown, password));
    EXPECT_TRUE(drawnWhereTheTreeSays(*shown, *send));
    EXPECT_TRUE(frameInWindow(*send).maxY() <= window().keyboard().frame().minY()) << "the keyboard covers 登录";

    clickKeys({"123", "1", "0", "0", "8", "6"});
    EXPECT_TRUE(click(password));
    EXPECT_TRUE(password.isFirstResponder());
    clickKeys({"S", "E", "C", "R", "E", "T"});
    EXPECT_EQ(name.text(), "10086");
    EXPECT_EQ(password.text(), "secret");
    EXPECT_TRUE(click(*send));
    EXPECT_TRUE(waitFor([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); })) << "no login";
}

class RegisterKeyboardWindowTest : public KeyboardWindowTest {
protected:
    LMRegisterViewController* openRegister() {
        if (!openLogin()) return nullptr;
        ui::View* button = findByTitle(window(), "注册");
        if (!button) return nullptr;
        click(*button);
        pass(1);
        return dynamic_cast<LMRegisterViewController*>(top());
    }
    // Shown, and wholly above the keyboard.
    bool aboveKeyboard(ui::View& view) {
        return isShown(view) && frameInWindow(view).maxY() <= window().keyboard().frame().minY();
    }
};

// The keyboard covers the lower half of the form: dragging the form up brings the lower
// fields above it while the field being edited keeps the keyboard; the mobile number's
// number pad types digits and has no return key, and the computer's keys type no letters
// there; each field clicked lies above the keyboard.
TEST_F(RegisterKeyboardWindowTest, LowerFieldsComeAboveTheKeyboard) {
    launch();
    LMRegisterViewController* form = openRegister();
    ASSERT_TRUE(form);
    XXYTextField& name = *form->nameTextField();
    XXYTextField& phone = *form->phoneTextField();
    ASSERT_TRUE(click(name));
    pass(0.8);
    ASSERT_TRUE(name.isFirstResponder());
    EXPECT_FALSE(aboveKeyboard(phone));
    clickKeys({"A", "B", "C"});

    dragPointer({160, 220}, {160, 100}, 0.5, 12);
    pass(3);  // the form glides on after the drag; a click while it glides only stops it
    EXPECT_TRUE(name.isFirstResponder()) << "scrolling the form ended the editing";
    EXPECT_TRUE(window().keyboard().isVisible());
    ASSERT_TRUE(aboveKeyboard(phone)) << ui::toString(frameInWindow(phone));
    writePicture(shownPicture(), "window-keyboard", "register-scrolled");

    ASSERT_TRUE(click(phone));
    pass(0.8);
    ASSERT_TRUE(phone.isFirstResponder());
    EXPECT_TRUE(aboveKeyboard(phone));
    EXPECT_FALSE(findByTitle(*window().keyboard().view(), "Done")) << "the number pad has no return key";
    clickKeys({"1", "3", "8", "←", "9", "0"});
    EXPECT_EQ(phone.text(), "1390");
    // The computer's keys type only what the number pad has keys for.
    typeKeys("a5-b7 .+");
    EXPECT_EQ(phone.text(), "139057");
    writePicture(shownPicture(), "window-keyboard", "register-number-pad");

    for (ui::TextField* field : {static_cast<ui::TextField*>(form->vcodeTextField()),
                                 static_cast<ui::TextField*>(form->nickNameTextField()),
                                 static_cast<ui::TextField*>(form->confirmPasswordTextField())}) {
        ASSERT_TRUE(click(*field));
        pass(0.8);
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_TRUE(aboveKeyboard(*field)) << ui::toString(frameInWindow(*field));
    }
    EXPECT_EQ(name.text(), "abc");
}

// While the form scrolls to the field being edited, a click aimed at another field as it is
// drawn at that moment lands in no third field (the scrolling form takes no clicks); once the
// form stands, the click edits the field aimed at.
TEST_F(RegisterKeyboardWindowTest, AClickOnAFieldAsDrawnLandsInNoOtherField) {
    launch();
    LMRegisterViewController* form = openRegister();
    ASSERT_TRUE(form);
    ui::TableView& table = *form->tableView();
    const std::vector<ui::TextField*> fields = {form->nameTextField(), form->passwordTextField(),
                                                form->confirmPasswordTextField(), form->nickNameTextField(),
                                                form->phoneTextField(), form->vcodeTextField()};
    const auto editing = [&] {
        for (ui::TextField* field : fields)
            if (field->isFirstResponder()) return field;
        return static_cast<ui::TextField*>(nullptr);
    };
    // The field's centre where the window draws it now (the scrolling table's drawn offset).
    const auto drawnCentre = [&](ui::TextField& field) {
        ui::Point at = centreInWindow(field);
        at.y -= table.layer().presentation().bounds.origin.y - table.bounds().origin.y;
        return at;
    };
    ASSERT_TRUE(click(*fields[0]));
    pass(0.8);
    // A field the person can aim at: drawn inside the form's visible part.
    const auto aimable = [&](ui::TextField& field) {
        return isShown(field) && frameInWindow(table).contains(drawnCentre(field));
    };
    size_t clicked = 0;
    for (size_t target : {3u, 4u, 5u, 2u, 3u, 1u, 4u}) {
        SCOPED_TRACE(target);
        ui::TextField* before = editing();
        ASSERT_TRUE(before);
        if (!aimable(*fields[target])) continue;
        ++clicked;
        // The previous click's scroll still runs.
        click(drawnCentre(*fields[target]));
        EXPECT_TRUE(editing() == before || editing() == fields[target]);
        pass(0.1);
        ui::TextField* now = editing();
        click(drawnCentre(*fields[target]));
        EXPECT_TRUE(editing() == now || editing() == fields[target]) << "a click during the scroll";
        pass(0.8);
        if (editing() != fields[target] && aimable(*fields[target])) click(drawnCentre(*fields[target]));
        pass(0.8);
        EXPECT_EQ(editing(), fields[target]);
    }
    EXPECT_GE(clicked, 4u);
}

}  // namespace

namespace {

class KitKeyboardWindowTest : public KeyboardWindowTest {};

// With the in-app input method chosen, the fields show the kit's keyboard and its tool bar:
// its keys type, its delete key deletes, and 完成 on the tool bar ends the editing.
TEST_F(KitKeyboardWindowTest, ItsKeysTypeAndItsDoneEndsTheEditing) {
    foundation::UserDefaults::standard().setBool("inputMethod", true);
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    ui::TextField& name = *login->nameTextField();
    ASSERT_TRUE(click(name));
    pass(0.6);
    ASSERT_TRUE(name.isFirstResponder());
    ASSERT_TRUE(window().keyboard().view());
    clickKeys({"a", "b", "c", "删除", "空格", "x"});
    EXPECT_EQ(name.text(), "ab x");
    writePicture(shownPicture(), "window-keyboard", "kit-keyboard");
    clickKeys({"完成"});
    pass(0.6);
    EXPECT_FALSE(name.isFirstResponder());
    EXPECT_FALSE(window().keyboard().isVisible());
}

}  // namespace
