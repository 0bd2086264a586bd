/*
 * Builds the account screens' text field with its look and behaviour set before it is handed out,
 * so callers add just what differs. Moving the keyboard does nothing here, whichever field is
 * passed.
 */
#include "account/LMAccountInput.h"

#include "platform/ui/Font.h"

namespace LMAccountInput {

std::shared_ptr<ui::TextField> makeTextField(const ui::Rect& frame, double fontSize, ui::TextFieldDelegate* delegate) {
    auto field = std::make_shared<ui::TextField>(frame);
    field->setFont(ui::Font::system(fontSize));
    field->setBorderStyle(ui::TextBorderStyle::None);
    field->setTextColor(ui::Color::grayColor());
    field->setDelegate(delegate);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    return field;
}

void moveKeyboardTo(ui::TextField&) {}

}  // namespace LMAccountInput
