/*
 * Builds the rows of a space's page: photos three abreast, a dynamic with text or photos, and
 * visitors, plus a small icon-and-number view. The dynamic row is built for one item, and its
 * height is computed separately by a static method, so the two calculations have to be changed
 * together. The photo and visitor rows create their buttons once and are refilled. Taps reach each
 * row's delegate as an index derived from the button's tag, and image loads are cancelled before
 * the buttons go away.
 */
#include "showwall/LMRankShowPhotoInfoCells.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "screenbase/LMLocalized.h"
#include "widgets/WebImageLoader.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace {

const ui::Color kNameColor = ui::Color::rgb255(255, 102, 102);
const ui::Color kInfoColor = ui::Color::rgb255(102, 101, 102);
// Serves as the width of the time label and as the space held back for it when the info label is
// sized.
constexpr double kTimeWidth = 60;

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                     ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

// "(n)" for a count other than 0, else the caption.
std::string counterTitle(const std::string& count, const std::string& caption) {
    // The text is parsed just for the test against 0; the brackets enclose the string as received,
    // so "12" gives "(12)" and "0" gives the caption.
    return foundation::intValue(std::string_view(count)) != 0 ? "(" + count + ")" : caption;
}

}  // namespace

// --- Photo row -----------------------------------------------------------------------------------------------

LMRankShowPhotoInfo1Cell::LMRankShowPhotoInfo1Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clearColor());
    for (int k = 0; k < 3; ++k) {
        // The buttons start at 0, 107.5 and 215, so the last ends at 215 + 105 = 320 with gaps of
        // 2.5 points.
        auto button = std::make_shared<ui::Button>(ui::Rect(107.5 * k, 0, 105, 79));
        button->setBackgroundColor(ui::Color::clearColor());
        button->setContentMode(ui::ContentMode::ScaleAspectFit);
        button->addTarget(
            this,
            [this](ui::Control& sender, const ui::Event*) {
                // No tags are assigned in this constructor, so whoever fills the row must set them
                // for the three taps to be told apart.
                if (delegate_) delegate_->photoInfo1CellbuttonSelect(sender.tag());
            },
            ui::kControlEventTouchUpInside);
        contentView().addSubview(button);
        buttons_.push_back(std::move(button));
    }
}

LMRankShowPhotoInfo1Cell::~LMRankShowPhotoInfo1Cell() {
    for (const auto& button : buttons_) WebImageLoader::shared().cancelImageLoad(*button);
}

// --- Dynamic ---------------------------------------------------------------------------------------------------

double LMRankShowPhotoInfo2Cell::textHeight(const std::string& text) {
    // Font and width must match those of contentTextView_, or the row height and the text drawn in
    // it drift apart. The height of 100000 leaves room for the text to wrap freely.
    return ui::Font::system(14).sizeOf(text, ui::Size{kTextWidth, 100000}, ui::LineBreakMode::WordWrap).height;
}

// Has to leave room for what the constructor lays out. Text measuring 34 gives a row of 109: the
// text view spans 30 to 74 and the counters 84 to 104. One photo gives 220: the tile spans 25 to
// 185 and the counters 190 to 210.
double LMRankShowPhotoInfo2Cell::rowHeight(const LMPhtotDynamicsItem& item) {
    if (item.dinamic_type == 1) {
        if (item.dinamic_text.empty()) return 75;
        const double h = textHeight(item.dinamic_text);
        // The constructor caps the text view at 83 points, so longer text needs no more room: the
        // view ends at 113, the counters span 123 to 143, and 145 holds them.
        return h > 80 ? 145 : h + 75;
    }
    if (item.dinamic_type == LMPhtotDynamicsItem::kPhotoDynamic) {
        const size_t k = item.dinamic_content.size();
        if (k == 1) return 220;
        if (k == 2) return 140;
        const size_t shown = std::min<size_t>(k, kMaxTiles);
        // Each started line of three adds 80 points of tile and 5 of gap. Five photos make two
        // lines, 60 + 170 = 230; no photos leave 60, enough for counters at 30 to 50.
        return 60 + 85 * std::ceil(static_cast<double>(shown) / 3);
    }
    // Other types get no height, matching the constructor, which adds neither content nor counters
    // for them.
    return 0;
}

ui::Rect LMRankShowPhotoInfo2Cell::tileFrame(size_t n, size_t k) {
    const ui::Size size = n == 1 ? ui::Size{240, 160} : n == 2 ? ui::Size{120, 80} : ui::Size{80, 80};
    return ui::Rect(60 + (size.width + 10) * static_cast<double>(k % 3),
                    25 + (size.height + 5) * static_cast<double>(k / 3), size.width, size.height);
}

// The layout is fixed by the item given here, so a dynamic of another shape needs a new cell. The
// name and the portrait are left empty for the caller, and a null item yields just the heading.
LMRankShowPhotoInfo2Cell::LMRankShowPhotoInfo2Cell(ui::TableViewCellStyle style, std::string reuseIdentifier,
                                                   std::shared_ptr<LMPhtotDynamicsItem> item)
    : ui::TableViewCell(style, std::move(reuseIdentifier)), item_(std::move(item)) {
    setBackgroundColor(ui::Color::clearColor());
    phtotImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 40, 40));
    phtotImageView_->setBackgroundColor(ui::Color::clearColor());
    contentView().addSubview(phtotImageView_);
    nameLabel_ = makeLabel(ui::Rect(60, 5, 200, 20), ui::Font::boldSystem(14), kNameColor, ui::TextAlignment::Left);
    contentView().addSubview(nameLabel_);
    infoLabel_ = makeLabel(ui::Rect(60, 5, 200, 20), ui::Font::system(14), kInfoColor, ui::TextAlignment::Left);
    contentView().addSubview(infoLabel_);
    timeLable_ = makeLabel(ui::Rect(250, 5, kTimeWidth, 20), ui::Font::system(14), ui::Color::blackColor(),
                           ui::TextAlignment::Right);
    if (item_) {
        timeLable_->setText(LMStringCategory::currentAppLocatiString(
            LMUitily::defaultUitily().timeStringWithTimeStamp(item_->dinamic_time)));
    }
    contentView().addSubview(timeLable_);
    // The code below, including addCounters(), dereferences item_, so a null item must stop here.
    if (!item_) return;

    if (item_->dinamic_type == LMPhtotDynamicsItem::kPhotoDynamic) {
        // The same cap as in rowHeight(); with more tiles than that the last ones would run out of
        // the row.
        const size_t n = std::min<size_t>(item_->dinamic_content.size(), kMaxTiles);
        const std::string placeholder = n <= 2 ? "photo_defaut_min.jpg" : "photo_defaut_max.jpg";
        double bottom = 25;
        for (size_t k = 0; k < n; ++k) {
            auto tile = std::make_shared<ui::Button>(tileFrame(n, k));
            tile->setContentMode(ui::ContentMode::ScaleAspectFit);
            // The tag is the photo's index in dinamic_content. It is reported together with
            // cellIndexPath_, which is read at the tap, so that path must be kept up to date by
            // the owner of the cell.
            tile->setTag(static_cast<int>(k));
            WebImageLoader::shared().setBackgroundImage(*tile, item_->dinamic_content[k]->photo_path,
                                                        ui::Image::named(placeholder));
            tile->addTarget(
                this,
                [this](ui::Control& sender, const ui::Event*) {
                    if (delegate_) delegate_->photoInfo2CellbuttonSelect(sender.tag(), cellIndexPath_);
                },
                ui::kControlEventTouchUpInside);
            contentView().addSubview(tile);
            // Tiles are placed line by line, so after the loop this is the lower edge of the
            // lowest line.
            bottom = tile->frame().maxY();
            tiles_.push_back(std::move(tile));
        }
        addCounters(n == 0 ? 30 : bottom + 5);
    } else if (item_->dinamic_type == 1) {
        const double h = item_->dinamic_text.empty() ? 0 : textHeight(item_->dinamic_text);
        // Empty text still gets a 10-point view, spanning 30 to 40, which puts the counters at 50
        // to 70 inside the 75-point row.
        const double height = item_->dinamic_text.empty() ? 10 : std::min(h + 10, 83.0);
        contentTextView_ = std::make_shared<ui::TextView>(ui::Rect(60, 30, kTextWidth, height));
        contentTextView_->setEditable(false);
        // With interaction off, touches pass through the text to the row, so tapping the text
        // counts as tapping the dynamic.
        contentTextView_->setUserInteractionEnabled(false);
        contentTextView_->setScrollEnabled(false);
        contentTextView_->setBackgroundColor(ui::Color::clearColor());
        contentTextView_->setFont(ui::Font::system(14));
        contentTextView_->setText(item_->dinamic_text);
        contentView().addSubview(contentTextView_);
        addCounters(contentTextView_->frame().maxY() + 10);
    }
}

LMRankShowPhotoInfo2Cell::~LMRankShowPhotoInfo2Cell() {
    WebImageLoader::shared().cancelImageLoad(*phtotImageView_);
    for (const auto& tile : tiles_) WebImageLoader::shared().cancelImageLoad(*tile);
}

void LMRankShowPhotoInfo2Cell::addCounters(double y) {
    auto make = [this](double x, double y, const std::string& image) {
        auto button = std::make_shared<ui::Button>(ui::Rect(x, y, 50, 20));
        button->setImage(ui::Image::named(image));
        button->setBackgroundColor(ui::Color::clearColor());
        button->setTitleColor(ui::Color::blackColor());
        button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
        button->titleLabel().setFont(ui::Font::system(14));
        button->setImageEdgeInsets(ui::EdgeInsets{0, -15, 0, 0});
        button->setTitleEdgeInsets(ui::EdgeInsets{0, -5, 5, 0});
        contentView().addSubview(button);
        return button;
    };
    // The buttons must exist before updateItem() is called, since it returns at once without them;
    // that call then supplies their titles.
    cnumButton_ = make(200, y, "showInfo_comments.png");
    pnumButton_ = make(260, y, item_->ispraised ? "showInfo_praise_select.png" : "showInfo_praise.png");
    updateItem(*item_);
}

// Lets new counts and the praise state be shown without rebuilding the cell. It does nothing on a
// cell that has no counters, and it leaves item_ itself unchanged.
void LMRankShowPhotoInfo2Cell::updateItem(const LMPhtotDynamicsItem& item) {
    if (!cnumButton_ || !pnumButton_) return;
    cnumButton_->setTitle(counterTitle(item.dinamic_cnum, LMLocalizedString("SHOW_COMMENTS_TEXT", "评论")));
    pnumButton_->setTitle(counterTitle(item.dinamic_pnum, LMLocalizedString("SHOW_PRAISE_TEXT", "赞")));
    pnumButton_->setImage(ui::Image::named(item.ispraised ? "showInfo_praise_select.png" : "showInfo_praise.png"));
}

// Sizes the name label to its text and moves the info label to 10 points after it: a name 70
// points wide starting at 60 puts the info at 140. For a type other than the two handled, the info
// text stays as it was.
void LMRankShowPhotoInfo2Cell::updateInfoLabelString(const LMPhtotDynamicsItem& item, const std::string& withNameString) {
    const ui::Rect name = nameLabel_->frame();
    const double width = ui::Font::system(14).sizeOf(withNameString).width;
    nameLabel_->setText(withNameString);
    nameLabel_->setFrame(ui::Rect(name.x(), name.y(), width, name.height()));
    infoLabel_->setFrame(ui::Rect(name.x() + width + 10, name.y(), 320 - name.x() - width - kTimeWidth, name.height()));
    if (item.dinamic_type == 1) {
        infoLabel_->setText(LMLocalizedString("SPACE_SYS_TYPE1", "发表日志"));
    } else if (item.dinamic_type == LMPhtotDynamicsItem::kPhotoDynamic) {
        infoLabel_->setText(LMLocalizedString("SPACE_SYS_TYPE2", "上传照片到相册"));
    }
}

// --- Visitor row -----------------------------------------------------------------------------------------------

LMRankShowPhotoInfo3Cell::LMRankShowPhotoInfo3Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clearColor());
    dataList_.reserve(10);
    for (int k = 0; k < kPerRow; ++k) {
        auto button = std::make_shared<ui::Button>(ui::Rect(5 + 52 * k, 0, 50, 50));
        button->setTag(kButtonTag + k);
        button->setBackgroundColor(ui::Color::clearColor());
        // Hidden until refresh() finds a visitor for the position, so unfilled places cannot be
        // tapped.
        button->setHidden(true);
        button->addTarget(
            this,
            [this](ui::Control& sender, const ui::Event*) {
                // Taking off kButtonTag gives the position in the row, and currentTag_ shifts it
                // into the whole list. With currentTag_ at 12, the third button reports 2 + 12 =
                // 14.
                if (delegate_) delegate_->photoInfo3CellbuttonSelect(sender.tag() - kButtonTag + currentTag_);
            },
            ui::kControlEventTouchUpInside);
        contentView().addSubview(button);
        buttons_.push_back(std::move(button));
    }
}

LMRankShowPhotoInfo3Cell::~LMRankShowPhotoInfo3Cell() {
    for (const auto& button : buttons_) WebImageLoader::shared().cancelImageLoad(*button);
}

// Must be called after dataList_ changes. Hiding the whole row first keeps visitors of an earlier,
// longer list from lingering: with two entries, just the first two buttons come back. Entries
// beyond the number of buttons are ignored.
void LMRankShowPhotoInfo3Cell::refresh() {
    for (const auto& button : buttons_) button->setHidden(true);
    for (size_t k = 0; k < dataList_.size() && k < buttons_.size(); ++k) {
        WebImageLoader::shared().setBackgroundImage(*buttons_[k], dataList_[k]->space_acatar,
                                                    ui::Image::named("photo_cellone2_bg.png"));
        buttons_[k]->setHidden(false);
    }
}

// --- Counter view -----------------------------------------------------------------------------------------------

LMRankShowInfoAView::LMRankShowInfoAView(const ui::Rect& frame) : ui::View(frame) {
    const double width = frame.size.width;
    // Centres the 35-point button vertically; in a frame 55 points high it starts at 10. The
    // labels begin at 45, leaving 10 points beside it.
    const double y = (frame.size.height - 35) / 2;
    const ui::Color color = ui::Color::rgb255(255, 102, 102);
    buttonClick_ = std::make_shared<ui::Button>(ui::Rect(0, y, 35, 35));
    addSubview(buttonClick_);
    numLabel_ = makeLabel(ui::Rect(45, y, width - 45, 20), ui::Font::boldSystem(24), color, ui::TextAlignment::Left);
    // A long number shrinks to fit the label instead of being cut off.
    numLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(numLabel_);
    infoLabel_ = makeLabel(ui::Rect(45, y + 25, width - 45, 20), ui::Font::system(12), color, ui::TextAlignment::Left);
    addSubview(infoLabel_);
}

LMRankShowInfoAView::~LMRankShowInfoAView() = default;

// Extends the button's touch area to the whole view: a touch that lands on the view itself is
// handed to the button. If the button is hidden or has interaction switched off, the ordinary
// result stands, as it does for touches outside the view.
ui::View* LMRankShowInfoAView::hitTest(ui::Point point, const ui::Event* event) {
    ui::View* hit = ui::View::hitTest(point, event);
    if (hit == this && !buttonClick_->isHidden() && buttonClick_->isUserInteractionEnabled()) return buttonClick_.get();
    return hit;
}
