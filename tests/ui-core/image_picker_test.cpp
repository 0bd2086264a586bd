// The image picker stand-in: its sources, the album folder it offers, picking with and
// without editing, and cancel.
#include "platform/ui/ImagePickerController.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ui;

namespace {

// Copies every reported pick and counts cancels, but never dismisses the picker, so a test can go
// on using the same picker after a pick.
class Recorder : public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                            const ImagePickerMediaInfo& info) override {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
    std::vector<ImagePickerMediaInfo> picked;
    int cancels = 0;
};

// Paints the blue ground first and the 4-pixel red stripe over it. Where the stripe ends up after
// a crop tells which columns were kept.
ImagePtr filled(double width, double height) {
    Canvas canvas(Size{width, height});
    canvas.setFillColor(Color::rgb255(10, 120, 200));
    canvas.fillRect(Rect(0, 0, width, height));
    // A red stripe down the left edge shows which part a crop kept.
    canvas.setFillColor(Color::rgb255(255, 0, 0));
    canvas.fillRect(Rect(0, 0, 4, height));
    return canvas.makeImage();
}

class ImagePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
    }
    // The album folder is created first because it may not exist yet. A failed ASSERT in this
    // helper ends only the helper, not the test that called it.
    void save(const std::string& name, const ImagePtr& image) {
        std::filesystem::create_directories(foundation::paths::photoAlbum());
        ASSERT_TRUE(image->writePNG((foundation::paths::photoAlbum() / name).string()));
    }
    // Sets the delegate and the editing flag before presenting, then lets the driver settle so
    // that the photo views can be found by tag. Tests save their album files before calling this,
    // since the picker lists what the folder holds.
    std::shared_ptr<ImagePickerController> present(bool editing) {
        auto picker = std::make_shared<ImagePickerController>();
        picker->setDelegate(&recorder);
        picker->setAllowsEditing(editing);
        root->presentViewController(picker, false);
        driver->settle();
        return picker;
    }

    lumora::testing::TestHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::unique_ptr<TestDriver> driver;
    Recorder recorder;
};

TEST_F(ImagePickerTest, OnlyTheLibraryAndTheAlbumAreAvailable) {
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::SavedPhotosAlbum));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    ImagePickerController picker;
    picker.setSourceType(ImagePickerSourceType::Camera);
    EXPECT_EQ(picker.sourceType(), ImagePickerSourceType::PhotoLibrary);
}

// The side is the shorter edge and the surplus is cut equally from both ends of the longer one. At
// 120 x 80, 40 columns go, 20 on each side, which takes the 4-pixel stripe with them. At 80 x 120
// only rows go, so the stripe stays.
TEST_F(ImagePickerTest, SquareCropsKeepTheMiddle) {
    const struct {
        double width, height, side;
        bool stripeKept;
    } cases[] = {{120, 80, 80, false}, {80, 120, 80, true}, {50, 50, 50, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const ImagePtr crop = ImagePickerController::squareCrop(*filled(c.width, c.height));
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->pixelWidth(), static_cast<int>(c.side));
        EXPECT_EQ(crop->pixelHeight(), static_cast<int>(c.side));
        // Samples column 1, inside the stripe, at half height, and masks the alpha out so that
        // only the colour is compared with pure red.
        EXPECT_EQ((crop->pixel(1, static_cast<int>(c.side / 2)) & 0x00FFFFFFu) == 0x00FF0000u, c.stripeKept);
    }
}

TEST_F(ImagePickerTest, OffersTheAlbumInNameOrderAndHandsThePick) {
    // Saved in reverse order, so that the expected order must come from the names and not from the
    // order of writing.
    save("IMG_0002.png", filled(120, 80));
    save("IMG_0001.png", filled(40, 40));
    {
        // The inner scope closes the stream, which puts the text on disk before the picker reads
        // the folder.
        std::ofstream broken(foundation::paths::photoAlbum() / "IMG_0003.png");
        broken << "not a picture";
    }
    auto picker = present(true);
    ASSERT_EQ(picker->photoPaths().size(), 2u) << "a file that does not decode is left out";
    EXPECT_EQ(picker->photoPaths()[0].filename(), "IMG_0001.png");
    EXPECT_EQ(picker->photoPaths()[1].filename(), "IMG_0002.png");

    // Photo views are tagged from kFirstPhotoTag upwards by index, so adding 1 reaches the second
    // path, IMG_0002.png.
    View* second = driver->findByTag(ImagePickerController::kFirstPhotoTag + 1);
    ASSERT_TRUE(second);
    ASSERT_TRUE(driver->tap(*second));
    ASSERT_EQ(recorder.picked.size(), 1u);
    const ImagePickerMediaInfo& info = recorder.picked[0];
    EXPECT_EQ(info.referencePath.filename(), "IMG_0002.png");
    EXPECT_EQ(info.originalImage->pixelWidth(), 120);
    ASSERT_TRUE(info.editedImage);
    EXPECT_EQ(info.editedImage->pixelWidth(), 80);
    EXPECT_EQ(info.editedImage->pixelHeight(), 80);
    // Recorder leaves the picker up, so it is still the presented controller here. The cancel tap
    // further down depends on that.
    EXPECT_EQ(root->presentedViewController(), picker.get()) << "the delegate dismisses it";

    picker->pickPhotoAtIndex(5);
    EXPECT_EQ(recorder.picked.size(), 1u) << "past the end nothing happens";
    ASSERT_TRUE(driver->tap(*driver->findByTag(ImagePickerController::kCancelButtonTag)));
    EXPECT_EQ(recorder.cancels, 1);
}

TEST_F(ImagePickerTest, WithoutEditingOnlyTheOriginalAndAnEmptyAlbum) {
    save("IMG_0001.png", filled(30, 60));
    auto picker = present(false);
    // Picks by index without a tap; the delegate hears of it just the same.
    picker->pickPhotoAtIndex(0);
    ASSERT_EQ(recorder.picked.size(), 1u);
    EXPECT_FALSE(recorder.picked[0].editedImage);
    EXPECT_EQ(recorder.picked[0].originalImage->pixelHeight(), 60);

    // With the folder gone, a fresh picker that only loads its view must list nothing rather than
    // fail.
    std::filesystem::remove_all(foundation::paths::photoAlbum());
    ImagePickerController empty;
    empty.loadView();
    EXPECT_TRUE(empty.photoPaths().empty());
}

}  // namespace
