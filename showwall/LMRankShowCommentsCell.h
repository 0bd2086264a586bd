// A comment of a photo or diary entry (LMRankShowCommentsCell) and a message of a space's
// board (LMRankShowRaviewCell): avatar, writer's name, time and a text line with inline
// face images that measures its own height. Main thread.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class YXTextStyleLabel;

class LMRankShowCommentsCell : public ui::TableViewCell {
public:
    static constexpr double kImageSide = 15;

    LMRankShowCommentsCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~LMRankShowCommentsCell() override;

    // Lays out and fills the text line from markup (text with <img src="..."> tags) and
    // returns its content height; the separator follows it.
    double updateWithMessageItem1(const std::string& markup);

    const std::shared_ptr<ui::ImageView>& photoImageView() const { return photoImageView_; }
    const std::shared_ptr<ui::Label>& userNameLabel() const { return userNameLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<YXTextStyleLabel>& styleLabel() const { return styleLabel_; }
    const std::shared_ptr<ui::ImageView>& theImageViewLine() const { return theImageViewLine_; }

protected:
    enum class Look { Comment, Board };
    LMRankShowCommentsCell(Look look, ui::TableViewCellStyle style, const std::string& reuseIdentifier);

private:
    Look look_;
    std::shared_ptr<ui::ImageView> photoImageView_;
    std::shared_ptr<ui::Label> userNameLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<YXTextStyleLabel> styleLabel_;
    std::shared_ptr<ui::ImageView> theImageViewLine_;
};

// The board's look: clear, name 10 points right of the avatar, light time, white text, a
// pictured separator 5 points lower for tall texts.
class LMRankShowRaviewCell : public LMRankShowCommentsCell {
public:
    LMRankShowRaviewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
};
