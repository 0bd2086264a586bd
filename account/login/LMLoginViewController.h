// The login screen: an own account (name or numeric id and password), or a login through
// QQ, Chirplet, Twitter or Facebook; pushes the registration screen. Always the root of a
// navigation stack presented modally; made with a login type (0 normal, 1 adding an
// account: the fields then start empty). The account manager's answers arrive as
// OnLoginWithType. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "textinput/XXYTextField.h"

#include <memory>

class LMLoginViewController : public LMHallBaseViewController {
public:
    // Outside logins: the loading view gives way to the time-out tip after these seconds
    // when no answer came.
    static constexpr double kQQTimeout = 10;
    static constexpr double kChirpletTimeout = 10;
    static constexpr double kFacebookTimeout = 30;
    static constexpr double kFormSlide = 0.5;

    LMLoginViewController();
    explicit LMLoginViewController(int viewType);
    ~LMLoginViewController() override;

    int viewType() const { return viewType_; }
    int type() const { return viewType_; }
    XXYTextField* nameTextField() const { return nameTextField_.get(); }
    XXYTextField* passwordTextField() const { return passwordTextField_.get(); }
    ui::View* theContentView() const { return theContentView_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    // Buttons.
    void loginAction();
    void registerAction();
    void txLoginAction();
    void chirpletLoginAction();
    void ttLoginAction();
    void fbLoginAction();
    // The outside-login time-out.
    void removeLoadViews();

    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void keyboardWillHide();

private:
    double rootHeight() const;
    void moveContentTo(double y);
    void startOutsideLogin(double timeout);

    int viewType_ = 0;
    std::shared_ptr<XXYTextField> nameTextField_;
    std::shared_ptr<XXYTextField> passwordTextField_;
    std::shared_ptr<ui::View> theContentView_;
    foundation::OwnerToken token_;
};
