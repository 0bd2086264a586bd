// The personal data editor in the launched application with the real account manager
// against the simulated gateway and web service: each field's change, refusals, offline and
// illegal words, the pickers on the key window, the photo from the album and the camera.
#include "tests/account-screens/AccountScreensFixture.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "account/profile/LMChangeUserMoodViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "widgets/XXYAlertView.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <set>

namespace {

using account_screens::json;

// Looked up on screen by its text, so it has to match the app's own wording to the character,
// full-width punctuation included.
constexpr const char* kNoNetwork = "无法连接网络，请配置您的网络重新尝试！";
constexpr const char* kIllegalNickname = "用户昵称中存在非法字符，请重新输入！";

// 老王 logged in; the editor is `screen` once a test opens it.
class ProfileFixture : public account_screens::AccountScreensTest {
protected:
    // An ASSERT that fails in the base SetUp returns from that function alone, hence the check
    // before launching. The profile is scripted before the login, because the login is what brings
    // the user information in.
    void SetUp() override {
        AccountScreensTest::SetUp();
        if (HasFatalFailure()) return;
        launch();
        // These are the stored values the tests fall back on: after a refusal the screen has to
        // show 老王, sex 1, 1990-5-17 and 浙江 杭州 again.
        gateway("user_info", {{"name", "老王"}, {"photo", 3}, {"sex", 1}, {"birth_year", 1990}, {"birth_month", 5},
                              {"birth_day", 17}, {"country", 86}, {"province", "浙江"}, {"city", "杭州"},
                              {"mood", "开心"}});
        logInMember("10086", "secret");
        // The item is tested for null first, since it may not exist yet while the login is under
        // way. Waiting for the name proves that the scripted information arrived, not just that
        // the login succeeded.
        ASSERT_TRUE(waitUntil([] { return user() && user()->name() == "老王"; })) << "no user information";
    }
    // The network override sits on a shared object that outlives the test. Without this reset, a
    // test that stops halfway while offline would leave the next one offline too.
    void TearDown() override {
        foundation::Reachability::shared().setOverride(std::nullopt);
        AccountScreensTest::TearDown();
    }

    // Asked for afresh at each use instead of being kept, because another login or
    // setCurrentUserItem can put a different item, or none, in its place.
    static std::shared_ptr<LMCurrentUserItem> user() { return LMWebClientManager::defaultWebClient().currentUserItem(); }

    // The changes the gateway received, as {option, value} items, in order.
    json changes() {
        // Rebuilt from the gateway's log on each call. Items are flattened out of their requests,
        // so the counts used by the tests are changed fields, not messages.
        json out = json::array();
        for (const auto& entry : service().received("gateway"))
            if (entry.value("kind", "") == "change_self_info")
                for (const auto& item : entry["fields"]["items"]) out.push_back(item);
        return out;
    }
    // The count runs from the start of the test, not from the last call: after three single
    // changes, an area pick is waited for with 5, as province and city count separately. More than
    // the count also passes, so tests that forbid extra changes compare the size afterwards.
    bool waitForChanges(size_t count) {
        return waitUntil([&] { return changes().size() >= count; });
    }
    // Finds the button by its text but taps its icon view. The first button with that title wins,
    // and false means that none was found or the tap failed.
    bool tapButtonOf(const std::string& title) {
        for (XXYButtonView* button : driver->findAll<XXYButtonView>())
            if (button->text() == title) return driver->tap(*button->iconImageView());
        return false;
    }
    bool overlayShown() const { return driver->findByTag(LMBaseViewController::kLoadingTag) != nullptr; }
    // Waits for the manager's answer to reach the screen (the overlay goes).
    bool waitForAnswer() {
        // Settling comes before the look, so that work already queued for the screen is done when
        // the overlay is checked. With no overlay up this passes at once, which is why most
        // callers first wait for the change to reach the gateway.
        const bool answered = waitUntil([&] {
            driver->settle();
            return !overlayShown();
        });
        driver->settle();
        return answered;
    }
    // The pickers' toolbars hang on the window, so the search starts there. A match on the window
    // itself counts as not found, which lets callers read null as "no picker is up".
    ui::View* toolbar(int tag) const {
        ui::View* view = driver->window().viewWithTag(tag);
        return view == &driver->window() ? nullptr : view;
    }
    // Sets the text and calls the delegate's return handler directly, so neither the keyboard nor
    // focus is needed.
    void pressReturnInName(const std::string& text) {
        screen->nameTextField()->setText(text);
        screen->textFieldShouldReturn(*screen->nameTextField());
    }
    // Moves the segment and then calls the action by hand, in the order a touch would cause: the
    // handler has to find the new index already selected.
    void chooseSex(int index) {
        screen->sexControl()->setSelectedSegmentIndex(index);
        screen->sexSwitchAction(*screen->sexControl());
    }
    // Opens the area picker, turns it to the province and city rows and presses done.
    void pickArea(int province, int city) {
        // The rows are positions in the picker's lists: (9, 1) is 江苏 and 无锡. The function returns
        // void because ASSERT macros need that, and a failed one leaves this helper without ending
        // the test that called it.
        screen->showPickView();
        driver->advance(0.6);
        ASSERT_TRUE(screen->pickerView());
        // The province goes first, since the rows of the city wheel depend on it.
        ASSERT_TRUE(driver->turnPicker(*screen->pickerView(), province, 0));
        ASSERT_TRUE(driver->turnPicker(*screen->pickerView(), city, 1));
        auto* bar = dynamic_cast<CB_ToolbarView*>(toolbar(LMChangeInfoViewController::kAreaToolbarTag));
        ASSERT_TRUE(bar);
        bar->compelteAction();
    }
    void pickBirthday(const std::string& day) {
        screen->showDataPickView();
        driver->advance(0.6);
        ASSERT_TRUE(screen->datePickerView());
        // The parsed date is dereferenced unchecked, so the argument must be a valid day in the
        // kDay format, such as 1995-03-08.
        screen->datePickerView()->setDate(*foundation::parseDate(day, foundation::date_format::kDay));
        auto* bar = dynamic_cast<CB_ToolbarView*>(toolbar(LMChangeInfoViewController::kBirthdayToolbarTag));
        ASSERT_TRUE(bar);
        bar->compelteAction();
    }

    // Two pictures in the album, the second wider than tall.
    void fillAlbum() {
        // The unequal sides of the second picture let the upload test tell a square crop from an
        // untouched photo. The fill colour matters as well: the home header test looks for it in
        // the picture that is finally drawn.
        for (const auto& [width, height] : {std::pair{60.0, 60.0}, std::pair{120.0, 90.0}}) {
            ui::Canvas canvas(ui::Size{width, height});
            canvas.setFillColor(ui::Color::rgb255(200, 80, 40));
            canvas.fillRect(ui::Rect(0, 0, width, height));
            const std::vector<uint8_t> png = canvas.makeImage()->pngData();
            bool saved = false;
            // The callback writes to a local of this loop pass, so settle has to let it run before
            // the flag is checked and goes out of scope.
            LMServices::current()->saveImageToPhotoAlbum(png, [&](bool ok) { saved = ok; });
            driver->settle();
            ASSERT_TRUE(saved);
        }
    }
    // The photo row's sheet, then its source.
    void openPhotoSource(const std::string& title) {
        // Needs `screen` to be the editor on top. The first wait lets the sheet come up and the
        // last one lets the chosen source take the screen, so that a caller can look for the album
        // picker with top().
        ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(0, 0)));
        driver->advance(0.5);
        ASSERT_TRUE(driver->findByText("拍照"));
        ASSERT_TRUE(driver->findByText("相册"));
        ASSERT_TRUE(tapButtonOf(title));
        driver->advance(1);
    }

    // Not owned: the navigation stack keeps the editor alive, so this must not be used once the
    // editor has been popped. The helpers above dereference it unchecked, so a test has to set it
    // before calling them.
    LMChangeInfoViewController* screen = nullptr;
};

// Opens the editor directly on top of the logged-in profile. It is kept apart from ProfileFixture
// so that the home tests can reach the editor through the pencil instead.
class ProfileEditorTest : public ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        if (HasFatalFailure()) return;
        LMViewUitily::defaultUitily().enterChangeUserInfoView(0);
        driver->advance(1);
        screen = dynamic_cast<LMChangeInfoViewController*>(top());
        // Stops here if something else is on top, because the tests use the pointer without
        // checking it.
        ASSERT_TRUE(screen);
    }
};

TEST_F(ProfileEditorTest, RowsShowTheStoredProfile) {
    EXPECT_EQ(screen->title(), "我的资料");
    for (const char* text : {"头像", "昵称", "ID", "性别", "生日", "地区", "签名"})
        EXPECT_TRUE(driver->findByText(text)) << text;
    EXPECT_EQ(screen->nameTextField()->text(), "老王");
    EXPECT_EQ(screen->idLabel()->text(), user()->idString());
    // The stored sex is used directly as the segment's index, so sex 1 selects segment 1.
    EXPECT_EQ(screen->sexControl()->selectedSegmentIndex(), 1);
    // Built from the stored year, month and day without padding, hence 5 and not 05. A date just
    // picked is shown padded until the stored one is displayed again.
    EXPECT_EQ(screen->brithdayLabel()->text(), "1990-5-17");
    EXPECT_EQ(screen->areaLabel()->text(), "浙江 杭州");
    EXPECT_EQ(screen->moodLabel()->text(), "开心");
}

// One session through the fields, with a running count of changes: name 1, sex 2, birthday 3,
// province and city 5, signature 6. Each step waits for its answer before the next begins, so
// back() is the change just made.
TEST_F(ProfileEditorTest, EachFieldReachesTheGatewayWithItsTypeAndValue) {
    pressReturnInName("小李");
    // The overlay is up as soon as return is pressed, before the gateway has answered.
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(waitForChanges(1));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(changes().back(), (json{{"option", 2}, {"value", "小李"}}));
    EXPECT_EQ(user()->name(), "小李");

    chooseSex(0);
    ASSERT_TRUE(waitForChanges(2));
    ASSERT_TRUE(waitForAnswer());
    // Values travel as text whatever their field: sex 0 goes out as "0" while the item holds the
    // number 0.
    EXPECT_EQ(changes().back(), (json{{"option", 3}, {"value", "0"}}));
    EXPECT_EQ(user()->sexType(), 0);

    pickBirthday("1995-03-08");
    EXPECT_EQ(screen->brithdayLabel()->text(), "1995-03-08") << "shown at once";
    // Checked without advancing the clock, so done has to take the toolbar off the window at once
    // and not at the end of an animation.
    EXPECT_FALSE(toolbar(LMChangeInfoViewController::kBirthdayToolbarTag));
    ASSERT_TRUE(waitForChanges(3));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(changes().back(), (json{{"option", 5}, {"value", "1995-03-08"}}));

    pickArea(9, 1);  // 江苏, 无锡
    // The chosen city is held here while the province is under way. It is sent as a second change
    // and then cleared, which the check after the two changes confirms.
    EXPECT_EQ(screen->currentCity(), "无锡");
    ASSERT_TRUE(waitForChanges(5));
    EXPECT_EQ(changes()[3], (json{{"option", 9}, {"value", "江苏"}}));
    EXPECT_EQ(changes()[4], (json{{"option", 10}, {"value", "无锡"}}));
    EXPECT_FALSE(screen->currentCity());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(screen->areaLabel()->text(), "江苏 无锡");

    screen->enterChangeUserMoodView();
    driver->advance(1);
    auto* mood = dynamic_cast<LMChangeUserMoodViewController*>(top());
    ASSERT_TRUE(mood);
    mood->textView()->setText("今天不错");
    mood->submitAcition();
    ASSERT_TRUE(waitForChanges(6));
    EXPECT_EQ(changes().back(), (json{{"option", 12}, {"value", "今天不错"}}));
    // The signature screen closes by itself after submitting, so the test waits for the editor to
    // be on top again instead of going back by hand.
    ASSERT_TRUE(waitUntil([&] {
        driver->settle();
        return top() == screen;
    }));
    driver->advance(1);
    EXPECT_EQ(screen->moodLabel()->text(), "今天不错") << "the table reloads when the editor shows again";
}

TEST_F(ProfileEditorTest, ProvinceThenCityWithTheGatewaysOwnAnswers) {
    pickArea(1, 3);  // 天津, 南开
    ASSERT_TRUE(waitForChanges(2));
    // A copy is taken so that both checks read the same state of the log.
    const json sent = changes();
    EXPECT_EQ(sent[0], (json{{"option", 9}, {"value", "天津"}}));
    EXPECT_EQ(sent[1], (json{{"option", 10}, {"value", "南开"}}));
    // The gateway's answer to the province left before the city arrived.
    std::vector<std::string> order;
    for (const auto& entry : service().received("gateway")) {
        const std::string kind = entry.value("kind", "");
        if (kind == "change_self_info") order.push_back("change");
        // The empty default makes a "sent" entry without a type compare as null, so it is passed
        // over.
        if (kind == "sent" && entry.value("type", json()) == 902) order.push_back("answer");
    }
    // Guards the iterator arithmetic below, which would run past the end of a shorter list.
    ASSERT_GE(order.size(), 3u);
    // Just the first three entries are compared, because the answer to the city may or may not be
    // in the log by now.
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"change", "answer", "change"}));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(screen->areaLabel()->text(), "天津 南开");
    EXPECT_EQ(user()->province(), "天津");
    EXPECT_EQ(user()->city(), "南开");
}

// The refusal is scripted once and holds for the four changes that follow: name, sex, birthday and
// province. After each one the screen must show the stored value, not what was entered.
TEST_F(ProfileEditorTest, RefusalsShowTheStoredValuesAgain) {
    gateway("change", {{"result", 0}});
    pressReturnInName("不要");
    ASSERT_TRUE(waitForChanges(1));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(screen->nameTextField()->text(), "老王");

    chooseSex(0);
    ASSERT_TRUE(waitForChanges(2));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(screen->sexControl()->selectedSegmentIndex(), 1);

    pickBirthday("2001-01-01");
    ASSERT_TRUE(waitForChanges(3));
    ASSERT_TRUE(waitForAnswer());
    // The label showed 2001-01-01 while the change was under way. The unpadded form proves that it
    // was built again from the stored date.
    EXPECT_EQ(screen->brithdayLabel()->text(), "1990-5-17");

    // A refused province drops the city that waited for it.
    pickArea(9, 2);
    ASSERT_TRUE(waitForChanges(4));
    ASSERT_TRUE(waitForAnswer());
    // Gives a city that was wrongly kept time to go out. Without this wait the exact count below
    // could pass too early.
    driver->advance(1);
    EXPECT_EQ(changes().size(), 4u) << "no city after a refused province";
    EXPECT_FALSE(screen->currentCity());
    EXPECT_EQ(screen->areaLabel()->text(), "浙江 杭州");
}

TEST_F(ProfileEditorTest, OfflineAndIllegalWordsTipWithoutAnOverlay) {
    // One reason for refusal per case: an ordinary name without a network, then a forbidden word
    // with the network back.
    const struct {
        const char* what;
        bool offline;
        std::string name;
        const char* tip;
    } cases[] = {
        {"offline", true, "小张", kNoNetwork},
        {"illegal word", false, "你这个傻瓜啊", kIllegalNickname},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The explicit optional gives both branches a common type with nullopt. Clearing the
        // override in the second case matters, or the offline tip would come up in place of the
        // nickname one.
        foundation::Reachability::shared().setOverride(
            c.offline ? std::optional(foundation::NetworkStatus::NotReachable) : std::nullopt);
        driver->advance(1);
        pressReturnInName(c.name);
        driver->settle();
        EXPECT_FALSE(overlayShown());
        EXPECT_TRUE(driver->findByText(c.tip));
        EXPECT_EQ(screen->nameTextField()->text(), "老王");
        // Sex has no text to check for words, so it is tried offline alone. The segment has to
        // return to the stored 1.
        if (c.offline) {
            chooseSex(0);
            driver->settle();
            EXPECT_FALSE(overlayShown());
            EXPECT_EQ(screen->sexControl()->selectedSegmentIndex(), 1);
        }
        // Lets the tip go, so that the next case cannot meet the text of this one.
        driver->advance(3);
    }
    foundation::Reachability::shared().setOverride(std::nullopt);
    EXPECT_TRUE(changes().empty());
}

TEST_F(ProfileEditorTest, AnEmptyNicknameKeepsTheKeyboard) {
    // Focus is taken first, as the point is that a refused return leaves it in place.
    ASSERT_TRUE(screen->nameTextField()->becomeFirstResponder());
    screen->nameTextField()->setText("");
    EXPECT_FALSE(screen->textFieldShouldReturn(*screen->nameTextField()));
    EXPECT_EQ(tip(), "昵称不能为空，请您输入后再重新尝试！");
    EXPECT_TRUE(screen->nameTextField()->isFirstResponder());
    EXPECT_TRUE(changes().empty());
}

// The network is up here, so the refusal comes from the account manager, which has nobody logged
// in. The control must still return to the stored sex, with no change reaching the gateway.
TEST_F(ProfileEditorTest, LoggedOutTheManagersRefusalLeavesNoOverlay) {
    account().logOut();
    driver->advance(1);
    chooseSex(0);
    // Passes whether the overlay came up and went or did not appear at all; what counts is that
    // none is left.
    ASSERT_TRUE(waitForAnswer());
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(screen->sexControl()->selectedSegmentIndex(), 1);
    EXPECT_TRUE(changes().empty());
}

TEST_F(ProfileEditorTest, NicknameEdits) {
    // Ranges are {location, length} in UTF-16 units, and the result may have ten units at most.
    // Replacing three of ten by three gives 10 - 3 + 3 = 10 and is accepted; nine plus the emoji's
    // two gives 11 and is refused. A deletion passes even when it leaves too many, as 12 - 1 = 11
    // does, or an overlong name could not be shortened.
    const struct {
        const char* what;
        std::string text;
        foundation::Utf16Range range;
        std::string replacement;
        bool accepted;
    } cases[] = {
        {"tenth at the end", "一二三四五六七八九", {9, 0}, "十", true},
        {"eleventh at the end", "一二三四五六七八九十", {10, 0}, "a", false},
        {"in the middle below ten", "abcd", {2, 0}, "xy", true},
        {"in the middle of ten", "abcdefghij", {3, 0}, "x", false},
        {"paste at nine passing ten", "123456789", {9, 0}, "abc", false},
        {"paste at nine reaching ten", "123456789", {9, 0}, "a", true},
        {"replacing a selection", "abcdefghij", {0, 3}, "xyz", true},
        {"delete at ten", "abcdefghij", {9, 1}, "", true},
        {"delete from an overlong name", "abcdefghijkl", {11, 1}, "", true},
        {"character outside the basic plane counts two", "一二三四五六七八九", {9, 0}, "😀", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->nameTextField()->setText(c.text);
        // The delegate is just asked and the field's text stays as set, so the cases do not depend
        // on one another.
        EXPECT_EQ(screen->textFieldShouldChangeCharactersInRange(*screen->nameTextField(), c.range, c.replacement),
                  c.accepted);
    }
    // Typing at the end through the keyboard stops at ten.
    screen->nameTextField()->setText("");
    // Twelve letters are typed and the last two are refused, leaving the first ten.
    ASSERT_TRUE(typeInto(*screen->nameTextField(), "abcdefghijkl"));
    EXPECT_EQ(screen->nameTextField()->text(), "abcdefghij");
}

TEST_F(ProfileEditorTest, PickersLieOnTheKeyWindowAndGoWithTheScreen) {
    screen->showPickView();
    ui::View* bar = toolbar(LMChangeInfoViewController::kAreaToolbarTag);
    ASSERT_TRUE(bar);
    const double height = driver->window().bounds().height();
    // Read before any time passes: the frame already holds its final place although the toolbar is
    // still moving in.
    EXPECT_EQ(bar->frame().y(), height - 260) << "model value at once";
    // Row 10 is 浙江 and its city row 0 is 杭州, the stored area, so the wheels open at the member's
    // own place.
    EXPECT_EQ(screen->selectedIndex(), 10);
    EXPECT_EQ(screen->pickerView()->selectedRowInComponent(0), 10);
    EXPECT_EQ(screen->pickerView()->selectedRowInComponent(1), 0);
    driver->advance(0.6);
    expectSnapshot("account-profile-area", {"我的资料", "浙江", "杭州", "昵称"});
    // A row above the picker hides it (the nickname row starts editing).
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(0, 1)));
    driver->advance(0.6);
    EXPECT_FALSE(toolbar(LMChangeInfoViewController::kAreaToolbarTag));
    // The screen lets go of the picker too, so a null pickerView() means that none is open.
    EXPECT_FALSE(screen->pickerView());
    EXPECT_TRUE(screen->nameTextField()->isFirstResponder());
    // The birthday picker comes up set to the stored date.
    screen->showDataPickView();
    ASSERT_TRUE(toolbar(LMChangeInfoViewController::kBirthdayToolbarTag));
    // The picker's date is formatted with padding, so the 17th of May reads 1990-05-17 here and
    // 1990-5-17 in the row.
    EXPECT_EQ(foundation::formatDate(screen->datePickerView()->date(), foundation::date_format::kDay), "1990-05-17");
    // The id and sex rows only hide the pickers and the keyboard.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(1, 1));
    driver->advance(0.6);
    EXPECT_FALSE(screen->nameTextField()->isFirstResponder());
    EXPECT_FALSE(toolbar(LMChangeInfoViewController::kBirthdayToolbarTag));
    EXPECT_EQ(top(), screen);
    // Cancel sends nothing; leaving the screen takes the picker away.
    screen->showDataPickView();
    dynamic_cast<CB_ToolbarView*>(toolbar(LMChangeInfoViewController::kBirthdayToolbarTag))->cancelAction();
    EXPECT_FALSE(toolbar(LMChangeInfoViewController::kBirthdayToolbarTag));
    // The picker lies on the window and not in the editor's view, so popping the editor does not
    // remove it by itself; the screen has to do that as it leaves. After the pop `screen` is no
    // longer used, since the stack may have released it.
    screen->showPickView();
    stack()->popViewControllerAnimated(false);
    driver->advance(1);
    EXPECT_FALSE(toolbar(LMChangeInfoViewController::kAreaToolbarTag));
    EXPECT_TRUE(changes().empty());
}

TEST_F(ProfileEditorTest, PhotoFromTheAlbumAndTheCamera) {
    ASSERT_NO_FATAL_FAILURE(fillAlbum());
    auto openSource = [&](const std::string& title) { ASSERT_NO_FATAL_FAILURE(openPhotoSource(title)); };

    openSource("拍照");
    // No camera is available here, so choosing it gives a tip and leaves the editor on top.
    EXPECT_EQ(tip(), "您的设备不支持此功能！");
    EXPECT_EQ(top(), screen);

    // The body of the reply decides the outcome. In 10086_32001.png the number after the
    // underscore becomes the member's photo number, num=5 means too large, and other text is a
    // plain failure.
    const struct {
        const char* what;
        json script;
        const char* tip;
    } cases[] = {
        {"taken", {{"body", "10086_32001.png"}}, "头像上传成功！"},
        {"too large", {{"body", "num=5"}}, "图片过大，上传失败！"},
        {"anything else", {{"body", "busy"}}, "头像上传失败，请您重新尝试！"},
    };
    size_t uploads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json script = c.script;
        script["route"] = "client/FlashImageCropper/upload.php";
        script["charset"] = "utf-8";
        // The local variable hides the fixture's function of the same name, hence the explicit
        // this.
        this->script(script);
        // Waits out the tip of the case before, so that the text found later belongs to this
        // upload.
        driver->advance(3);
        openSource("相册");
        auto* picker = dynamic_cast<ui::ImagePickerController*>(top());
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->allowsEditing());
        ASSERT_EQ(picker->photoPaths().size(), 2u);
        ASSERT_TRUE(driver->findByTag(ui::ImagePickerController::kFirstPhotoTag + 1));
        // Index 1 is the 120 by 90 picture. The 60 by 60 one would pass the square check even if
        // nothing were cropped.
        picker->pickPhotoAtIndex(1);
        EXPECT_TRUE(overlayShown());
        // The log keeps the uploads of earlier cases, so a new one is recognised by the count
        // growing past `uploads`.
        ASSERT_TRUE(waitUntil([&] { return webRequests("client", "FlashImageCropper/upload.php").size() > uploads; }));
        ++uploads;
        ASSERT_TRUE(waitForAnswer());
        driver->advance(1);
        EXPECT_EQ(top(), screen) << "the picker went";
        EXPECT_TRUE(driver->findByText(c.tip));
        const json request = webRequests("client", "FlashImageCropper/upload.php").back();
        // The log holds the body as hex text. Decoding it back into an image checks the bytes that
        // were really sent.
        const auto png = foundation::hexDecode(request["bodyHex"].get<std::string>());
        ASSERT_TRUE(png);
        const ui::ImagePtr uploaded = ui::Image::fromData(png->data(), png->size());
        ASSERT_TRUE(uploaded);
        EXPECT_EQ(uploaded->pixelWidth(), uploaded->pixelHeight()) << "a square crop";
    }
    // Set by the first case and still there after the two failures, so a failed upload leaves the
    // photo number alone.
    EXPECT_EQ(user()->phoneNum(), 32001);

    // Cancel: the picker goes, nothing is sent.
    driver->advance(3);
    openSource("相册");
    ASSERT_TRUE(dynamic_cast<ui::ImagePickerController*>(top()));
    ASSERT_TRUE(driver->tap(*driver->findByTag(ui::ImagePickerController::kCancelButtonTag)));
    driver->advance(1);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(webRequests("client", "FlashImageCropper/upload.php").size(), uploads);
}

}  // namespace

namespace {

TEST_F(ProfileEditorTest, UnloadingLetsGoOfTheViewsAndTheProvinceTable) {
    screen->showPickView();
    // Opening the picker fills the province table, which gives the unload something to release.
    EXPECT_FALSE(screen->adressMutList().empty());
    screen->hidePickView();
    // These shared pointers keep the table and the field alive after the screen drops them, so
    // that their links back to it can be read below.
    auto table = screen->tableView();
    auto field = screen->nameTextField();
    screen->viewDidUnload();
    EXPECT_FALSE(screen->tableView());
    EXPECT_FALSE(screen->nameTextField());
    EXPECT_FALSE(screen->photoImageView());
    EXPECT_FALSE(screen->brithdayLabel());
    EXPECT_FALSE(screen->areaLabel());
    EXPECT_TRUE(screen->adressMutList().empty());
    // A view that outlives the screen must not keep pointing to it, or a later callback would
    // reach an object that may be gone.
    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_EQ(table->delegate(), nullptr);
    EXPECT_EQ(field->delegate(), nullptr);
}

}  // namespace

namespace {

TEST_F(ProfileEditorTest, NobodyLoggedInShowsTheArchivedProfile) {
    account().logOut();
    driver->advance(1);
    // With the client's item gone, a newly made editor has to find the profile in the archive. The
    // editor opened by SetUp would not show this, as it was built while the member was logged in.
    LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
    auto editor = std::make_shared<LMChangeInfoViewController>();
    stack()->pushViewController(editor, false);
    driver->advance(1);
    ASSERT_TRUE(editor->userItem());
    EXPECT_EQ(editor->nameTextField()->text(), "老王");
    EXPECT_EQ(editor->areaLabel()->text(), "浙江 杭州");
}

}  // namespace

namespace {

// The round a person makes: the signature row, typing at once (the editor opens with its
// keyboard), 提交, back on the profile with every row still showing its value. The table
// reloads on the way back and hands the screen's one field and labels to other cells.
TEST_F(ProfileEditorTest, ASignatureRoundLeavesEveryRowShowingItsValue) {
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(5, 1)));
    driver->advance(1);
    auto* mood = dynamic_cast<LMChangeUserMoodViewController*>(top());
    ASSERT_TRUE(mood);
    EXPECT_TRUE(mood->textView()->isFirstResponder());
    EXPECT_TRUE(driver->window().keyboard().isVisible());
    // The text goes to whatever has focus, so this also depends on the signature screen having
    // opened with its keyboard.
    ASSERT_TRUE(driver->typeText("hello lumora"));
    // The label counts down what is left: 12 characters typed and 28 remaining make a limit of 40.
    EXPECT_EQ(mood->wordNumLabel()->text(), "28");
    ASSERT_TRUE(driver->tap(*mood->submitButton()));
    ASSERT_TRUE(waitForChanges(1));
    EXPECT_EQ(changes().back(), (json{{"option", 12}, {"value", "hello lumora"}}));
    ASSERT_TRUE(waitUntil([&] {
        driver->settle();
        return top() == screen;
    }));
    driver->advance(1);

    // The views are fetched after the reload. One left behind in a discarded cell would still hold
    // the right text, so its place in the table is checked as well.
    const struct {
        const char* row;
        ui::View* view;
    } rows[] = {
        {"nickname", screen->nameTextField().get()}, {"id", screen->idLabel().get()},
        {"birthday", screen->brithdayLabel().get()}, {"area", screen->areaLabel().get()},
        {"signature", screen->moodLabel().get()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        ASSERT_TRUE(row.view);
        EXPECT_TRUE(ui::TestDriver::isVisible(*row.view));
        auto* cell = row.view->superview();
        ASSERT_TRUE(cell);
        // Checks the direct chain of view, cell and table, so a cell no longer in the table fails
        // here.
        EXPECT_EQ(cell->superview(), screen->tableView().get());
    }
    for (const std::string& text : {std::string("老王"), user()->idString(), std::string("1990-5-17"),
                                    std::string("浙江 杭州"), std::string("hello lumora")})
        EXPECT_TRUE(driver->findByText(text)) << text;
    expectSnapshot("account-profile-after-signature", {"昵称", "老王", "1990-5-17", "hello lumora"});
}

// The service's own account, as it is: the area row and the wheel opened from it agree, so a
// member turning the wheel starts from the area shown.
class ProfileEditorWorldTest : public account_screens::AccountScreensTest {};

TEST_F(ProfileEditorWorldTest, TheAreaWheelOpensAtTheShownArea) {
    launch();
    logInMember("10086", "secret");
    ASSERT_TRUE(waitUntil([] {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        // Waits for the province as well as the name, because the comparison below needs the area
        // to be there.
        return user && user->name() && user->province();
    })) << "no user information";
    LMViewUitily::defaultUitily().enterChangeUserInfoView(0);
    driver->advance(1);
    auto* screen = dynamic_cast<LMChangeInfoViewController*>(top());
    ASSERT_TRUE(screen);
    const std::string shown = screen->areaLabel()->text();
    screen->showPickView();
    driver->advance(0.6);
    ASSERT_TRUE(screen->pickerView());
    ui::PickerView& wheel = *screen->pickerView();
    // Asks the screen for the title of the row at which the wheel stands, 0 being the province and
    // 1 the city. A missing title becomes empty text, so the comparison fails instead of the
    // access.
    const auto title = [&](int component) {
        return screen->pickerViewTitleForRow(wheel, wheel.selectedRowInComponent(component), component).value_or("");
    };
    // Joined with one space, as the area row does it: 浙江 杭州.
    EXPECT_EQ(title(0) + " " + title(1), shown);
}

}  // namespace

namespace {

// My home's pencil opens the editor; what the member changes there shows in my home's header
// on the way back.
class MyHomeProfileTest : public ProfileFixture {};

TEST_F(MyHomeProfileTest, TheHeaderShowsWhatTheEditorChanged) {
    ASSERT_NO_FATAL_FAILURE(fillAlbum());
    auto home = std::make_shared<LMUserHomeViewController>();
    stack()->pushViewController(home, false);
    driver->advance(1);
    EXPECT_EQ(home->photoUserIDLabel()->text(), "ID  10086");
    EXPECT_EQ(home->photoUserNameLabel()->text(), "老王");
    EXPECT_EQ(home->photoContentLabel()->text(), "开心");
    const std::string firstPhoto = user()->photoUrl();
    // Compared as a whole set: the header watches this one address and nothing else.
    EXPECT_EQ(home->headPhotoImageView()->observedUrls(), std::set<std::string>{firstPhoto});

    auto pencil = home->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(pencil && pencil->customView());
    ASSERT_TRUE(driver->tap(*pencil->customView()));
    driver->advance(1);
    // Stored in the fixture's member because the helpers for the name and the photo work through
    // it.
    screen = dynamic_cast<LMChangeInfoViewController*>(top());
    ASSERT_TRUE(screen) << "no editor";

    pressReturnInName("小李");
    ASSERT_TRUE(waitForChanges(1));
    ASSERT_TRUE(waitForAnswer());
    ASSERT_EQ(user()->name(), "小李");
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(5, 1)));
    driver->advance(1);
    auto* mood = dynamic_cast<LMChangeUserMoodViewController*>(top());
    ASSERT_TRUE(mood);
    ASSERT_TRUE(driver->typeText("新的一天"));
    ASSERT_TRUE(driver->tap(*mood->submitButton()));
    ASSERT_TRUE(waitForChanges(2));
    ASSERT_TRUE(waitUntil([&] {
        driver->settle();
        return top() == screen;
    }));
    driver->advance(1);
    ASSERT_NO_FATAL_FAILURE(openPhotoSource("相册"));
    auto* picker = dynamic_cast<ui::ImagePickerController*>(top());
    ASSERT_TRUE(picker);
    // No upload reply is scripted in this test, so the simulated service handles the picture
    // itself and can serve it back to the header later.
    picker->pickPhotoAtIndex(0);
    ASSERT_TRUE(waitForAnswer());
    driver->advance(1);
    ASSERT_TRUE(driver->findByText("头像上传成功！"));
    const std::string newPhoto = user()->photoUrl();
    // The address has to change with the photo, or the header would have nothing new to load.
    ASSERT_NE(newPhoto, firstPhoto);
    driver->advance(3);  // the tip goes

    auto back = screen->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back && back->customView());
    ASSERT_TRUE(driver->tap(*back->customView()));
    driver->advance(1);
    ASSERT_EQ(top(), home.get());
    EXPECT_EQ(home->photoUserIDLabel()->text(), "ID  10086");
    EXPECT_EQ(home->photoUserNameLabel()->text(), "小李");
    EXPECT_EQ(home->photoContentLabel()->text(), "新的一天");
    // The uploaded picture, served by the service, is drawn in the photo's place.
    EXPECT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        const ui::ImagePtr shown = home->headPhotoImageView()->backgroundImageForState(ui::kControlStateNormal);
        // The middle pixel is compared with the fill colour from fillAlbum: opaque FF, then C8, 50
        // and 28 for 200, 80 and 40. The clock is advanced between looks because the picture is
        // loaded after the header shows.
        return shown && shown->pixel(shown->pixelWidth() / 2, shown->pixelHeight() / 2) == 0xFFC85028u;
    })) << "the header's photo is not the uploaded one";
    // The old address must be dropped, or a late load of it could replace the new picture.
    EXPECT_EQ(home->headPhotoImageView()->observedUrls().count(firstPhoto), 0u);
    expectSnapshot("account-my-home-after-edit", {"小李", "新的一天", "ID  10086"});
}

// The account is taken over elsewhere while my home shows, and another one logs in on the login
// screen that comes over it. Its information comes after my home shows again (asked for half a
// second after the login): the header shows it without my home being left.
TEST_F(MyHomeProfileTest, TheHeaderShowsTheAccountLoggedInOverIt) {
    auto home = std::make_shared<LMUserHomeViewController>();
    stack()->pushViewController(home, false);
    driver->advance(1);
    ASSERT_EQ(home->photoUserNameLabel()->text(), "老王");
    const std::string firstPhoto = user()->photoUrl();

    // This status makes the session end without a call to logOut, as when the account is used
    // elsewhere.
    gateway("status", {{"flag", 0}});
    ASSERT_TRUE(waitUntil([] { return !account().isLogin(); })) << "not taken over";
    driver->advance(1);
    ui::NavigationController* over = presented();
    auto* login = over ? dynamic_cast<LMLoginViewController*>(over->topViewController()) : nullptr;
    ASSERT_TRUE(login) << "no login screen over my home";
    driver->advance(3);  // the tip that tells why goes, and its cover with it
    // Scripted before the login, as the information is asked for after it. The different photo
    // number is what makes the two addresses differ at the end.
    gateway("user_info", {{"name", "小雪"}, {"photo", 7}, {"sex", 0}, {"mood", "唱歌"}});
    login->nameTextField()->setText("");  // filled with the account taken over
    ASSERT_TRUE(typeInto(*login->nameTextField(), "900001"));
    driver->advance(0.5);
    ASSERT_TRUE(typeInto(*login->passwordTextField(), "secret"));
    driver->advance(0.5);
    ASSERT_TRUE(tapButton("登录"));
    // Being logged in is not enough, as the item could still be the former member's; the ID shows
    // that it was replaced.
    ASSERT_TRUE(waitUntil([] { return account().isLogin() && user() && user()->ID() == 900001; })) << "no login";
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        return user()->name() == "小雪";
    })) << "no user information";
    driver->advance(0.5);
    // The login screen has to be gone by itself, with the same home object on top: the header is
    // updated in place and not built anew.
    ASSERT_EQ(top(), home.get());
    EXPECT_EQ(home->photoUserIDLabel()->text(), "ID  900001");
    EXPECT_EQ(home->photoUserNameLabel()->text(), "小雪");
    EXPECT_EQ(home->photoContentLabel()->text(), "唱歌");
    const std::string newPhoto = user()->photoUrl();
    ASSERT_NE(newPhoto, firstPhoto);
    // Exactly the new address: the one of the account taken over is no longer watched.
    EXPECT_EQ(home->headPhotoImageView()->observedUrls(), std::set<std::string>{newPhoto});
}

}  // namespace
