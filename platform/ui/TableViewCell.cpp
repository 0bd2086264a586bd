/*
 * Builds a table row from a content view, lazily made labels and image, an accessory, background
 * views and a delete button. Most setters only swap views or store state and then ask for layout
 * or drawing; layoutSubviews later gives the views their places. It works from the right edge
 * inwards: the delete button or accessory fixes where the content view ends, and the labels are
 * then fitted into what remains. The selected and highlighted flags and the selection style meet
 * in updateSelectionLook, which puts in or takes out the view behind the content and recolours
 * labels, images and the accessory mark.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kMargin = 10;
constexpr double kAccessoryGap = 10;

// The mark drawn for an accessory type.
class AccessoryMark : public View {
public:
    explicit AccessoryMark(TableViewCellAccessoryType type) : type_(type) {
        setUserInteractionEnabled(false);
        setOpaque(false);
        setFrame(Rect(0, 0, 20, 20));
    }
    void setHighlighted(bool highlighted) {
        if (highlighted_ == highlighted) return;
        highlighted_ = highlighted;
        setNeedsDisplay();
    }
    // Highlighting wins over the type's own colour, since the normal blue or grey would be hard to
    // see on the selection gradient. Detail disclosure never comes here: setAccessoryType makes a
    // Button for it.
    void drawRect(Canvas& canvas, const Rect& rect) override {
        const Color color = highlighted_ ? Color::whiteColor()
                            : type_ == TableViewCellAccessoryType::Checkmark ? Color::rgb(0.196, 0.310, 0.522)
                                                                             : Color::white(0.5);
        if (type_ == TableViewCellAccessoryType::Checkmark) internal::drawCheckmark(canvas, rect, color);
        else internal::drawChevron(canvas, rect, color);
    }

private:
    TableViewCellAccessoryType type_;
    bool highlighted_ = false;
};

// The look of a selected row: a blue or grey gradient.
class SelectionBackground : public View {
public:
    explicit SelectionBackground(TableViewCellSelectionStyle style) : style_(style) {
        setUserInteractionEnabled(false);
        // The gradient spans the rect it is drawn in, so a row of a new height needs a fresh
        // drawing and not a stretched old one.
        setContentMode(ContentMode::Redraw);
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        if (style_ == TableViewCellSelectionStyle::Gray)
            internal::fillGradient(canvas, rect, Color::white(0.72), Color::white(0.56));
        else
            internal::fillGradient(canvas, rect, Color::rgb255(5, 140, 245), Color::rgb255(1, 93, 230));
    }

private:
    TableViewCellSelectionStyle style_;
};

// Switches the labels and image views below the given view, at any depth, so those an app adds to
// the content view follow the selection too. The view passed in is not switched itself.
void highlightTree(View& view, bool on) {
    for (const auto& sub : view.subviews()) {
        if (auto* label = dynamic_cast<Label*>(sub.get())) label->setHighlighted(on);
        else if (auto* image = dynamic_cast<ImageView*>(sub.get())) image->setHighlighted(on);
        highlightTree(*sub, on);
    }
}

std::shared_ptr<Label> makeCellLabel(const Font& font, const Color& color) {
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setHighlightedTextColor(Color::whiteColor());
    // Clear, so that the selection gradient behind the content view shows through the label.
    label->setBackgroundColor(Color::clearColor());
    return label;
}

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
    setFrame(Rect(0, 0, 320, 44));
    // The separator lies on the bottom edge, so a change of height has to draw the row again.
    setContentMode(ContentMode::Redraw);
    // Made here and not on first use: contentView() dereferences it unchecked, and
    // updateSelectionLook needs it as the anchor for the selection view.
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setBackgroundColor(Color::clearColor());
    addSubview(contentView_);
}

TableViewCell::~TableViewCell() = default;

// The first call makes the label, even if the caller only wants to read it; layoutSubviews
// therefore looks at the member, which stays null in rows that have no text. The cell owns the
// label, and callers get a plain pointer.
Label* TableViewCell::textLabel() {
    if (!textLabel_) {
        const Font font = style_ == TableViewCellStyle::Value2   ? Font::boldSystem(12)
                          : style_ == TableViewCellStyle::Subtitle ? Font::boldSystem(18)
                          : style_ == TableViewCellStyle::Value1   ? Font::boldSystem(17)
                                                                   : Font::boldSystem(20);
        textLabel_ = makeCellLabel(font, style_ == TableViewCellStyle::Value2 ? Color::rgb(0.318, 0.4, 0.569)
                                                                              : Color::blackColor());
        if (style_ == TableViewCellStyle::Value2) textLabel_->setTextAlignment(TextAlignment::Right);
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_.get();
}

Label* TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        const Font font = style_ == TableViewCellStyle::Subtitle ? Font::system(14)
                          : style_ == TableViewCellStyle::Value2 ? Font::boldSystem(15)
                                                                 : Font::system(17);
        const Color color = style_ == TableViewCellStyle::Subtitle ? Color::white(0.5)
                            : style_ == TableViewCellStyle::Value1 ? Color::rgb(0.22, 0.33, 0.53)
                                                                   : Color::blackColor();
        detailTextLabel_ = makeCellLabel(font, color);
        if (style_ == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_.get();
}

ImageView* TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        // At the bottom of the content view, so that the image never covers the labels, whichever
        // was made first.
        contentView_->insertSubview(imageView_, 0);
        setNeedsLayout();
    }
    return imageView_.get();
}

// Goes in at index 0, beneath both the content view and the selection look. The grouped flag is
// cleared on each call, so code that installs a grouped background has to set the flag after this
// call, not before.
void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    groupedBackground_ = false;
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// The old view is taken out even while it shows; updateSelectionLook then puts the new one in if
// the row is lit, or falls back to the default gradient when given null.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionLook();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    if (type == accessoryType_ && (accessoryMark_ || type == TableViewCellAccessoryType::None)) return;
    accessoryType_ = type;
    if (accessoryMark_) accessoryMark_->removeFromSuperview();
    accessoryMark_.reset();
    if (type == TableViewCellAccessoryType::DetailDisclosureButton) {
        auto button = std::make_shared<Button>(ButtonType::DetailDisclosure);
        button->addTarget(this, [this](Control&, const Event*) {
            // The action is looked up when the tap arrives, so it can be set or replaced after the
            // button was made. Without an action the tap does nothing.
            if (accessoryAction_) accessoryAction_();
        }, kControlEventTouchUpInside);
        accessoryMark_ = button;
    } else if (type != TableViewCellAccessoryType::None) {
        accessoryMark_ = std::make_shared<AccessoryMark>(type);
    }
    // A mark is made even while a custom accessory view takes its place. It stays out of the view
    // tree until setAccessoryView is given null, which adds it back.
    if (accessoryMark_ && !accessoryView_) addSubview(accessoryMark_);
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    // One view may serve as accessory of several cells in turn (a screen keeps one field
    // for its row, and reloading hands it to another cell): the old one leaves only this
    // cell, never the cell that holds it now.
    if (View* held = heldAccessoryView()) held->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        if (accessoryMark_) accessoryMark_->removeFromSuperview();
        addSubview(accessoryView_);
    } else if (accessoryMark_) {
        addSubview(accessoryMark_);
    }
    setNeedsLayout();
}

View* TableViewCell::heldAccessoryView() const {
    return accessoryView_ && accessoryView_->superview() == this ? accessoryView_.get() : nullptr;
}

void TableViewCell::setAccessoryButtonAction(std::function<void()> action) { accessoryAction_ = std::move(action); }

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    if (selectionStyle_ == style) return;
    selectionStyle_ = style;
    defaultSelectedBackground_.reset();
    updateSelectionLook();
}

// The animated argument is ignored here and in setHighlighted: the look changes at once.
void TableViewCell::setSelected(bool selected, bool) {
    if (selected_ == selected) return;
    selected_ = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    updateSelectionLook();
}

void TableViewCell::updateSelectionLook() {
    // Either flag lights the row, so a selected row stays lit when a touch on it ends and only the
    // highlight goes. Style None keeps the row unlit even if it has a selected background view of
    // its own.
    const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    std::shared_ptr<View> look = selectedBackgroundView_;
    if (!look && selectionStyle_ != TableViewCellSelectionStyle::None) {
        if (!defaultSelectedBackground_) defaultSelectedBackground_ = std::make_shared<SelectionBackground>(selectionStyle_);
        look = defaultSelectedBackground_;
    }
    // A custom view has taken over from the default gradient, which would otherwise stay in the
    // row beside it.
    if (defaultSelectedBackground_ && defaultSelectedBackground_ != look) defaultSelectedBackground_->removeFromSuperview();
    if (look) {
        if (on) {
            // Just below the content view means above the normal background, which sits at index
            // 0. The superview check keeps a view that is already in place from being inserted
            // again when the second flag is set.
            if (look->superview() != this) insertSubviewBelow(look, contentView_.get());
            // Set right away because the view was out of the tree during earlier layouts and may
            // hold the frame of another row height.
            look->setFrame(bounds());
        } else {
            look->removeFromSuperview();
        }
    }
    highlightTree(*contentView_, on);
    // The cast fails for the detail disclosure button, which keeps its look.
    if (auto* mark = dynamic_cast<AccessoryMark*>(accessoryMark_.get())) mark->setHighlighted(on);
    setNeedsDisplay();
}

void TableViewCell::setSeparator(TableViewCellSeparatorStyle style, const Color& color) {
    if (separatorStyle_ == style && separatorColor_ == color) return;
    separatorStyle_ = style;
    separatorColor_ = color;
    setNeedsDisplay();
}

// Calling it again replaces the button, since the earlier one is removed first. onDelete is
// invoked without a check, so it must not be empty.
void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete) {
    hideDeleteConfirmation();
    deleteButton_ = std::make_shared<Button>(ButtonType::Custom);
    deleteButton_->setTitle(title);
    deleteButton_->titleLabel().setFont(Font::boldSystem(15));
    deleteButton_->setBackgroundColor(Color::rgb255(220, 30, 30));
    deleteButton_->layer().setCornerRadius(5);
    deleteButton_->addTarget(this, [onDelete = std::move(onDelete)](Control&, const Event*) { onDelete(); },
                             kControlEventTouchUpInside);
    addSubview(deleteButton_);
    // Hidden and not removed, so that hideDeleteConfirmation can bring back the same views.
    if (accessoryMark_) accessoryMark_->setHidden(true);
    if (View* accessory = heldAccessoryView()) accessory->setHidden(true);
    setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation() {
    // Without this return, a call with no button showing, as prepareForReuse may make, would
    // reveal an accessory that the app itself had hidden.
    if (!deleteButton_) return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    if (accessoryMark_) accessoryMark_->setHidden(false);
    if (View* accessory = heldAccessoryView()) accessory->setHidden(false);
    setNeedsLayout();
}

// Resets only the delete button and the two flags, through the virtual setters so that overrides
// run as well. Texts, image, accessory and backgrounds stay from the last row, and whoever fills
// the cell must set or clear them.
void TableViewCell::prepareForReuse() {
    hideDeleteConfirmation();
    setHighlighted(false);
    setSelected(false);
}

// The order matters: the labels are measured against the content view's bounds, which are final
// only once the right-hand view has its place.
void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    double contentRight = b.maxX();
    if (deleteButton_) {
        // At least 63 wide: a title of 30.4 gives 31 + 20 = 51 and so 63, one of 50.2 gives 71. In
        // a row 320 wide the latter starts at 239, and the content ends at 234.
        const double width = std::max(63.0, std::ceil(deleteButton_->titleLabel().font().sizeOf(deleteButton_->currentTitle()).width) + 20);
        const Rect frame(b.maxX() - kAccessoryGap - width, b.midY() - 16.5, width, 33);
        deleteButton_->setFrame(frame);
        contentRight = frame.x() - 5;
    } else if (View* accessory = accessoryView_ ? heldAccessoryView() : accessoryMark_.get()) {
        const Size s = accessory->frame().size;
        const Rect frame(b.maxX() - kAccessoryGap - s.width, std::floor(b.midY() - s.height / 2), s.width, s.height);
        accessory->setFrame(frame);
        contentRight = frame.x() - 5;
    }
    contentView_->setFrame(Rect(b.x(), b.y(), std::max(0.0, contentRight - b.x()), b.height()));
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) selectedBackgroundView_->setFrame(b);
    if (defaultSelectedBackground_ && defaultSelectedBackground_->superview() == this) defaultSelectedBackground_->setFrame(b);

    const Rect c = contentView_->bounds();
    double textX = kMargin;
    if (imageView_) {
        if (const ImagePtr& image = imageView_->image()) {
            const Size s = image->size();
            // Images shrink to the row height but are never enlarged. One of 60 by 88 in a row 44
            // high becomes 30 by 44, and the text starts at 10 + 30 + 10 = 50. The check on the
            // height avoids a division by zero.
            const double h = std::min(s.height, c.height());
            const double w = s.height > 0 ? s.width * h / s.height : s.width;
            imageView_->setFrame(Rect(kMargin, std::floor(c.midY() - h / 2), w, h));
            textX = kMargin + w + kMargin;
        } else {
            imageView_->setFrame(Rect(kMargin, c.midY(), 0, 0));
        }
    }
    const double textWidth = std::max(0.0, c.maxX() - kMargin - textX);
    const Size textSize = textLabel_ ? textLabel_->sizeThatFits({}) : Size{};
    const Size detailSize = detailTextLabel_ ? detailTextLabel_->sizeThatFits({}) : Size{};
    switch (style_) {
    case TableViewCellStyle::Default:
        if (textLabel_) textLabel_->setFrame(Rect(textX, 0, textWidth, c.height()));
        break;
    case TableViewCellStyle::Subtitle: {
        // An empty label counts as no height, so the other is centred alone. With heights 22 and
        // 18 in a row of 44 the text starts at 2 and the detail at 24; without detail text the
        // first label starts at 11.
        const double th = textLabel_ && !textLabel_->text().empty() ? textSize.height : 0;
        const double dh = detailTextLabel_ && !detailTextLabel_->text().empty() ? detailSize.height : 0;
        const double top = std::floor((c.height() - th - dh) / 2);
        if (textLabel_) textLabel_->setFrame(Rect(textX, top, textWidth, th));
        if (detailTextLabel_) detailTextLabel_->setFrame(Rect(textX, top + th, textWidth, dh));
        break;
    }
    case TableViewCellStyle::Value1: {
        // The detail gets its width first and the title takes the rest. With content 285 wide and
        // no image, textWidth is 265: a detail of 80 starts at 195 and the title gets 180, ending
        // 5 before it. A detail that needs everything leaves the title no width.
        const double dw = std::min(detailSize.width, textWidth);
        if (detailTextLabel_) detailTextLabel_->setFrame(Rect(c.maxX() - kMargin - dw, 0, dw, c.height()));
        if (textLabel_) textLabel_->setFrame(Rect(textX, 0, std::max(0.0, textWidth - dw - 5), c.height()));
        break;
    }
    case TableViewCellStyle::Value2: {
        // A fixed title column, so the details line up from row to row: titles run from 10 to 77,
        // right-aligned, and details start at 83.
        constexpr double kColumn = 67;
        if (textLabel_) textLabel_->setFrame(Rect(kMargin, 0, kColumn, c.height()));
        const double dx = kMargin + kColumn + 6;
        if (detailTextLabel_) detailTextLabel_->setFrame(Rect(dx, 0, std::max(0.0, c.maxX() - kMargin - dx), c.height()));
        break;
    }
    }
}

// The lines are placed by the edges of the rect, so it has to be the whole row. The etched style
// adds a second line along the top edge.
void TableViewCell::drawRect(Canvas& canvas, const Rect& rect) {
    if (separatorStyle_ == TableViewCellSeparatorStyle::None) return;
    canvas.setFillColor(separatorColor_);
    canvas.fillRect(Rect(rect.x(), rect.maxY() - 1, rect.width(), 1));
    if (separatorStyle_ == TableViewCellSeparatorStyle::SingleLineEtched) {
        canvas.setFillColor(Color::white(1, 0.8));
        canvas.fillRect(Rect(rect.x(), rect.y(), rect.width(), 1));
    }
}

}  // namespace ui
