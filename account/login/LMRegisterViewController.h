// The registration screen: user name, password twice, nickname, mobile number and the
// captcha picture of the passport service; checks the form in a fixed order, sends it
// through the account manager and goes on to the success screen with the new id. The
// captcha picture and the cookie its answer set are loaded on a background queue shared by
// every such screen and handed to the main thread together; leaving the screen never waits
// for a load, whose result is then dropped. With isFinish set (before it loads) the screen is
// the root of a modal stack and gets a finish button. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "textinput/XXYTextField.h"
#include "platform/foundation/HttpClient.h"
#include "platform/ui/TableView.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ImageView;
}

class LMRegisterViewController : public LMHallBaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr int kRows = 6;
    static constexpr double kRowHeight = 40;
    static constexpr int kCaptchaPictureTag = 1100;
    static constexpr double kCaptchaTimeout = 3;
    static constexpr double kTipDistance = 30;
    static constexpr double kFormSlide = 0.5;

    LMRegisterViewController();
    ~LMRegisterViewController() override;

    bool isFinish() const { return isFinish_; }
    void setIsFinish(bool on) { isFinish_ = on; }

    XXYTextField* nameTextField() const { return fields_[0].get(); }
    XXYTextField* passwordTextField() const { return fields_[1].get(); }
    XXYTextField* confirmPasswordTextField() const { return fields_[2].get(); }
    XXYTextField* nickNameTextField() const { return fields_[3].get(); }
    XXYTextField* phoneTextField() const { return fields_[4].get(); }
    XXYTextField* vcodeTextField() const { return fields_[5].get(); }
    ui::TableView* tableView() const { return tableView_.get(); }
    ui::ImageView* vcodeImageView() const { return vcodeImageView_.get(); }
    const std::optional<foundation::HttpCookie>& httpCookie() const { return httpCookie_; }

    void viewDidLoad() override;
    void viewDidUnload() override;

    void registerAction();
    void showServicesTermsAction();
    void cancelTextField();
    void updateVcodeImage();
    void enterRegisterSucView(const std::string& idString);

    // The form's first failing check: its tip text, or nullopt when the form may be sent.
    // Fields in the order name, password, confirmation, nickname, captcha, mobile number.
    static std::optional<std::string> formError(const std::string& name, const std::string& password,
                                                const std::string& confirmation, const std::string& nickName,
                                                const std::string& vcode, const std::string& phone);

    bool implements(Selector selector) const override {
        return selector == Selector::OnRegisterResult || LMHallBaseViewController::implements(selector);
    }
    void OnRegisterResult(int64_t code, const std::optional<std::string>& errorMessage) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void keyboardWillShow(double keyboardHeight);
    void keyboardWillHide();

private:
    double tableHeight() const;
    void scrollFormTo(double offset);
    std::string textOf(int row) const;
    void captchaLoaded(ui::ImagePtr picture, std::optional<foundation::HttpCookie> cookie);

    bool isFinish_ = false;
    std::array<std::shared_ptr<XXYTextField>, kRows> fields_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> vcodeImageView_;
    std::optional<foundation::HttpCookie> httpCookie_;
    foundation::OwnerToken token_;
};
