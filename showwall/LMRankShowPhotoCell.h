// The rows of the show-wall ranking. A cell is made for its row and section and keeps that
// layout: the first place (one big tile under the issue title), places 2 and 3 (two tiles),
// or three small tiles (hidden until filled). `LMRankShowPhotoView` is one tile: a photo
// button whose tag carries the list index, with the nickname on a dark strip along its
// bottom. A tap on a photo reports the button's tag to the cell's delegate. Main thread.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class LMRankShowPhotoView : public ui::View {
public:
    explicit LMRankShowPhotoView(const ui::Rect& frame);
    ~LMRankShowPhotoView() override;

    ui::Button& photoButton() const { return *photoButton_; }
    ui::Label& userIdLabel() const { return *userIdLabel_; }

private:
    std::shared_ptr<ui::Button> photoButton_;
    std::shared_ptr<ui::Label> userIdLabel_;
};

// Not owned by the cell.
class LMRankShowPhotoCellDelegate {
public:
    virtual ~LMRankShowPhotoCellDelegate() = default;
    virtual void photoCellbuttonSelect(int index) = 0;
};

class LMRankShowPhotoCell : public ui::TableViewCell {
public:
    LMRankShowPhotoCell(ui::TableViewCellStyle style, std::string reuseIdentifier, int row, int section);
    ~LMRankShowPhotoCell() override;

    LMRankShowPhotoCellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMRankShowPhotoCellDelegate* delegate) { delegate_ = delegate; }

    // Null where the row kind has no such tile.
    LMRankShowPhotoView* photoView1() const { return photoView1_.get(); }
    LMRankShowPhotoView* photoView21() const { return photoView21_.get(); }
    LMRankShowPhotoView* photoView22() const { return photoView22_.get(); }
    LMRankShowPhotoView* photoView31() const { return photoView31_.get(); }
    LMRankShowPhotoView* photoView32() const { return photoView32_.get(); }
    LMRankShowPhotoView* photoView33() const { return photoView33_.get(); }
    ui::Label* titleInfo() const { return titleInfo_.get(); }

    // The tile at position k (0-2) of a row of three; null for another row kind.
    LMRankShowPhotoView* smallPhotoView(int k) const;

private:
    std::shared_ptr<LMRankShowPhotoView> addTile(const ui::Rect& frame);
    std::shared_ptr<ui::ImageView> addImage(const std::string& name, const ui::Rect& frame, ui::View& into);

    LMRankShowPhotoCellDelegate* delegate_ = nullptr;
    std::shared_ptr<LMRankShowPhotoView> photoView1_, photoView21_, photoView22_;
    std::shared_ptr<LMRankShowPhotoView> photoView31_, photoView32_, photoView33_;
    std::shared_ptr<ui::Label> titleInfo_;
};
