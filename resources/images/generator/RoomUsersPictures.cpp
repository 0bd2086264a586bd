// The room's user list, user card and private chat pictures: the row line and selection,
// the camera and sex icons, the close and card buttons and the chat-list mark.
#include "resources/images/generator/Painters.h"

namespace pictures {

void addRoomUsersPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    using ui::Canvas;
    using ui::Color;
    using ui::Rect;
    const Color sky = Color::rgb255(160, 215, 255);
    const Color white = Color::whiteColor();

    add(still("userListcellLine.png", 270, 1, solid(Color::white(1, 0.25))));
    add(still("cellbackView.png", 270, 67, roundedBox(Color::rgb(1, 1, 1, 0.12), 4)));
    add(still("chatCellTag.png", 15, 15, layered({disc(sky), [](Canvas& canvas) {
                                                      canvas.setFillColor(Color::rgb255(30, 28, 44));
                                                      canvas.fillRect(Rect(6, 4, 3, 7));
                                                  }})));
    add(still("Icon_user_photo.png", 20, 20, layered({roundedBox(Color::rgb255(70, 150, 220), 4), [](Canvas& canvas) {
                                                          canvas.setFillColor(Color::whiteColor());
                                                          canvas.fillEllipse(Rect(6, 6, 8, 8));
                                                      }})));
    add(still("Icon_sex_female.png", 20, 20, disc(Color::rgb255(236, 84, 150), white)));
    add(still("Icon_sex_male.png", 20, 20, disc(Color::rgb255(60, 130, 230), white)));
    add(still("closebutton.png", 38, 38, layered({disc(Color::rgb(0, 0, 0, 0.5)), [](Canvas& canvas) {
                                                      canvas.setStrokeColor(Color::whiteColor());
                                                      canvas.setLineWidth(3);
                                                      canvas.beginPath();
                                                      canvas.moveTo(ui::Point{12, 12});
                                                      canvas.lineTo(ui::Point{26, 26});
                                                      canvas.moveTo(ui::Point{26, 12});
                                                      canvas.lineTo(ui::Point{12, 26});
                                                      canvas.strokePath();
                                                  }})));
    add(still("giftbutton.png", 25, 25, layered({roundedBox(Color::rgb255(236, 84, 120), 5), heart(white)})));
    add(still("messagebutton.png", 25, 25, layered({roundedBox(Color::rgb255(60, 170, 110), 5), bubble(white, 3, false)})));
    add(still("reportButton.png", 25, 25, roundedBox(Color::rgb255(250, 190, 50), 5, white, 2)));
}

}  // namespace pictures
