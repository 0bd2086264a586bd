// A small screen built the way the application's screens are: a navigation stack whose
// list screen has a chat field with the keyboard above a table of 100 rows with pictures,
// a bar button that opens an alert, and a detail screen pushed by a row.
#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace sample {

class RoomList : public ui::ViewController,
                 public ui::TableViewDataSource,
                 public ui::TableViewDelegate,
                 public ui::TextFieldDelegate,
                 public ui::AlertViewDelegate {
public:
    RoomList();
    ~RoomList() override;

    void loadView() override;
    void viewDidLoad() override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 52; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField&, foundation::Utf16Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField&) override;
    void alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) override;

    // Opens the alert (the right bar button does too).
    void showAlert();

    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::TextField> chatField;
    std::vector<std::string> sent;   // lines sent with the return key
    std::vector<int> alertAnswers;   // button indexes pressed
    int cellsMade = 0;

    static constexpr size_t kMaxLength = 20;  // UTF-16 units
    static constexpr int kAlertTag = 2002;
};

struct Sample {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<RoomList> list;
};

// 320 x 480, made key, its root shown.
Sample make();

}  // namespace sample
