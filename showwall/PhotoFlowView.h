// A three-column waterfall of photo tiles in a scroll view: each photo goes under the
// shortest column (ties to the left), tiles exist only for the visible part and are dropped
// when they scroll out of sight, and a pull of 50 points past the top offers a refresh to
// the flow delegate. No screen shows it yet. Main thread.
//
//   auto flow = std::make_shared<PhotoFlowView>(frame, screen, [](ui::ViewController&, ui::GestureRecognizer& tap) {
//       // tap.view()->tag() - 100 is the photo's index
//   });
//   flow->setImages(std::vector<foundation::Json>{foundation::Json::array({120, url, "title", 3})});
#pragma once

#include "widgets/UIWebImageView.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A tile of the waterfall.
class LLWaterFlowCell : public UIWebImageView {
public:
    explicit LLWaterFlowCell(std::string identifier);
    ~LLWaterFlowCell() override;

    const std::string& strReuseIndentifier() const { return strReuseIndentifier_; }
    void setStrReuseIndentifier(std::string identifier) { strReuseIndentifier_ = std::move(identifier); }
    const std::optional<ui::IndexPath>& indexPath() const { return indexPath_; }
    void setIndexPath(std::optional<ui::IndexPath> path) { indexPath_ = path; }

private:
    std::string strReuseIndentifier_;
    std::optional<ui::IndexPath> indexPath_;
};

// Not owned by the view.
class PhotoFlowViewDelegate {
public:
    virtual ~PhotoFlowViewDelegate() = default;
    virtual void refreshShouldStart() {}
};

class PhotoFlowView : public ui::ScrollView, public ui::ScrollViewDelegate {
public:
    using Action = std::function<void(ui::ViewController& target, ui::GestureRecognizer& tap)>;

    static constexpr const char* kCellIdentifier = "LLWaterFlowCell_Identifier";
    static constexpr double kTileWidth = 100;
    static constexpr double kColumnStep = 105;
    static constexpr double kTopMargin = 4;
    static constexpr double kGap = 4;
    static constexpr double kCaptionHeight = 30;
    static constexpr double kPullDistance = 50;
    static constexpr double kRefreshInset = 30;
    static constexpr int kTagBase = 100;

    // One photo's place: tile frame (x, y, width 100, height) and what it shows.
    struct Record {
        double x = 0;
        double y = 0;
        double height = 0;
        std::string url;
        std::string title;
        int badge = 0;
    };

    PhotoFlowView(const ui::Rect& frame, ui::ViewController* target, Action action);
    ~PhotoFlowView() override;

    PhotoFlowViewDelegate* flowDelegate() const { return flowDelegate_; }
    void setFlowDelegate(PhotoFlowViewDelegate* delegate) { flowDelegate_ = delegate; }
    bool shouldShowRefreshView() const { return shouldShowRefreshView_; }
    void setShouldShowRefreshView(bool on) { shouldShowRefreshView_ = on; }

    // Each photo an array [image height, image URL, title, badge count]; nullopt: none.
    void setImages(const std::optional<std::vector<foundation::Json>>& images);
    void reloadImageViews();
    void endRefresh();
    void addCellToReuseQueue(const std::shared_ptr<LLWaterFlowCell>& cell);
    std::shared_ptr<LLWaterFlowCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    const std::vector<Record>& imageArray() const { return imageArray_; }
    const std::vector<std::shared_ptr<LLWaterFlowCell>>& onScreenCells() const { return onScreenCells_; }
    double y1() const { return y1_; }
    double y2() const { return y2_; }
    double y3() const { return y3_; }
    ui::Label& refreshLabel() const { return *refreshLabel_; }
    ui::ActivityIndicatorView& activityView() const { return *activityView_; }
    ui::ImageView& backgroundImageView() const { return *backgroundImageView_; }

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    std::shared_ptr<LLWaterFlowCell> makeCell(size_t index, const Record& record);

    ui::ViewController* target_;
    Action action_;
    PhotoFlowViewDelegate* flowDelegate_ = nullptr;
    double y1_ = 0, y2_ = 0, y3_ = 0;
    std::vector<Record> imageArray_;
    std::vector<std::shared_ptr<LLWaterFlowCell>> onScreenCells_;
    std::optional<std::map<std::string, std::vector<std::shared_ptr<LLWaterFlowCell>>>> dicReuseCells_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    bool shouldShowRefreshView_ = false;
    std::shared_ptr<ui::Label> refreshLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
};
