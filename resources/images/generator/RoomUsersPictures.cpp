// The room's user list, user card and private chat pictures: the row line and selection,
// the camera and sex icons, the close and card buttons and the chat-list mark.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

namespace pictures {

void addRoomUsersPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    using ui::Color;
    const Color sky = Color::rgb255(160, 215, 255);
    const Color white = Color::whiteColor();

    add(still("userListcellLine.png", 270, 1, solid(Color::white(1, 0.25))));
    add(still("cellbackView.png", 270, 67, roundedBox(Color::rgb(1, 1, 1, 0.12), 4)));
    add(still("chatCellTag.png", 15, 15, badge(sky, chevron(Color::rgb255(30, 28, 44), Direction::Right), 0.8)));
    add(still("Icon_user_photo.png", 20, 20, tile(Color::rgb255(70, 150, 220), videoCamera(white), 0.72, 0.2)));
    add(still("Icon_sex_female.png", 20, 20, badge(Color::rgb255(236, 84, 150), femaleSign(white), 0.66)));
    add(still("Icon_sex_male.png", 20, 20, badge(Color::rgb255(60, 130, 230), maleSign(white), 0.62)));
    add(still("closebutton.png", 38, 38, layered({centred(discBack(Color::rgb(0, 0, 0, 0.5))), centred(cross(white), 0.5)})));
    // The card's three buttons: give a gift, write a message, report the user.
    add(still("giftbutton.png", 25, 25, tile(Color::rgb255(236, 84, 120), giftBox(white, Color::rgb255(255, 214, 90)), 0.8)));
    add(still("messagebutton.png", 25, 25, tile(Color::rgb255(60, 170, 110), speechBubble(white, Color::rgb255(60, 170, 110)), 0.8)));
    add(still("reportButton.png", 25, 25, tile(Color::rgb255(250, 170, 40), flag(Color::rgb255(226, 50, 60)), 0.74)));
    // The report screen's reason box: light under the typed text (given black), a near-black
    // band along its bottom under the grey counter.
    add(still("BG_reportTextView_input.png", 290, 68,
              writingBox(Color::rgb255(252, 252, 253), Color::rgb255(190, 190, 200), Color::rgb255(12, 12, 18), 26)));
}

}  // namespace pictures
