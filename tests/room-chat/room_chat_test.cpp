// The room's public chat and input bar in the launched application on the virtual clock:
// the render step of every chat type, the public table's rows and heights, scrolling with
// new lines, name taps, the input bar's layouts, targets, faces, the length limit and the
// send results.
#include "tests/room-screen/RoomScreenTestSupport.h"

#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/iFlyInputUtil.h"
#include "widgets/LMFontCategory.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "room/LMPublicMessageCell.h"
#include "tests/app-widgets/WidgetTestSupport.h"
#include "tests/rich-text/Measurers.h"
#include "tests/support/MainLoopWait.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <future>

namespace {

using namespace room_test;
using S = LMNewMediaViewController;
using V = LMShowPublicMessageView;
using MessagePtr = std::shared_ptr<LMBaseMessageItem>;

// The first two are the users that open() files in the room. The tests treat kOwn as the logged-in
// user's own id: choosing it as a chat target is refused with a tip.
constexpr int64_t kAlice = 30001, kBob = 30002, kOwn = 10086;

// A notice whose sentence is given (to reach short texts).
class FixedNotice : public LMPublicNoticeMessageItem {
public:
    // The base notice is built with id 0 for both users, so only the type and the overridden
    // sentence matter. The text is fixed at construction and may be empty.
    FixedNotice(std::string text, int type) : LMPublicNoticeMessageItem(0, 0, type, std::nullopt), text_(std::move(text)) {}
    std::optional<std::string> showMessageContent() const override { return text_; }

private:
    std::string text_;
};

// Every helper works on the application that open() launches, so a test calls open() before it
// uses screen, room or driver. The clock is virtual: an animation, a reload or a tip moves on only
// when a helper or the test advances the driver.
class RoomChat : public RoomScreenTest {
protected:
    // The room screen open on a room of four microphones, Singer 1 on the watched one;
    // then the watched microphone as given (9: none in the list).
    void open(int micIndex = 1) {
        launchPastSplash();
        // The room comes before the users because addUser files them through the room pointer.
        // Both come before the screen opens, so it starts with Alice and Bob already known.
        enterRoom(4);
        addUser(kAlice, "Alice");
        addUser(kBob, "Bob");
        ASSERT_TRUE(openScreen());
        room->setCurrentMicIndex(static_cast<uint32_t>(micIndex));
    }
    std::shared_ptr<LMUserItem> addUser(int64_t id, const std::string& name) {
        auto item = std::make_shared<LMUserItem>();
        item->setID(id);
        item->setName(name);
        room->addUserItem(item);
        return item;
    }
    // The line is first made as type 0 and then relabelled, so its content is stored the same way
    // whatever type a test asks for. The two names passed are empty strings: the "Alice" that
    // tests read in a head has to come from the sender's id, which is why open() adds the users.
    static MessagePtr chatLine(int64_t from, int64_t to, const std::string& content, int type = 0) {
        auto line = std::make_shared<LMMessageItem>();
        line->setMessageWithChatType(0, from, to, std::string(), std::string(), content);
        line->setChatType(type);
        return line;
    }
    // Both calls are needed. Filing alone leaves the table's snapshot as it was, and the
    // notification is what makes the screen reload. The 0.1 s that follows lets the reload happen
    // before the test looks at the list.
    void post(const MessagePtr& message) {
        room->addMessageItem(message);
        screen->OnPublicChatNotify(message);
        driver->advance(0.1);
    }
    // Gives the first match in the driver's order, or null when no label shows the text. Rows are
    // made again on a reload, so look the label up again after one instead of keeping the pointer.
    YXTextStyleLabel* lineContaining(const std::string& part) {
        for (auto* label : driver->findAll<YXTextStyleLabel>())
            if (label->displayedText().find(part) != std::string::npos) return label;
        return nullptr;
    }
    // The tag is looked up first, so an empty result stands for no tip on screen and tests can
    // compare with "" directly.
    std::string tip() {
        return driver->findByTag(LMBaseViewController::kTipTag) ? driver->textInViewWithTag(LMBaseViewController::kTipTag)
                                                                 : std::string();
    }
    // Removes nothing itself; it lets the virtual clock run until a tip has had time to go. Call
    // it before a step whose tip is checked, or an earlier tip could be taken for the new one.
    void clearTip() { driver->advance(3); }
    // The target is kept as a position in recentArray, not as an id, so both have to change
    // together when the list is reordered. Id 0 stands for everybody.
    int64_t targetId() const { return screen->recentArray()[static_cast<size_t>(screen->currentRecentTag())]->ID(); }
    std::string buttonTitle() const { return screen->msgUserListbutton()->titleForState(ui::kControlStateNormal); }
    // The 0.8 s lets the bar finish sliding in, so frames read afterwards are final and taps find
    // the controls in place. The first showing after a room login may also offer the watched
    // speaker as target.
    void showBar() {
        screen->showInputView();
        driver->advance(0.8);
    }
    void focusField() {
        showBar();
        ASSERT_TRUE(driver->tap(*screen->chatTextField()));
        driver->advance(0.5);
    }
    // The code is looked up on the first call and kept for the whole process, an empty result
    // included. Tests therefore call it after open() and assert that it is not empty before they
    // build texts from it.
    static const std::string& faceCode() {
        static const std::string code = [] {
            const auto faces = LMViewUitily::defaultUitily().chatFaceList();
            if (faces.empty()) return std::string();
            return LMUitily::defaultUitily().getChatFaceStringExpressWithImageName(faces[0]).value_or(std::string());
        }();
        return code;
    }
    // Compares the image objects, not their pixels, so it relies on ui::Image::named handing out
    // the same object each time it is asked for a name.
    bool faceButtonShows(const char* picture) const {
        return screen->faceButton()->imageForState(ui::kControlStateNormal).get() == ui::Image::named(picture).get();
    }
    // The public list's offset at its end.
    double publicBottom() {
        // The offset at which the last row ends on the list's lower edge. With content shorter
        // than the list the result is negative, so tests that scroll first post 30 lines.
        auto* table = screen->publicTableView();
        return table->contentSize().height - table->frame().height();
    }
    // The highest line wholly in view of the public list.
    YXTextStyleLabel* topLine() {
        // Compares rectangles in window coordinates and considers only labels whose text holds
        // "line ", so tests that use it must word their posts that way. The result is null when no
        // such line is wholly in view.
        auto* table = screen->publicTableView();
        const ui::Rect shown = table->convertRect(table->bounds(), nullptr);
        YXTextStyleLabel* best = nullptr;
        for (auto* label : driver->findAll<YXTextStyleLabel>()) {
            const ui::Rect r = label->convertRect(label->bounds(), nullptr);
            // A row cut off by the list's edge is passed over, because its first or last text row
            // might lie outside the list and a touch aimed there would reach something else.
            if (label->displayedText().find("line ") == std::string::npos || r.minY() < shown.minY() || r.maxY() > shown.maxY())
                continue;
            if (!best || r.minY() < best->convertRect(best->bounds(), nullptr).minY()) best = label;
        }
        return best;
    }
    // A line's text on its first row, right of the sender's name (checked to reach the line);
    // the same unchecked; on its last row.
    ui::Point textOf(YXTextStyleLabel& label) {
        // The hit test catches a point covered by another view before the gesture is made. Without
        // it, a touch that missed the line could pass for one that rightly changed nothing.
        const ui::Point at = firstRowOf(label);
        EXPECT_EQ(driver->window().hitTest(at, nullptr), &label);
        return at;
    }
    // The point lies 20 points in from the right edge, away from the sender's name at the left,
    // and 7 points down, inside the first row. The result is in window coordinates, as the
    // driver's touches expect.
    static ui::Point firstRowOf(YXTextStyleLabel& label) {
        return label.convertPoint(ui::Point{label.bounds().width() - 20, 7}, nullptr);
    }
    static ui::Point lastRowOf(YXTextStyleLabel& label) {
        return label.convertPoint(ui::Point{label.bounds().width() - 20, label.bounds().height() - 4}, nullptr);
    }
    // The sender's name at the start of a line.
    static ui::Point nameOf(YXTextStyleLabel& label) { return label.convertPoint(ui::Point{12, 7}, nullptr); }
    void setBar(bool shown) {
        // Returning early when the bar is already as wanted keeps the clock still and starts no
        // second animation, so loops can call this at the top of each round.
        if (screen->isShowInputView() == shown) return;
        if (shown) screen->showInputView();
        else screen->hideInputView();
        driver->advance(0.8);
    }
};

// Keeps the order of the attribution list, which lets tests compare ids in sequence, the sender
// before the receiver. A label without a list gives an empty vector.
std::vector<std::shared_ptr<YXAttributionBoxText>> boxes(const YXTextStyleLabel& label) {
    std::vector<std::shared_ptr<YXAttributionBoxText>> out;
    if (auto list = label.attributionList())
        for (const auto& a : *list)
            if (auto box = std::dynamic_pointer_cast<YXAttributionBoxText>(a)) out.push_back(box);
    return out;
}

// A label with no colour set matches nothing. Alpha is left out of the comparison.
bool sameColour(const std::optional<ui::Color>& a, const ui::Color& b) {
    return a && std::abs(a->red() - b.red()) < 0.01 && std::abs(a->green() - b.green()) < 0.01 && std::abs(a->blue() - b.blue()) < 0.01;
}

TEST_F(RoomChat, EachChatTypeHasItsRenderStep) {
    open();
    const ui::Color yellow = ui::Color::rgb255(247, 239, 175), green = ui::Color::rgb255(81, 214, 115);
    auto gift = std::make_shared<LMGiftMessagetItem>();
    gift->setFromId(kAlice, std::string("Alice"), kBob, std::string("Bob"), nullptr, 2, 2);
    // The type is set after the names and amounts, since it alone decides which render step the
    // view takes for the item.
    gift->setChatType(8);
    auto peer = std::make_shared<LMMessageItem>();
    peer->setMessageWithChatType(5, kAlice, 0, std::nullopt, std::nullopt, std::nullopt);
    auto fireworks = std::make_shared<LMFireWorksMessageItem>(kAlice, std::string("Alice"), 100000172, 1, 0);
    struct Case {
        const char* name;
        MessagePtr item;
        std::string text;  // "" for an empty line
        ui::Color colour;
        std::vector<int64_t> names;
    };
    const auto line = chatLine(kAlice, kBob, "hello");
    // An empty text in this table does not mean an empty line: for the flower, the broadcast and
    // the notice it means that only the presence of some text is checked. The names are listed in
    // the order in which their regions appear in the line.
    const Case cases[] = {
        {"public", line, *line->showHeadContent() + "hello", yellow, {kAlice, kBob}},
        {"gift between others", gift, *gift->showMessageContent(), ui::Color::blackColor(), {kAlice, kBob}},
        {"arrival", peer, *peer->showMessageContent(), ui::Color::blackColor(), {kAlice}},
        {"flower", std::make_shared<LMFlowerMessageItem>(kAlice, kBob, 3), "", ui::Color::whiteColor(), {kAlice, kBob}},
        {"broadcast", chatLine(kAlice, 0, "Show at eight", 7), "", green, {}},
        {"fireworks", fireworks, fireworks->showPublicMessageContent(), green, {kAlice}},
        {"notice", std::make_shared<LMPublicNoticeMessageItem>(kAlice, kBob, 12, std::nullopt), "", green, {kAlice, kBob}},
        {"whisper", chatLine(kAlice, kBob, "psst", 2), "", ui::Color::blackColor(), {}},
        {"speaker list", chatLine(kAlice, kBob, "x", 3), "", ui::Color::blackColor(), {}},
        {"not stored", chatLine(kAlice, kBob, "x", 4), "", ui::Color::blackColor(), {}},
        {"award list", chatLine(kAlice, kBob, "x", 11), "", ui::Color::blackColor(), {}},
        {"unknown", chatLine(kAlice, kBob, "x", 42), "", ui::Color::blackColor(), {}},
    };
    for (const Case& c : cases) {
        V view(ui::Rect(0, 0, 260, 20), c.item, ui::Color::blackColor(), V::kListForm);
        const YXTextStyleLabel& label = *view.bodyLabel();
        const std::string shown = label.text().value_or("");
        // The kinds that must draw nothing are picked by case name because their text field is
        // empty too, just as it is for kinds that do draw. A new case that should stay blank has
        // to be added here as well.
        const bool empty = std::string(c.name) == "whisper" || std::string(c.name) == "speaker list" ||
                           std::string(c.name) == "not stored" || std::string(c.name) == "award list" ||
                           std::string(c.name) == "unknown";
        if (empty) {
            EXPECT_EQ(shown, "") << c.name;
            EXPECT_TRUE(boxes(label).empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(shown.empty()) << c.name;
        if (!c.text.empty() && std::string(c.name) != "public") {
            EXPECT_EQ(shown, c.text) << c.name;
        } else if (std::string(c.name) == "public") {
            // The public line is not compared whole, since a narrow head is followed by a break
            // and a placeholder before the content. The test asks for the head at position 0 and
            // for the content somewhere in the text.
            EXPECT_NE(shown.find("hello"), std::string::npos) << c.name;
            EXPECT_EQ(shown.rfind(*line->showHeadContent(), 0), 0u) << c.name;
        }
        EXPECT_TRUE(sameColour(label.textColor(), c.colour)) << c.name;
        std::vector<int64_t> tags;
        for (const auto& box : boxes(label)) tags.push_back(box->tag());
        EXPECT_EQ(tags, c.names) << c.name;
        EXPECT_GT(view.contentHeight(), 0) << c.name;
    }
}

// An emoji typed in the chat is drawn from the emoji face: no glyph of the line is a box.
TEST_F(RoomChat, AnEmojiInALineDrawsNoUnknownGlyph) {
    open();
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
    post(chatLine(kAlice, kBob, "hi " + smile));
    driver->advance(1);
    ASSERT_TRUE(lineContaining(smile));
    // The window is rendered into a canvas that records each piece of text drawn, with the number
    // of its glyphs that the font could not supply.
    ui::Canvas canvas(driver->window().bounds().size);
    driver->window().render(canvas);
    int drawn = 0;
    for (const ui::TextMark& mark : canvas.textMarks()) {
        if (mark.text.find(smile) == std::string::npos) continue;
        // Counts the marks that hold the emoji. Without the check on this count after the loop, a
        // line that was not drawn at all would pass, as no mark would have been examined.
        ++drawn;
        EXPECT_EQ(mark.unknownGlyphs, 0) << mark.text;
    }
    EXPECT_GT(drawn, 0) << "the line was not drawn";
    EXPECT_FALSE(driver->snapshot("room-chat-emoji").empty());
}

// A line the room kernel refused reads as unsent; its face stays on its placeholder.
TEST_F(RoomChat, AnUnsentPublicLineReadsUnsentWithItsFaceInPlace) {
    open();
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent ? "sent" : "unsent");
        // The content's face placeholder is unit 1 of "a\x02z", and the control string set next
        // names that position. The literal can stay in one piece because z is not a hexadecimal
        // digit.
        auto line = std::dynamic_pointer_cast<LMMessageItem>(chatLine(kOwn, kAlice, "a\x02z"));
        line->setControl(std::string("|1:smile"));
        line->setIsSend(sent);
        V view(ui::Rect(0, 0, 260, 20), line, ui::Color::blackColor(), V::kListForm);
        const std::string shown = view.bodyLabel()->text().value_or("");
        // The first literal is split because a hexadecimal escape takes in every hexadecimal digit
        // after it: written together, \x02 and the letter a would be read as one escape. The
        // unsent form puts 8 more units before the content, so the face's position must move by as
        // much.
        const std::string tail = sent ? "\x02" "a\x02z" : "\x02信息未发送成功:a\x02z";  // after the head
        // Checked before the subtraction below, which would wrap around for a shorter text and
        // make substr throw.
        ASSERT_GE(shown.size(), tail.size());
        EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
        char face[16];
        // The face is the last unit but one, and its position is written in upper-case
        // hexadecimal. If the shown text has 20 units, the placeholder is at 18 and the control
        // reads "|12:smile".
        std::snprintf(face, sizeof face, "|%zX:smile", foundation::utf16Length(shown) - 2);
        EXPECT_EQ(view.bodyLabel()->control(), std::string(face));
    }
}

TEST_F(RoomChat, APublicHeadBreaksBelow247AndFrom260) {
    // The literal is split before "Alice" because A is a hexadecimal digit and would otherwise be
    // taken into the escape.
    const std::string head = "\x02\x02\x02" "Alice 说：";
    const std::string broken = head + "\n\x02";
    // The width decides alone, and the unbroken range is half open: 247 and 259.9 leave the head
    // as it is, while 246.9 and 260 both add a line break and a placeholder.
    const std::pair<double, std::string> cases[] = {{246.9, broken}, {247, head}, {259.9, head}, {260, broken}, {0, broken}};
    for (const auto& [width, expected] : cases) EXPECT_EQ(V::headWithBreak(head, width), expected) << width;
}

TEST_F(RoomChat, NameRegionsOfPublicLinesAndFlowers) {
    open();
    struct Case {
        const char* name;
        MessagePtr item;
        size_t names;
    };
    const Case cases[] = {
        {"line to everybody", chatLine(kAlice, 0, "hi all"), 1},
        {"line to Bob", chatLine(kAlice, kBob, "hi Bob"), 2},
        {"flower to nobody", std::make_shared<LMFlowerMessageItem>(kAlice, 0, 1), 1},
        {"flower to Bob", std::make_shared<LMFlowerMessageItem>(kAlice, kBob, 1), 2},
    };
    for (const Case& c : cases) {
        V view(ui::Rect(0, 0, 260, 20), c.item, ui::Color::blackColor(), V::kListForm);
        const auto found = boxes(*view.bodyLabel());
        ASSERT_EQ(found.size(), c.names) << c.name;
        EXPECT_EQ(found[0]->range(), (YXRange{3, 5})) << c.name;  // three placeholders, then "Alice"
    }
    // To everybody: one white run of three units follows the name.
    V view(ui::Rect(0, 0, 260, 20), chatLine(kAlice, 0, "hi all"), ui::Color::blackColor(), V::kListForm);
    // Name regions are ruled out by their class first, so the count takes in only plain styled
    // runs. The one expected starts at 8, where the name's range of 3 + 5 units ends, and covers
    // the three units of " 说：".
    size_t runs = 0;
    for (const auto& a : *view.bodyLabel()->attributionList())
        if (!std::dynamic_pointer_cast<YXAttributionBoxText>(a) && a->attributionType() == kYXAttributionText) {
            EXPECT_EQ(a->range(), (YXRange{8, 3}));
            ++runs;
        }
    EXPECT_EQ(runs, 1u);
}

TEST_F(RoomChat, EveryCheerLineNamesABundledPicture) {
    // A cheer line is its head and the cheer's picture: without the picture it reads
    // "Alice 对 Bob 说：" and stops.
    for (int index : {0, 1, 2, 3, 4, 7}) {
        const LMFlowerMessageItem flower(kAlice, kBob, index);
        EXPECT_TRUE(ui::Image::named(flower.flowerPath())) << flower.flowerPath();
    }
}

// For n units the styled middle starts at 1 and holds n - 2. "abc" leaves one unit, "ab" leaves
// none, and for "a" or an empty text the length would fall below zero, so those must come out with
// no run at all.
TEST_F(RoomChat, RangesFromTheTextStayInsideIt) {
    open();
    for (const std::string text : {"", "a", "ab", "abc", "abcdef"}) {
        V view(ui::Rect(0, 0, 260, 20), std::make_shared<FixedNotice>(text, 1004), ui::Color::blackColor(),
               V::kListForm);
        const auto length = foundation::utf16Length(text);
        size_t styled = 0;
        if (auto list = view.bodyLabel()->attributionList())
            for (const auto& a : *list) {
                EXPECT_LE(a->range().end(), length) << '"' << text << '"';
                styled += a->attributionType() == kYXAttributionText ? 1 : 0;
            }
        // All but the first and last units in bold green, when there is such a middle.
        EXPECT_EQ(styled, length >= 3 ? 1u : 0u) << '"' << text << '"';
    }
}

// The table answers from the rows the screen took at its last reload, not from the room's growing
// list. The test keeps the two apart: it posts two lines, files a third with no notice, and finds
// the third only after refresh().
TEST_F(RoomChat, ThePublicTableAnswersFromItsSnapshotAndMeasuresOnce) {
    open();
    auto* table = screen->publicTableView();
    const auto first = chatLine(kAlice, 0, "one");
    post(first);
    post(chatLine(kBob, 0, "two"));
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    ASSERT_EQ(screen->publicRows().size(), 2u);
    EXPECT_GT(first->contentHeight(), 6);
    for (const auto& cell : table->visibleCells()) {
        const auto path = table->indexPathForCell(*cell);
        ASSERT_TRUE(path);
        // The reuse identifier carries the row number, so a cell is reused only for the same row.
        EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifierPublic" + std::to_string(path->row));
    }
    // A line filed without a reload changes nothing the table answers; a row past the
    // snapshot draws empty.
    room->addMessageItem(chatLine(kBob, 0, "three"));
    EXPECT_EQ(screen->publicRows().size(), 2u);
    // Asks the data source directly, as a table holding a stale row count might. Row 5 is past the
    // two rows of the snapshot and must give an empty cell of height 0, not an access out of
    // range.
    auto beyond = std::dynamic_pointer_cast<LMPublicMessageCell>(
        screen->tableViewCellForRowAtIndexPath(*table, ui::IndexPath{0, 5}));
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->publicMessageView()->bodyLabel()->text().value_or(""), "");
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table, ui::IndexPath{0, 5}), 0);
    // Heights are kept in the item: a later reload takes them as they are.
    first->setContentHeight(50);
    // The stored height of 50 is one the test made up, so finding it again as the row's height
    // shows that the reload did not measure the line. The same reload picks up the third line,
    // which makes three rows.
    screen->refresh();
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath{0, 0}).height(), 50);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);

    // A screen that has not appeared has no rows.
    auto fresh = std::make_shared<LMNewMediaViewController>();
    // Loads the view without putting the screen up, so the table exists while no rows have been
    // taken for it.
    fresh->view();
    EXPECT_EQ(fresh->tableViewNumberOfRowsInSection(*fresh->publicTableView(), 0), 0);
}

// The public table's reloads: each asks its data source for the sections first.
class CountingSource : public ui::TableViewDataSource {
public:
    // Keeps a plain reference, so the real source must outlive this object. The table in turn has
    // to be given its own source back before this object goes out of scope.
    explicit CountingSource(ui::TableViewDataSource& real) : real_(real) {}
    int numberOfSectionsInTableView(ui::TableView& table) override {
        ++reloads;
        return real_.numberOfSectionsInTableView(table);
    }
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override {
        return real_.tableViewNumberOfRowsInSection(table, section);
    }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& path) override {
        return real_.tableViewCellForRowAtIndexPath(table, path);
    }
    int reloads = 0;

private:
    ui::TableViewDataSource& real_;
};

// Lines the room manager filed while the main loop was busy reach the screen together: one
// reload of the public list for all of them, which shows the newest 50 in their order.
TEST_F(RoomChat, LinesFiledWhileTheLoopIsBusyShareOneReload) {
    open();
    auto* table = screen->publicTableView();
    CountingSource counting(*table->dataSource());
    table->setDataSource(&counting);
    auto& manager = LMRoomWebClientManager::defaultWebClient();
    // The lines go in through the manager, as they would from the network, and not through post(),
    // which would notify the screen line by line.
    for (int i = 1; i <= 120; ++i)
        manager.OnChatMessage(0, kAlice, 0, std::string(), std::string(), "burst " + std::to_string(i));
    // Blocks the main thread until every line is filed, so nothing reaches the screen in between.
    // The clock step below then delivers the whole burst at once.
    manager.dataProcessQueue()->waitUntilAllOperationsAreFinished();
    driver->advance(0.1);
    EXPECT_EQ(counting.reloads, 1);
    table->setDataSource(screen);
    ASSERT_EQ(screen->publicRows().size(), 50u);
    // Of 120 lines the list keeps the last 50, so row 0 holds number 71 and row 49 holds number
    // 120.
    for (size_t row = 0; row < 50; ++row)
        EXPECT_EQ(screen->publicRows()[row]->content().value_or(""), "burst " + std::to_string(71 + row));
    EXPECT_TRUE(lineContaining("burst 120"));
}

// A line's layout is made once and kept with it: the row each reload makes for it takes the
// kept one (measured and shaped already); a line whose text changed (marked unsent) is laid
// out anew.
TEST_F(RoomChat, ALinesLayoutIsMadeOnceAndKeptWithIt) {
    open();
    const auto counting = std::make_shared<richtext::CountingMeasurer>();
    YXTextMeasurer::install(counting);
    struct Uninstall {
        // Takes the counting measurer out again however the test ends, including a return from a
        // failed ASSERT. Left installed, it would go on serving the tests that follow.
        ~Uninstall() { YXTextMeasurer::install(nullptr); }
    } uninstall;
    const auto line = chatLine(kAlice, 0, "kept with the line, long enough to wrap in its row of the list");
    post(line);
    // Drawing once here makes any measuring that waits for the first drawing happen before the
    // passes are read. The count taken below is then the full cost of the line.
    driver->host().render();
    const auto layout = std::dynamic_pointer_cast<YXTextLayout>(line->layout());
    ASSERT_TRUE(layout);
    YXTextStyleLabel* label = lineContaining("kept with the line");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->rootStyle(), layout->rootStyle());
    // The three reloads that follow each make the row again and draw it, and none may add to this
    // number.
    const int passes = counting->passes;
    for (int reload = 0; reload < 3; ++reload) {
        screen->refresh();
        driver->advance(0.1);
        driver->host().render();
    }
    label = lineContaining("kept with the line");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->rootStyle(), layout->rootStyle());
    EXPECT_EQ(counting->passes, passes) << "the rows made again measured the line again";

    // Marking the line unsent changes its text, so the layout kept with it no longer fits and has
    // to be replaced at the next reload.
    line->setIsSend(false);
    screen->refresh();
    driver->advance(0.1);
    // The test still holds the first layout, so the new one cannot take its address, and comparing
    // the pointers really tells the two apart.
    EXPECT_NE(line->layout(), layout);
    label = lineContaining("kept with the line");
    ASSERT_TRUE(label);
    EXPECT_NE(label->rootStyle(), layout->rootStyle());
}

TEST_F(RoomChat, NewLinesScrollOnlyAListThatWasAtItsEnd) {
    open();
    auto* table = screen->publicTableView();
    for (int i = 0; i < 30; ++i) post(chatLine(kAlice, 0, "line " + std::to_string(i)));
    // Worked out afresh at each call, because every posted line makes the content taller and moves
    // the end.
    const auto bottom = [table] { return table->contentSize().height - table->frame().height(); };
    EXPECT_NEAR(table->contentOffset().y, bottom(), 1);
    post(chatLine(kBob, 0, "at the end"));
    EXPECT_NEAR(table->contentOffset().y, bottom(), 1);
    table->setContentOffset(ui::Point{0, 0});
    post(chatLine(kBob, 0, "while reading"));
    EXPECT_EQ(table->contentOffset().y, 0);
    // 4 points above the end still counts as the end.
    table->setContentOffset(ui::Point{0, bottom() - 4});
    post(chatLine(kBob, 0, "near the end"));
    EXPECT_NEAR(table->contentOffset().y, bottom(), 1);
}

TEST_F(RoomChat, NameTapsChooseTheTargetExceptOneselfAndSystemSenders) {
    open(9);  // no watched speaker
    struct Case {
        int64_t id;
        const char* tip;
        int64_t target;
    };
    // The cases run in order on one screen and build on each other. The refusals at the start
    // leave everybody as the target, while the one at the end leaves Bob, who was chosen just
    // before: a refused choice must not clear the target.
    const Case cases[] = {
        {kOwn, "您不能和自己聊天！", 0},
        {8001, "您不能和自己聊天！", 0},
        {kAlice, "", kAlice},
        {kBob, "", kBob},
        {kOwn, "您不能和自己聊天！", kBob},
    };
    for (const Case& c : cases) {
        clearTip();
        screen->selectedUserID(c.id);
        driver->advance(0.8);
        EXPECT_EQ(tip(), c.tip) << c.id;
        EXPECT_EQ(targetId(), c.target) << c.id;
        if (c.target != 0) {
            EXPECT_TRUE(screen->isShowInputView()) << c.id;
            EXPECT_EQ(buttonTitle(), c.target == kAlice ? "Alice" : "Bob") << c.id;
        }
    }
}

TEST_F(RoomChat, TappingANameInTheListTargetsItsUserAndElsewhereTogglesTheBar) {
    open(9);
    post(chatLine(kAlice, 0, "tap my name"));
    auto* label = lineContaining("tap my name");
    ASSERT_TRUE(label);
    const ui::Point name = label->convertPoint(ui::Point{12, 7}, nullptr);
    driver->tap(name);
    driver->advance(0.8);
    EXPECT_EQ(targetId(), kAlice);
    EXPECT_TRUE(screen->isShowInputView());
    // The line's text outside the names: the bar goes, and comes back.
    const ui::Point text = label->convertPoint(ui::Point{label->bounds().width() - 20, label->bounds().height() - 4}, nullptr);
    driver->tap(text);
    driver->advance(0.8);
    EXPECT_FALSE(screen->isShowInputView());
    driver->tap(text);
    driver->advance(0.8);
    EXPECT_TRUE(screen->isShowInputView());
    EXPECT_EQ(targetId(), kAlice);
}

// The bar's first showing after a room login offers the watched speaker; a name tapped then
// comes after the speaker and is the target, on entering and after a later room login.
TEST_F(RoomChat, TheFirstNameTappedAfterARoomLoginIsTheTargetWithTheSpeakerOffered) {
    open();  // Singer 1 on the watched microphone
    constexpr int64_t kSinger = 20001;
    post(chatLine(kAlice, 0, "Alice speaks"));
    post(chatLine(kBob, 0, "Bob speaks"));
    // The assertion for a missing line leaves only this lambda, so the checks after the call still
    // run and report what the screen shows.
    auto tapLine = [&](const char* text, bool onName) {
        auto* line = lineContaining(text);
        ASSERT_TRUE(line) << text;
        driver->tap(onName ? nameOf(*line) : lastRowOf(*line));
        driver->advance(0.8);
    };
    auto offered = [&](int64_t id) {
        // Entries may be null, so each is tested before its id is read.
        for (const auto& entry : screen->recentArray())
            if (entry && entry->ID() == id) return true;
        return false;
    };
    auto roomLoginAgain = [&] {
        // A new room login hides the bar and makes its next showing count as a first one again,
        // which is when the watched speaker is offered.
        screen->OnLoginRoomSucc();
        driver->advance(0.8);
        ASSERT_FALSE(screen->isShowInputView());
    };
    struct Round {
        const char* name;
        const char* line;
        int64_t tapped;
        const char* title;
    };
    const Round rounds[] = {{"on entering", "Alice speaks", kAlice, "Alice"},
                            {"after a room login again", "Bob speaks", kBob, "Bob"}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        // The rounds are visited by reference, so comparing addresses singles out the first. It
        // runs on the login that opened the room, and only the second logs in again.
        if (&r != rounds) roomLoginAgain();
        tapLine(r.line, true);
        EXPECT_TRUE(screen->isShowInputView());
        EXPECT_EQ(targetId(), r.tapped);
        EXPECT_EQ(buttonTitle(), r.title);
        EXPECT_TRUE(offered(kSinger)) << "the speaker is among the targets";
    }
    // A first showing by a tap on a line's text still makes the speaker the target.
    roomLoginAgain();
    tapLine("Alice speaks", false);
    EXPECT_TRUE(screen->isShowInputView());
    EXPECT_EQ(targetId(), kSinger);
    EXPECT_EQ(buttonTitle(), "Singer 1");
}

TEST_F(RoomChat, ADragBegunOnALinesTextScrollsTheListAndLeavesTheBarAsItWas) {
    open(9);
    auto* table = screen->publicTableView();
    for (int i = 0; i < 30; ++i) post(chatLine(i % 2 ? kBob : kAlice, 0, "line " + std::to_string(i)));
    const auto bottom = [this] { return publicBottom(); };
    for (const bool barShown : {false, true}) {
        SCOPED_TRACE(barShown ? "with the bar shown" : "with the bar hidden");
        if (barShown) showBar();
        ASSERT_EQ(screen->isShowInputView(), barShown);
        ASSERT_NEAR(table->contentOffset().y, bottom(), 1);
        auto* line = topLine();
        ASSERT_TRUE(line);
        // Towards older lines: 120 points in 0.8 s.
        const ui::Point from = textOf(*line);
        // The finger moves down, towards older lines, so the offset falls. The check below asks
        // for more than 100 of the 120 points, which leaves room for the distance a touch covers
        // before it counts as a drag.
        const double before = table->contentOffset().y;
        driver->drag(from, ui::Point{from.x, from.y + 120}, 0.8, 16);
        driver->advance(3);
        EXPECT_EQ(screen->isShowInputView(), barShown);
        EXPECT_LT(table->contentOffset().y, before - 100) << "the list stays where the drag took it";
        // Puts the list back at its end, which the next round asserts before it starts.
        table->setContentOffset(ui::Point{0, bottom()});
    }
    // A tap on a line's text still hides the bar; one on a name still picks its user.
    if (!screen->isShowInputView()) showBar();
    auto* line = topLine();
    ASSERT_TRUE(line);
    driver->tap(textOf(*line));
    driver->advance(0.8);
    EXPECT_FALSE(screen->isShowInputView());
    line = topLine();
    ASSERT_TRUE(line);
    // These lines are addressed to everybody, so "Bob" in the text can only be the sender's name.
    // That settles which user the tap must pick.
    const bool bobs = line->displayedText().find("Bob") != std::string::npos;
    driver->tap(line->convertPoint(ui::Point{12, 7}, nullptr));
    driver->advance(0.8);
    EXPECT_TRUE(screen->isShowInputView());
    EXPECT_EQ(targetId(), bobs ? kBob : kAlice);
}

// Lines of two rows each, Alice's and Bob's by turns, the list at its end.
constexpr const char* kLongText = "that runs on long enough to wrap onto a second row";

TEST_F(RoomChat, ATapThatStopsAGlidingListShowsOrHidesNothing) {
    open(9);
    auto* table = screen->publicTableView();
    for (int i = 0; i < 30; ++i) post(chatLine(i % 2 ? kBob : kAlice, 0, "line " + std::to_string(i) + " " + kLongText));
    for (const bool barShown : {false, true}) {
        setBar(barShown);
        for (const bool onLastRow : {false, true}) {
            SCOPED_TRACE(std::string(barShown ? "bar shown" : "bar hidden") + (onLastRow ? ", on a line's last row" : ""));
            table->setContentOffset(ui::Point{0, publicBottom()}, false);
            auto* line = topLine();
            ASSERT_TRUE(line);
            // Makes sure the line really wrapped; otherwise its first and last rows would be the
            // same and the second variant would test nothing new.
            ASSERT_GT(line->bounds().height(), 30) << "two rows";
            // A flick towards older lines, then a tap while the list glides.
            const ui::Point from = textOf(*line);
            driver->drag(from, ui::Point{from.x, from.y + 120}, 0.1, 4);
            driver->advance(0.1);
            // The rest of the round means something only while the list is still moving. On a list
            // at rest the same touch would be an ordinary tap and would toggle the bar.
            ASSERT_TRUE(table->isDecelerating());
            // The list has moved since the flick began, so the line that is now topmost is looked
            // up again.
            line = topLine();
            ASSERT_TRUE(line);
            const ui::Point at = onLastRow ? lastRowOf(*line) : firstRowOf(*line);
            driver->host().touchDown(at);
            // Read straight after the touch goes down, which is what halts the list. The equality
            // at the end of the round shows that the list neither glides on nor jumps after the
            // lift.
            const double stopped = table->contentOffset().y;
            driver->advance(0.05);
            driver->host().touchUp(at);
            driver->settle();
            driver->advance(1);
            EXPECT_EQ(screen->isShowInputView(), barShown);
            EXPECT_EQ(table->contentOffset().y, stopped) << "where the tap stopped it";
        }
    }
}

// Drags that begin on a line, at any pace, show or hide nothing; taps and presses act once on
// what the finger went down on, whatever came meanwhile.
TEST_F(RoomChat, ALinesTouchActsOnceAsATapOnWhatItWentDownOn) {
    open(9);
    auto* table = screen->publicTableView();
    for (int i = 0; i < 30; ++i) post(chatLine(i % 2 ? kBob : kAlice, 0, "line " + std::to_string(i) + " " + kLongText));
    auto& host = driver->host();
    // Finger paths: 120 points towards older lines.
    auto restThenDrag = [&](ui::Point at) {
        host.touchDown(at);
        driver->advance(0.3);
        for (int i = 1; i <= 16; ++i) {
            driver->advance(0.05);
            host.touchMove(ui::Point{at.x, at.y + 7.5 * i});
        }
        host.touchUp(ui::Point{at.x, at.y + 120});
    };
    // Eased in: 1.3, 5.2 and 11.1 points after 50, 100 and 160 ms, so the drag begins only
    // after the line has been handed the touch-down (at 150 ms); all 120 in 0.81 s.
    auto easedDrag = [&](ui::Point at) {
        host.touchDown(at);
        for (const auto& [wait, d] : {std::pair{0.05, 1.3}, std::pair{0.05, 5.2}, std::pair{0.06, 11.1}}) {
            driver->advance(wait);
            host.touchMove(ui::Point{at.x, at.y + d});
        }
        // Carries on the same curve: step 4 gives 120 * (1 - 0.707) / 2, about 17.6 points, step 8
        // gives 60 and step 16 the full 120.
        for (int i = 4; i <= 16; ++i) {
            driver->advance(0.05);
            host.touchMove(ui::Point{at.x, at.y + 120 * (1 - std::cos(M_PI * i / 16)) / 2});
        }
        host.touchUp(ui::Point{at.x, at.y + 120});
    };
    auto press = [&](double seconds) {
        // The duration is captured by copy because the parameter is gone once press() returns,
        // while host lives as long as the test and can be captured by reference.
        return [&, seconds](ui::Point at) {
            host.touchDown(at);
            driver->advance(seconds);
            host.touchUp(at);
        };
    };
    // A new line between touch-down and lift: the list, at its end, moves on by a line.
    auto tapAcrossANewLine = [&](ui::Point at) {
        // The finger stays down for 0.12 s in all: 0.02 here and the 0.1 by which post() moves the
        // clock. The reload and the scroll both fall inside the touch.
        host.touchDown(at);
        driver->advance(0.02);
        post(chatLine(kAlice, 0, "line new " + std::string(kLongText)));
        host.touchUp(at);
    };
    enum Outcome { Unchanged, Toggles, PicksTheName };
    struct Case {
        const char* name;
        bool onName;
        std::function<void(ui::Point)> gesture;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a drag after a rest of 0.3 s", false, restThenDrag, Unchanged},
        {"an eased drag", false, easedDrag, Unchanged},
        {"a drag after a rest of 0.3 s, on a name", true, restThenDrag, Unchanged},
        {"a tap", false, press(0.05), Toggles},
        {"a tap with a new line before its lift", false, tapAcrossANewLine, Toggles},
        {"a press held 0.5 s", false, press(0.5), Toggles},
        {"a tap on a name", true, press(0.05), PicksTheName},
        {"a tap on a name with a new line before its lift", true, tapAcrossANewLine, PicksTheName},
        {"a press held 0.5 s on a name", true, press(0.5), PicksTheName},
    };
    setBar(true);  // the bar and its targets are made the first time it shows
    for (const bool barShown : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (barShown ? ", bar shown" : ", bar hidden"));
            setBar(barShown);
            table->setContentOffset(ui::Point{0, publicBottom()}, false);
            // No target but everybody.
            screen->addRecentOBJ(0);
            // Each case starts from everybody, so a target found afterwards can only come from
            // this gesture and not from the case before.
            ASSERT_EQ(targetId(), 0);
            auto* line = topLine();
            ASSERT_TRUE(line);
            // Read before the gesture, because a line posted during the touch reloads the list and
            // the label found here may no longer stand for the row that was touched.
            const int64_t sender = line->displayedText().find("Bob") != std::string::npos ? kBob : kAlice;
            const double before = table->contentOffset().y;
            c.gesture(c.onName ? nameOf(*line) : textOf(*line));
            driver->settle();
            driver->advance(1);
            switch (c.outcome) {
            case Unchanged:
                EXPECT_EQ(screen->isShowInputView(), barShown);
                EXPECT_LT(table->contentOffset().y, before - 100) << "the list stays where the drag took it";
                EXPECT_EQ(targetId(), 0);
                break;
            case Toggles:
                EXPECT_EQ(screen->isShowInputView(), !barShown);
                // Toggling the bar must leave the target alone. No speaker can slip in as target
                // either, since the watched microphone is not in the list.
                EXPECT_EQ(targetId(), 0);
                break;
            case PicksTheName:
                EXPECT_TRUE(screen->isShowInputView());
                EXPECT_EQ(targetId(), sender);
                break;
            }
            clearTip();
        }
    }
}

TEST_F(RoomChat, TheBarWidensWithTheKeyboardAndNarrowsWhenItGoes) {
    open();
    post(chatLine(kAlice, 0, "hello there"));
    showBar();
    const ui::Rect narrowBar(50, 480 - 70, 270, 70);
    EXPECT_EQ(screen->inputView()->frame(), narrowBar);
    // With the bar up the list gives away its 70 points and 5 more. With the bar gone, as checked
    // at the end of the test, only the 5 remain.
    EXPECT_EQ(screen->publicTableView()->frame().height(), screen->publicView()->bounds().height() - 75);
    widget_test::expectSnapshotWithContent(*driver, "room-chat-input-narrow");
    focusField();
    ASSERT_TRUE(screen->chatTextField()->isFirstResponder());
    EXPECT_TRUE(screen->isInputState());
    const ui::Rect keyboard = driver->window().keyboard().frame();
    // The bar sits on top of the keyboard and takes the full width. With a keyboard of 216 points
    // its top is at 480 - 70 - 216 = 194.
    EXPECT_EQ(screen->inputView()->frame(), ui::Rect(0, 480 - 70 - keyboard.height(), 320, 70));
    EXPECT_EQ(screen->chatTextField()->frame(), ui::Rect(71, 37, 165, 30));
    EXPECT_EQ(screen->sendChatButton()->frame(), ui::Rect(256, 37, 45, 30));
    driver->typeText("hi");
    widget_test::expectSnapshotWithContent(*driver, "room-chat-input-wide");
    screen->chatTextField()->resignFirstResponder();
    driver->advance(0.5);
    EXPECT_FALSE(screen->isInputState());
    EXPECT_EQ(screen->inputView()->frame(), narrowBar);
    EXPECT_EQ(screen->chatTextField()->frame(), ui::Rect(51, 37, 150, 30));
    EXPECT_EQ(screen->stateLabel()->frame(), ui::Rect(123, 5, 40, 20));
    screen->hideInputView();
    driver->advance(0.8);
    // 480 is the window's height, so the hidden bar lies just below the visible area.
    EXPECT_EQ(screen->inputView()->frame().y(), 480);
    EXPECT_EQ(screen->publicTableView()->frame().height(), screen->publicView()->bounds().height() - 5);
}

TEST_F(RoomChat, ATapOnTheVideoWithTheKeyboardUpOnlyClosesTheKeyboard) {
    open();
    focusField();
    ASSERT_TRUE(screen->chatTextField()->isFirstResponder());
    // The state is compared with what it was before the tap, not with a fixed value, so the test
    // holds whether the room's bars happen to be shown or hidden at this point.
    const bool barsHidden = screen->isShowState();
    driver->tap(ui::Point{160, 130});
    driver->advance(0.5);
    EXPECT_FALSE(screen->chatTextField()->isFirstResponder());
    EXPECT_EQ(screen->isShowState(), barsHidden);
    driver->tap(ui::Point{160, 130});
    driver->advance(0.5);
    EXPECT_NE(screen->isShowState(), barsHidden);
}

TEST_F(RoomChat, TheFacePanelReplacesTheKeyboardAndAppendsOneFace) {
    open();
    ASSERT_FALSE(faceCode().empty());
    showBar();
    ASSERT_TRUE(driver->tap(*screen->faceButton()));
    driver->advance(0.5);
    EXPECT_TRUE(screen->isShowChatFace());
    ASSERT_TRUE(screen->chatFaceView());
    EXPECT_EQ(driver->window().keyboard().view(), screen->chatFaceView());
    EXPECT_TRUE(faceButtonShows("keyboardButton.png"));
    driver->advance(1);
    widget_test::expectSnapshotWithContent(*driver, "room-chat-face-panel");
    const auto faces = LMViewUitily::defaultUitily().chatFaceList();
    // The tile is found by the face's name as its accessibility label. The cast gives null if that
    // view is not a button, which the next line catches.
    auto* tile = dynamic_cast<ui::Button*>(driver->findByAccessibilityLabel(faces[0]));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(driver->tap(*tile));
    driver->advance(0.5);
    EXPECT_EQ(screen->chatTextField()->text(), faceCode());
    EXPECT_FALSE(screen->isShowChatFace());
    EXPECT_TRUE(faceButtonShows("faceButton.png"));
    EXPECT_TRUE(screen->chatTextField()->isFirstResponder());
    EXPECT_NE(driver->window().keyboard().view(), screen->chatFaceView());

    // A face is appended while the text counts at most 144 units, faces counting one.
    struct Case {
        std::string text;
        bool appended;
    };
    // Each face code is several characters long but counts as one unit: 140 + 1 + 1 + 2 makes 144,
    // at which a face may still be added, while 141 in its place makes 145 and the choice is
    // ignored.
    const Case cases[] = {
        {std::string(144, 'a'), true},
        {std::string(145, 'a'), false},
        {std::string(140, 'a') + faceCode() + faceCode() + "bb", true},  // 144 units
        {std::string(141, 'a') + faceCode() + faceCode() + "bb", false},
    };
    ui::Button face(ui::Rect(0, 0, 33, 33));
    // The tag is the face's position in the list, so this button stands for the first face, the
    // one whose code faceCode() returns.
    face.setTag(0);
    for (const Case& c : cases) {
        screen->chatTextField()->setText(c.text);
        // The panel is opened in every round, because choosing a face closes it even when the text
        // is too long to take the face.
        screen->showChatFace();
        ASSERT_TRUE(screen->isShowChatFace());
        screen->selectedItemIndex1(face);
        EXPECT_EQ(screen->chatTextField()->text(), c.appended ? c.text + faceCode() : c.text) << c.text.size();
        EXPECT_FALSE(screen->isShowChatFace());
    }
}

TEST_F(RoomChat, TheLineHoldsAtMost145UnitsWithFacesCountingOne) {
    open();
    ASSERT_FALSE(faceCode().empty());
    auto& field = *screen->chatTextField();
    struct Case {
        std::string text, typed;
        bool allowed;
    };
    const std::string withFaces = std::string(120, 'a') + faceCode() + faceCode() + faceCode();  // 123 units
    // The sum of both parts may reach 145. The text with faces counts 123, so 21 more and "d" make
    // exactly 145, while 22 more and "d" make 146 and are refused. Characters count in UTF-16
    // units, so the emoji after 144 letters also gives 146. Empty input passes even when the field
    // is already over the limit.
    const Case cases[] = {
        {std::string(144, 'a'), "b", true},
        {std::string(145, 'a'), "b", false},
        {std::string(145, 'a'), "", true},  // deleting
        {std::string(150, 'a'), "", true},
        {withFaces + std::string(21, 'c'), "d", true},
        {withFaces + std::string(22, 'c'), "d", false},
        {withFaces + std::string(20, 'c'), "de", true},
        {withFaces + std::string(20, 'c'), "def", false},
        {std::string(143, 'a'), "好", true},
        {std::string(144, 'a'), "\xF0\x9F\x98\x80", false},  // two units
    };
    for (const Case& c : cases) {
        field.setText(c.text);
        // The range is empty, so nothing is taken off the count for replaced text: the field's
        // units and the typed ones are simply added.
        EXPECT_EQ(screen->textFieldShouldChangeCharactersInRange(field, foundation::Utf16Range{0, 0}, c.typed), c.allowed)
            << foundation::utf16Length(c.text) << " + \"" << c.typed << '"';
    }
    // The screen answers only for its own chat field and refuses input for any other.
    ui::TextField other(ui::Rect(0, 0, 10, 10));
    EXPECT_FALSE(screen->textFieldShouldChangeCharactersInRange(other, foundation::Utf16Range{0, 0}, "x"));
    // Typed through the keyboard: the 146th unit does not arrive.
    focusField();
    // 140 letters and one face count 141, so "wxyz" fills the line to 145 and the "v" is dropped.
    // Deleting then takes off the last letter that was accepted.
    field.setText(std::string(140, 'a') + faceCode());
    driver->typeText("wxyzv");
    EXPECT_EQ(field.text(), std::string(140, 'a') + faceCode() + "wxyz");
    driver->deleteBackward();
    EXPECT_EQ(field.text(), std::string(140, 'a') + faceCode() + "wxy");
}

TEST_F(RoomChat, TheWhisperSwitchNeedsAUserAsTarget) {
    // With no speaker to offer, the target is everybody, to whom one cannot whisper. The switch
    // therefore shows its tip and stays on public until a user is chosen.
    open(9);
    showBar();
    ASSERT_TRUE(driver->tap(*screen->chatButton()));
    EXPECT_EQ(tip(), "不是有效的用户，请重新选择聊天对象!");
    EXPECT_TRUE(screen->isPublic());
    clearTip();
    screen->selectedUserID(kAlice);
    ASSERT_TRUE(driver->tap(*screen->chatButton()));
    EXPECT_FALSE(screen->isPublic());
    EXPECT_EQ(screen->chatButton()->backgroundImageForState(ui::kControlStateNormal).get(),
              ui::Image::named("chatButton.png").get());
    ASSERT_TRUE(driver->tap(*screen->chatButton()));
    EXPECT_TRUE(screen->isPublic());
    EXPECT_EQ(tip(), "");
}

struct TargetCase {
    const char* name;
    std::vector<int64_t> chosen;  // name taps, in order (the last is the target)
    int64_t target;
};
constexpr int64_t kSinger = 20001;  // speaks on microphone 1
// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// messages, so it has to stay in the same namespace as the type.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class TargetList : public RoomChat, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetList, MovesTheSpeakerButTheTargetStaysWhomTheButtonNames) {
    const TargetCase& c = GetParam();
    open(9);
    showBar();
    for (int64_t id : c.chosen) screen->selectedUserID(id);
    // The speaker changes after the targets were chosen, so opening the list has to bring Singer 1
    // in at position 1 or move him up there. A target position kept from before would then name
    // another user.
    room->setCurrentMicIndex(1);  // Singer 1 is now the speaker
    // Taken before the list opens. It is what the user sees as the target, and closing the list
    // with no choice must leave it unchanged.
    const std::string named = buttonTitle();
    ASSERT_TRUE(driver->tap(*screen->msgUserListbutton()));
    driver->advance(0.5);
    auto* list = dynamic_cast<XXYPoPoverView*>(driver->findByTag(S::kTargetListTag));
    ASSERT_TRUE(list);
    ASSERT_GE(list->typeArray().size(), 2u);
    EXPECT_EQ(screen->recentArray()[1]->ID(), kSinger);
    EXPECT_EQ(list->typeArray()[1], "Singer 1");
    if (std::string(c.name) == "speaker absent") widget_test::expectSnapshotWithContent(*driver, "room-chat-target-popover");
    driver->tap(ui::Point{300, 60});  // outside the list: no choice
    driver->advance(0.5);
    EXPECT_FALSE(driver->findByTag(S::kTargetListTag));
    EXPECT_EQ(buttonTitle(), named);
    EXPECT_EQ(targetId(), c.target);
    if (c.target == 0) return;
    // The next whisper goes to the user the button names.
    ASSERT_TRUE(driver->tap(*screen->chatButton()));
    ASSERT_FALSE(screen->isPublic());
    screen->chatTextField()->setText("only for you");
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    // All three users are checked, so a whisper that reached the wrong one fails the test as
    // surely as one that did not arrive.
    for (int64_t id : {kAlice, kBob, kSinger}) {
        auto someone = room->userItemWithId(id);
        ASSERT_TRUE(someone);
        // The target gets up to 10 s, because the line passes through a queue. For the others the
        // whole wait of 0.2 s is spent showing that nothing comes, so it is kept short.
        const bool got = lumora::testing::runMainLoopUntil(
            [&] {
                for (const auto& m : someone->privateMessageList())
                    if (m->content().value_or("") == "only for you") return true;
                return false;
            },
            id == c.target ? 10 : 0.2);
        EXPECT_EQ(got, id == c.target) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetList,
                         ::testing::Values(TargetCase{"speaker absent", {kAlice}, kAlice},
                                           TargetCase{"speaker further down", {kAlice, kBob, kSinger, kBob}, kBob},
                                           TargetCase{"speaker is the target", {kAlice, kSinger}, kSinger},
                                           TargetCase{"everybody", {}, 0}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "speaker absent" becomes "speaker_absent". The cast
                             // matters because isalnum is undefined for negative char values.
                             for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(RoomChat, ChoosingATargetSwitchesBackToPublicSpeech) {
    open(9);
    screen->selectedUserID(kAlice);
    screen->selectedUserID(kBob);
    driver->advance(0.8);
    ASSERT_TRUE(driver->tap(*screen->chatButton()));
    ASSERT_FALSE(screen->isPublic());
    ASSERT_TRUE(driver->tap(*screen->msgUserListbutton()));
    driver->advance(0.5);
    auto* list = dynamic_cast<XXYPoPoverView*>(driver->findByTag(S::kTargetListTag));
    ASSERT_TRUE(list);
    // Row 0 is everybody and row 1 is Alice, who was chosen before Bob. The tap therefore changes
    // the target from Bob to Alice and must also end whispering.
    ASSERT_TRUE(driver->tapRow(*list->tableView(), ui::IndexPath{0, 1}));
    driver->advance(0.5);
    EXPECT_TRUE(screen->isPublic());
    EXPECT_EQ(targetId(), kAlice);
    EXPECT_EQ(buttonTitle(), "Alice");
}

class SpeakerOffer : public RoomChat, public ::testing::WithParamInterface<std::pair<int, int64_t>> {};

TEST_P(SpeakerOffer, OnlyFromAMicrophoneInTheList) {
    const auto [mic, target] = GetParam();
    // The room has four microphones, so index 4 is the first one outside the list and 9 is far
    // outside. Neither offers anybody, while 1 and 2 offer the singers who speak there.
    open(mic);
    showBar();
    EXPECT_EQ(targetId(), target);
    ASSERT_TRUE(driver->tap(*screen->msgUserListbutton()));
    driver->advance(0.5);
    auto* list = dynamic_cast<XXYPoPoverView*>(driver->findByTag(S::kTargetListTag));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->typeArray().size(), target ? 2u : 1u);
    // Later showings keep the chosen target.
    screen->selectCellTypeid(0, list);
    screen->hideInputView();
    driver->advance(0.8);
    // Everybody was picked from the list before the bar was hidden. Showing the bar again must not
    // put the speaker back as target, as its first showing did.
    showBar();
    EXPECT_EQ(targetId(), 0);
}

INSTANTIATE_TEST_SUITE_P(Microphones, SpeakerOffer,
                         ::testing::Values(std::pair<int, int64_t>{9, 0}, std::pair<int, int64_t>{4, 0},
                                           std::pair<int, int64_t>{1, 20001}, std::pair<int, int64_t>{2, 20002}));

TEST(RoomChatTips, EachSendResultHasItsTip) {
    const std::pair<int, std::string> tips[] = {
        {1, "您已被管理员禁言！"},
        {2, "您当前为隐身状态，请取消隐身后再进行此操作！"},
        {3, "不是有效的用户，请重新选择聊天对象!"},
        {4, "发送信息不能为空"},
        {5, ""},
        {6, "对方是隐身状态，请使用私聊！"},
        {1003, ""},
        {-1, ""},
    };
    // Codes with no text of their own, unknown ones included, give an empty string, which means no
    // tip.
    for (const auto& [code, text] : tips) EXPECT_EQ(S::sendChatTip(code), text) << code;
}

struct SendCase {
    const char* name;
    void (*setUp)(RoomChat&);
    const char* tip;
    bool registerPrompt;
    bool filed;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

// The setup steps are static functions that take a RoomChat, so the case table can hold plain
// function pointers. They cast to this class because the fixture's members are protected and can
// be reached only through the class itself.
class SendResult : public RoomChat, public ::testing::WithParamInterface<SendCase> {
public:
    static void chooseBobThenHeLeaves(RoomChat& t) {
        auto& self = static_cast<SendResult&>(t);
        self.screen->selectedUserID(kBob);
        ASSERT_TRUE(self.driver->tap(*self.screen->chatButton()));
        // Bob goes only after he was chosen and whispering was switched on. The screen still names
        // him as target, and the send has to find out that he has left.
        self.room->removeUserItem(self.room->userItemWithId(kBob));
    }
    static void mayNotSpeak(RoomChat& t) { static_cast<SendResult&>(t).user->setIsLimitSpeak(true); }
    static void hidden(RoomChat& t) { static_cast<SendResult&>(t).user->setIsHermitState(true); }
    static void guest(RoomChat& t) { static_cast<SendResult&>(t).user->setIsGuest(true); }
    static void nothing(RoomChat&) {}
};

TEST_P(SendResult, ShowsItsTipAndAlwaysEmptiesTheField) {
    const SendCase& c = GetParam();
    open(9);
    showBar();
    // The setup runs before the tips are cleared, so a tip raised by preparing the case cannot be
    // mistaken for the result of the send.
    c.setUp(*this);
    clearTip();
    const std::string line = std::string("line when ") + c.name;
    screen->chatTextField()->setText(line);
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    // Read right after the tap with no step of the clock: these refusals are decided inside the
    // send itself. A line that is accepted shows up later, which is why its check waits on the
    // main loop.
    EXPECT_EQ(tip(), c.tip);
    EXPECT_EQ(driver->visibleAlert() != nullptr, c.registerPrompt);
    EXPECT_EQ(screen->chatTextField()->text(), "");
    EXPECT_FALSE(screen->chatTextField()->isFirstResponder());
    EXPECT_FALSE(screen->isShowChatFace());
    if (c.filed)
        EXPECT_TRUE(lumora::testing::runMainLoopUntil([&] { return lineContaining(line) != nullptr; }));
    else
        EXPECT_FALSE(lineContaining(line));
    // Only the guest's case raises the prompt; it is answered here so that it does not stay open
    // when the test ends.
    if (driver->visibleAlert()) driver->tapAlertButton(0);
}

INSTANTIATE_TEST_SUITE_P(
    Results, SendResult,
    ::testing::Values(SendCase{"queued", &SendResult::nothing, "", false, true},
                      SendCase{"may not speak", &SendResult::mayNotSpeak, "您已被管理员禁言！", false, false},
                      SendCase{"hidden", &SendResult::hidden, "您当前为隐身状态，请取消隐身后再进行此操作！", false, false},
                      SendCase{"target gone", &SendResult::chooseBobThenHeLeaves, "不是有效的用户，请重新选择聊天对象!", false,
                               false},
                      SendCase{"guest", &SendResult::guest, "", true, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Holds the room's line queue (it takes one operation at a time) until released, at the
// latest when it goes.
class HeldLineQueue {
public:
    // The future is made from the promise, so release_ has to stay declared before released_, as
    // members are initialised in that order.
    HeldLineQueue() : released_(release_.get_future().share()) {
        LMRoomWebClientManager::defaultWebClient().dataProcessQueue()->addOperationWithBlock(
            [released = released_, held = held_] {
                held->store(true);
                released.wait();
            });
    }
    ~HeldLineQueue() { release(); }
    bool held() const { return held_->load(); }
    void release() {
        // A promise can be fulfilled only once and throws the second time. The flag lets a test
        // release the queue early and the destructor call this again.
        if (!done_) release_.set_value();
        done_ = true;
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
    bool done_ = false;
};

// A queued line the room turns down after the send: the field is already empty and nothing
// is filed, so the tip is all that tells; while the room reconnects, a line turned down
// returns to the box (one for everybody is also filed, marked unsent).
struct QueuedCase {
    const char* name;
    std::string text;
    void (*before)(RoomChat&);     // before the send
    void (*meanwhile)(RoomChat&);  // after the send, before the queued line is looked at
    const char* tip;
    bool filed;
    bool backInBox = false;
};

void PrintTo(const QueuedCase& c, std::ostream* os) { *os << c.name; }

class QueuedOutcome : public RoomChat, public ::testing::WithParamInterface<QueuedCase> {
public:
    static void whisperToBob(RoomChat& t) {
        auto& self = static_cast<QueuedOutcome&>(t);
        self.screen->selectedUserID(kBob);
        ASSERT_TRUE(self.driver->tap(*self.screen->chatButton()));
        ASSERT_FALSE(self.screen->isPublic());
    }
    static void bobLeaves(RoomChat& t) {
        auto& self = static_cast<QueuedOutcome&>(t);
        self.room->removeUserItem(self.room->userItemWithId(kBob));
    }
    static void publicChatClosed(RoomChat& t) { static_cast<QueuedOutcome&>(t).room->setAllowPublicChat(false); }
    // The connection was lost: the users are cleared until the room logs in again.
    static void roomReconnects(RoomChat&) {
        LMRoomWebClientManager::defaultWebClient().reConnectionRoomPart(LMRoomWebClientManager::kReconnectSeconds);
        ASSERT_TRUE(LMRoomWebClientManager::defaultWebClient().isReconnecting());
    }
    static void publicToBobWhileReconnecting(RoomChat& t) {
        // Bob is chosen first, because losing the connection clears the room's users and he could
        // not be picked afterwards.
        static_cast<QueuedOutcome&>(t).screen->selectedUserID(kBob);
        roomReconnects(t);
    }
    static void nothing(RoomChat&) {}
};

TEST_P(QueuedOutcome, ARefusalAfterTheSendShowsItsTip) {
    const QueuedCase& c = GetParam();
    open(9);
    showBar();
    c.before(*this);
    clearTip();
    // Being a local, it frees the queue on every way out of the test, a failed ASSERT included.
    // Otherwise the blocked queue would hold up whatever is filed later.
    HeldLineQueue queue;
    // Adding the block does not mean it has started. Waiting until it runs makes sure that the
    // line sent below stays queued while the case changes the room.
    ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return queue.held(); }));
    screen->chatTextField()->setText(c.text);
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    // The send has accepted the line, so there is no tip yet and the field is already empty. The
    // refusal can come only when the queued operation runs.
    EXPECT_EQ(tip(), "") << "queued";
    EXPECT_EQ(screen->chatTextField()->text(), "");
    c.meanwhile(*this);
    queue.release();
    if (c.filed) {
        // Line and tip are awaited in one condition, since they may reach the screen at different
        // turns of the main loop.
        EXPECT_TRUE(lumora::testing::runMainLoopUntil([&] { return lineContaining(c.text) != nullptr && tip() == c.tip; }))
            << "tip: " << tip();
    } else {
        EXPECT_TRUE(lumora::testing::runMainLoopUntil([&] { return tip() == c.tip; })) << "tip: " << tip();
        EXPECT_FALSE(lineContaining(c.text));
    }
    EXPECT_EQ(screen->chatTextField()->text(), c.backInBox ? c.text : "");
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, QueuedOutcome,
    ::testing::Values(
        QueuedCase{"sent", "a line for all", &QueuedOutcome::nothing, &QueuedOutcome::nothing, "", true},
        QueuedCase{"a word of the list", "你好禁用词样例一啊", &QueuedOutcome::nothing, &QueuedOutcome::nothing,
                   "您发送的信息含有非法字符，未能发送！", false},
        QueuedCase{"the target left", "only for Bob", &QueuedOutcome::whisperToBob, &QueuedOutcome::bobLeaves,
                   "您选择用户已不在房间", false},
        QueuedCase{"public chat closed", "a line for all", &QueuedOutcome::nothing, &QueuedOutcome::publicChatClosed,
                   "本房间已关闭公聊，请使用私聊！", false},
        QueuedCase{"a line for a user while the room reconnects", "for Bob during the outage",
                   &QueuedOutcome::publicToBobWhileReconnecting, &QueuedOutcome::nothing, "与房间失去连接，稍后重连！",
                   false, true},
        QueuedCase{"a line for all while the room reconnects", "for all during the outage",
                   &QueuedOutcome::roomReconnects, &QueuedOutcome::nothing, "与房间失去连接，稍后重连！", true,
                   true}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(RoomChat, AWhisperTypedWhileTheRoomReconnectsStaysInTheBox) {
    open(9);
    showBar();
    screen->selectedUserID(kBob);
    ASSERT_TRUE(driver->tap(*screen->chatButton()));
    ASSERT_FALSE(screen->isPublic());
    LMRoomWebClientManager::defaultWebClient().reConnectionRoomPart(LMRoomWebClientManager::kReconnectSeconds);
    clearTip();
    screen->chatTextField()->setText("for Bob alone");
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    // A whisper is turned down at once, with no wait for the queue, and its text does not leave
    // the box. A public line is taken out first and put back when its queued operation is refused.
    EXPECT_EQ(tip(), "与房间失去连接，稍后重连！");
    EXPECT_EQ(screen->chatTextField()->text(), "for Bob alone");
    EXPECT_FALSE(lineContaining("for Bob alone"));
}

TEST_F(RoomChat, AnEmptyFieldOrAnotherTabSendsNothing) {
    open(9);
    showBar();
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    // This tip ends in an exclamation mark and so differs from the text that sendChatTip gives for
    // code 4.
    EXPECT_EQ(tip(), "发送信息不能为空！");
    clearTip();
    screen->chatTextField()->setText("kept");
    screen->creatLeftButtonView(S::kUserListTab);
    // Called directly, as the send button belongs to the chat tab. On another tab the action must
    // leave both the text and the tips alone.
    screen->sendAction();
    EXPECT_EQ(screen->chatTextField()->text(), "kept");
    EXPECT_EQ(tip(), "");
}

TEST_F(RoomChat, KeyboardObserversLeaveWithTheScreen) {
    launchPastSplash();
    {
        // The inner scope drops the screen after its view was loaded. The notices posted
        // afterwards would reach a destroyed object if an observer had stayed registered, so
        // coming to the end is the whole check.
        auto gone = std::make_shared<LMNewMediaViewController>();
        gone->view();
        ASSERT_TRUE(gone->inputView());
    }
    ui::KeyboardInfo info;
    info.frameEnd = ui::Rect(0, 264, 320, 216);
    for (const char* name : {ui::kKeyboardWillShowNotification, ui::kKeyboardWillHideNotification,
                             ui::kKeyboardWillChangeFrameNotification})
        foundation::NotificationCenter::defaultCenter().post(name, nullptr, info);
    SUCCEED();
}

}  // namespace

namespace {

TEST_F(RoomChat, TheTimedFormAppendsTheCreationTime) {
    open();
    const auto line = chatLine(kAlice, 0, "hello");
    line->setCreateTime(std::string("12:30"));
    const auto broadcast = chatLine(kAlice, 0, "Show at eight", 7);
    broadcast->setCreateTime(std::string("12:31"));
    const auto flower = std::make_shared<LMFlowerMessageItem>(kAlice, kBob, 3);
    flower->setCreateTime(std::string("12:32"));
    // The expected texts show where the time goes: a chat line takes it directly after the
    // content, the broadcast and the flower after a space. The time is part of the body text, so
    // the separate time label stays empty.
    const std::pair<MessagePtr, std::string> cases[] = {
        {line, *line->showHeadContent() + "\n\nhello(12:30)"},
        {broadcast, "公告:" + *broadcast->showMessageContent() + " (12:31)"},
        {flower, *flower->showMessageContent() + " (12:32)"},
    };
    for (const auto& [item, text] : cases) {
        V view(ui::Rect(0, 0, 260, 20), item, ui::Color::blackColor(), V::kTimedForm);
        EXPECT_EQ(view.bodyLabel()->text().value_or(""), text);
        EXPECT_EQ(view.timeLabel()->text(), "");
    }
}

TEST_F(RoomChat, AGiftBetweenOthersGoesToTheMarqueeOnlyWhenShown) {
    open();
    auto gift = std::make_shared<LMGiftMessagetItem>();
    gift->setFromId(kAlice, std::string("Alice"), kBob, std::string("Bob"), nullptr, 1, 1);
    gift->setChatType(8);
    // The last subview is the one drawn on top, so this tells whether the marquee was brought
    // forward.
    const auto atFront = [&] { return screen->view().subviews().back().get() == screen->subTitleView(); };
    struct Case {
        bool limit, search;
        bool front;
    };
    for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
        // Puts another view on top before each case. The marquee can then be in front only because
        // this notification raised it, not because an earlier one did.
        screen->view().bringSubviewToFront(screen->mainView());
        LMUitily::defaultUitily().setLimitGiftShow(c.limit);
        screen->setIsSearchState(c.search);
        screen->OnPublicChatNotify(gift);
        EXPECT_EQ(atFront(), c.front) << "limit " << c.limit << ", search " << c.search;
        EXPECT_EQ(screen->publicRows().size(), 0u);
    }
    screen->setIsSearchState(false);
    // This switch lives in an object shared by the whole process, so left on it would carry over
    // into later tests.
    LMUitily::defaultUitily().setLimitGiftShow(false);
}

TEST_F(RoomChat, TheChatFieldTellsTheKitKeyboardAndResignsOnReturn) {
    open();
    focusField();
    auto& field = *screen->chatTextField();
    EXPECT_EQ(iFlyInputUtil::sharedInstance().getKeyboardView()->responder(), &field);
    EXPECT_TRUE(screen->textFieldShouldReturn(field));
    EXPECT_FALSE(field.isFirstResponder());
    ui::TextField other(ui::Rect(0, 0, 10, 10));
    // As with typed input, the screen answers only for its own chat field, so Return in another
    // field is not handled here.
    EXPECT_FALSE(screen->textFieldShouldReturn(other));
}

}  // namespace

namespace {

TEST_F(RoomChat, ContentAfterTheHeadsBreakIsInsideTheLine) {
    open();
    // "Alice 说：" is narrower than 247 points: the content starts on the next line, and the
    // line's height takes it in.
    post(chatLine(kAlice, 0, "hello there"));
    auto* label = lineContaining("hello there");
    ASSERT_TRUE(label);
    const double line = LMFontCategory::middleBoldFont().lineHeight();
    // One row for the head and one for the content. A height of a single row would mean that the
    // content is drawn below the label's own bounds.
    EXPECT_NEAR(label->bounds().height(), 2 * line, 2);
    // The content is drawn in yellow on the second line.
    auto picture = driver->host().render();
    const ui::Point top = label->convertPoint(ui::Point{0, line}, nullptr);
    // Counts pixels close to the content's yellow in an area 120 wide and one row high, starting
    // at the second row. Asking for more than 20 keeps a few stray pixels from passing as text.
    int yellow = 0;
    for (int y = static_cast<int>(top.y); y < static_cast<int>(top.y + line); ++y)
        for (int x = static_cast<int>(top.x); x < static_cast<int>(top.x + 120); ++x)
            yellow += near(picture->pixel(x, y), Rgb{247, 239, 175}, 30) ? 1 : 0;
    EXPECT_GT(yellow, 20);
}

}  // namespace
