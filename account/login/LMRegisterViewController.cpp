/*
 * Lays out a six-row registration form, checks the input on the device, sends it together with the
 * captcha's cookie and opens the success screen when an account id comes back. The row number ties
 * the parts together: captions, scroll offsets, keyboard settings and fields_ are all indexed by
 * it. Captcha pictures load on a background queue and reach captchaLoaded on the main thread with
 * their cookie, which registerAction then sends. registerAction also starts a time-out, which
 * OnRegisterResult cancels. Keyboard notifications change the table's height, while the field
 * callbacks scroll it.
 */
#include "account/login/LMRegisterViewController.h"

#include "account/LMAccountScreens.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "account/login/LMAccountInput.h"
#include "account/login/LMRegisterSucViewController.h"
#include "account/purse/MYWebViewController.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/SetCookie.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <cstdio>

using LMAccountScreens::screenHeight;

namespace {

// Scheduling and both cancels use this key with token_, so a new submission replaces the time-out
// of the one before.
constexpr const char* kSubmitTimeoutKey = "registerTimeout";

// The texts go to LMLocalizedString together with their keys. The placeholder is read only when
// its key is not null.
struct RowText {
    const char* captionKey;
    const char* caption;
    const char* placeholderKey;  // null: none
    const char* placeholder;
};

// The order is a contract: registerAction and enterRegisterSucView fetch the texts by number, 0
// user name, 1 password, 2 its repetition, 3 nickname, 4 phone, 5 captcha. Moving a row means
// changing those calls, the switch in the cell method and kEditingOffsets as well.
const RowText kRowTexts[LMRegisterViewController::kRows] = {
    {"LMRegisterViewController6", "用户名:", "LMRegisterViewController5", "6－16位字母或数字，以字母开头"},
    {"LMRegisterViewController8", "密码：", "LMRegisterViewController7", "6－16位字符"},
    {"LMRegisterViewController9", "确认密码：", nullptr, ""},
    {"LMRegisterViewController11", "昵称：", "LMRegisterViewController10", "不超过20位字符"},
    {"LMRegisterViewController13", "手机号码:", "LMRegisterViewController16", "请输入手机号码"},
    {"LMRegisterViewController12", "验证码:", nullptr, ""},
};

// The background queue of captcha loads, for the whole process: a screen leaving while
// its load runs never waits for it.
foundation::OperationQueue& captchaQueue() {
    // Made on the first call and shared by later ones; the initialisation of a local static is
    // thread-safe.
    static foundation::OperationQueue queue("captcha");
    return queue;
}

// Where the form scrolls when a field starts editing, by row.
constexpr double kEditingOffsets[LMRegisterViewController::kRows] = {0, 0, 42, 63, 84, 105};

}  // namespace

// viewDidLoad reads this flag to choose between a cancel and a back item, so a caller that wants
// the cancel item must set it before the view loads.
LMRegisterViewController::LMRegisterViewController() { isFinish_ = false; }

// The table and the fields are shared with the view tree and may outlive the screen, so their
// pointers back to it are cleared. An entry of fields_ is null while its row's cell has not been
// made.
LMRegisterViewController::~LMRegisterViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    for (const auto& field : fields_)
        if (field) field->setDelegate(nullptr);
}

// The height while the keyboard is hidden. The keyboard handlers start from this value and not
// from the current frame.
double LMRegisterViewController::tableHeight() const { return screenHeight() - 113; }

void LMRegisterViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    if (auto* nav = lmNavigationController()) {
        if (isFinish_)
            nav->setUpFinishItem(LMLocalizedString("ALERT_BUTTON_CAN", "取消"));
        else
            nav->setUpBackItem("返回");
    }
    setTitle(LMLocalizedString("USER_REGISTER_TEXT", "注册"));
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The pointer form of any_cast gives null for another content type, so a notification without
    // keyboard data is ignored instead of throwing.
    center.addObserver(token_, ui::kKeyboardWillChangeFrameNotification, nullptr,
                       [this](const foundation::Notification& notification) {
                           if (const auto* info = std::any_cast<ui::KeyboardInfo>(&notification.userInfo))
                               keyboardWillShow(info->frameEnd.height());
                       });
    center.addObserver(token_, ui::kKeyboardWillHideNotification, nullptr,
                       [this](const foundation::Notification&) { keyboardWillHide(); });

    view().setFrame(ui::Rect(0, 0, 320, screenHeight() - 64));
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(20, 20, 280, tableHeight()), ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 280, tableHeight()));
    // Stretching with caps of 6 points keeps the picture's corners undistorted at the table's
    // size. Without the picture the background view stays empty.
    if (auto image = LMImageCategory::imageWithName("white_alpha_BG")) background->setImage(image->stretchable(6, 6));
    tableView_->setBackgroundView(background);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 124));
    footer->setBackgroundColor(ui::Color::clearColor());
    auto caption = std::make_shared<ui::Label>(ui::Rect(20, 35, 90, 15));
    caption->setText(LMLocalizedString("LMRegisterViewController", "我已阅读并接受"));
    caption->setFont(LMFontCategory::minFont());
    caption->setTextColor(ui::Color::grayColor());
    caption->setBackgroundColor(ui::Color::clearColor());
    footer->addSubview(caption);
    auto link = std::make_shared<ui::Label>(ui::Rect(105, 35, 140, 15));
    link->setText(LMLocalizedString("LMRegisterViewController1", "Lumora用户服务条款"));
    link->setFont(LMFontCategory::minFont());
    link->setTextColor(ui::Color::rgb255(1, 103, 208));
    link->setBackgroundColor(ui::Color::clearColor());
    footer->addSubview(link);
    // Over the link's text as well as the 15 points under it: a click on the text opens the terms.
    auto terms = std::make_shared<ui::Button>(ui::Rect(105, 35, 140, 25));
    terms->setBackgroundColor(ui::Color::clearColor());
    terms->addTarget(
        this, [this](ui::Control&, const ui::Event*) { showServicesTermsAction(); }, ui::kControlEventTouchUpInside);
    footer->addSubview(terms);
    auto send = std::make_shared<ui::Button>(ui::Rect(5, 70, 270, 40));
    if (auto image = LMImageCategory::imageWithName("green_button_bgF")) send->setBackgroundImage(image->stretchable(6, 6));
    send->setTitle(LMLocalizedString("USER_REGISTER_TEXT", "注册"));
    send->setTitleColor(ui::Color::blackColor());
    send->addTarget(
        this, [this](ui::Control&, const ui::Event*) { registerAction(); }, ui::kControlEventTouchUpInside);
    footer->addSubview(send);
    tableView_->setTableFooterView(footer);
    view().addSubview(tableView_);
}

void LMRegisterViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    for (int row = 0; row < 4; ++row)
        if (fields_[row]) fields_[row]->setDelegate(nullptr);
    tableView_.reset();
}

// --- The form --------------------------------------------------------------------------------------

int LMRegisterViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return kRows; }

std::shared_ptr<ui::TableViewCell> LMRegisterViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    const int row = indexPath.row;
    char identifier[32];
    // Each row has its own identifier because a cell contains its row's field: with a shared one,
    // a secure password field could turn up in the nickname row. The buffer is large enough for
    // any int: 16 characters of text, at most 11 for the number and the terminator make 28.
    std::snprintf(identifier, sizeof identifier, "CellIdentifier==%d", row);
    // A reused cell comes back untouched, with the typed text and the captcha; scrolling it into
    // view again loads no new picture.
    if (auto reused = table.dequeueReusableCellWithIdentifier(identifier)) return reused;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, identifier);
    cell->setBackgroundColor(ui::Color::clearColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Must come before the tables are indexed; a row out of range gets a blank cell.
    if (row < 0 || row >= kRows) return cell;
    const RowText& texts = kRowTexts[row];

    auto caption = std::make_shared<ui::Label>(ui::Rect(15, 15, 70, 15));
    caption->setText(LMLocalizedString(texts.captionKey, texts.caption));
    caption->setFont(LMFontCategory::middleBoldFont());
    caption->setTextColor(ui::Color::white(0.2));
    caption->setBackgroundColor(ui::Color::clearColor());
    cell->contentView().addSubview(caption);

    // The captcha is the last row by definition. Its field is 100 points wide instead of 215,
    // because the picture shares the row.
    const bool captcha = row == kRows - 1;
    auto field = LMAccountInput::makeTextField(ui::Rect(90, 15, captcha ? 100 : 215, 21), 12, this);
    field->setBackgroundColor(ui::Color::clearColor());
    // A shade darker than the platform's grey: typed text reads on the white form (4.5:1)
    // and stands apart from the placeholders.
    field->setTextColor(ui::Color::rgb255(118, 118, 118));
    if (texts.placeholderKey) field->setPlaceholder(LMLocalizedString(texts.placeholderKey, texts.placeholder));
    // The nickname, row 3, keeps the default keyboard and correction, as it may contain Chinese
    // characters. Both password rows hide their text.
    switch (row) {
        case 0:
            field->setKeyboardType(ui::KeyboardType::ASCIICapable);
            field->setAutocorrectionType(ui::TextAutocorrectionType::No);
            break;
        case 1:
        case 2: field->setSecureTextEntry(true); break;
        case 4:
            field->setKeyboardType(ui::KeyboardType::NumberPad);
            field->setAutocorrectionType(ui::TextAutocorrectionType::No);
            break;
        case 5: field->setAutocorrectionType(ui::TextAutocorrectionType::No); break;
        default: break;
    }
    // textOf reads the input through this entry, and textFieldDidBeginEditing finds the row by
    // comparing addresses with it. A cell made anew replaces the earlier field.
    fields_[row] = field;
    cell->contentView().addSubview(field);

    if (captcha) {
        const ui::Rect frame(table.frame().width() - 100, 1, 100, 38);
        // Made once and kept: if the cell is built again, the view moves into the new cell and
        // shows its last picture until the next load is done.
        if (!vcodeImageView_) {
            vcodeImageView_ = std::make_shared<ui::ImageView>(frame);
            vcodeImageView_->setTag(kCaptchaPictureTag);
        }
        cell->contentView().addSubview(vcodeImageView_);
        // Added after the picture and with the same frame, so this transparent button lies on top
        // and takes the taps that ask for another captcha.
        auto reload = std::make_shared<ui::Button>(frame);
        reload->setBackgroundColor(ui::Color::clearColor());
        reload->addTarget(
            this, [this](ui::Control&, const ui::Event*) { updateVcodeImage(); }, ui::kControlEventTouchUpInside);
        cell->contentView().addSubview(reload);
        // The first load starts when this cell is made and not in viewDidLoad.
        updateVcodeImage();
    }
    return cell;
}

// A row whose cell was not made yet reads as empty, the same as a field left blank, so formError
// handles both alike.
std::string LMRegisterViewController::textOf(int row) const { return fields_[row] ? fields_[row]->text() : ""; }

// Returns the message of the first rule broken, or nullopt when the form may be sent. The order
// decides which message the user sees: with both captcha and phone empty, the captcha is asked for
// first.
std::optional<std::string> LMRegisterViewController::formError(const std::string& name, const std::string& password,
                                                               const std::string& confirmation,
                                                               const std::string& nickName, const std::string& vcode,
                                                               const std::string& phone) {
    if (!LMStringCategory::onlyLetterAndNum(name))
        return LMLocalizedString("ERROR_USERNAME_NOT_STANDARD", "用户名仅支持6-16字母或数字，以字母开头，请您重新输入！");
    // Counted in UTF-16 units, not bytes. Six common Chinese characters are 6 units and pass,
    // although their 18 UTF-8 bytes would exceed 16; an emoji outside the basic plane counts as 2.
    const size_t length = foundation::utf16Length(password);
    if (length < 6 || length > 16)
        return LMLocalizedString("ERROR_PASSWORD_NOT_STANDARD", "密码输入不符合规则，请您重新输入！");
    if (password != confirmation)
        return LMLocalizedString("ERROR_PasswordNotRepeat", "两次密码输入不一致，请重新输入！");
    if (!LMStringCategory::onlyLetterAndNumAndHanZi(nickName))
        return LMLocalizedString("ERROR_NICK_NOT_STANDARD",
                                 "昵称仅支持1－20个字符，由汉字，字母，数字组成，请您重新输入！");
    // Captcha and phone number are tested only for being empty; their content is not judged here.
    if (vcode.empty()) return LMLocalizedString("ERROR_REGISTER_FAIL26", "请输入验证码");
    if (phone.empty()) return LMLocalizedString("ERROR_REGISTER_PHONE_NULL", "手机号不正确");
    return std::nullopt;
}

void LMRegisterViewController::registerAction() {
    const std::string name = textOf(0), password = textOf(1), confirmation = textOf(2), nickName = textOf(3),
                      phone = textOf(4), vcode = textOf(5);
    if (std::optional<std::string> error = formError(name, password, confirmation, nickName, vcode, phone)) {
        addTipView(*error, kTipDistance);
        return;
    }
    // The cookie has to be the one that came with the captcha on screen; if that answer carried
    // none, an empty cookie is sent. The result is an immediate one: 1002 and 1001 are handled
    // below, and other values count as sent, with the real answer coming to OnRegisterResult.
    const int result = LMOMGWebClientManager::defaultWebClient().userRegisterWithName(
        name, password, nickName, vcode, httpCookie_.value_or(foundation::HttpCookie{}), phone);
    if (result == 1002) {
        addTipView(LMLocalizedString("TIP_SEND_CHECK_ILLEGAL_WORD_NICKNAME", "用户昵称中存在非法字符，请重新输入！"),
                   kTipDistance);
        return;
    }
    // Placed after the nickname check on purpose: for 1002 the keyboard stays up so that the name
    // can be corrected at once. In the other cases it is put away.
    cancelTextField();
    if (result == 1001) {
        LMViewUitily::defaultUitily().noNetWorkTip();
        return;
    }
    addLoadView(LMLocalizedString("NETWORK_LOADING_SUB", "正在提交..."));
    // A request lost in transport brings no answer: the wait ends at its time-out.
    foundation::RunLoop::main().cancel(token_, kSubmitTimeoutKey);
    // Ends only the waiting view; the request itself is not cancelled here.
    foundation::RunLoop::main().schedule(token_, kSubmitTimeoutKey, LMServiceConfig::httpTimeout(), [this] {
        removeLoadViewWithTitle();
        addTipView(LMLocalizedString("ERROR_NETWORK_OVER_TIME", "连接服务器超时，请您稍后重新尝试！"), kTipDistance);
    });
}

// The code doubles as the new account's id: 10000 and below is a refusal shown with its message,
// while 10001 opens the success screen with the id "10001". The time-out is cancelled first, or
// its tip would follow an answer that has already arrived.
void LMRegisterViewController::OnRegisterResult(int64_t code, const std::optional<std::string>& errorMessage) {
    foundation::RunLoop::main().cancel(token_, kSubmitTimeoutKey);
    removeLoadViewWithTitle();
    if (code < 10001) {
        addTipView(errorMessage.value_or(""), kTipDistance);
        return;
    }
    enterRegisterSucView(std::to_string(code));
}

// The new screen receives copies of the texts and can log in without this form. Without a
// navigation controller nothing happens.
void LMRegisterViewController::enterRegisterSucView(const std::string& idString) {
    auto* nav = lmNavigationController();
    if (!nav) return;
    nav->pushViewController(std::make_shared<LMRegisterSucViewController>(textOf(0), textOf(1), textOf(3), idString),
                            true);
}

// Goes through the whole form, so it need not know which field has the keyboard.
void LMRegisterViewController::cancelTextField() {
    for (const auto& field : fields_)
        if (field) field->resignFirstResponder();
}

void LMRegisterViewController::showServicesTermsAction() {
    auto* nav = lmNavigationController();
    if (!nav) return;
    nav->pushViewController(std::make_shared<MYWebViewController>(
                                LMServiceConfig::passportRoot() + "tk.php?con=2",
                                LMLocalizedString("LMRegisterViewController4", "用户服务条款"),
                                ui::Rect(0, 0, 320, screenHeight() - 64)),
                            true);
}

// --- Captcha ----------------------------------------------------------------------------------------

void LMRegisterViewController::updateVcodeImage() {
    // The text form goes into the request, the parsed form later selects the cookie for the host.
    // An address that cannot be parsed ends here, before anything is queued.
    const std::string url = LMServiceConfig::passportRoot() + "vcode.php";
    const std::optional<foundation::Url> address = foundation::Url::parse(url);
    if (!address) return;
    // The screen is made and destroyed on the main thread, where the result is handed over.
    captchaQueue().addOperationWithBlock([this, alive = token_.weak(), url, address = *address] {
        // Spares the request when the screen went away while the load was queued. This test does
        // not protect members, since the screen can go at any moment during the load: the code on
        // this queue must not touch them. The test that counts is the one on the main thread,
        // where the screen cannot be destroyed between the test and the call.
        if (alive.expired()) return;
        foundation::HttpRequest request;
        request.url = url;
        request.timeout = kCaptchaTimeout;
        // A cached picture could show a code that no longer belongs to the cookie, so caches are
        // told not to answer.
        request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
        const foundation::HttpResponse response = foundation::HttpClient::shared().sendSynchronously(request);
        // Only a completed 2xx answer with a body goes on. On failure nothing is posted, and the
        // former picture and its cookie stay together.
        if (!response.completed() || response.status < 200 || response.status >= 300 || response.body.empty()) {
            LUMORA_LOG("captcha picture not loaded (%d)", response.status);
            return;
        }
        ui::ImagePtr picture = ui::Image::fromData(response.body.data(), response.body.size());
        if (!picture) return;
        // The cookie of this answer, for the passport's host, goes with its picture.
        std::optional<foundation::HttpCookie> cookie = foundation::cookieSetFor(response.headers, address);
        foundation::RunLoop::main().post([this, alive, picture = std::move(picture), cookie = std::move(cookie)] {
            if (!alive.expired()) captchaLoaded(picture, cookie);
        });
    });
}

// Replaces the cookie even when the new one is missing, so that an older cookie is not sent with
// the new picture's code.
void LMRegisterViewController::captchaLoaded(ui::ImagePtr picture, std::optional<foundation::HttpCookie> cookie) {
    httpCookie_ = std::move(cookie);
    if (vcodeImageView_) vcodeImageView_->setImage(std::move(picture));
}

// --- Keyboard and scrolling -------------------------------------------------------------------------

void LMRegisterViewController::scrollFormTo(double offset) {
    // The table is gone after viewDidUnload, while keyboard and field events can still come. The
    // test stands before the animation is opened, because each opening needs its commit. The
    // offset is set without its own animation, as the surrounding block animates it.
    if (!tableView_) return;
    LMViewUitily& utility = LMViewUitily::defaultUitily();
    utility.moveViewAnimations(kFormSlide, false);
    tableView_->setContentOffset(ui::Point{0, offset}, false);
    utility.commitAnimations();
}

bool LMRegisterViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    LMAccountInput::moveKeyboardTo(field);
    return true;
}

// Row 2 scrolls the form to 42 and the captcha row to 105, while rows 0 and 1 bring it back to the
// top. A field that is not in fields_ moves nothing.
void LMRegisterViewController::textFieldDidBeginEditing(ui::TextField& field) {
    for (int row = 0; row < kRows; ++row)
        if (fields_[row].get() == &field) scrollFormTo(kEditingOffsets[row]);
}

// Restores both things that editing changed, the scroll offset and the table's height. The hide
// notification may set the same frame again, which changes nothing.
bool LMRegisterViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    scrollFormTo(0);
    keyboardWillHide();
    return true;
}

// Computed from the full height each time, so a keyboard that changes size does not shrink the
// table twice. With a full height of 367, a keyboard of 216 leaves 151, and one that then grows to
// 252 leaves 115.
void LMRegisterViewController::keyboardWillShow(double keyboardHeight) {
    if (tableView_) tableView_->setFrame(ui::Rect(20, 20, 280, tableHeight() - keyboardHeight));
}

void LMRegisterViewController::keyboardWillHide() {
    if (tableView_) tableView_->setFrame(ui::Rect(20, 20, 280, tableHeight()));
}
