// The application's bundle pictures, drawn by code: one table of entries, each a file name,
// a size in pixels and its frames. A ".png" entry has one frame; a ".gif" entry has several,
// each with its delay. New pictures are new rows of pictureTable() (PictureTable.cpp),
// usually built from the painters of Painters.h and the figures of Figures.h.
#pragma once

#include "platform/ui/Canvas.h"

#include <functional>
#include <string>
#include <vector>

namespace pictures {

using Painter = std::function<void(ui::Canvas&)>;

struct Frame {
    double delay = 0;  // seconds; GIF frames only (stored in hundredths)
    Painter paint;
};

struct Picture {
    std::string file;  // "name.png", "name.jpg" or "name.gif"
    int width = 0;
    int height = 0;
    std::vector<Frame> frames;

    bool isGif() const;
};

// A still picture (PNG).
Picture still(std::string file, int width, int height, Painter paint);
// An animated picture (GIF), frames in order with their delays.
Picture animated(std::string file, int width, int height, std::vector<Frame> frames);

// Every picture the application ships, in a fixed order.
const std::vector<Picture>& pictureTable();

// The application shell's rows of the table (ShellPictures.cpp).
void addShellPictures(std::vector<Picture>& table);
// The account screens' rows (AccountPictures.cpp).
void addAccountPictures(std::vector<Picture>& table);
// The room screen's rows (RoomPictures.cpp).
void addRoomPictures(std::vector<Picture>& table);
// The room's user list, card and private chat rows (RoomUsersPictures.cpp).
void addRoomUsersPictures(std::vector<Picture>& table);
// The room's gift pictures (GiftPictures.cpp).
void addGiftPictures(std::vector<Picture>& table);
// The hall's rows (HallPictures.cpp).
void addHallPictures(std::vector<Picture>& table);
// The recharge centre's and the purse's rows (PursePictures.cpp).
void addPursePictures(std::vector<Picture>& table);
// The golden-egg game's rows (EggPictures.cpp).
void addEggPictures(std::vector<Picture>& table);
// The show wall's rows (ShowWallPictures.cpp).
void addShowWallPictures(std::vector<Picture>& table);

}  // namespace pictures
