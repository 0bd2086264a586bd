// The personal data editor: the logged-in user's photo (camera or album, uploaded),
// nickname, sex, birthday, area (province, then city) and signature, each changed on its
// own through the account manager; the id is shown read-only. The birthday and area pickers
// sit in picker tool bars on the key window. Pushed with isPush set (back item) or inside a
// modally presented stack with it cleared (a cancel item that closes it). Main thread.
#pragma once

#include "LumoraModel/model/LMUserItem.h"
#include "widgets/CB_ToolbarView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "widgets/LMImageView.h"
#include "textinput/XXYTextField.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>

// Acts as table, picker, text field and image picker delegate in one object, with userItem_ as the
// source for what the rows show. Edits are sent singly, and the answers come back through
// OnChgUserInfo and OnChgUserPhoto, which reload the table. The views are created on demand and
// dropped in viewDidUnload, so the accessors below can return null. The tool bars reach the screen
// through a small forwarder, which lets them outlive it.
class LMChangeInfoViewController : public LMHallBaseViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::PickerViewDataSource,
                                   public ui::PickerViewDelegate,
                                   public ui::ImagePickerControllerDelegate {
public:
    // Change types.
    static constexpr int kNameType = 2;
    static constexpr int kSexType = 3;
    static constexpr int kBirthdayType = 5;
    // Sent before kCityType when the area changes; the answer carrying this type triggers the city
    // request.
    static constexpr int kProvinceType = 9;
    static constexpr int kCityType = 10;
    // Picker tool bars on the key window.
    static constexpr int kAreaToolbarTag = 9090;
    // Must differ from the area tag: didFinashed and didCanceled choose the picker by it, and
    // removeToolbar finds the bar by it.
    static constexpr int kBirthdayToolbarTag = 9091;
    static constexpr size_t kNameLimit = 10;  // UTF-16 units
    // User numbers below this load the photo with mode 1, from it upwards with mode 2.
    static constexpr int kUploadedPhotoFirst = 32000;
    static constexpr double kPickerSlideSeconds = 0.5;
    // Image picker sources.
    static constexpr int kPhotoLibrarySource = 0;
    // Cast straight to ui::ImagePickerSourceType, so both source values must match that
    // enumeration.
    static constexpr int kCameraSource = 1;

    LMChangeInfoViewController();
    ~LMChangeInfoViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // Null when neither the web client nor the stored file had a user.
    const std::shared_ptr<LMUserItem>& userItem() const { return userItem_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<XXYTextField>& nameTextField() const { return nameTextField_; }
    const std::shared_ptr<LMImageView>& photoImageView() const { return photoImageView_; }
    const std::shared_ptr<ui::Label>& idLabel() const { return idLabel_; }
    const std::shared_ptr<ui::Label>& brithdayLabel() const { return brithdayLabel_; }
    const std::shared_ptr<ui::Label>& areaLabel() const { return areaLabel_; }
    const std::shared_ptr<ui::Label>& moodLabel() const { return moodLabel_; }
    const std::shared_ptr<ui::SegmentedControl>& sexControl() const { return sexControl_; }
    const std::shared_ptr<ui::PickerView>& pickerView() const { return pickerView_; }
    const std::shared_ptr<ui::DatePicker>& datePickerView() const { return datePickerView_; }
    const foundation::Json& adressMutList() const { return adressMutList_; }
    // Holds a value only between sending a province and receiving its answer.
    const std::optional<std::string>& currentCity() const { return currentCity_; }
    int selectedIndex() const { return selectedIndex_; }

    void showPhotoAction();
    // Takes one of the two source constants above and shows a tip if the device lacks that source.
    void showImagePicker(int sourceType);
    void showPickView();
    // May be called with no picker open; it then changes nothing.
    void hidePickView();
    void showDataPickView();
    void hideDataPickView();
    void enterChangeUserMoodView();
    // Sends the newly selected segment, and moves the control back if the request could not go
    // out.
    void sexSwitchAction(ui::SegmentedControl& control);
    // Yes only for a sent request (then with the loading overlay); tips for 1001 and 1002.
    bool changeUserInfoReslut(int result);

    // Picker tool bars, told apart by their tags.
    void didFinashed(CB_ToolbarView& toolbar);
    void didCanceled(CB_ToolbarView& toolbar);

    // The type tells which change was answered; a province answer may start the city request
    // instead of reloading the table.
    void OnChgUserInfo(bool success, const std::string& reason, int type) override;
    void OnChgUserPhoto(int result) override;

    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    bool textFieldShouldBeginEditing(ui::TextField& textField) override;
    void textFieldDidBeginEditing(ui::TextField& textField) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, foundation::Utf16Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> pickerViewTitleForRow(ui::PickerView& picker, int row, int component) override;
    double pickerViewWidthForComponent(ui::PickerView& picker, int component) override;
    double pickerViewRowHeightForComponent(ui::PickerView& picker, int component) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int row, int component) override;

private:
    class ToolbarForwarder;

    // The cities of a province row of the table (empty past its end).
    foundation::Json citiesOf(int provinceIndex) const;
    // Empty for a row outside the table, like citiesOf.
    std::string provinceNameOf(int provinceIndex) const;
    // Expects the picker to be placed already at y 44 inside the 260 point bar, and replaces an
    // older bar with the same tag.
    void slideUp(const std::shared_ptr<CB_ToolbarView>& toolbar, int tag, const std::shared_ptr<ui::View>& picker);
    // Does nothing without a key window or when no view has the tag.
    static void removeToolbar(int tag);

    std::shared_ptr<LMUserItem> userItem_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<XXYTextField> nameTextField_;
    std::shared_ptr<LMImageView> photoImageView_;
    std::shared_ptr<ui::Label> idLabel_;
    std::shared_ptr<ui::Label> brithdayLabel_;
    std::shared_ptr<ui::Label> areaLabel_;
    std::shared_ptr<ui::Label> moodLabel_;
    std::shared_ptr<ui::SegmentedControl> sexControl_;
    std::shared_ptr<ui::PickerView> pickerView_;
    // Created anew for each showing and dropped on hiding, so it starts from the stored birthday
    // and not from an abandoned choice.
    std::shared_ptr<ui::DatePicker> datePickerView_;
    // Array of one-province objects, filled when the area picker first asks for its columns. Its
    // row order is what selectedIndex_ refers to.
    foundation::Json adressMutList_ = foundation::Json::array();
    // No value means no city is waiting; an empty string is a waiting city without a name and is
    // still sent.
    std::optional<std::string> currentCity_;
    // Province row of the area picker. The city column is derived from it, so a change must be
    // followed by a reload of the picker.
    int selectedIndex_ = 0;
    // Created with the first tool bar and reused for later ones; the destructor cuts its link to
    // the screen.
    std::shared_ptr<ToolbarForwarder> toolbarForwarder_;
    // Weak, so the screen does not prolong the picker's life, yet can still clear its delegate on
    // destruction.
    std::weak_ptr<ui::ImagePickerController> imagePicker_;
};
