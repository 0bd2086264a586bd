// Categories on images, fonts, views, labels, tables and the device.
#include "WidgetTestSupport.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "widgets/DeviceIdentity.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "widgets/ViewCategories.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/ui-core/XServer.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace widget_test;
using ui::Color;
using ui::Rect;
using ui::Size;

// Exercises the small static helpers that the widgets share, mostly through tables of cases, where
// each row holds an input and the values expected from it. The fixture adds nothing to WidgetTest:
// views go into its window, and driver->advance moves time on so that animations can be sampled
// part way or left to end. Two tests change the shared Screen and Device objects and put them back
// before they finish, because later tests read the same objects. The blur test also writes files
// under the fixture's home and runs an external program.
class CategoriesTest : public WidgetTest {};

TEST_F(CategoriesTest, BundlePicturesByName) {
    EXPECT_EQ(LMImageCategory::imageWithName(""), nullptr);
    EXPECT_EQ(LMImageCategory::imageWithName("no_such_picture"), nullptr);
    auto face = LMImageCategory::imageWithName("face01");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->size(), (Size{24, 24}));
    // The named lookup is cached; the typed one reads the file every time.
    EXPECT_EQ(LMImageCategory::imageWithName("face01"), face);
    // Held in a variable on purpose: while this picture is alive a second load cannot land on the
    // same address, so the inequality below really shows that two objects were made.
    auto typed = LMImageCategory::imageWithName("face01", "png");
    ASSERT_TRUE(typed);
    EXPECT_NE(typed, LMImageCategory::imageWithName("face01", "png"));

    const struct {
        const char* name;
        const char* type;
        bool found;
    } typedCases[] = {{"", "png", false}, {"face01", "", false}, {"no_such_picture", "png", false}, {"Icon_lock", "gif", false},
                      {"Icon_lock", "png", true}};
    // An empty type counts as not found even for face01, which exists as a png, and a wrong type
    // does not fall back to the png.
    for (const auto& c : typedCases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type);
        EXPECT_EQ(LMImageCategory::imageWithName(c.name, c.type) != nullptr, c.found);
        // *c.type is the first character of the type, so an empty string gives the terminating
        // zero and counts as false. The overload with two more numbers has to find the same
        // pictures as the short one.
        EXPECT_EQ(LMImageCategory::imageWithName(c.name, c.type, 5, 5) != nullptr, c.found && *c.type);
    }
}

TEST_F(CategoriesTest, NamedBackgroundsCarryTheirCaps) {
    // The factory functions are stored, not their results, so each picture is made inside the
    // loop, under the trace that names it.
    const struct {
        const char* what;
        std::function<ui::ImagePtr()> make;
        double left, top;
    } cases[] = {
        {"imageTextFieldBG", LMImageCategory::imageTextFieldBG, 10, 10},
        {"imageNavItemRightGray", LMImageCategory::imageNavItemRightGray, 10, 0},
        {"imageNavItemRightRed", LMImageCategory::imageNavItemRightRed, 10, 0},
        {"imageYellowMiddle", LMImageCategory::imageYellowMiddle, 10, 0},
        {"imageYellowMax", LMImageCategory::imageYellowMax, 10, 0},
        {"imageWitheMax", LMImageCategory::imageWitheMax, 10, 0},
        {"imageWitheBox40_41", LMImageCategory::imageWitheBox40_41, 10, 0},
        {"imageWitheInput", LMImageCategory::imageWitheInput, 20, 20},
        {"imageWitheBox", LMImageCategory::imageWitheBox, 20, 20},
        {"imageBGSendChatInput", LMImageCategory::imageBGSendChatInput, 15, 10},
        {"imageWithRedMAX", LMImageCategory::imageWithRedMAX, 20, 0},
        {"imageWithInputMin", LMImageCategory::imageWithInputMin, 10, 10},
        {"imageWithBlueLineEdge", LMImageCategory::imageWithBlueLineEdge, 30, 30},
        {"imageWithMoreBG", LMImageCategory::imageWithMoreBG, 30, 50},
        {"imageWithWhiteBoxMax", LMImageCategory::imageWithWhiteBoxMax, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = c.make();
        ASSERT_TRUE(image);
        // Exact comparison of doubles works here because the caps are whole numbers. The right and
        // bottom insets are not compared.
        EXPECT_EQ(image->capInsets().left, c.left);
        EXPECT_EQ(image->capInsets().top, c.top);
    }
    auto lock = LMImageCategory::imageLock();
    ASSERT_TRUE(lock);
    // The lock is a plain icon, the counterpart to the backgrounds above: it must keep its own
    // shape instead of being stretched by caps.
    EXPECT_FALSE(lock->isStretchable());
}

TEST_F(CategoriesTest, TheEightFonts) {
    // Regular and bold share the same four sizes, 16, 14, 12 and 10, so a mix-up between the two
    // families shows in isBold and not in pointSize.
    const struct {
        const char* what;
        ui::Font font;
        double size;
        bool bold;
    } cases[] = {
        {"maxFont", LMFontCategory::maxFont(), 16, false},
        {"middleFont", LMFontCategory::middleFont(), 14, false},
        {"minFont", LMFontCategory::minFont(), 12, false},
        {"minMinFont", LMFontCategory::minMinFont(), 10, false},
        {"maxBoldFont", LMFontCategory::maxBoldFont(), 16, true},
        {"middleBoldFont", LMFontCategory::middleBoldFont(), 14, true},
        {"minBoldFont", LMFontCategory::minBoldFont(), 12, true},
        {"minMinBoldFont", LMFontCategory::minMinBoldFont(), 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.font.pointSize(), c.size);
        EXPECT_EQ(c.font.isBold(), c.bold);
    }
}

TEST_F(CategoriesTest, WobbleSwingsAndComesBack) {
    auto view = std::make_shared<ui::View>(Rect(100, 100, 60, 60));
    window->addSubview(view);
    // Stopping a view that never wobbled shows nothing moving and keeps the identity.
    shakeAnimationView::wobble(*view, false);
    // Four samples 0.07 s apart cover 0.28 s, so a swing started by mistake would be caught part
    // way. The presentation layer is read because it holds the value in flight, while
    // view->transform() holds the value that was set.
    for (int i = 0; i < 4; ++i) {
        driver->advance(0.07);
        EXPECT_NEAR(rotationOf(view->layer().presentation().transform), 0, 1e-9);
    }
    EXPECT_TRUE(view->transform().isIdentity());

    shakeAnimationView::wobble(*view, true);
    // Both start outside the expected range of -0.3 to 0.3, on the wrong side, so the first sample
    // replaces them and a view that stands still cannot pass.
    double low = 1, high = -1;
    // 40 steps of 0.03 s watch 1.2 s of movement. The steps must stay small: a coarse one could
    // jump over the turning points and miss the ends by more than the 0.02 allowed below.
    for (int i = 0; i < 40; ++i) {
        driver->advance(0.03);
        const double angle = rotationOf(view->layer().presentation().transform);
        low = std::min(low, angle);
        high = std::max(high, angle);
    }
    // It keeps swinging between the two ends, long after one leg.
    EXPECT_NEAR(low, -0.3, 0.02);
    EXPECT_NEAR(high, 0.3, 0.02);
    EXPECT_TRUE(view->layer().hasAnimations());
    // A wobbling view still takes taps.
    EXPECT_EQ(window->hitTest(ui::Point{130, 130}, nullptr), view.get());

    // Stopping has to do three things: bring the shown angle back to 0, leave the identity as the
    // view's transform, and remove the repeating animation, which would otherwise keep the layer
    // busy.
    shakeAnimationView::wobble(*view, false);
    driver->advance(0.3);
    EXPECT_NEAR(rotationOf(view->layer().presentation().transform), 0, 1e-6);
    EXPECT_TRUE(view->transform().isIdentity());
    EXPECT_FALSE(view->layer().hasAnimations());
}

TEST_F(CategoriesTest, ShakeMovesTheLabelUpAndDownShrinking) {
    auto label = std::make_shared<ui::Label>(Rect(10, 100, 100, 20));
    window->addSubview(label);
    shakeAnimation::shakeX(*label);
    // The cast gives null both when nothing is stored under the key and when the animation is of
    // another kind, so the assertion below covers both cases.
    const auto* animation = dynamic_cast<const ui::KeyframeAnimation*>(label->layer().animationForKey("position"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyPath, "position");
    EXPECT_DOUBLE_EQ(animation->duration, 3.0);
    // d falls below 0.01 after 25 pairs, long before the limit of 60.
    ASSERT_EQ(animation->values.size(), 50u);
    // The label's own centre is the base of the expected points. The values alternate above and
    // below it, and the first goes up, to a smaller y.
    const ui::Point centre = label->center();
    // std::get throws if a value holds something other than a Point, so a wrong value type fails
    // the test too.
    auto at = [&](size_t i) { return std::get<ui::Point>(animation->values[i]); };
    EXPECT_EQ(at(0), (ui::Point{centre.x, centre.y - 30}));
    // Within a pair the downward swing is 0.85 of the upward one, and each new pair shrinks by
    // 0.85 squared, 0.7225: 30 up, 25.5 down, 21.675 up, about 18.42 down. The tolerance absorbs
    // rounding, as 0.85 has no exact binary form.
    EXPECT_NEAR(at(1).y, centre.y + 0.85 * 30, 1e-4);
    EXPECT_NEAR(at(2).y, centre.y - 30 * 0.7225, 1e-4);
    EXPECT_NEAR(at(3).y, centre.y + 0.85 * 30 * 0.7225, 1e-4);
    // Despite the name shakeX the movement is vertical, so x has to stay at the centre in every
    // value.
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(at(i).x, centre.x);

    // The number of values is twice the number of pairs, which ends at maxShakes or once the
    // offset is below 0.01. With 30 and a limit of 3 there are 6 values; 0.005 is too small from
    // the start and gives 0. With 1 and 0.5 the offsets are 1, 0.25, 0.0625 and 0.0156, then
    // 0.0039 ends it: 4 pairs, 8 values.
    const struct {
        float offset, factor;
        int maxShakes;
        size_t values;
    } cases[] = {{30, 0.85f, 3, 6}, {30, 0.85f, 0, 0}, {0.005f, 0.85f, 60, 0}, {1, 0.5f, 60, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " x " + std::to_string(c.factor) + " max " + std::to_string(c.maxShakes));
        shakeAnimation::shakeXWithOffset(*label, c.offset, c.factor, 1, c.maxShakes);
        // Looked up again after each call, because every shake is stored under the same key. Even
        // a shake without values must leave an animation there, so null is a failure in the 0 rows
        // too.
        const auto* shake = dynamic_cast<const ui::KeyframeAnimation*>(label->layer().animationForKey("position"));
        ASSERT_TRUE(shake);
        EXPECT_EQ(shake->values.size(), c.values);
    }
}

// Supplies a fixed number of empty cells. The table is given a plain pointer to it, so it has to
// outlive its use by the table.
class RowsSource : public ui::TableViewDataSource {
public:
    explicit RowsSource(int rows) : rows(rows) {}
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return std::make_shared<ui::TableViewCell>();
    }
    int rows;
};

TEST_F(CategoriesTest, ScrollingATableToItsLastRow) {
    // 3 rows are 132 high and 4 rows 176, both less than the table's 200, so the offset must stay
    // 0 and not go negative. 10 rows are 440 high, which leaves 240 to scroll. 0 rows checks that
    // a missing last row is tolerated.
    const struct {
        int rows;
        bool animated;
        double expectedOffset;  // row height 44, table 200 high
    } cases[] = {{0, false, 0}, {3, false, 0}, {4, false, 0}, {10, false, 440 - 200}, {10, true, 440 - 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.animated ? " animated" : ""));
        RowsSource source(c.rows);
        auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 200));
        table->setDataSource(&source);
        window->addSubview(table);
        // Rows are loaded and the layout settles before the scroll is asked for, since the bottom
        // offset depends on the content height. The second that passes afterwards gives the
        // animated case time to arrive.
        table->reloadData();
        driver->settle();
        LMTableViewCategory::tableScrollPositionBottom(*table, c.animated);
        driver->advance(1);
        EXPECT_NEAR(table->contentOffset().y, c.expectedOffset, 0.5);
        table->removeFromSuperview();
        // The source is a local of this loop pass, so the table lets go of it before it is
        // destroyed.
        table->setDataSource(nullptr);
    }
}

TEST_F(CategoriesTest, ResizedCopies) {
    const Color red = Color::redColor(), blue = Color::blueColor();
    // The 40 x 20 picture is red on the left and blue on the right, so a probe's colour tells
    // which part of the source landed there. In the cut case the middle 20 columns remain: x 2
    // comes from source x 12, red, and x 18 from 28, blue.
    auto wide = twoToneImage(Size{40, 20}, red, blue);
    const struct {
        const char* what;
        std::function<ui::ImagePtr(const ui::Image&, Size)> resize;
        Size target;
        // Probes: position, expected colour (0 = transparent).
        std::vector<std::pair<ui::Point, uint32_t>> probes;
    } cases[] = {
        // Wider than the square: fitted 20 wide, 10 high, centred vertically.
        {"fit", UIImage_Additions::scaleImagetoSize, {20, 20}, {{{2, 2}, 0}, {{2, 10}, 0xFFFF0000}, {{18, 10}, 0xFF0000FF}, {{10, 17}, 0}}},
        // Taller target than the image's ratio: fitted 10 high, centred horizontally.
        {"fit narrow", UIImage_Additions::scaleImagetoSize, {40, 10}, {{{5, 5}, 0}, {{12, 5}, 0xFFFF0000}, {{28, 5}, 0xFF0000FF}, {{35, 5}, 0}}},
        // Covering the square: the middle of the image, cut equally on both sides.
        {"cut", UIImage_Additions::cutImagetoSize, {20, 20}, {{{2, 10}, 0xFFFF0000}, {{18, 10}, 0xFF0000FF}}},
        // Covering from the top left: only the left (red) half shows.
        {"top left", UIImage_Additions::topLeftImagetoSize, {20, 20}, {{{2, 10}, 0xFFFF0000}, {{18, 10}, 0xFFFF0000}}},
        {"stretch", UIImage_Additions::stretchImagetoSize, {80, 10}, {{{5, 5}, 0xFFFF0000}, {{75, 5}, 0xFF0000FF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = c.resize(*wide, c.target);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), c.target);
        for (const auto& [at, colour] : c.probes) {
            const uint32_t p = out->pixel(static_cast<int>(at.x), static_cast<int>(at.y));
            // For a transparent probe just the alpha is compared, since the colour bits of an
            // invisible pixel do not matter.
            if (colour == 0) EXPECT_EQ(uitest::alphaOf(p), 0) << at.x << "," << at.y;
            else EXPECT_EQ(p, colour) << at.x << "," << at.y;
        }
    }
    // On a 640 x 960 screen the target doubles.
    ui::Screen::mainScreen().configure(480, 2);
    auto doubled = UIImage_Additions::scaleImagetoSize(*solidImage(Size{100, 50}, red), Size{100, 50});
    // Scale 1 is restored before the assertion, which would leave the test at once on failure and
    // otherwise keep the shared screen at scale 2 for later tests.
    ui::Screen::mainScreen().configure(480, 1);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->pixelWidth(), 200);
    EXPECT_EQ(doubled->pixelHeight(), 100);
}

TEST_F(CategoriesTest, GrayImageIsBuiltFromTheRedChannel) {
    // One pixel for each case: a mixed colour, a bright colour without red, a half-transparent red
    // and an untouched pixel. The result is opaque in each, so transparent input turns black.
    ui::Canvas canvas(Size{4, 1});
    canvas.setFillColor(Color::rgb255(200, 100, 50));
    canvas.fillRect(Rect(0, 0, 1, 1));
    canvas.setFillColor(Color::rgb255(0, 255, 255));
    canvas.fillRect(Rect(1, 0, 1, 1));
    canvas.setFillColor(Color::rgb255(255, 0, 0, 0.5));
    canvas.fillRect(Rect(2, 0, 1, 1));
    // Pixel 3 stays transparent.
    auto gray = UIImage_Additions::grayImage(*canvas.makeImage());
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->pixelWidth(), 4);
    EXPECT_EQ(gray->pixel(0, 0), 0xFFC8C800u);  // red 200 in red and green, blue 0
    EXPECT_EQ(gray->pixel(1, 0), 0xFF000000u);
    EXPECT_NEAR(uitest::redOf(gray->pixel(2, 0)), 128, 1);  // half-covered red over black
    EXPECT_EQ(gray->pixel(3, 0), 0xFF000000u);
}

TEST_F(CategoriesTest, LabelShortcuts) {
    const Rect frame(1, 2, 100, 20);
    const ui::Font font = ui::Font::system(13);
    const Color green = Color::greenColor();
    // An untouched label supplies the defaults, so the rows say "unchanged" without repeating what
    // a new label looks like.
    const ui::Label plain;
    // An argument left out, or an alignment of 0, must keep the default; 1 centres and 2 aligns
    // right. The explicit std::optional in the single-argument rows selects the font or the colour
    // overload.
    const struct {
        const char* what;
        std::shared_ptr<ui::Label> label;
        ui::Font font;
        Color color;
        ui::TextAlignment alignment;
    } cases[] = {
        {"all", Additions::initWithFrame(frame, font, green, 1), font, green, ui::TextAlignment::Center},
        {"alignment 0", Additions::initWithFrame(frame, font, green, 0), font, green, plain.textAlignment()},
        {"nothing given", Additions::initWithFrame(frame, std::nullopt, std::nullopt, 0), plain.font(), plain.textColor(), plain.textAlignment()},
        {"font", Additions::initWithFrame(frame, std::optional<ui::Font>(font)), font, plain.textColor(), plain.textAlignment()},
        {"colour", Additions::initWithFrame(frame, std::optional<Color>(green)), plain.font(), green, plain.textAlignment()},
        {"font and colour", Additions::initWithFrame(frame, font, green), font, green, plain.textAlignment()},
        {"font and alignment", Additions::initWithFrame(frame, font, 2), font, plain.textColor(), ui::TextAlignment::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.label->frame(), frame);
        EXPECT_TRUE(c.label->backgroundColor().isClear());
        EXPECT_EQ(c.label->font(), c.font);
        EXPECT_EQ(c.label->textColor(), c.color);
        EXPECT_EQ(c.label->textAlignment(), c.alignment);
    }
    Additions::setNumberOfLines(*cases[0].label, 3, ui::LineBreakMode::CharacterWrap);
    EXPECT_EQ(cases[0].label->numberOfLines(), 3);
    EXPECT_EQ(cases[0].label->lineBreakMode(), ui::LineBreakMode::CharacterWrap);
}

TEST_F(CategoriesTest, DeviceIdentifiersAndVersion) {
    const std::string stored = foundation::deviceIdentifier();
    // Checked first because the comparisons below would prove little if both sides were empty.
    ASSERT_FALSE(stored.empty());
    // The name promises a hardware address, but the value is the stored identifier, the same one
    // the global identifier returns.
    EXPECT_EQ(DeviceIdentity::macaddress(), stored);
    EXPECT_EQ(DeviceIdentity::uniqueGlobalDeviceIdentifier(), stored);
    EXPECT_EQ(DeviceIdentity::bundleIdentifier(), "com.lumora.show");
    // The identifier is hashed together with the bundle name, so it differs from the stored one.
    // An MD5 digest has 128 bits, written as 32 hex digits.
    EXPECT_EQ(DeviceIdentity::uniqueDeviceIdentifier(), LMStringCategory::MD5(stored + "com.lumora.show"));
    EXPECT_EQ(DeviceIdentity::uniqueDeviceIdentifier().size(), 32u);

    ui::Device& device = ui::Device::currentDevice();
    // Parsing keeps the major and first minor number: 6.1.3 gives 6.1, a bare 8 gives 8.0, and
    // text without a leading number gives 0, which counts as old.
    const struct {
        const char* version;
        float value;
        bool newer;
    } cases[] = {{"7.0", 7.0f, true}, {"7.1", 7.1f, true}, {"6.1.3", 6.1f, false}, {"8", 8.0f, true},
                 {"", 0.0f, false}, {"phone", 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        device.setSystemVersion(c.version);
        EXPECT_FLOAT_EQ(DeviceIdentity::getSystemVersion(), c.value);
        EXPECT_EQ(DeviceIdentity::foundationVersionNumber() > 993, c.newer);
    }
    // The device object is shared, so the last made-up version must not stay behind. The loop uses
    // EXPECT and not ASSERT, so a failed row still gets here.
    device.reset();
}

// The blur against ImageMagick's Gaussian blur of the same picture.
TEST_F(CategoriesTest, BlurCoversTheViewWithAGaussianBlurUnderAVeil) {
    auto view = std::make_shared<ui::View>(Rect(0, 0, 160, 120));
    // Hard edges, a curve and a thin line give the blur something to spread; on a flat picture a
    // wrong radius would go unnoticed.
    ui::Canvas art(Size{160, 120});
    art.setFillColor(Color::whiteColor());
    art.fillRect(Rect(0, 0, 160, 120));
    art.setFillColor(Color::rgb255(200, 30, 30));
    art.fillRect(Rect(10, 10, 60, 100));
    art.setFillColor(Color::rgb255(30, 60, 220));
    art.fillEllipse(Rect(80, 20, 70, 70));
    art.setFillColor(Color::blackColor());
    art.fillRect(Rect(0, 100, 160, 4));
    auto picture = art.makeImage();
    auto imageView = std::make_shared<ui::ImageView>(Rect(0, 0, 160, 120));
    imageView->setImage(picture);
    view->addSubview(imageView);
    window->addSubview(view);

    shakeAnimationView::blur(*view);
    auto* blurred = dynamic_cast<ui::ImageView*>(view->viewWithTag(shakeAnimationView::kBlurImageTag));
    ui::View* veil = view->viewWithTag(shakeAnimationView::kBlurVeilTag);
    ASSERT_TRUE(blurred && veil);
    EXPECT_EQ(blurred->frame(), view->bounds());
    EXPECT_EQ(veil->frame(), view->bounds());
    EXPECT_DOUBLE_EQ(veil->alpha(), 0.8);
    EXPECT_EQ(veil->backgroundColor(), Color::whiteColor());
    // The veil lies above the picture.
    EXPECT_EQ(view->subviews().back().get(), veil);
    ASSERT_TRUE(blurred->image());
    EXPECT_EQ(blurred->image()->size(), (Size{160, 120}));

    // scripts/install-deps installs ImageMagick: without it the comparison fails.
    const std::string magick = uitest::findProgram("convert");
    ASSERT_FALSE(magick.empty()) << "ImageMagick's convert is not installed (Debian package imagemagick)";
    const auto in = home.root() / "art.png", out = home.root() / "art-blur.png";
    ASSERT_TRUE(picture->writePNG(in.string()));
    // In 0x15 the radius 0 lets ImageMagick choose a fitting kernel size, and 15 is the sigma.
    const std::string command = magick + " " + in.string() + " -gaussian-blur 0x15 " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto reference = ui::Image::fromFile(out.string());
    ASSERT_TRUE(reference);
    double squared = 0;
    const ui::Image& ours = *blurred->image();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            for (int shift : {0, 8, 16}) {
                // Shifts 0, 8 and 16 pick blue, green and red; alpha is left out. The casts come
                // before the subtraction, because unsigned values would wrap when the reference is
                // brighter.
                const double d = static_cast<double>((ours.pixel(x, y) >> shift) & 0xFF) -
                                 static_cast<double>((reference->pixel(x, y) >> shift) & 0xFF);
                squared += d * d;
            }
    // Mean squared error over 160 x 120 pixels with 3 channels, set against the peak of 255. The
    // limit of 45 dB allows a mean squared error of about 2.06, or roughly 1.4 levels per channel.
    // Identical pictures give infinity, which passes as well.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (160.0 * 120 * 3)));
    std::printf("blur PSNR against ImageMagick: %.1f dB\n", psnr);
    EXPECT_GT(psnr, 45);  // measured 49.6 dB

    // Without the blur the view shows the picture again.
    shakeAnimationView::unBlur(*view);
    EXPECT_EQ(view->viewWithTag(shakeAnimationView::kBlurImageTag), nullptr);
    EXPECT_EQ(view->viewWithTag(shakeAnimationView::kBlurVeilTag), nullptr);
    // The one view left is the original picture, so removing the blur must not take the view's own
    // content with it.
    EXPECT_EQ(view->subviews().size(), 1u);
}

}  // namespace
