/*
 * Supplies a ready-made screen for tests: make() puts a RoomList at the root of a navigation stack
 * in a window and hands all three back. RoomList is the data source and delegate of its own table,
 * and the delegate of its text field and alert. What the user does therefore comes back to it as
 * callbacks, and it keeps the results in public fields a test can read. loadView has to create the
 * controls before viewDidLoad connects them, and the destructor disconnects them again.
 */
#include "SampleScreen.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Label.h"

#include <map>

using namespace ui;

namespace sample {

namespace {

// A rounded, coloured square with the row's number: the room's picture.
ImagePtr roomPicture(int row) {
    // Kept for the life of the process and shared by all lists, so a row's picture is drawn once
    // and later calls return the same image.
    static std::map<int, ImagePtr> cache;
    if (auto it = cache.find(row); it != cache.end()) return it->second;
    static const Color colors[] = {Color::rgb255(231, 76, 60), Color::rgb255(46, 204, 113), Color::rgb255(52, 152, 219),
                                   Color::rgb255(155, 89, 182), Color::rgb255(241, 196, 15), Color::rgb255(26, 188, 156)};
    Canvas canvas(Size{40, 40});
    // Six colours repeat: rows 1 and 7 are both green and differ only in their number. The 6 must
    // match the length of colors, and row must not be negative.
    canvas.setFillColor(colors[row % 6]);
    canvas.beginPath();
    canvas.addRoundedRect(Rect(0, 0, 40, 40), 8);
    canvas.fillPath();
    canvas.setFillColor(Color::whiteColor());
    const Font font = Font::boldSystem(16);
    // The text box is centred on the middle of the square: with a line height of 20 it starts at y
    // = 10 and is 21 high.
    canvas.drawText(std::to_string(row + 1), Rect(0, 20 - font.lineHeight() / 2, 40, font.lineHeight() + 1), font,
                    LineBreakMode::Clip, TextAlignment::Center);
    return cache[row] = canvas.makeImage();
}

// The room a row leads to.
class RoomDetail : public ViewController {
public:
    explicit RoomDetail(int row) : row_(row) { setTitle("房间 " + std::to_string(row + 1)); }
    void viewDidLoad() override {
        view().setBackgroundColor(Color::white(0.95));
        auto label = std::make_shared<Label>(Rect(20, 40, 280, 60));
        label->setText("欢迎来到房间 " + std::to_string(row_ + 1));
        label->setFont(Font::boldSystem(18));
        label->setTextAlignment(TextAlignment::Center);
        view().addSubview(label);
    }

private:
    int row_;
};

}  // namespace

RoomList::RoomList() { setTitle("直播间"); }

RoomList::~RoomList() {
    // The table and the field are shared and may outlive the list, so they must not keep pointing
    // at it. Both are null if loadView never ran.
    if (table) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
    if (chatField) chatField->setDelegate(nullptr);
}

void RoomList::loadView() {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 416));
    root->setBackgroundColor(Color::white(0.92));
    root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    chatField = std::make_shared<TextField>(Rect(10, 8, 300, 31));
    chatField->setBorderStyle(TextBorderStyle::RoundedRect);
    chatField->setFont(Font::system(15));
    chatField->setPlaceholder("说点什么…");
    chatField->setReturnKeyType(ReturnKeyType::Send);
    chatField->setClearButtonMode(TextFieldViewMode::WhileEditing);
    chatField->setAutoresizingMask(kAutoresizingFlexibleWidth);
    root->addSubview(chatField);
    // The field ends at 39, and the table starts 8 below it and fills the rest: 47 + 369 = 416,
    // the root's height. Only the table has a flexible height, so it takes up a change in the
    // screen's height.
    table = std::make_shared<TableView>(Rect(0, 47, 320, 369));
    table->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    root->addSubview(table);
    setView(root);
}

void RoomList::viewDidLoad() {
    table->setDataSource(this);
    table->setDelegate(this);
    chatField->setDelegate(this);
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("离开", BarButtonItemStyle::Bordered, [this](BarButtonItem&) { showAlert(); }));
}

int RoomList::tableViewNumberOfRowsInSection(TableView&, int) { return 100; }

std::shared_ptr<TableViewCell> RoomList::tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& p) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("RoomCell");
    // cellsMade counts only the cells created here, not the reused ones, so a test can see whether
    // scrolling recycles them.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "RoomCell");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        ++cellsMade;
    }
    // A reused cell still shows its former row, so picture and both texts are set again on each
    // call.
    cell->imageView()->setImage(roomPicture(p.row));
    cell->textLabel()->setText("房间 " + std::to_string(p.row + 1));
    // An invented head count that is the same on each call for a row, from 12 to 511: row 0 gives
    // 12, row 14 gives 518 % 500 + 12 = 30.
    cell->detailTextLabel()->setText(std::to_string((p.row * 37) % 500 + 12) + " 人在线");
    return cell;
}

void RoomList::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& p) {
    tableView.deselectRowAtIndexPath(p, true);
    // Outside a navigation stack there is nothing to push onto, and the tap only deselects the
    // row.
    if (NavigationController* nav = navigationController()) nav->pushViewController(std::make_shared<RoomDetail>(p.row), true);
}

bool RoomList::textFieldShouldChangeCharactersInRange(TextField& field, foundation::Utf16Range range,
                                                      const std::string& replacement) {
    // Deletions pass whatever the length, so a text that is too long can still be shortened.
    if (replacement.empty()) return true;
    // The length the text would have after the edit. With 19 units, inserting two makes 21 and is
    // refused, while replacing one unit by two makes 20 and is allowed.
    return foundation::utf16Length(field.text()) - range.length + foundation::utf16Length(replacement) <= kMaxLength;
}

bool RoomList::textFieldShouldReturn(TextField& field) {
    // The text is stored before the field is cleared. Return on an empty field sends nothing.
    if (!field.text().empty()) sent.push_back(field.text());
    field.setText("");
    return true;
}

void RoomList::showAlert() {
    // Passing this as the delegate brings the pressed button's index to
    // alertViewClickedButtonAtIndex.
    auto alert = std::make_shared<AlertView>("离开房间", "确定要离开这个房间吗？", this, "取消", std::vector<std::string>{"确定"});
    alert->setTag(kAlertTag);
    alert->show();
}

void RoomList::alertViewClickedButtonAtIndex(AlertView&, int buttonIndex) { alertAnswers.push_back(buttonIndex); }

Sample make() {
    Sample s;
    s.window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    s.window->setBackgroundColor(Color::whiteColor());
    s.window->makeKeyAndVisible();
    // The list is also returned on its own, so a test can reach it while a detail screen is on
    // top.
    s.list = std::make_shared<RoomList>();
    s.navigation = std::make_shared<NavigationController>(s.list);
    s.window->setRootViewController(s.navigation);
    return s;
}

}  // namespace sample
