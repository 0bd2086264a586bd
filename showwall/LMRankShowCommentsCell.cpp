/*
 * Builds one cell layout in two looks and fills its text line with inline images. The constructor
 * places the fixed parts, then updateWithMessageItem1 sets the text, measures it and moves the
 * separator to suit. The caller turns the returned content height into the row height with
 * LMRankShowRowHeight, so the offsets here and the numbers there belong together.
 */
#include "showwall/LMRankShowCommentsCell.h"

#include "widgets/LMImageCategory.h"
#include "screenbase/LMViewUitily.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "showwall/LMRankShowCommentText.h"

LMRankShowCommentsCell::LMRankShowCommentsCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : LMRankShowCommentsCell(Look::Comment, style, reuseIdentifier) {}

// Both public constructors end here, and look_ is kept because the text line and the separator
// depend on it again at every update.
LMRankShowCommentsCell::LMRankShowCommentsCell(Look look, ui::TableViewCellStyle style,
                                               const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier), look_(look) {
    const bool board = look == Look::Board;
    if (board) {
        setBackgroundColor(ui::Color::clearColor());
        contentView().setBackgroundColor(ui::Color::clearColor());
    } else {
        contentView().setBackgroundColor(ui::Color::rgb255(246, 246, 246));
    }
    photoImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 40, 40));
    photoImageView_->setBackgroundColor(ui::Color::clearColor());
    contentView().addSubview(photoImageView_);

    // The avatar ends at x = 50, which leaves a gap of 5 points before the name in the comment
    // look and 10 on the board.
    userNameLabel_ = std::make_shared<ui::Label>(ui::Rect(board ? 60 : 55, 5, 160, 30));
    userNameLabel_->setTextColor(ui::Color::rgb255(255, 102, 102));
    userNameLabel_->setBackgroundColor(ui::Color::clearColor());
    userNameLabel_->setFont(ui::Font::system(14));
    userNameLabel_->setTextAlignment(ui::TextAlignment::Left);
    contentView().addSubview(userNameLabel_);

    timeLabel_ = std::make_shared<ui::Label>(ui::Rect(250, 5, 60, 30));
    timeLabel_->setTextColor(board ? ui::Color::rgb255(253, 240, 220) : ui::Color::blackColor());
    timeLabel_->setBackgroundColor(ui::Color::clearColor());
    timeLabel_->setFont(ui::Font::system(14));
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    contentView().addSubview(timeLabel_);

    styleLabel_ = std::make_shared<YXTextStyleLabel>();
    styleLabel_->setBackgroundColor(ui::Color::clearColor());
    styleLabel_->setImageSize(ui::Size{kImageSide, kImageSide});
    styleLabel_->setFont(ui::Font::boldSystem(14));
    styleLabel_->setTextColor(board ? ui::Color::whiteColor() : ui::Color::blackColor());
    contentView().addSubview(styleLabel_);

    // y = 59 is the last point of a row of the minimum height, 60. updateWithMessageItem1 moves
    // the line down for taller texts.
    theImageViewLine_ = std::make_shared<ui::ImageView>(ui::Rect(0, 59, 320, 1));
    if (board) {
        theImageViewLine_->setImage(LMImageCategory::imageWithName("show_followercell_line"));
    } else {
        theImageViewLine_->setBackgroundColor(ui::Color::rgb255(226, 226, 226));
    }
    contentView().addSubview(theImageViewLine_);
}

LMRankShowCommentsCell::~LMRankShowCommentsCell() = default;

// Can be called repeatedly on the same cell: the controller calls it once to measure a row and
// again to show it, and each call sets frame, text and separator anew.
double LMRankShowCommentsCell::updateWithMessageItem1(const std::string& markup) {
    if (look_ == Look::Comment) styleLabel_->startAddAttribution();
    // The text hangs directly under the name and takes its left edge: a name at (55, 5) with
    // height 30 puts the text at (55, 35).
    const ui::Rect name = userNameLabel_->frame();
    styleLabel_->setFrame(ui::Rect(name.x(), name.y() + name.height(), 250, 30));
    styleLabel_->setIsAutoAdjustHeight(true);
    const LMViewUitily::Markup split = LMViewUitily::attrStringFromMarkup(markup);
    styleLabel_->setText(split.stirng);
    for (const auto& image : split.imageArray) {
        // Only the file name is handed on, so a tag may carry a whole path; location says where in
        // the split text the image belongs.
        styleLabel_->setAttributionImage(LMRankShowLastPathComponent(image.fileName), std::string("gif"), std::nullopt,
                                         std::nullopt, static_cast<uint32_t>(image.location),
                                         ui::Size{kImageSide, kImageSide});
    }
    styleLabel_->endAddAttribution();
    styleLabel_->redraw();
    // Read only after text and images are set and redrawn, since both contribute to the height.
    const double c = styleLabel_->contentHeight();
    // Content of 30 gives a row of 75 points; the line then lies at 69 in the comment look and at
    // 74, the row's last point, on the board. Content up to 20 keeps it at 59.
    const double y = c + 40 <= 60 ? 59 : c + (look_ == Look::Comment ? 39 : 44);
    theImageViewLine_->setFrame(ui::Rect(0, y, 320, 1));
    return c;
}

LMRankShowRaviewCell::LMRankShowRaviewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : LMRankShowCommentsCell(Look::Board, style, reuseIdentifier) {}
