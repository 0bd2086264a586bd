// Bundle pictures by name, the program's stretchable backgrounds, and resized or tinted
// copies of images. Main thread.
#pragma once

#include "platform/ui/Image.h"

#include <string>

// UIImage(LMImageCategory): class methods.
namespace LMImageCategory {

// The bundle picture "<name>.png" through the cached named lookup; null for an empty name.
ui::ImagePtr imageWithName(const std::string& name);
// The bundle file "<name>.<type>" read now (not cached); null when either is empty or there
// is no such file.
ui::ImagePtr imageWithName(const std::string& name, const std::string& type);
// As above, made stretchable with the caps; null for an empty name or a missing file.
ui::ImagePtr imageWithName(const std::string& name, const std::string& type, int liftCapWidth, int topCapHeight);

ui::ImagePtr imageTextFieldBG();
ui::ImagePtr imageNavItemRightGray();
ui::ImagePtr imageNavItemRightRed();
ui::ImagePtr imageYellowMiddle();
ui::ImagePtr imageYellowMax();
ui::ImagePtr imageWitheMax();
ui::ImagePtr imageWitheBox40_41();
ui::ImagePtr imageWitheInput();
ui::ImagePtr imageWitheBox();
ui::ImagePtr imageBGSendChatInput();
ui::ImagePtr imageWithRedMAX();
ui::ImagePtr imageWithInputMin();
ui::ImagePtr imageWithBlueLineEdge();
ui::ImagePtr imageWithMoreBG();
ui::ImagePtr imageWithWhiteBoxMax();
ui::ImagePtr imageLock();

}  // namespace LMImageCategory

// UIImage(UIImage_Additions): new images of a target size (w, h) drawn at scale 1; on a
// screen whose mode is exactly 640 x 960 pixels the target is doubled first.
namespace UIImage_Additions {

// Aspect fit, centred; the rest transparent.
ui::ImagePtr scaleImagetoSize(const ui::Image& image, ui::Size size);
// Aspect fill, centred: the overhang cut equally on both sides.
ui::ImagePtr cutImagetoSize(const ui::Image& image, ui::Size size);
// Aspect fill anchored at the top left: the overhang cut on the right or at the bottom.
ui::ImagePtr topLeftImagetoSize(const ui::Image& image, ui::Size size);
// Stretched to the size.
ui::ImagePtr stretchImagetoSize(const ui::Image& image, ui::Size size);
// Same pixel size, opaque, from the red channel drawn over black: each pixel becomes
// (red r, green r, blue 0).
ui::ImagePtr grayImage(const ui::Image& image);

}  // namespace UIImage_Additions
