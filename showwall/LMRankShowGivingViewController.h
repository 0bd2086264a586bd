// Giving roses from one's own stock to a space's owner: the first place's roses and the
// user's remaining ones from the service, the count capped by what is left, one giving at
// a time. Main thread.
#pragma once

#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "textinput/XXYTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <string>

class LMRankShowGivingViewController : public LMHallBaseViewController, public LMOtherWebClientDelegate {
public:
    static constexpr int kContentTag = 10100;
    static constexpr int kBadgeTag = 10101;
    static constexpr int kRulesTag = 1110;

    // The text an edit of `range` with `replacement` would make.
    static std::string textAfterEdit(const std::string& text, foundation::Utf16Range range,
                                     const std::string& replacement);

    LMRankShowGivingViewController();
    ~LMRankShowGivingViewController() override;

    // Set by the opener: the recipient's user id.
    std::string spaceId;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<XXYTextField>& userIdTextField() const { return userIdTextField_; }
    const std::shared_ptr<XXYTextField>& flowerNumTextField() const { return flowerNumTextField_; }
    const std::shared_ptr<ui::Label>& flowerCountLabel() const { return flowerCountLabel_; }
    const std::shared_ptr<ui::Label>& flowerOneLabel() const { return flowerOneLabel_; }
    const foundation::Json& userInfoDic() const { return userInfoDic_; }
    bool isGiving() const { return giving_; }

    void submitbutton();
    void moreFunctionList();
    void hideKeyKeyboard();
    void startAnimation();

    void OnGetUserFlowerInfo(const foundation::Json& reply) override;
    void OnGetUserFlowerGiveRose(const foundation::Json& reply) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, foundation::Utf16Range range,
                                                const std::string& replacement) override;

private:
    std::shared_ptr<XXYTextField> userIdTextField_;
    std::shared_ptr<XXYTextField> flowerNumTextField_;
    std::shared_ptr<ui::Label> flowerCountLabel_;
    std::shared_ptr<ui::Label> flowerOneLabel_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> badge_;
    std::shared_ptr<ui::TextView> rulesView_;
    foundation::Json userInfoDic_ = foundation::Json::object();
    bool giving_ = false;
};
