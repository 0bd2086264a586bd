/*
 * Shows the pictures of the album folder as a grid of buttons and reports the choice to a
 * delegate. loadView() fills two parallel lists, file paths and decoded images, and each photo
 * button keeps its index into them. A tap calls pickPhotoAtIndex(), which builds the info from
 * both lists at that index, and the cancel button calls cancel(). Without a delegate neither has
 * any effect.
 */
#include "platform/ui/ImagePickerController.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace ui {

namespace {

constexpr double kBarHeight = 44;
constexpr double kSpacing = 4;
// Four thumbnails of 75 points and five gaps of 4 take up 320 points.
constexpr int kColumns = 4;

}  // namespace

ImagePickerController::ImagePickerController() = default;

ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    return type == ImagePickerSourceType::PhotoLibrary || type == ImagePickerSourceType::SavedPhotosAlbum;
}

ImagePtr ImagePickerController::squareCrop(const Image& image) {
    const Size size = image.size();
    const double side = std::min(size.width, size.height);
    if (side <= 0) return nullptr;
    Canvas canvas(Size{side, side}, image.scale());
    // The negative offset pushes the surplus off both ends of the longer side: a 100 by 60 picture
    // has side 60 and is drawn at x = -20, losing 20 points left and right. The canvas has the
    // image's own scale, so no resolution is lost.
    canvas.drawImage(image, Point{-(size.width - side) / 2, -(size.height - side) / 2});
    return canvas.makeImage();
}

void ImagePickerController::setSourceType(ImagePickerSourceType type) {
    if (isSourceTypeAvailable(type)) sourceType_ = type;
}

void ImagePickerController::loadView() {
    const Rect screen = Screen::mainScreen().bounds();
    auto root = std::make_shared<View>(Rect(0, 0, screen.width(), screen.height()));
    root->setBackgroundColor(Color::whiteColor());

    // Emptied first, so that loading the view again does not list the pictures twice.
    paths_.clear();
    images_.clear();
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code form is used so that a folder that is missing or cannot be read gives an
    // empty grid instead of an exception.
    for (std::filesystem::directory_iterator it(foundation::paths::photoAlbum(), error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error)) files.push_back(it->path());
    // Directory order is unspecified; sorting fixes the grid order and so what each index means.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        if (ImagePtr image = Image::fromFile(file.string())) {
            // A path is stored only along with its decoded image, so one index fits both lists.
            paths_.push_back(file);
            images_.push_back(std::move(image));
        }

    auto bar = std::make_shared<View>(Rect(0, 0, screen.width(), kBarHeight));
    bar->setBackgroundColor(Color::rgb255(240, 240, 240));
    auto title = std::make_shared<Label>(Rect(0, 0, screen.width(), kBarHeight));
    title->setBackgroundColor(Color::clearColor());
    title->setTextAlignment(TextAlignment::Center);
    title->setFont(Font::boldSystem(17));
    title->setText("照片");
    bar->addSubview(title);
    auto cancelButton = std::make_shared<Button>(Rect(screen.width() - 70, 7, 60, 30));
    cancelButton->setTag(kCancelButtonTag);
    cancelButton->setTitle("取消");
    cancelButton->setTitleColor(Color::rgb255(0, 122, 255));
    cancelButton->addTarget(this, [this](Control&, const Event*) { cancel(); }, kControlEventTouchUpInside);
    bar->addSubview(cancelButton);
    root->addSubview(bar);

    auto grid = std::make_shared<ScrollView>(Rect(0, kBarHeight, screen.width(), screen.height() - kBarHeight));
    for (size_t i = 0; i < images_.size(); ++i) {
        // Index 5 falls in column 1 of row 1, so x and y are both 4 + 79 = 83.
        const double x = kSpacing + static_cast<double>(i % kColumns) * (kThumbnailSize + kSpacing);
        const double y = kSpacing + static_cast<double>(i / kColumns) * (kThumbnailSize + kSpacing);
        auto photo = std::make_shared<Button>(Rect(x, y, kThumbnailSize, kThumbnailSize));
        photo->setTag(kFirstPhotoTag + static_cast<int>(i));
        photo->setBackgroundImage(squareCrop(*images_[i]));
        photo->addTarget(this, [this, i](Control&, const Event*) { pickPhotoAtIndex(i); },
                         kControlEventTouchUpInside);
        grid->addSubview(photo);
    }
    // Rounds up: 5 pictures give (5 + 3) / 4 = 2 rows and a content height of 4 + 2 * 79 = 162.
    const size_t rows = (images_.size() + kColumns - 1) / kColumns;
    grid->setContentSize(Size{screen.width(), kSpacing + static_cast<double>(rows) * (kThumbnailSize + kSpacing)});
    root->addSubview(grid);
    setView(root);
}

void ImagePickerController::pickPhotoAtIndex(size_t index) {
    if (index >= images_.size()) return;
    ImagePickerMediaInfo info;
    info.originalImage = images_[index];
    if (allowsEditing_) info.editedImage = squareCrop(*images_[index]);
    info.referencePath = paths_[index];
    if (delegate_) delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::cancel() {
    if (delegate_) delegate_->imagePickerControllerDidCancel(*this);
}

}  // namespace ui
