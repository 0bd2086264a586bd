/*
 * Builds the account screens' text field and ties it to the in-app keyboard, adding the keyboard
 * extension once the other settings are made.
 */
#include "account/login/LMAccountInput.h"

#include "textinput/iFlyInputUtil.h"
#include "platform/ui/Font.h"

namespace LMAccountInput {

std::shared_ptr<XXYTextField> makeTextField(const ui::Rect& frame, double fontSize, ui::TextFieldDelegate* delegate) {
    auto field = std::make_shared<XXYTextField>(frame);
    field->setFont(ui::Font::system(fontSize));
    field->setBorderStyle(ui::TextBorderStyle::None);
    field->setTextColor(ui::Color::grayColor());
    field->setDelegate(delegate);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->addTextFieldExtension();
    return field;
}

// One keyboard view serves the fields, so this must run each time another field is about to be
// edited.
void moveKeyboardTo(ui::TextField& field) { iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&field); }

}  // namespace LMAccountInput
