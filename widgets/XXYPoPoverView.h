// A full-screen transparent layer with a short list of text rows in a bubble. A tap on a
// row, or anywhere outside the list, closes it and tells the delegate: the row and the
// popover, or -1 and no popover. Callers tell their popovers apart by view tag. Main
// thread.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XXYPoPoverView;

class XXYPoPoverViewDelegate {
public:
    virtual ~XXYPoPoverViewDelegate() = default;
    virtual void selectCellTypeid(int row, XXYPoPoverView* view) = 0;
};

class XXYPoPoverView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 33;
    static constexpr double kBubbleWidth = 120;

    explicit XXYPoPoverView(const ui::Rect& frame);
    ~XXYPoPoverView() override;

    // Lays out the bubble and the list for the point and fades the popover in.
    void showView(ui::Point point);

    const std::vector<std::string>& typeArray() const { return typeArray_; }
    void setTypeArray(std::vector<std::string> rows) { typeArray_ = std::move(rows); }
    XXYPoPoverViewDelegate* delegate() const { return delegate_; }
    void setDelegate(XXYPoPoverViewDelegate* delegate) { delegate_ = delegate; }
    int popverArrow() const { return popverArrow_; }
    void setPopverArrow(int arrow) { popverArrow_ = arrow; }
    double tableViewHeight() const { return tableViewHeight_; }
    const std::optional<ui::IndexPath>& selectIndexPath() const { return selectIndexPath_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // The list height for a row count: 160 for none, 33 per row + 1 up to 5, else 166.
    static double listHeightForRows(size_t rows);

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& path) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    // Keeps the popover (and its list) alive until the event that closed it has finished.
    void closeKeepingAlive();

    std::vector<std::string> typeArray_;
    std::shared_ptr<ui::TableView> tableView_;
    XXYPoPoverViewDelegate* delegate_ = nullptr;
    std::optional<ui::IndexPath> selectIndexPath_;
    double tableViewHeight_ = 0;
    int popverArrow_ = 0;
};
