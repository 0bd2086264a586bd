/*
 * Runs the kernel's room requests against a loopback chat server and compares the bodies that
 * arrive with ones built field by field. The fixture enters a room and completes the login before
 * each test, because requests are refused until then. SentBy is the common path: it runs a
 * request, pumps the kernel so that the queue is flushed, and returns the bodies that are new at
 * the peer. The other tests cover requests too large for a frame, texts cut to their field, and
 * requests made while no room is logged in.
 */
#include "tests/roomkernel/SessionFixture.h"

#include <functional>

using namespace roomkernel_test;

namespace {

// The id of the user the fixture logs in. Callers do not pass it for themselves; the kernel puts
// it into the bodies, so it has to match the login.
constexpr int64_t kOwn = 88;
constexpr uint32_t kRoom = 123;

class RoomOperations : public SessionFixture {
protected:
    void SetUp() override {
        kernel->QueryInterface(200, reinterpret_cast<void**>(&media));
        kernel->QueryInterface(300, reinterpret_cast<void**>(&valueAdded));
        // Enter only gets as far as the connection and LogIn completes the login. Without the
        // second step the requests in these tests would return 0 and send nothing.
        peer = Enter(server, int(kRoom));
        LogIn(*peer);
    }

    // Runs a request and returns the bodies it put on the wire.
    std::vector<std::string> SentBy(const std::function<int()>& request, int* result = nullptr) {
        // The peer keeps every body since it connected, the login included. Remembering the count
        // lets the return below hand back just the new ones, and an empty result means that
        // nothing was sent.
        const size_t before = peer->Bodies().size();
        const int r = request();
        if (result)
            *result = r;
        // The next pass flushes what the request queued (loopback delivers at once).
        Pump([] { return false; }, 2);
        std::vector<std::string> bodies = peer->Bodies();
        return std::vector<std::string>(bodies.begin() + long(before), bodies.end());
    }

    IMediaKernel* media = nullptr;
    IValueAddedKernel* valueAdded = nullptr;
    // Declared before peer and so destroyed after it.
    LoopbackServer server;
    std::unique_ptr<ChatRoomPeer> peer;
};

// The wire form of the speaker in the test below, 44 bytes. The order differs from the struct: a
// one-byte value stands between the 3 and the user id, and the audio and video groups each follow
// directly after their own flag.
Le SpeakerRecord() {
    return Le().i64(3).u8(1).i64(kOwn).u8(1).u8(4).u32(44100).u16(32).u8(2).u8(16).u32(1001).u8(1).u8(7).u8(15)
        .u16(320).u16(240).u16(24).u32(1002);
}

TEST_F(RoomOperations, EachRequestSendsItsExactBody) {
    RKN_STRU_USER_INFO_CHG_ITEM entries[] = {{1, "sign"}, {2, "mood"}};
    RKN_STRU_SPEAKER_INFO speaker{3, kOwn, 1, 1, 1, {4, 44100, 32, 2, 16, 1001}, {7, 15, 320, 240, 24, 1002}};
    // Longer than the 255 bytes a gift name may take, so that one row shows the name being cut.
    const std::string longName(300, 'g');
    // Lengths inside the expected bodies are worked out by hand. A chat's inner length is 21 fixed
    // bytes plus its texts: 24 for "m" and "hi", 23 for "c" and "x", 26 for the loudspeaker's "c"
    // and "loud". The general notice has 18, for two ids and a two-byte value. Broadcast counts
    // its terminator, so "abc" gives 4. Public chat sends 0 as the outer target and names user 6
    // only in the inner part, while private chat has 6 in both.
    const struct {
        const char* what;
        // Held back as a function so that the request runs inside SentBy, after the peer's bodies
        // were counted.
        std::function<int()> request;
        Le body;
    } rows[] = {
        {"flowers", [&] { return base->SendFlowers(6, 3); }, Le().u16(5408).u32(0).i64(6).i64(kOwn).u8(0).u32(3)},
        {"public chat", [&] { return base->SendChatData(0, 6, "m", "", "hi"); },
         Le().u16(5383).u32(kRoom).i64(0).u16(24).u16(1).raw("m").u16(0).raw("hi").i64(kOwn).i64(6).u8(0).i64(kOwn)},
        {"private chat", [&] { return base->SendChatData(2, 6, "", "c", "x"); },
         Le().u16(5383).u32(kRoom).i64(6).u16(23).u16(0).u16(1).raw("c").raw("x").i64(kOwn).i64(6).u8(2).i64(kOwn)},
        {"hidden state", [&] { return base->ChangeUserState(1); }, Le().u16(5363).i64(kOwn).u8(1).u8(1)},
        {"operate on user", [&] { return base->OperateOnUser(2, 9, 30, "spam"); },
         Le().u16(5551).i64(kOwn).u8(2).i64(9).u32(30).text("spam")},
        {"operate without reason", [&] { return base->OperateOnUser(2, 9, 30, nullptr); },
         Le().u16(5551).i64(kOwn).u8(2).i64(9).u32(30).text("")},
        {"black list", [&] { return base->QueryBlackList(); }, Le().u16(5385).i64(kOwn)},
        {"black ip list", [&] { return base->QueryBlackIPList(); }, Le().u16(5387).i64(kOwn)},
        {"hall state", [&] { return base->ChangeHallState(4, 1); },
         Le().u16(5410).i64(kOwn).u32(kRoom).u16(4).u32(1).u16(0)},
        {"broadcast", [&] { return base->Broadcast("abc"); },
         Le().u16(5360).i64(kOwn).u16(4).raw(std::string("abc\0", 4))},
        {"room property", [&] { return base->ChangeRoomProperty(1, "pw", "topic", "hello"); },
         Le().u16(5377).i64(kOwn).text("topic").text("hello").text("pw").u8(1)},
        {"general notice", [&] { return base->SendGeneralPack(6, 7); },
         Le().u16(5384).u32(kRoom).i64(6).u16(18).i64(kOwn).i64(6).u16(7).i64(kOwn)},
        {"user info", [&] { return base->ChangeUserInfo(entries, 2); },
         Le().u16(5554).i64(kOwn).u8(2).u8(1).text("sign").u8(2).text("mood")},
        {"empty user info", [&] { return base->ChangeUserInfo(nullptr, 0); }, Le().u16(5554).i64(kOwn).u8(0)},
        {"apply microphone", [&] { return media->ApplyMicrophone(); }, Le().u16(5340).i64(kOwn)},
        {"manage microphone", [&] { return media->ManageMicrophone(3, 9, 1); },
         Le().u16(5418).i64(kOwn).u16(3).i64(9).u8(1)},
        {"insert into microphone", [&] { return media->InsertIntoMicrophone(9, 2); },
         Le().u16(5355).i64(kOwn).i64(9).u8(2)},
        {"stop speaking", [&] { return media->StopSpeak(); }, Le().u16(5347).i64(kOwn)},
        {"mic time limit", [&] { return media->ChangeMicTimeLimit(5, 6); }, Le().u16(5353).i64(kOwn).u8(5).u8(6)},
        {"mic state", [&] { return media->ControlMicState(1, 2, 3); }, Le().u16(5420).i64(kOwn).u8(1).u16(2).u16(3)},
        {"receive state", [&] { return media->ChangeRecvState(1, 2, 3); },
         Le().u16(5421).i64(kOwn).u8(1).u8(2).u8(3)},
        {"query user state", [&] { return media->QueryUserState(9); }, Le().u16(5411).i64(9)},
        {"user state 390", [&] { return media->ChangeUserState390(4, 5); }, Le().u16(5403).i64(kOwn).u16(4).u8(5)},
        {"speaker list", [&] { return media->SendSpeakerInfoList(&speaker); },
         Le().u16(5415).u8(1).raw(SpeakerRecord().bytes)},
        {"voice chat request", [&] { return media->RequestVoiceChat(9); }, Le().u16(5330).i64(kOwn).i64(9)},
        {"voice chat answer", [&] { return media->AnswerVoiceChat(9); }, Le().u16(5331).i64(kOwn).i64(9)},
        {"voice chat stop", [&] { return media->StopVoiceChat(9); }, Le().u16(5333).i64(kOwn).i64(9)},
        {"media server change", [&] { return media->ChangeUserAVS(7, 8); }, Le().u16(5542).i64(kOwn).u32(7).u16(8)},
        {"older gift", [&] { return valueAdded->UseGiftProp(6, 101, "rose", 3); },
         Le().u16(5523).i64(kOwn).i64(6).u32(101).text("rose").u32(3)},
        {"gift", [&] { return valueAdded->UseGiftPropEx(6, 101, "rose", 3, 0, nullptr); },
         Le().u16(5586).i64(kOwn).i64(6).u32(101).dp("rose").u32(3).u8(0).dp("").u32(0)},
        {"gift with a long name and a note", [&] { return valueAdded->UseGiftPropEx(6, 101, longName.c_str(), 1, 2, "hi"); },
         Le().u16(5586).i64(kOwn).i64(6).u32(101).dp(longName.substr(0, 255)).u32(1).u8(2).dp("hi").u32(0)},
        {"loudspeaker", [&] { return valueAdded->SendLoudSpeaker(1, "loud", "c"); },
         Le().u16(5530).i64(kOwn).text("").i64(0).text("").u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(26).u16(0).u16(1)
             .raw("c").raw("loud").i64(kOwn).i64(0).u8(0)},
    };
    for (const auto& row : rows) {
        int result = 0;
        // The expected list has exactly one body, so a request that sends nothing or sends an
        // additional message fails as well.
        EXPECT_EQ(SentBy(row.request, &result), std::vector<std::string>{row.body.str()}) << row.what;
        EXPECT_EQ(result, 1) << row.what;
    }
}

TEST_F(RoomOperations, RefusedWhenTheyCannotGoOutWhole) {
    const std::string full(1024, 't');
    // Starts at 1 so that the 0 of the refusal has to come from the call.
    int result = 1;
    // The three texts come to 3072 bytes before any other field, while a chat-room frame carries a
    // body of at most 2542.
    EXPECT_TRUE(SentBy([&] { return base->SendChatData(0, 6, full.c_str(), full.c_str(), full.c_str()); }, &result)
                    .empty());
    EXPECT_EQ(result, 0) << "the body would exceed a frame";
    // Texts beyond their field are cut, not refused.
    const std::string overlong(2000, 'o');
    const auto sent = SentBy([&] { return base->Broadcast(overlong.c_str()); }, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(sent.size(), 1u);
    // The field keeps 512 bytes of text, and the length of 513 includes the terminator.
    EXPECT_EQ(sent[0], Le().u16(5360).i64(kOwn).u16(513).raw(std::string(512, 'o') + '\0').str());

    // The cut never splits a GB18030 character: a two- or four-byte character that would
    // straddle the field's end is left out whole.
    const struct {
        std::string text;
        std::string kept;
    } cuts[] = {
        {std::string(511, 'o') + "\xD6\xD0tail", std::string(511, 'o')},
        {std::string(510, 'o') + "\xD6\xD0tail", std::string(510, 'o') + "\xD6\xD0"},
        {std::string(509, 'o') + "\x81\x30\x81\x30tail", std::string(509, 'o')},
        {std::string(508, 'o') + "\x81\x30\x81\x30tail", std::string(508, 'o') + "\x81\x30\x81\x30"},
    };
    // With 512 bytes available, a two-byte character after 511 bytes would end at 513 and is
    // dropped, but after 510 it ends at 512 and stays. The four-byte character behaves the same
    // way after 509 and 508 bytes. The text "tail" is cut in each case.
    for (const auto& cut : cuts) {
        const auto body = SentBy([&] { return base->Broadcast(cut.text.c_str()); }, &result);
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(body[0], Le().u16(5360).i64(kOwn).u16(uint16_t(cut.kept.size() + 1)).raw(cut.kept + '\0').str())
            << cut.kept.size();
    }
}

TEST_F(RoomOperations, NothingGoesOutWithoutALoggedInRoom) {
    // After this there is no current room, so both services must refuse at once with 0.
    base->LogoutRoom(int(kRoom));
    EXPECT_EQ(base->SendChatData(0, 6, "", "", "hello"), 0);
    EXPECT_EQ(valueAdded->UseGiftPropEx(6, 101, "rose", 1, 0, nullptr), 0);

    // The next room: requests made before its login result are refused, not queued
    // ahead of its login.
    LoopbackServer next;
    // LogIn is deliberately not called here: the test sends the login result itself, further down,
    // and so decides when requests become acceptable.
    auto nextPeer = Enter(next, 124);
    EXPECT_EQ(base->SendFlowers(6, 1), 0);
    ASSERT_TRUE(WaitForBody(*nextPeer, 5372));
    // The login is the very first body, which shows that the refused flowers did not get onto the
    // wire ahead of it.
    EXPECT_EQ(TypeOf(nextPeer->Bodies()[0]), 5372);
    // Asking for the current room again returns its id and must not start a second login; the
    // final count of bodies would reveal one.
    EXPECT_EQ(base->LoginRoom(124, "127.0.0.1", next.port(), "", ""), 124) << "already current";
    nextPeer->Send(LoginResult(0));
    // The kernel answers a successful login result with this message. Waiting for it makes sure
    // the result was processed before the next request is made.
    ASSERT_TRUE(WaitForBody(*nextPeer, 5507));
    EXPECT_EQ(base->SendFlowers(6, 1), 1);
    ASSERT_TRUE(WaitForBody(*nextPeer, 5408));
    // The three are 5372, 5507 and 5408. Had the early flowers been queued instead of refused,
    // there would be a fourth.
    EXPECT_EQ(nextPeer->Bodies().size(), 3u) << "login, key step, flowers: nothing else";
}

}  // namespace
