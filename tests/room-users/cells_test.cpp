// The rows of the room's user list, user search and private chats: name colours, the
// icon row, the hidden user's band, the seller badge, the unread badge, the conversation
// text and its time strip, and rows filled without a user.
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "widgets/LMImageView.h"
#include "widgets/UIBadgeView.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/LMChatListCell.h"
#include "room/LMPrivateChatCell.h"
#include "room/LMSearchListCell.h"
#include "room/LMUserListCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<LMUserItem> makeUser(int64_t id, const std::string& name) {
    auto user = std::make_shared<LMUserItem>();
    user->setID(id);
    user->setName(name);
    return user;
}

int bandsIn(ui::View& view) {
    int count = 0;
    for (const auto& sub : view.subviews()) count += sub->tag() == LMUserRows::kHiddenBandTag ? 1 : 0;
    return count;
}

bool sameColour(const ui::Color& a, const ui::Color& b) { return a == b; }

TEST(RoomUserRows, NameColourFollowsVipThenPeerLevel) {
    const ui::Color white = ui::Color::whiteColor(), black = ui::Color::blackColor();
    struct Case {
        int vip, peer;
        ui::Color list, search;
    };
    const Case cases[] = {
        {0, 0, white, black},
        {0, 1, ui::Color::redColor(), ui::Color::redColor()},
        {1, 0, ui::Color::redColor(), ui::Color::redColor()},
        {127, 0, ui::Color::redColor(), ui::Color::redColor()},
        {128, 0, ui::Color::purpleColor(), ui::Color::purpleColor()},
        {130, 1, ui::Color::purpleColor(), ui::Color::purpleColor()},
        {136, 0, ui::Color::purpleColor(), ui::Color::purpleColor()},
        {137, 0, white, black},
        {137, 1, ui::Color::redColor(), ui::Color::redColor()},
    };
    for (const Case& c : cases) {
        auto user = makeUser(5, "name");
        user->setVipLevel(c.vip);
        user->setPeerLevel(c.peer);
        LMUserListCell row(ui::TableViewCellStyle::Default, "CellIdentifier", user.get());
        LMSearchListCell found(ui::TableViewCellStyle::Default, "CellSearch", user.get());
        EXPECT_TRUE(sameColour(row.nameLabel()->textColor(), c.list)) << "vip " << c.vip << " peer " << c.peer;
        EXPECT_TRUE(sameColour(found.nameLabel()->textColor(), c.search)) << "vip " << c.vip << " peer " << c.peer;
    }
}

TEST(RoomUserRows, IconRowHoldsThePowerIconThenTheCameraSlot) {
    struct Case {
        int power;
        bool camera;
        double width;
        bool cameraShown;
    };
    const Case cases[] = {{3, true, 40, true}, {0, false, 20, false}, {0, true, 20, true}, {5, false, 40, false}};
    auto cellUser = makeUser(1, "first");
    cellUser->setPower(3);
    cellUser->setHasCamera(true);
    LMUserListCell cell(ui::TableViewCellStyle::Default, "CellIdentifier", cellUser.get());
    for (const Case& c : cases) {
        auto user = makeUser(7, "u");
        user->setPower(c.power);
        user->setHasCamera(c.camera);
        LMUserListIconsView icons(user.get());
        EXPECT_EQ(icons.frame().width(), c.width) << "power " << c.power;
        EXPECT_EQ(icons.frame().height(), 20);
        ASSERT_EQ(icons.subviews().size(), c.width / 20);
        auto* slot = dynamic_cast<ui::ImageView*>(icons.subviews().back().get());
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->image() != nullptr, c.cameraShown) << "power " << c.power;
        // Refilling one cell never widens the row beyond its icons; it stays right-aligned.
        cell.updateWithUserItem(user.get());
        const ui::Rect row = cell.userListIconsView()->frame();
        EXPECT_EQ(row.width(), c.width);
        EXPECT_EQ(cell.userListIconsView()->subviews().size(), c.width / 20);
        EXPECT_EQ(row.x(), 270 - c.width - 10);
        EXPECT_EQ(row.y(), 10);
    }
}

TEST(RoomUserRows, HiddenUsersBandIsAddedOnceAndRemoved) {
    auto hidden = makeUser(3, "hidden");
    hidden->setIsHermitState(true);
    auto shown = makeUser(4, "shown");
    LMUserListCell row(ui::TableViewCellStyle::Default, "CellIdentifier", hidden.get());
    LMSearchListCell found(ui::TableViewCellStyle::Default, "CellSearch", hidden.get());
    for (int i = 0; i < 3; ++i) {
        row.updateWithUserItem(hidden.get());
        found.updateWithUserItem(hidden.get());
    }
    EXPECT_EQ(bandsIn(row.contentView()), 1);
    EXPECT_EQ(bandsIn(found.contentView()), 1);
    EXPECT_EQ(row.nameLabel()->alpha(), 0.5);
    EXPECT_EQ(found.ucLabel()->alpha(), 0.5);
    row.updateWithUserItem(shown.get());
    found.updateWithUserItem(shown.get());
    EXPECT_EQ(bandsIn(row.contentView()), 0);
    EXPECT_EQ(bandsIn(found.contentView()), 0);
    EXPECT_EQ(row.nameLabel()->alpha(), 1.0);
    EXPECT_EQ(found.photoImageView()->alpha(), 1.0);
}

TEST(RoomUserRows, SellerBadgeMovesTheLevelIconUpAndBack) {
    auto seller = makeUser(8, "seller");
    seller->setIsSeller(true);
    seller->setVipLevel(5);
    auto plain = makeUser(9, "plain");
    LMUserListCell row(ui::TableViewCellStyle::Default, "CellIdentifier", seller.get());
    EXPECT_FALSE(row.sellerImageView()->isHidden());
    EXPECT_EQ(row.iconImageView()->frame().y(), 0);
    EXPECT_TRUE(row.iconImageView()->image());
    row.updateWithUserItem(plain.get());
    EXPECT_TRUE(row.sellerImageView()->isHidden());
    EXPECT_EQ(row.iconImageView()->frame().y(), 10);
    EXPECT_FALSE(row.iconImageView()->image()) << "no level, no icon";
}

TEST(RoomUserRows, PhotoFolderFollowsThePhotoNumber) {
    EXPECT_EQ(LMUserRows::photoSaveType(31999), 3);
    EXPECT_EQ(LMUserRows::photoSaveType(32000), 2);
}

TEST(RoomUserRows, RowsWithoutAUserDrawEmptyAndAreReusable) {
    auto user = makeUser(11, "later");
    user->setPower(2);
    LMSearchListCell found(ui::TableViewCellStyle::Default, "CellSearch", nullptr);
    ASSERT_TRUE(found.nameLabel() && found.ucLabel() && found.photoImageView() && found.userListIconsView());
    found.updateWithUserItem(user.get());
    EXPECT_EQ(found.nameLabel()->text(), "later");
    EXPECT_EQ(found.ucLabel()->text(), "11");
    EXPECT_EQ(found.userListIconsView()->frame().width(), 40);
    found.updateWithUserItem(nullptr);
    EXPECT_EQ(found.nameLabel()->text(), "");

    LMUserListCell row(ui::TableViewCellStyle::Default, "CellIdentifier", nullptr);
    EXPECT_EQ(row.nameLabel()->text(), "");
    LMChatListCell partner(ui::TableViewCellStyle::Subtitle, "CellPrivate");
    partner.updateWithUserItem(nullptr);
    partner.updateWithUserItem(user.get());  // a partner without messages
    EXPECT_EQ(partner.nameLabel()->text(), "later");
    EXPECT_TRUE(partner.badgeView()->isHidden());
}

std::shared_ptr<LMMessageItem> whisperFrom(int64_t from, const std::string& content, const std::string& control = "") {
    auto message = std::make_shared<LMMessageItem>();
    message->setFromID(from);
    message->setToID(10086);
    message->setChatType(2);
    message->setIsPublic(false);
    message->setContent(content);
    message->setControl(control);
    return message;
}

TEST(RoomChatRows, UnreadBadgeShowsTheCountUpToNinetyNine) {
    struct Case {
        int unread;
        std::string badge;
    };
    const Case cases[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "..."}, {250, "..."}};
    for (const Case& c : cases) {
        EXPECT_EQ(LMChatListCell::badgeText(c.unread), c.badge) << c.unread;
        auto user = makeUser(12, "partner");
        for (int i = 0; i < std::max(c.unread, 1); ++i) {
            auto message = whisperFrom(12, "hi");
            if (c.unread == 0) message->setIsRead(true);
            user->addPrivateMessageItem(message);
        }
        LMChatListCell cell(ui::TableViewCellStyle::Subtitle, "CellPrivate");
        cell.updateWithUserItem(user.get());
        EXPECT_EQ(cell.badgeView()->isHidden(), c.badge.empty()) << c.unread;
        if (!c.badge.empty()) {
            EXPECT_EQ(cell.badgeView()->badgeString(), c.badge);
        }
    }
}

TEST(RoomChatRows, ConversationWhisperNamesThePartnerAndShiftsItsFaces) {
    auto partner = makeUser(21, "Ann");
    LMPrivateChatCell cell(ui::TableViewCellStyle::Default, "CellPrivateChat0");
    cell.setTheUserItem(partner);
    cell.updateWithMessageItem(whisperFrom(21, "a\x02z", "|1:smile").get(), false);
    EXPECT_EQ(cell.styleLabel()->text(), "Ann:[ 悄悄的说 ] a\x02z");
    EXPECT_EQ(cell.styleLabel()->control(), "|E:smile") << "1 + 13, in hexadecimal";
    auto mine = whisperFrom(10086, "yo");
    mine->setIsMine(true);
    cell.updateWithMessageItem(mine.get(), false);
    EXPECT_EQ(cell.styleLabel()->text(), "我:[ 悄悄的说 ] yo");
}

// A line the room kernel refused reads as unsent in both rows, its faces moved past the
// added words; a sent one reads as typed.
TEST(RoomChatRows, AnUnsentLineReadsUnsentWithItsFacesShifted) {
    auto partner = makeUser(21, "Ann");
    struct Case {
        const char* what;
        bool isPublic;
        bool sent;
        std::string listText, listControl, conversationText, conversationControl;
    };
    const Case cases[] = {
        {"sent whisper", false, true, "[ 悄悄的说 ] a\x02z", "|A:smile", "我:[ 悄悄的说 ] a\x02z", "|C:smile"},
        {"unsent whisper", false, false, "[ 悄悄的说 ] 信息未发送成功:a\x02z", "|12:smile",
         "我:[ 悄悄的说 ] 信息未发送成功:a\x02z", "|14:smile"},
        {"unsent public line", true, false, "信息未发送成功:a\x02z", "|9:smile", "我:信息未发送成功:a\x02z",
         "|B:smile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mine = whisperFrom(10086, "a\x02z", "|1:smile");
        mine->setIsMine(true);
        mine->setIsPublic(c.isPublic);
        mine->setIsSend(c.sent);
        YXTextStyleLabel list(ui::Rect(0, 0, 200, 20));
        LMPrivateText::fillListRow(list, *mine);
        EXPECT_EQ(list.text(), c.listText);
        EXPECT_EQ(list.control(), c.listControl);
        LMPrivateChatCell conversation(ui::TableViewCellStyle::Default, "CellPrivateChat0");
        conversation.setTheUserItem(partner);
        conversation.updateWithMessageItem(mine.get(), false);
        EXPECT_EQ(conversation.styleLabel()->text(), c.conversationText);
        EXPECT_EQ(conversation.styleLabel()->control(), c.conversationControl);
    }
}

// The whisper's wording is the strings table's: the list row's and the conversation row's
// texts come from their keys, with the positions of faces shifted as for the default.
TEST(RoomChatRows, WhisperTextsComeFromTheStringsTable) {
    lumora::testing::TestHome home;
    for (const char* table : {"zh-Hans.strings.json", "zh-Hant.strings.json"})
        lumora::testing::writeFile(home.resources() / table,
                                   R"({"PRITE_MESSAGE_UNTITY": "%@ 对你悄悄说: %@", "PRITE_MESSAGE_UNTITY1": "<悄悄> %@"})");
    auto partner = makeUser(21, "Ann");
    partner->addPrivateMessageItem(whisperFrom(21, "hi"));
    LMChatListCell list(ui::TableViewCellStyle::Subtitle, "CellPrivate");
    list.updateWithUserItem(partner.get());
    EXPECT_EQ(list.styleLabel()->text(), "<悄悄> hi");
    LMPrivateChatCell conversation(ui::TableViewCellStyle::Default, "CellPrivateChat0");
    conversation.setTheUserItem(partner);
    conversation.updateWithMessageItem(whisperFrom(21, "a\x02z", "|1:smile").get(), false);
    EXPECT_EQ(conversation.styleLabel()->text(), "Ann 对你悄悄说: a\x02z");
    EXPECT_EQ(conversation.styleLabel()->control(), "|E:smile");
}

TEST(RoomChatRows, TimeStripMovesTheBubbleDownAndGoesAway) {
    auto partner = makeUser(21, "Ann");
    LMPrivateChatCell cell(ui::TableViewCellStyle::Default, "CellPrivateChat0");
    cell.setTheUserItem(partner);
    const auto message = whisperFrom(21, "hello");
    cell.updateWithMessageItem(message.get(), true);
    ASSERT_TRUE(cell.contentView().viewWithTag(LMPrivateText::kTimeStripTag));
    EXPECT_EQ(cell.bubbleImageView()->frame().y(), 26);
    const float measured = cell.updateWithMessageItem1(message.get(), true);
    EXPECT_GT(measured, 0);
    cell.updateWithMessageItem(message.get(), false);
    EXPECT_FALSE(cell.contentView().viewWithTag(LMPrivateText::kTimeStripTag));
    EXPECT_EQ(cell.bubbleImageView()->frame().y(), 0);
    EXPECT_EQ(cell.bubbleImageView()->frame().height(), measured);
    cell.clearContent();
    EXPECT_EQ(cell.styleLabel()->text().value_or(""), "");
}

}  // namespace

namespace {

TEST(RoomUserRows, PhotoNotificationsSetThePhotoOnTheMainThread) {
    auto user = makeUser(13, "pic");
    auto picture = ui::Image::named("Icon_user_photo.png");
    ASSERT_TRUE(picture);
    foundation::Notification note{"http://pictures/13.png", nullptr, picture};
    LMUserListCell row(ui::TableViewCellStyle::Default, "CellIdentifier", user.get());
    LMSearchListCell found(ui::TableViewCellStyle::Default, "CellSearch", user.get());
    row.upadtePhotoImageView(note);
    found.upadtePhotoImageView(note);
    EXPECT_NE(row.photoImageView()->image(), picture) << "only after the main thread's turn";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(row.photoImageView()->image(), picture);
    EXPECT_EQ(found.photoImageView()->image(), picture);
}

TEST(RoomChatRows, TouchSelectsTheRow) {
    LMChatListCell cell(ui::TableViewCellStyle::Subtitle, "CellPrivate");
    EXPECT_FALSE(cell.isSelected());
    cell.isTouch();
    EXPECT_TRUE(cell.isSelected());
}

}  // namespace
