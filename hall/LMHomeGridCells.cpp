/*
 * Builds the reusable rows of the home grid and the search result cell. LMHomeGridCell creates all
 * slot views once, and later finds them by tag instead of holding pointers. The owner sets the
 * row's currentTag and list, then calls refresh, which hides the slots and fills as many as the
 * list covers. A tap goes from the button through buttonClick, which turns tag into list index, to
 * the subclass's slotTapped and on to its delegate. LMRoomListCell stands apart: it only lays out
 * views that its owner fills through accessors.
 */
#include "hall/LMHomeGridCells.h"

#include "widgets/WebImageLoader.h"

namespace {

// The tag search can return the root itself when its own tag matches, so that hit is rejected. A
// view of another type also gives null, so callers must test the result.
template <class T>
T* gridTagged(ui::View& root, int tag) {
    ui::View* view = root.viewWithTag(tag);
    return view == &root ? nullptr : dynamic_cast<T*>(view);
}

}  // namespace

// --- Shared slots -------------------------------------------------------------------------------------------

LMHomeGridCell::LMHomeGridCell(std::string reuseIdentifier, const Layout& layout)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)), slots_(layout.slots) {
    setBackgroundColor(ui::Color::clearColor());
    // Slots are placed left to right by step: the default layout puts slot 2 at 5 + 103 * 2 = 211,
    // and the two-room row puts slot 1 at 5 + 152 = 157.
    for (int i = 0; i < layout.slots; ++i) {
        auto slot = std::make_shared<ui::Button>(ui::Rect(layout.x0 + layout.step * i, 0, layout.width, layout.height));
        // This tag is the only link from the button back to its slot number. The tag bases lie 100
        // apart, so a row must stay below 100 slots or the ranges would overlap.
        slot->setTag(kSlotTag + i);
        slot->setBackgroundColor(ui::Color::clearColor());
        slot->setHidden(true);
        // The handler captures the cell as a plain pointer, so the button must not be used after
        // the cell is gone.
        slot->addTarget(
            this, [this](ui::Control& sender, const ui::Event*) { buttonClick(static_cast<ui::Button&>(sender)); },
            ui::kControlEventTouchUpInside);
        contentView().addSubview(slot);
        if (layout.editable) {
            auto press = std::make_shared<ui::LongPressGestureRecognizer>(
                [this](ui::GestureRecognizer& recognizer) { longPressBtn(recognizer); });
            press->minimumPressDuration = kPressSeconds;
            slot->addGestureRecognizer(press);
        }
        if (layout.onlineBadge) {
            // Placed relative to the slot's height: with the default 77 it starts at y = 47 and
            // ends at 57, just above the caption strip at 62.
            auto online = std::make_shared<ui::ImageView>(ui::Rect(5, layout.height - 30, 10, 10));
            online->setTag(kOnlineTag + i);
            online->setBackgroundColor(ui::Color::clearColor());
            slot->addSubview(online);
        }
        if (layout.editable) {
            // The x position is fixed to suit the default width: 83 + 20 = 103 puts the badge
            // flush with the right edge. An editable layout of another width needs a new value
            // here.
            auto remove = std::make_shared<ui::Button>(ui::Rect(83, 0, 20, 20));
            remove->setTag(kDeleteTag + i);
            remove->setBackgroundColor(ui::Color::clearColor());
            remove->setImage(ui::Image::named("home_del_cell_button.png"));
            // Nothing in this class shows the badge again; whoever switches edit mode does so
            // through deleteBadge().
            remove->setHidden(true);
            remove->addTarget(
                this, [this](ui::Control& sender, const ui::Event*) { delButtonClick(static_cast<ui::Button&>(sender)); },
                ui::kControlEventTouchUpInside);
            slot->addSubview(remove);
        }
        // The strip stays at the bottom in both layouts: y = 62 for the default height of 77, y =
        // 25 for the two-room height of 50. Only the caption moves to the top. The strip is added
        // before the caption so that the text is drawn over it.
        const double captionStripY = layout.captionOnTop ? layout.height - 25 : layout.height - 15;
        auto strip = std::make_shared<ui::ImageView>(
            ui::Rect(0, captionStripY, layout.width, layout.captionOnTop ? 25 : 15));
        strip->setImage(ui::Image::named("cell_text_bg.png"));
        slot->addSubview(strip);
        auto caption = std::make_shared<ui::Label>(layout.captionOnTop ? ui::Rect(0, 0, layout.width, 20)
                                                                       : ui::Rect(0, layout.height - 14, layout.width, 13));
        caption->setTag(kCaptionTag + i);
        if (layout.captionOnTop) {
            caption->setFont(ui::Font::system(14));
            caption->setTextColor(ui::Color::rgb255(253, 240, 220));
            caption->setBackgroundColor(ui::Color::blackColor());
        } else {
            caption->setFont(ui::Font::system(12));
            caption->setTextColor(ui::Color::whiteColor());
            caption->setBackgroundColor(ui::Color::clearColor());
        }
        slot->addSubview(caption);
    }
}

// Cancels the picture loads while the buttons still exist: the content view belongs to the base
// class, which is destroyed after this body has run.
LMHomeGridCell::~LMHomeGridCell() {
    for (int i = 0; i < slots_; ++i)
        if (ui::Button* slot = slotButton(i)) WebImageLoader::shared().cancelImageLoad(*slot);
}

// The const_cast lets a const accessor hand out a view that can be changed. A slot number past the
// row's count finds no button and gives null.
ui::Button* LMHomeGridCell::slotButton(int slot) const {
    return gridTagged<ui::Button>(const_cast<ui::View&>(contentView()), kSlotTag + slot);
}

ui::Label* LMHomeGridCell::captionLabel(int slot) const {
    return gridTagged<ui::Label>(const_cast<ui::View&>(contentView()), kCaptionTag + slot);
}

// Null in rows whose layout is not editable, since no badge was created there.
ui::Button* LMHomeGridCell::deleteBadge(int slot) const {
    return gridTagged<ui::Button>(const_cast<ui::View&>(contentView()), kDeleteTag + slot);
}

// Null in rows built without the onlineBadge option.
ui::ImageView* LMHomeGridCell::onlineBadge(int slot) const {
    return gridTagged<ui::ImageView>(const_cast<ui::View&>(contentView()), kOnlineTag + slot);
}

// Cancelling matters as much as hiding: a cell is reused for other items, and a late picture for
// the old item could otherwise land on the new one.
void LMHomeGridCell::hideSlots() {
    for (int i = 0; i < slots_; ++i) {
        if (ui::Button* slot = slotButton(i)) {
            slot->setHidden(true);
            WebImageLoader::shared().cancelImageLoad(*slot);
        }
    }
}

// The slot is revealed last, once its placeholder and caption are in place. Showing the label
// explicitly undoes the caption hiding done by LMSquareRoomViewCell::refresh.
void LMHomeGridCell::fillSlot(int slot, const std::string& pictureUrl, const std::string& caption) {
    ui::Button* button = slotButton(slot);
    if (!button) return;
    WebImageLoader::shared().setBackgroundImage(*button, pictureUrl, ui::Image::named(kPlaceholder));
    if (ui::Label* label = captionLabel(slot)) {
        label->setText(caption);
        label->setHidden(false);
    }
    button->setHidden(false);
}

// Turns the tag into a list index: slot 1 in a row with currentTag 6 gives 1001 + 6 - 1000 = 7.
// The owner must therefore set currentTag to the list index of the row's first item.
void LMHomeGridCell::buttonClick(const ui::Button& button) { slotTapped(button.tag() + currentTag_ - kSlotTag); }

void LMHomeGridCell::delButtonClick(const ui::Button& button) {
    // The same sum with the badge's own base: badge 2 in a row with currentTag 3 gives 1202 + 3 -
    // 1200 = 5.
    deleteTapped(button.tag() + currentTag_ - kDeleteTag);
}

void LMHomeGridCell::longPressBtn(ui::GestureRecognizer& recognizer) {
    // One long press reports several states, from began to ended; acting on the first alone gives
    // a single call per press, while the finger is still down.
    if (recognizer.state() == ui::GestureState::Began) pressed();
}

// --- Anchors ---------------------------------------------------------------------------------------------------

LMAnchorsHomeViewCell::LMAnchorsHomeViewCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : LMHomeGridCell(std::move(reuseIdentifier), Layout{.onlineBadge = true}) {
    dataList_.reserve(10);
}

void LMAnchorsHomeViewCell::refresh() {
    hideSlots();
    // Items beyond the slot count are ignored and slots beyond the list stay hidden. The entries
    // are dereferenced directly, so the list must hold no null.
    for (size_t i = 0; i < dataList_.size() && static_cast<int>(i) < slots(); ++i) {
        const LMHotUserItem& anchor = *dataList_[i];
        const int slot = static_cast<int>(i);
        fillSlot(slot, anchor.picURL.value_or(""), anchor.name.value_or(""));
        if (ui::ImageView* online = onlineBadge(slot)) {
            // The badge goes by curmic, whereas LMHallRoomEntry::enterAnchorRoom decides by hallid
            // whether the anchor can be visited.
            online->setImage(ui::Image::named(anchor.curmic != 0 ? "user_online.png" : "user_unonline.png"));
            online->setHidden(false);
        }
    }
}

void LMAnchorsHomeViewCell::slotTapped(int index) {
    // The index already includes currentTag. The delegate is a plain pointer that the cell does
    // not own, so it must be reset before its target is destroyed; without one the tap is dropped.
    if (delegate_) delegate_->roomAnchorsViewCellbuttonSelect(index);
}

void LMAnchorsHomeViewCell::deleteTapped(int index) {
    if (delegate_) delegate_->anchorsDelCellButtonSelect(index);
}

void LMAnchorsHomeViewCell::pressed() {
    // No index is passed on, because the press concerns the whole grid and not the slot under the
    // finger.
    if (delegate_) delegate_->longPressHotUsersButtonSelect();
}

// --- Rooms -----------------------------------------------------------------------------------------------------

LMRoomHomeViewCell::LMRoomHomeViewCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : LMHomeGridCell(std::move(reuseIdentifier), Layout{}) {
    dataList_.reserve(10);
}

void LMRoomHomeViewCell::refresh() {
    hideSlots();
    // The size is cast to int before the comparison so that both arguments of std::min have the
    // same type. Five rooms in a three-slot row give 3.
    const int count = std::min(static_cast<int>(dataList_.size()), slots());
    for (int i = 0; i < count; ++i)
        fillSlot(i, dataList_[static_cast<size_t>(i)]->picURL().value_or(""),
                 dataList_[static_cast<size_t>(i)]->name().value_or(""));
}

void LMRoomHomeViewCell::slotTapped(int index) {
    if (delegate_) delegate_->roomHomeViewCellbuttonSelect(index);
}

void LMRoomHomeViewCell::deleteTapped(int index) {
    if (delegate_) delegate_->roomDelCellButtonSelect(index);
}

void LMRoomHomeViewCell::pressed() {
    if (delegate_) delegate_->longPressButtonSelect();
}

// --- Two rooms --------------------------------------------------------------------------------------------------

LMSquareRoomViewCell::LMSquareRoomViewCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : LMHomeGridCell(std::move(reuseIdentifier),
                     Layout{.slots = 2, .x0 = 5, .step = 152, .width = 150, .height = 50, .editable = false,
                            .captionOnTop = true}) {
    dataList_.reserve(10);
}

void LMSquareRoomViewCell::refresh() {
    // Captions are hidden on their own as well as with their slots, and fillSlot shows them again
    // one by one. With a single room, only caption 0 comes back.
    for (int i = 0; i < slots(); ++i)
        if (ui::Label* caption = captionLabel(i)) caption->setHidden(true);
    hideSlots();
    const int count = std::min(static_cast<int>(dataList_.size()), slots());
    for (int i = 0; i < count; ++i)
        fillSlot(i, dataList_[static_cast<size_t>(i)]->picURL().value_or(""),
                 dataList_[static_cast<size_t>(i)]->name().value_or(""));
}

// The only hook this row overrides: with editable false the constructor wires up neither badge nor
// long press, so the base class's empty versions of the others suffice.
void LMSquareRoomViewCell::slotTapped(int index) {
    if (delegate_) delegate_->squareRoomViewCellbuttonSelect(index);
}

// --- Search result -----------------------------------------------------------------------------------------------

LMRoomListCell::LMRoomListCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    setClipsToBounds(true);
    // Positions are worked out from a nominal 320 by 44 cell, not from the actual frame: the lock
    // lands at x = 275, y = 14.
    const ui::Rect cell(0, 0, 320, 44);
    roomImageView_ = std::make_shared<LMImageView>(ui::Rect(15, 6, 40, 40));
    roomImageView_->setBackgroundColor(ui::Color::clearColor());
    roomImageView_->setClipsToBounds(true);
    roomImageView_->layer().setCornerRadius(5);
    roomImageView_->setImage(ui::Image::named("user_defaut_image.png"));
    contentView().addSubview(roomImageView_);
    lockImageView_ = std::make_shared<ui::ImageView>(ui::Rect(cell.width() - 45, cell.height() - 30, 20, 20));
    lockImageView_->setImage(ui::Image::named("Icon_lock"));
    // Stays hidden until the owner reveals it through lockImageView().
    lockImageView_->setHidden(true);
    contentView().addSubview(lockImageView_);
    // Creates a label, adds it to the content view and returns it, so the member and the view
    // hierarchy share ownership. Alpha 0.5 dims the two secondary lines against the name.
    auto label = [this](const ui::Rect& frame, const ui::Font& font, double alpha) {
        auto made = std::make_shared<ui::Label>(frame);
        made->setFont(font);
        made->setTextColor(ui::Color::white(1, alpha));
        made->setBackgroundColor(ui::Color::clearColor());
        contentView().addSubview(made);
        return made;
    };
    nameLabel_ = label(ui::Rect(67, 10, 180, 15), ui::Font::boldSystem(14), 1);
    idLabel_ = label(ui::Rect(67, 30, 60, 15), ui::Font::system(12), 0.5);
    numLabel_ = label(ui::Rect(155, 30, 100, 15), ui::Font::system(12), 0.5);
    numLabel_->setTextAlignment(ui::TextAlignment::Left);
}

LMRoomListCell::~LMRoomListCell() = default;
