/*
 * Lays out ranking rows once, at construction, in one of three forms chosen from section and row,
 * and leaves photos, names and most tags to whoever fills the cell. Tiles are made through one
 * helper that wires the tap, so a touch travels from the photo button to the cell's delegate as
 * the button's tag. Views are stacked in the order they are added, which the layouts depend on.
 */
#include "showwall/LMRankShowPhotoCell.h"

#include "widgets/WebImageLoader.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

LMRankShowPhotoView::LMRankShowPhotoView(const ui::Rect& frame) : ui::View(frame) {
    const double width = frame.size.width;
    const double height = frame.size.height;
    photoButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, width, height));
    photoButton_->setBackgroundColor(ui::Color::clearColor());
    photoButton_->setTitleColor(ui::Color::whiteColor());
    photoButton_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(photoButton_);
    // Added after the button so that it lies over the photo; in a tile 150 points high it covers
    // 140 to 150.
    userIdLabel_ = std::make_shared<ui::Label>(ui::Rect(0, height - 10, width, 10));
    userIdLabel_->setTextColor(ui::Color::whiteColor());
    userIdLabel_->setTextAlignment(ui::TextAlignment::Center);
    userIdLabel_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.5));
    userIdLabel_->setFont(ui::Font::system(8));
    addSubview(userIdLabel_);
}

// The load is tied to the button, so it is cancelled while the button still exists.
LMRankShowPhotoView::~LMRankShowPhotoView() { WebImageLoader::shared().cancelImageLoad(*photoButton_); }

LMRankShowPhotoCell::LMRankShowPhotoCell(ui::TableViewCellStyle style, std::string reuseIdentifier, int row,
                                         int section)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clearColor());
    contentView().setBackgroundColor(ui::Color::clearColor());
    // Section 0 has just two laid-out rows. A later row there matches no branch, stays empty and
    // returns null from the tile accessors.
    if (section == 0 && row == 0) {
        addImage("show_photo_cell1_bg.png", ui::Rect(0, 0, 320, 173), contentView());
        photoView1_ = addTile(ui::Rect(60, 12, 200, 150));
        // Must follow the tile: the strip covers 0 to 24 and the tile starts at 12, so the title
        // would otherwise be half hidden by the photo.
        addImage("titleBgImage.png", ui::Rect(0, 0, 320, 24), contentView());
        titleInfo_ = std::make_shared<ui::Label>(ui::Rect(0, -2, 320, 30));
        titleInfo_->setTextColor(ui::Color::rgb255(253, 240, 220));
        titleInfo_->setBackgroundColor(ui::Color::clearColor());
        titleInfo_->setFont(ui::Font::system(14));
        titleInfo_->setTextAlignment(ui::TextAlignment::Center);
        contentView().addSubview(titleInfo_);
        addImage("ssrankCell_top1.png", ui::Rect(5, 118, 27, 25), contentView());
    } else if (section == 0 && row == 1) {
        photoView21_ = addTile(ui::Rect(0, 0, 159, 119));
        // Two tiles of 159 and a 2-point gap fill the width of 320.
        photoView22_ = addTile(ui::Rect(161, 0, 159, 119));
        // Places 2 and 3 by their index in the list, filled or not: an empty place never
        // stands for the first.
        photoView21_->photoButton().setTag(1);
        photoView22_->photoButton().setTag(2);
        addImage("ssrankCell_top2.png", ui::Rect(5, 80, 27, 25), *photoView21_);
        addImage("ssrankCell_top3.png", ui::Rect(5, 80, 27, 25), *photoView22_);
    } else if (section > 0) {
        // Three tiles of 106 with 1-point gaps fill the width: 0 to 106, 107 to 213, 214 to 320.
        photoView31_ = addTile(ui::Rect(0, 0, 106, 79));
        photoView32_ = addTile(ui::Rect(107, 0, 106, 79));
        photoView33_ = addTile(ui::Rect(214, 0, 106, 79));
        for (auto* tile : {photoView31_.get(), photoView32_.get(), photoView33_.get()}) tile->setHidden(true);
    }
}

LMRankShowPhotoCell::~LMRankShowPhotoCell() = default;

// Positions outside 0 to 2 also give null, so callers have to test the result. The cell keeps
// ownership of the tile.
LMRankShowPhotoView* LMRankShowPhotoCell::smallPhotoView(int k) const {
    switch (k) {
    case 0: return photoView31_.get();
    case 1: return photoView32_.get();
    case 2: return photoView33_.get();
    default: return nullptr;
    }
}

std::shared_ptr<LMRankShowPhotoView> LMRankShowPhotoCell::addTile(const ui::Rect& frame) {
    auto tile = std::make_shared<LMRankShowPhotoView>(frame);
    tile->setBackgroundColor(ui::Color::clearColor());
    tile->photoButton().addTarget(
        this,
        [this](ui::Control& sender, const ui::Event*) {
            // Tag and delegate are read at the moment of the tap, so both can be set after
            // construction and changed when the cell is reused. Without a delegate the tap is
            // dropped.
            if (delegate_) delegate_->photoCellbuttonSelect(sender.tag());
        },
        ui::kControlEventTouchUpInside);
    contentView().addSubview(tile);
    return tile;
}

std::shared_ptr<ui::ImageView> LMRankShowPhotoCell::addImage(const std::string& name, const ui::Rect& frame,
                                                             ui::View& into) {
    auto image = std::make_shared<ui::ImageView>(frame);
    image->setImage(ui::Image::named(name));
    image->setBackgroundColor(ui::Color::clearColor());
    into.addSubview(image);
    return image;
}
