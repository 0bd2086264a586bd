// The tab container with its own bar, the tool bar and the image tile; no screen of the
// program makes them, so each is driven directly and snapshotted once.
#include "WidgetTestSupport.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMTabBarController.h"
#include "widgets/LMToolView.h"
#include "widgets/UIWebImageView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

#include <string>
#include <vector>

namespace {

using namespace widget_test;
using ui::Rect;

const std::vector<std::string> kTitles = {"首页", "排行", "秀场", "我的", "更多"};
const std::vector<std::string> kIcons = {"face01", "face02", "face03", "face04", "face05"};
const std::vector<std::string> kSelectedIcons = {"face11", "face12", "face13", "face14", "face15"};

class Answering : public LMCustomTabBarViewDelegate {
public:
    bool selectedItemIndex(int index) override {
        asked.push_back(index);
        return allow;
    }
    bool allow = true;
    std::vector<int> asked;
};

class Titled : public ui::ViewController {
public:
    explicit Titled(std::string title) { setTitle(std::move(title)); }
    void loadView() override {
        ui::ViewController::loadView();
        auto label = std::make_shared<ui::Label>(Rect(20, 100, 280, 30));
        label->setText(title() + " 页");
        view().addSubview(label);
    }
};

class TabBarTest : public WidgetTest {};

TEST_F(TabBarTest, BarItemsSelectionAndTheNewMark) {
    foundation::UserDefaults::standard().removeObjectForKey(LMCustomTabBarView::kHideTipDefault);
    std::vector<std::string> six = kTitles;
    six.push_back("第六");
    auto bar = std::make_shared<LMCustomTabBarView>(Rect(0, 430, 320, 50), six, kIcons, kSelectedIcons, "",
                                                    "BG_segment_selected");
    Answering delegate;
    bar->setDelegate(&delegate);
    window->addSubview(bar);
    ASSERT_EQ(bar->num(), 5);  // at most five
    EXPECT_EQ(bar->currentSelectedIndex(), 0);
    for (int i = 0; i < 5; ++i) {
        LMCustomTabBarItemView* item = bar->itemAt(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->tag(), 100 + i);
        EXPECT_EQ(item->frame(), Rect(i * 64, 0, 64, 50));
        EXPECT_EQ(item->isSelected(), i == 0);
        EXPECT_EQ(item->isNewMarkShown(), i == 2);
    }
    LMCustomTabBarItemView& first = *bar->itemAt(0);
    EXPECT_EQ(first.imageViewOfIcon().frame(), Rect(19.5, 4, 25, 25));
    EXPECT_EQ(first.titleLabelView().frame(), Rect(0, 35, 64, 15));
    EXPECT_EQ(first.titleLabelView().font(), ui::Font::system(10));
    EXPECT_EQ(first.badgeView().frame(), Rect(32, 0, 30, 20));
    EXPECT_EQ(first.imageViewOfIcon().image(), LMImageCategory::imageWithName("face11"));
    EXPECT_TRUE(first.selectedImageView().image());

    // A refused tap leaves the selection.
    delegate.allow = false;
    driver->tap(*bar->itemAt(3));
    EXPECT_EQ(delegate.asked, std::vector<int>{3});
    EXPECT_EQ(bar->currentSelectedIndex(), 0);
    delegate.allow = true;
    driver->tap(*bar->itemAt(3));
    EXPECT_EQ(bar->currentSelectedIndex(), 3);
    EXPECT_FALSE(first.isSelected());
    EXPECT_EQ(first.imageViewOfIcon().image(), LMImageCategory::imageWithName("face01"));
    EXPECT_EQ(first.selectedImageView().image(), nullptr);

    // Choosing the third item removes its mark for good.
    driver->tap(*bar->itemAt(2));
    EXPECT_FALSE(bar->itemAt(2)->isNewMarkShown());
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(LMCustomTabBarView::kHideTipDefault));
    LMCustomTabBarView later(Rect(0, 0, 320, 50), kTitles, kIcons, kSelectedIcons, "", "");
    EXPECT_FALSE(later.itemAt(2)->isNewMarkShown());

    bar->itemAt(1)->setBadgeValue("3");
    EXPECT_FALSE(bar->itemAt(1)->badgeView().isHidden());
    EXPECT_EQ(bar->itemAt(1)->badgeView().badgeString(), "3");
    expectSnapshotWithContent(*driver, "widgets-tab-bar-view");
    bar->setDelegate(nullptr);
}

TEST_F(TabBarTest, ControllerSwitchesChildrenAndPopsOnASecondTap) {
    auto tabs = std::make_shared<LMTabBarController>(kTitles, kIcons, kSelectedIcons, "", "BG_segment_selected");
    auto stack = std::make_shared<ui::NavigationController>(std::make_shared<Titled>("首页"));
    tabs->setViewControllers({stack, std::make_shared<Titled>("排行"), std::make_shared<Titled>("秀场")});
    window->setRootViewController(tabs);
    driver->advance(1);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    ASSERT_TRUE(driver->findByText("首页 页"));

    stack->pushViewController(std::make_shared<Titled>("内页"), false);
    driver->advance(1);
    ASSERT_TRUE(driver->findByText("内页 页"));
    driver->tap(*tabs->tabBarView()->itemAt(1));
    driver->advance(1);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(tabs->previousSelectedIndex(), 0);
    EXPECT_TRUE(driver->findByText("排行 页"));
    EXPECT_FALSE(driver->findByText("内页 页"));
    driver->tap(*tabs->tabBarView()->itemAt(0));
    driver->advance(1);
    EXPECT_TRUE(driver->findByText("内页 页"));
    // The selected item again: its stack goes back to its root.
    driver->tap(*tabs->tabBarView()->itemAt(0));
    driver->advance(1);
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_TRUE(driver->findByText("首页 页"));
    // Selecting in code keeps the bar in step.
    tabs->setSelectedIndex(2);
    EXPECT_EQ(tabs->tabBarView()->currentSelectedIndex(), 2);
    expectSnapshotWithContent(*driver, "widgets-tab-bar-controller");

    // Tip and loading overlays.
    tabs->addTipView("已收藏", "Icon_lock");
    ui::View* tip = tabs->view().viewWithTag(LMTabBarController::kTipTag);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->frame().size, (ui::Size{100, 60}));
    EXPECT_EQ(driver->textInViewWithTag(LMTabBarController::kTipTag), "已收藏");
    driver->advance(2.1);
    EXPECT_EQ(tabs->view().viewWithTag(LMTabBarController::kTipTag), nullptr);
    tabs->addLoadView();
    EXPECT_TRUE(tabs->view().viewWithTag(LMTabBarController::kLoadTag));
    tabs->removeLoadView();
    EXPECT_EQ(tabs->view().viewWithTag(LMTabBarController::kLoadTag), nullptr);

    // The bar slides away and back in 0.1 s.
    const double height = tabs->view().bounds().height();
    EXPECT_EQ(tabs->tabBarView()->frame(), Rect(0, height - 50, 320, 50));
    tabs->hideTabBar(true);
    driver->advance(0.15);
    EXPECT_EQ(tabs->tabBarView()->frame().y(), height);
    tabs->showTabBar(true);
    driver->advance(0.15);
    EXPECT_EQ(tabs->tabBarView()->frame().y(), height - 50);
}

class ToolDelegate : public LMToolViewDelegate {
public:
    void selectedItemIndex(int index) override { chosen.push_back(index); }
    std::vector<int> chosen;
};

TEST_F(TabBarTest, NoAudioTimeOutLogsTheAccountOut) {
    auto& web = LMWebClientManager::defaultWebClient();
    web.setCurrentUserItem(std::make_shared<LMCurrentUserItem>());
    auto tabs = std::make_shared<LMTabBarController>(kTitles, kIcons, kSelectedIcons, "", "BG_segment_selected");
    tabs->enterBackgroundStateLogOutTimePart();
    EXPECT_FALSE(web.currentUserItem());
}

TEST_F(TabBarTest, ToolBarButtons) {
    auto tool = std::make_shared<LMToolView>("关注", "私聊");
    EXPECT_EQ(tool->frame(), Rect(0, 480 - 104, 320, 40));
    ToolDelegate delegate;
    tool->setDelegate(&delegate);
    window->addSubview(tool);
    ASSERT_TRUE(tool->item(0) && tool->item(1));
    EXPECT_EQ(tool->item(0)->tag(), 2000);
    EXPECT_EQ(tool->item(1)->tag(), 2001);
    driver->tap(*tool->item(0));
    driver->tap(*tool->item(1));
    tool->setItemUnEnabel(0);
    driver->tap(*tool->item(0));
    tool->setItemEnabel(0);
    driver->tap(*tool->item(0));
    EXPECT_EQ(delegate.chosen, (std::vector<int>{0, 1, 0}));
    expectSnapshotWithContent(*driver, "widgets-tool-view", 4);
    tool->setDelegate(nullptr);
}

TEST_F(TabBarTest, ImageTile) {
    const std::string url = "http://pic.lumora.example/wall/photo.png";
    const auto bytes = solidImage(ui::Size{90, 120}, ui::Color::rgb255(60, 140, 200))->pngData();
    ASSERT_TRUE(LMUitily::defaultUitily().saveFileAtTemporary(std::string(bytes.begin(), bytes.end()),
                                                              LMDownImageOperation::localFileNameForUrl(url)));
    auto tile = std::make_shared<UIWebImageView>(Rect(10, 10, 100, 160));
    EXPECT_DOUBLE_EQ(tile->layer().shadowOpacity(), 0.5);
    EXPECT_EQ(tile->backgroundColor(), ui::Color::whiteColor());
    window->addSubview(tile);
    tile->loadImageWithUrl(url, "小美", 27, 120);
    EXPECT_EQ(tile->imageView().frame(), Rect(5, 2.5, 90, 120));
    EXPECT_EQ(tile->titleLabel().frame().y(), 125.5);
    EXPECT_EQ(tile->badyIconImageView().frame().size, (ui::Size{12, 12}));
    EXPECT_TRUE(tile->badyIconImageView().image());
    // Cached in the temporary picture folder: shown without a download.
    ASSERT_TRUE(tile->imageView().image());
    EXPECT_TRUE(services->calls().empty());
    EXPECT_TRUE(driver->findByText("小美"));
    EXPECT_TRUE(driver->findByText("27"));
    expectSnapshotWithContent(*driver, "widgets-image-tile", 4);

    // Not cached: a download into the temporary folder.
    tile->loadImageWithUrl("http://pic.lumora.example/wall/other.png", "", 0, 90);
    EXPECT_EQ(services->calls(), std::vector<std::string>{"addDownImage:http://pic.lumora.example/wall/other.png:2"});
}

}  // namespace
