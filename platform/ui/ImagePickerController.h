// A stand-in for the platform's image picker. The photo library (and the saved-photos
// album) is the folder foundation::paths::photoAlbum(), shown as a grid of its pictures in
// name order with a cancel button; the camera is never available. Picking a picture hands
// the delegate the picture and, when editing is allowed, its centred square crop. The
// picker does not dismiss itself. Main thread.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Button;
class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

struct ImagePickerMediaInfo {
    ImagePtr originalImage;
    ImagePtr editedImage;  // null unless editing is allowed
    std::filesystem::path referencePath;
};

// Not owned by the picker.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                                    const ImagePickerMediaInfo&) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public ViewController {
public:
    static constexpr int kCancelButtonTag = 9801;
    static constexpr int kFirstPhotoTag = 9810;  // the photo buttons, in grid order
    static constexpr double kThumbnailSize = 75;

    ImagePickerController();
    ~ImagePickerController() override;

    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    // The centred square of the picture, its side the shorter one.
    static ImagePtr squareCrop(const Image& image);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    // A source that is not available is refused (the type stays).
    void setSourceType(ImagePickerSourceType type);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    ImagePickerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }

    // The pictures offered, read when the view loads (files that do not decode are left out).
    const std::vector<std::filesystem::path>& photoPaths() const { return paths_; }

    void loadView() override;
    // What a tap on a photo or on the cancel button does; an index past the end does nothing.
    void pickPhotoAtIndex(size_t index);
    void cancel();

private:
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    ImagePickerControllerDelegate* delegate_ = nullptr;
    std::vector<std::filesystem::path> paths_;
    std::vector<ImagePtr> images_;
};

}  // namespace ui
