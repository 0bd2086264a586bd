/*
 * Shows the user's details as a grouped table and sends edits one value at a time. The table
 * callbacks fill the cells from userItem_, so a reload also puts back what is stored there. An
 * edit goes through changeUserInfoWithType, whose return code changeUserInfoReslut turns into a
 * tip or a loading overlay; OnChgUserInfo later takes the overlay down and reloads. An area edit
 * takes two requests: the province goes first, and the city waits in currentCity_ for its answer.
 * The picker tool bars hang on the key window, outside this screen's view, so the screen has to
 * remove them itself when it disappears.
 */
#include "account/profile/LMChangeInfoViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/profile/LMChangeUserMoodViewController.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/XXYAlertView.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <chrono>

// The tool bars keep their delegate alive; the screen lets go of it when it goes.
class LMChangeInfoViewController::ToolbarForwarder : public CB_ToolbarViewDelegate {
public:
    explicit ToolbarForwarder(LMChangeInfoViewController* screen) : screen(screen) {}
    // Passes the tap on only while the screen exists; the bar itself stays unaware that the screen
    // has gone.
    void didFinashed(CB_ToolbarView& toolbar) override {
        if (screen) screen->didFinashed(toolbar);
    }
    void didCanceled(CB_ToolbarView& toolbar) override {
        if (screen) screen->didCanceled(toolbar);
    }
    // Not owning. The screen's destructor sets it to null, which turns a late tap on a surviving
    // tool bar into a no-op.
    LMChangeInfoViewController* screen;
};

namespace {

LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }

double screenHeight() { return ui::Screen::mainScreen().bounds().height(); }

// Gives the ID, birthday, area and signature rows one look. The frame matches that of the nickname
// field, so the values line up in the accessory column.
std::shared_ptr<ui::Label> valueLabel() {
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 15, 200, 20));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::rgb255(136, 159, 170));
    return label;
}

}  // namespace

LMChangeInfoViewController::LMChangeInfoViewController() = default;

// The delegates and data sources set here are plain pointers to this screen, while the views
// holding them can be kept alive elsewhere. They are cleared first so that no callback reaches a
// destroyed object.
LMChangeInfoViewController::~LMChangeInfoViewController() {
    if (toolbarForwarder_) toolbarForwarder_->screen = nullptr;
    // The picker is held weakly, so this does nothing if it has already gone.
    if (auto picker = imagePicker_.lock()) picker->setDelegate(nullptr);
    if (pickerView_) {
        pickerView_->setDataSource(nullptr);
        pickerView_->setDelegate(nullptr);
    }
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    if (nameTextField_) nameTextField_->setDelegate(nullptr);
}

void LMChangeInfoViewController::loadView() {
    LMHallBaseViewController::loadView();
    // Both heights follow the screen: at 480 points the view is 416 high and the table 406, which
    // leaves 10 points free below the table.
    view().setFrame(ui::Rect(0, 0, 320, screenHeight() - 64));
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, screenHeight() - 74), ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    tableView_->setSectionFooterHeight(0);
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    view().addSubview(tableView_);
}

void LMChangeInfoViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(LMLocalizedString("LMChangeInfoViewController1", "我的资料"));
    // Without a navigation controller, or with one of another class, the cast gives null and no
    // bar item is set.
    if (auto* navigation = dynamic_cast<LMNavigationController*>(navigationController())) {
        if (isPush())
            navigation->setUpBackItem("");
        else
            navigation->setUpFinishItem(LMLocalizedString("ALERT_BUTTON_CAN", "取消"));
    }
    // The web client's current user comes first, and the copy stored in the user info file is the
    // fallback. If both are missing, userItem_ stays null and the table shows blank rows, which is
    // why the code below tests it before use.
    userItem_ = LMWebClientManager::defaultWebClient().currentUserItem();
    if (!userItem_)
        userItem_ = LMUitily::defaultUitily()
                        .localListWithFileName(LMOMGWebClientManager::kUserInfoFile)
                        .objectAs<LMUserItem>();
}

void LMChangeInfoViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Coming back from the signature screen also lands here, so the signature row is filled again
    // from userItem_.
    if (tableView_) tableView_->reloadData();
}

void LMChangeInfoViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    // The tool bars are subviews of the key window, not of this view, and would otherwise stay on
    // top of whatever screen comes next.
    hidePickView();
    hideDataPickView();
}

// Drops the views so that they can be rebuilt: the cell code creates a control only when its
// pointer is null. userItem_ is kept, and the area table is emptied so that the picker loads it
// again when next shown.
void LMChangeInfoViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    if (tableView_) {
        // Cleared before the reset, since something else may still hold the table for a while.
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
    if (nameTextField_) nameTextField_->setDelegate(nullptr);
    tableView_.reset();
    nameTextField_.reset();
    photoImageView_.reset();
    idLabel_.reset();
    brithdayLabel_.reset();
    areaLabel_.reset();
    moodLabel_.reset();
    sexControl_.reset();
    pickerView_.reset();
    datePickerView_.reset();
    adressMutList_ = foundation::Json::array();
}

// --- Table -------------------------------------------------------------------------------------

int LMChangeInfoViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

// Section 0 is the photo alone; section 1 holds nickname, ID, sex, birthday, area and signature as
// rows 0 to 5. The row numbers in the cell and selection switches depend on this order.
int LMChangeInfoViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? 1 : 6;
}

double LMChangeInfoViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == 0 ? 70 : 49;
}

// Fills a cell from userItem_. The value views are members created on first use and then reused,
// so a reload moves the same nickname field or label into whichever cell is dequeued instead of
// building a new one.
std::shared_ptr<ui::TableViewCell> LMChangeInfoViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // The photo row and the detail rows share one identifier, so a dequeued cell may come from a
    // different row. Its text and accessory view are therefore cleared before anything else is
    // set.
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->textLabel()->setTextColor(ui::Color::rgb(0.4, 0.4, 0.4));
    cell->textLabel()->setText("");
    cell->setAccessoryView(nullptr);
    // With no user data the cell stays blank but is still returned, as the table needs a cell for
    // the row.
    if (!userItem_) return cell;

    if (indexPath.section == 0) {
        cell->textLabel()->setText(LMLocalizedString("LMChangeInfoViewController5", "头像"));
        // The holder carries the 42 point frame image with the 40 point photo one point inside it,
        // so the frame shows as a thin border.
        auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 60));
        holder->setBackgroundColor(ui::Color::clearColor());
        auto frame = std::make_shared<ui::ImageView>(ui::Rect(0, 9, 42, 42));
        frame->setImage(ui::Image::named("left_head_image_head_bg.png"));
        holder->addSubview(frame);
        if (!photoImageView_) {
            photoImageView_ = std::make_shared<LMImageView>(ui::Rect(1, 10, 40, 40));
            photoImageView_->layer().setCornerRadius(5);
            photoImageView_->setClipsToBounds(true);
        }
        const ui::ImagePtr placeholder = LMImageCategory::imageWithName("Default_user_photo");
        photoImageView_->setWillImage(placeholder);
        // The placeholder is set before the load starts, so the row shows it instead of the
        // previous picture until the new one arrives.
        photoImageView_->setImage(placeholder);
        // The second argument depends on the user's number: 31999 gives 1, 32000 and above give 2.
        photoImageView_->setImageViewWithPath(userItem_->photoUrl(), userItem_->phoneNum() < kUploadedPhotoFirst ? 1 : 2);
        holder->addSubview(photoImageView_);
        cell->setAccessoryView(holder);
        return cell;
    }

    switch (indexPath.row) {
        case 0: {
            cell->textLabel()->setText(LMLocalizedString("LMChangeInfoViewControlle6", "昵称"));
            if (!nameTextField_) {
                nameTextField_ = std::make_shared<XXYTextField>(ui::Rect(0, 15, 200, 20));
                nameTextField_->setBackgroundColor(ui::Color::clearColor());
                nameTextField_->setFont(ui::Font::system(14));
                nameTextField_->setTextColor(ui::Color::blackColor());
                nameTextField_->setDelegate(this);
                nameTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
                nameTextField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
                nameTextField_->addTextFieldExtension();
            }
            // Overwrites whatever is in the field, so a reload during typing replaces the unsent
            // text with the stored nickname.
            nameTextField_->setText(userItem_->name().value_or(""));
            cell->setAccessoryView(nameTextField_);
            break;
        }
        case 1:
            cell->textLabel()->setText("ID");
            if (!idLabel_) idLabel_ = valueLabel();
            idLabel_->setText(userItem_->idString());
            cell->setAccessoryView(idLabel_);
            break;
        case 2: {
            cell->textLabel()->setText(LMLocalizedString("LMChangeInfoViewController8", "性别"));
            // The control is 100 wide; the 200 wide holder makes it start at the same left edge as
            // the other values.
            auto holder = std::make_shared<ui::View>(ui::Rect(0, 10, 200, 30));
            holder->setBackgroundColor(ui::Color::clearColor());
            if (!sexControl_) {
                sexControl_ = std::make_shared<ui::SegmentedControl>(
                    std::vector<std::string>{LMLocalizedString("LMChangeInfoViewController9", "男"),
                                             LMLocalizedString("LMChangeInfoViewController10", "女")});
                sexControl_->setFrame(ui::Rect(0, 0, 100, 30));
                sexControl_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bordered);
                sexControl_->addTarget(
                    this,
                    [this](ui::Control& control, const ui::Event*) {
                        sexSwitchAction(static_cast<ui::SegmentedControl&>(control));
                    },
                    ui::kControlEventValueChanged);
            }
            // The segment index is used directly as the sex type, in both directions:
            // sexSwitchAction sends the selected index as the new value.
            sexControl_->setSelectedSegmentIndex(userItem_->sexType());
            holder->addSubview(sexControl_);
            cell->setAccessoryView(holder);
            break;
        }
        case 3:
            cell->textLabel()->setText(LMLocalizedString("LMChangeInfoViewController11", "生日"));
            if (!brithdayLabel_) brithdayLabel_ = valueLabel();
            brithdayLabel_->setText(userItem_->brithdayString().value_or(""));
            cell->setAccessoryView(brithdayLabel_);
            break;
        case 4:
            cell->textLabel()->setText(LMLocalizedString("LMChangeInfoViewController12", "地区"));
            if (!areaLabel_) areaLabel_ = valueLabel();
            areaLabel_->setText(userItem_->areaString());
            cell->setAccessoryView(areaLabel_);
            break;
        case 5:
            cell->textLabel()->setText(LMLocalizedString("LMChangeUserMoodViewController1", "签名"));
            if (!moodLabel_) moodLabel_ = valueLabel();
            moodLabel_->setText(userItem_->moodContent().value_or(""));
            cell->setAccessoryView(moodLabel_);
            break;
        default:
            break;
    }
    return cell;
}

// Closes the pickers and the keyboard first, so that at most one input is open, then opens the one
// for the tapped row. The ID row and the sex row have no action here: the ID cannot be edited, and
// the sex control handles its own taps.
void LMChangeInfoViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    hidePickView();
    hideDataPickView();
    if (nameTextField_) nameTextField_->resignFirstResponder();
    if (indexPath.section == 0) {
        showPhotoAction();
        return;
    }
    switch (indexPath.row) {
        case 0:
            // Takes the focus back after the resign above, so a tap anywhere on the nickname row
            // starts editing.
            if (nameTextField_) nameTextField_->becomeFirstResponder();
            break;
        case 3: showDataPickView(); break;
        case 4: showPickView(); break;
        case 5: enterChangeUserMoodView(); break;
        default: break;
    }
}

// --- Changes -----------------------------------------------------------------------------------

bool LMChangeInfoViewController::changeUserInfoReslut(int result) {
    if (result == 1001) {
        LMViewUitily::defaultUitily().noNetWorkTip();
        return false;
    }
    if (result == 1002) {
        addTipView(LMLocalizedString("TIP_SEND_CHECK_ILLEGAL_WORD_NICKNAME", "用户昵称中存在非法字符，请重新输入！"));
        return false;
    }
    addLoadView(LMLocalizedString("NETWORK_LOADING_SUB", "正在提交..."));
    return true;
}

void LMChangeInfoViewController::sexSwitchAction(ui::SegmentedControl& control) {
    const int selected = control.selectedSegmentIndex();
    // The control has already moved by the time this runs, so a request that was not sent puts it
    // back to the stored value.
    if (!changeUserInfoReslut(account().changeUserInfoWithType(kSexType, std::to_string(selected))) && userItem_)
        control.setSelectedSegmentIndex(userItem_->sexType());
}

// Receives the server's answer to a change. The overlay comes down first, because sending the city
// below may raise a new one. Except while that city request is under way, the table is reloaded,
// which also takes back a value the server refused.
void LMChangeInfoViewController::OnChgUserInfo(bool success, const std::string&, int type) {
    removeLoadViewWithTitle();
    if (type == kProvinceType && currentCity_) {
        // Copied and cleared before sending, so one province answer uses the waiting city once.
        // After a failed province the city is dropped without being sent.
        const std::string city = *currentCity_;
        currentCity_.reset();
        // The city follows only a province the server took; the table waits for its answer.
        if (success && changeUserInfoReslut(account().changeUserInfoWithType(kCityType, city))) return;
    }
    if (tableView_) tableView_->reloadData();
}

void LMChangeInfoViewController::enterChangeUserMoodView() {
    if (navigationController())
        navigationController()->pushViewController(std::make_shared<LMChangeUserMoodViewController>(), true);
}

// --- Nickname ----------------------------------------------------------------------------------

bool LMChangeInfoViewController::textFieldShouldBeginEditing(ui::TextField& textField) {
    // The speech input keyboard view is a shared object, so it has to be pointed at this field
    // before editing starts.
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&textField);
    return true;
}

// A tap straight into the field does not pass through the row selection, so the pickers are closed
// here too.
void LMChangeInfoViewController::textFieldDidBeginEditing(ui::TextField&) {
    hidePickView();
    hideDataPickView();
}

// Works out the length the text would have after the edit, in UTF-16 units, and refuses it above
// kNameLimit. With 8 units, replacing 3 by 5 gives 8 - 3 + 5 = 10 and is accepted; replacing 3 by
// 6 gives 11 and is refused.
bool LMChangeInfoViewController::textFieldShouldChangeCharactersInRange(ui::TextField& textField,
                                                                       foundation::Utf16Range range,
                                                                       const std::string& replacement) {
    // Deletions pass without a check, so a stored nickname that is already too long can still be
    // shortened.
    if (replacement.empty()) return true;
    const size_t length = foundation::utf16Length(textField.text());
    // The range is clamped to the text because these are unsigned values: a location past the end
    // would make length - start wrap to a huge number.
    const size_t start = std::min(range.location, length);
    const size_t replaced = std::min(range.length, length - start);
    return length - replaced + foundation::utf16Length(replacement) <= kNameLimit;
}

// Sends the nickname. An empty one gives a tip and keeps the keyboard open for another try;
// otherwise the keyboard closes, and the stored name comes back if the request was not sent.
bool LMChangeInfoViewController::textFieldShouldReturn(ui::TextField& textField) {
    if (textField.text().empty()) {
        addTipView(LMLocalizedString("ERROR_NikNameNotInputFull", "昵称不能为空，请您输入后再重新尝试！"));
        return false;
    }
    if (!changeUserInfoReslut(account().changeUserInfoWithType(kNameType, textField.text())) && userItem_)
        textField.setText(userItem_->name().value_or(""));
    textField.resignFirstResponder();
    return true;
}

// --- Photo -------------------------------------------------------------------------------------

void LMChangeInfoViewController::showPhotoAction() {
    ui::Window* window = LMViewUitily::defaultUitily().currentWindow();
    if (!window) return;
    auto overlay = std::make_shared<XXYAlertView>(window->bounds());
    window->addSubview(overlay);
    // The overlay belongs to the window and may outlive this screen, so its buttons hold the
    // screen weakly and do nothing once it is gone.
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    // Calling open with a source returns the actual button handler, with that source bound into
    // it.
    auto open = [self](int source) {
        return [self, source](ui::ViewController*) {
            if (auto screen = std::dynamic_pointer_cast<LMChangeInfoViewController>(self.lock()))
                screen->showImagePicker(source);
        };
    };
    const double width = view().bounds().width();
    auto camera = std::make_shared<XXYButtonView>(ui::Rect(100, 23, 40, 65),
                                                  LMLocalizedString("LMChangeInfoViewControlle5", "拍照"),
                                                  "changeInfo_icon1.png", this, open(kCameraSource));
    // Mirrors the camera button: at a width of 320 it starts at 180 and ends at 220, leaving the
    // same 100 points on the right as the camera has on the left.
    auto album = std::make_shared<XXYButtonView>(ui::Rect(width - 140, 23, 40, 65), "相册", "changeInfo_icon2.png",
                                                 this, open(kPhotoLibrarySource));
    for (const auto& button : {camera, album}) {
        button->setAlertView(overlay);
        overlay->showView()->addSubview(button);
    }
    overlay->showAlertView();
}

void LMChangeInfoViewController::showImagePicker(int sourceType) {
    const auto source = static_cast<ui::ImagePickerSourceType>(sourceType);
    // Checked before a picker is created, so a device without a camera gets a tip instead of an
    // empty screen.
    if (!ui::ImagePickerController::isSourceTypeAvailable(source)) {
        addTipView(LMLocalizedString("ERROR_DEVICE_NOT_USE", "您的设备不支持此功能！"));
        return;
    }
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setDelegate(this);
    picker->setAllowsEditing(true);
    picker->setSourceType(source);
    // Only a weak reference is kept; presenting the picker is what keeps it alive.
    imagePicker_ = picker;
    presentViewController(picker, true);
}

void LMChangeInfoViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) {
    // Editing is enabled, so the cropped image is preferred and the original is the fallback. With
    // neither, the picker closes and nothing is uploaded.
    const ui::ImagePtr image = info.editedImage ? info.editedImage : info.originalImage;
    if (image) {
        const std::vector<uint8_t> png = image->pngData();
        addLoadView(LMLocalizedString("NETWORK_LOADING_SUB", "正在提交..."));
        // The PNG bytes travel in a std::string used as a byte buffer, zero bytes included.
        // OnChgUserPhoto later removes the overlay raised just above.
        account().uploadPhotoImageWithData(std::string(png.begin(), png.end()));
    }
    picker.setDelegate(nullptr);
    picker.dismissViewControllerAnimated(true);
}

void LMChangeInfoViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    picker.setDelegate(nullptr);
    picker.dismissViewControllerAnimated(true);
}

// Result 1 is success and 5 means the picture was too large; other values get the general failure
// tip. The reload then asks for the photo again through the first row.
void LMChangeInfoViewController::OnChgUserPhoto(int result) {
    removeLoadViewWithTitle();
    if (result == 1)
        addTipView(LMLocalizedString("ERROR_UPDATLOAD_SUS", "头像上传成功！"));
    else if (result == 5)
        addTipView(LMLocalizedString("ERROR_UPDATLOAD_BIG_ERROR", "图片过大，上传失败！"));
    else
        addTipView(LMLocalizedString("ERROR_UPDATLOAD_ERROR", "头像上传失败，请您重新尝试！"));
    if (tableView_) tableView_->reloadData();
}

// --- Pickers -----------------------------------------------------------------------------------

void LMChangeInfoViewController::slideUp(const std::shared_ptr<CB_ToolbarView>& toolbar, int tag,
                                         const std::shared_ptr<ui::View>& picker) {
    const double height = screenHeight();
    toolbar->setFrame(ui::Rect(0, height, 320, 260));
    toolbar->setTag(tag);
    if (!toolbarForwarder_) toolbarForwarder_ = std::make_shared<ToolbarForwarder>(this);
    toolbar->setDelegate(toolbarForwarder_);
    toolbar->addSubview(picker);
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return;
    // Takes away an older bar with the same tag before the new one is added. After the addition,
    // the lookup by tag could find the new bar instead.
    removeToolbar(tag);
    window->addSubview(toolbar);
    LMViewUitily& utility = LMViewUitily::defaultUitily();
    utility.moveViewAnimations(static_cast<float>(kPickerSlideSeconds), false);
    // The end position is set between the start of the animation and its commit, so that the move
    // is animated.
    toolbar->setFrame(ui::Rect(0, height - 260, 320, 260));
    utility.commitAnimations();
}

void LMChangeInfoViewController::removeToolbar(int tag) {
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return;
    // A lookup by tag can return the window itself, which must not be removed.
    if (ui::View* toolbar = window->viewWithTag(tag); toolbar && toolbar != window) toolbar->removeFromSuperview();
}

void LMChangeInfoViewController::showDataPickView() {
    datePickerView_ = std::make_shared<ui::DatePicker>(ui::Rect(0, 44, 320, 216));
    datePickerView_->setDatePickerMode(ui::DatePickerMode::Date);
    // Keeps future days from being chosen as a birthday.
    datePickerView_->setMaximumDate(std::chrono::system_clock::now());
    if (userItem_)
        if (auto date = foundation::parseDate(userItem_->brithdayString().value_or(""), foundation::date_format::kDay))
            datePickerView_->setDate(*date);
    slideUp(std::make_shared<CB_ToolbarView>(), kBirthdayToolbarTag, datePickerView_);
}

void LMChangeInfoViewController::hideDataPickView() {
    removeToolbar(kBirthdayToolbarTag);
    datePickerView_.reset();
}

// The order matters: the city column is built from selectedIndex_, so the province is settled
// before the columns are reloaded and the city row is looked up within that province.
void LMChangeInfoViewController::showPickView() {
    pickerView_ = std::make_shared<ui::PickerView>(ui::Rect(0, 44, 320, 216));
    pickerView_->setShowsSelectionIndicator(true);
    pickerView_->setDataSource(this);
    pickerView_->setDelegate(this);
    LMUitily& utility = LMUitily::defaultUitily();
    selectedIndex_ = userItem_ ? utility.indexOfProvinceName(userItem_->province().value_or("")) : 0;
    pickerView_->reloadAllComponents();
    pickerView_->selectRow(selectedIndex_, 0, false);
    const int city = userItem_ ? utility.indexOfCityName(userItem_->city().value_or(""), selectedIndex_) : 0;
    pickerView_->reloadComponent(1);
    pickerView_->selectRow(city, 1, false);
    slideUp(std::make_shared<CB_ToolbarView>(), kAreaToolbarTag, pickerView_);
    pickerView_->reloadComponent(1);
}

// Also clears the plain delegate pointers, because the picker may outlive this call inside the
// removed tool bar.
void LMChangeInfoViewController::hidePickView() {
    removeToolbar(kAreaToolbarTag);
    if (pickerView_) {
        pickerView_->setDataSource(nullptr);
        pickerView_->setDelegate(nullptr);
    }
    pickerView_.reset();
}

// Confirms a picker. The values are read before the hide call, since hiding drops the picker they
// come from.
void LMChangeInfoViewController::didFinashed(CB_ToolbarView& toolbar) {
    if (toolbar.tag() == kBirthdayToolbarTag) {
        if (datePickerView_) {
            const std::string day = foundation::formatDate(datePickerView_->date(), foundation::date_format::kDay);
            if (changeUserInfoReslut(account().changeUserInfoWithType(kBirthdayType, day)) && brithdayLabel_)
                brithdayLabel_->setText(day);
        }
        hideDataPickView();
    } else if (toolbar.tag() == kAreaToolbarTag) {
        if (pickerView_) {
            const std::string province = provinceNameOf(selectedIndex_);
            const int cityRow = pickerView_->selectedRowInComponent(1);
            const foundation::Json cities = citiesOf(selectedIndex_);
            // A province that was not sent gets no answer, so no city waits for one.
            if (changeUserInfoReslut(account().changeUserInfoWithType(kProvinceType, province))) {
                // Even an empty city is kept as a waiting value, so a province without cities is
                // followed by a request with an empty city name.
                currentCity_ = "";
                if (cityRow >= 0 && static_cast<size_t>(cityRow) < cities.size() && cities[cityRow].is_string())
                    currentCity_ = cities[cityRow].get<std::string>();
            }
        }
        hidePickView();
    }
}

void LMChangeInfoViewController::didCanceled(CB_ToolbarView& toolbar) {
    if (toolbar.tag() == kBirthdayToolbarTag)
        hideDataPickView();
    else if (toolbar.tag() == kAreaToolbarTag)
        hidePickView();
}

// A table entry is an object whose first key is the province and whose value is the list of its
// cities: {"P": ["A", "B"]} gives ["A", "B"]. A row out of range or an entry of another shape
// gives an empty list. The negative test comes before the cast to size_t, which would turn -1 into
// a huge number.
foundation::Json LMChangeInfoViewController::citiesOf(int provinceIndex) const {
    if (provinceIndex < 0 || static_cast<size_t>(provinceIndex) >= adressMutList_.size()) return foundation::Json::array();
    const foundation::Json& entry = adressMutList_[static_cast<size_t>(provinceIndex)];
    if (!entry.is_object() || entry.empty() || !entry.begin().value().is_array()) return foundation::Json::array();
    return entry.begin().value();
}

std::string LMChangeInfoViewController::provinceNameOf(int provinceIndex) const {
    if (provinceIndex < 0 || static_cast<size_t>(provinceIndex) >= adressMutList_.size()) return "";
    const foundation::Json& entry = adressMutList_[static_cast<size_t>(provinceIndex)];
    return entry.is_object() && !entry.empty() ? entry.begin().key() : "";
}

// Loads the area table on first need; the row counts and titles read from it afterwards. The two
// columns are province and city.
int LMChangeInfoViewController::numberOfComponentsInPickerView(ui::PickerView&) {
    if (adressMutList_.empty()) adressMutList_ = LMUitily::defaultUitily().getAdressConfigList();
    return 2;
}

int LMChangeInfoViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    if (component == 0) return static_cast<int>(adressMutList_.size());
    // Follows the selected province, so this count changes whenever selectedIndex_ does.
    return static_cast<int>(citiesOf(selectedIndex_).size());
}

std::optional<std::string> LMChangeInfoViewController::pickerViewTitleForRow(ui::PickerView&, int row, int component) {
    if (component == 0) return provinceNameOf(row);
    const foundation::Json cities = citiesOf(selectedIndex_);
    // The city column may ask for a row that the newly selected province does not have; it then
    // gets an empty title.
    if (row < 0 || static_cast<size_t>(row) >= cities.size() || !cities[row].is_string()) return std::string();
    return cities[row].get<std::string>();
}

double LMChangeInfoViewController::pickerViewWidthForComponent(ui::PickerView&, int) { return 150; }

double LMChangeInfoViewController::pickerViewRowHeightForComponent(ui::PickerView&, int) { return 40; }

void LMChangeInfoViewController::pickerViewDidSelectRow(ui::PickerView& picker, int row, int component) {
    // A city choice needs no bookkeeping, as its row is read from the picker on confirmation. A
    // new province must reload the columns, or the old province's cities would stay visible.
    if (component != 0) return;
    selectedIndex_ = row;
    picker.reloadAllComponents();
}
