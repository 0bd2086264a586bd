/*
 * Feeds hand-built message bodies to a logged-in room kernel and compares the process calls it
 * makes with the expected ones, written as text. Rows pairs each received type with one body and
 * its calls, and the RoomDispatch fixture sends a body through the peer and gathers what follows.
 * Further cases cover messages that must be dropped, damaged counts and lengths, and a process
 * that refuses some calls. Deliver depends on bodies being handled in the order sent, because a
 * marker sent second shows that the first is finished.
 */
#include "RoomKernel/RoomKernel.h"
#include "tests/roomkernel/SessionFixture.h"

#include <cstdlib>
#include <fstream>
#include <map>

using namespace roomkernel_test;

namespace {

// Messages addressed to this id are reported, while the same kinds addressed to 99 must stay
// silent. The expected strings spell it out as 88.
constexpr int64_t kOwn = 88;
const char* const kVerifyPrefix = "http://client.example/identify/";

RoomKernelSettings WithVerifyLink() {
    RoomKernelSettings settings;
    settings.verifyLinkPrefix = kVerifyPrefix;
    return settings;
}

// Inner part of a chat line; returns its bytes and sets the inner length.
Le ChatInner(const std::string& mood, const std::string& control, const std::string& content, int64_t sender,
             int64_t target, uint8_t kind) {
    Le inner;
    inner.u16(mood.size()).raw(mood).u16(control.size()).raw(control).raw(content);
    inner.i64(sender).i64(target).u8(kind);
    return inner;
}
uint16_t InnerLength(const std::string& mood, const std::string& control, const std::string& content) {
    // The 21 fixed bytes are two 2-byte text lengths, two 8-byte ids and the kind byte. The
    // content has no length of its own, so it is whatever the total leaves: mood "m", no control
    // and content "hi" give 21 + 1 + 0 + 2 = 24.
    return uint16_t(21 + mood.size() + control.size() + content.size());
}

std::string ChatLine(uint8_t kind, int64_t sender, int64_t target, const std::string& mood,
                     const std::string& control, const std::string& content) {
    Le body;
    // A public line, kind 0, carries target 0 in the outer header while the inner part keeps the
    // real one; the public case below expects target 6 to be reported.
    body.u16(5383).u32(123).i64(kind ? target : 0).u16(InnerLength(mood, control, content));
    body.raw(ChatInner(mood, control, content, sender, target, kind).bytes).i64(sender);
    return body.str();
}

// Appends the empty fields that close a user record. It returns the builder, so calls can nest:
// the 5520 row closes user 5, appends user 6 and closes that one too.
Le UserTail(Le body) {
    body.text("").text("").text("").u8(0);
    for (int i = 0; i < 5; ++i)
        body.u32(0);
    return body.u8(0).text("");
}

// A broadcast as the server sends it: the text and its terminator, counted.
Le Broadcast(const std::string& text) { return Le().u16(5360).i64(5).u16(text.size() + 1).raw(text + '\0'); }

struct Row {
    std::string body;
    std::vector<std::string> calls;
};

// One row per received type, with the call it must produce (kernel-only types included).
std::map<uint16_t, Row> Rows(const std::function<std::string(const std::string&)>& encipher) {
    std::map<uint16_t, Row> rows;
    // The type is given twice, as the map key and inside the body, and nothing here compares the
    // two. A second row for a type would silently replace the first.
    auto row = [&](uint16_t type, const Le& body, std::vector<std::string> calls) {
        rows[type] = Row{body.str(), std::move(calls)};
    };
    row(5330, Le().u16(5330).i64(5).i64(kOwn), {"OnVoiceChatRequest(5)"});
    row(5332, Le().u16(5332).u8(1).i64(5).i64(6), {"OnVoiceChatAnswer(1,5,6)"});
    row(5333, Le().u16(5333).i64(7).i64(8), {"OnVoiceChatStop(7)"});
    row(5336, Le().u16(5336).i64(kOwn).text("tester").u16(7), {"OnVisitorUserInfo(88,tester,7)"});
    // Only the low byte of the 16-bit field is reported: 0x0102 gives 2. Row 5420 does the same
    // with 0x0203, which gives 3.
    row(5341, Le().u16(5341).i64(kOwn).u16(0x0102), {"OnApplyMicResult(2)"});
    row(5348, Le().u16(5348).u8(2).i64(11).i64(12), {"OnMicOrderList(2)(11)(12)"});
    row(5349, Le().u16(5349).i64(5).i64(kOwn), {"OnGiveMic(5,88)"});
    row(5354, Le().u16(5354).i64(5).u8(10).u8(2), {"OnMicTimeChanged(5,2,10)"});
    row(5360, Le().u16(5360).i64(5).u16(4).raw(std::string("abc\0", 4)), {"OnBroadcast(5,abc,4)"});
    row(5362, Le().u16(5362).u8(1).i64(kOwn).u8(2).i64(9).text("done"), {"OnOperateUserResult(9,2,1,done)"});
    row(5363, Le().u16(5363).i64(5).u8(1).u8(1), {"OnUserHermitStateChanged(5,1)"});
    row(5370, Le().u16(5370).i64(1).i64(2).u8(3).text("kick"), {"OnUserBeOperated(1,2,3,kick)"});
    row(5374, Le().u16(5374).i64(5).u8(7), {"OnUserMicState(5,7)"});
    row(5378, Le().u16(5378).i64(1).text("t").text("s").text("p").u8(1), {"OnRoomPropertyChanged(1,t,s,p,1,1)"});
    // Shares its slot with 5378 but carries no third text or trailing byte, and reports null and
    // two zeros in their place.
    row(5379, Le().u16(5379).i64(1).text("t").text("s"), {"OnRoomPropertyChanged(1,t,s,null,0,0)"});
    row(5382, Le().u16(5382).u32(0).i64(5).u8(2).text("bye"), {"OnUserLeave(5,2,bye)"});
    row(5383, Le().raw(ChatLine(1, 5, 6, "m", "", "hi")), {"OnChatMessage(1,5,6,m,,hi)"});
    row(5384, Le().u16(5384).u32(123).i64(kOwn).u16(18).i64(5).i64(kOwn).u16(7).i64(5), {"OnUserGeneralInfo(5,7)"});
    row(5386, Le().u16(5386).i64(kOwn).u16(1).i64(3).u32(4).u32(5), {"OnBlackList(1)(3,4,5)"});
    row(5388, Le().u16(5388).i64(kOwn).u16(1).i64(3).u32(4).u32(5).u32(6), {"OnBlackIPList(1)(3,4,5,6)"});
    row(5408, Le().u16(5408).u32(0).i64(6).i64(5).u8(0).u32(3), {"OnFlowers(5,6,3)"});
    row(5410, Le().u16(5410).i64(1).u32(123).u16(4).u32(9).u16(2).raw("xy"), {"OnRoomStateChanged(1,4,1)"});
    // The 32-bit field is reported as signed: the bits 0xFFFFFFFE must come out as -2.
    row(5412, Le().u16(5412).i64(5).u32(uint32_t(-2)), {"OnUserState(5,-2)"});
    // A mic's number is sent from 1 and reported from 0. The second byte of a record tells whether
    // more follows: after 0 come all the other fields, after 1 the record ends and those fields
    // are reported as zero, as for the second mic here.
    row(5413,
        Le().u16(5413).u16(2).u8(1).u8(0).u8(1).u8(4).u32(44100).u16(32).u8(2).u8(16).u8(7).u8(15).u32(300000).u8(9)
            .u16(1).u16(60).i64(77).u32(100).u8(2).u8(1),
        {"OnMicList(2)(0,1,4,44100,32,2,16,7,15,300000,9,1,60,77,100)(1,0,0,0,0,0,0,0,0,0,0,0,0,0,0)"});
    row(5414, Le().u16(5414).u8(3).i64(kOwn), {"OnMicResult(3)"});
    row(5415,
        Le().u16(5415).u8(2).i64(1).u8(0).i64(5).u8(1).u8(4).u32(44100).u16(32).u8(2).u8(16).u32(1001).u8(1).u8(7)
            .u8(15).u16(320).u16(240).u16(24).u32(1002).i64(1).u8(1).i64(0),
        {"OnSpeakerList(2)(1,5,0,1,1,4,44100,32,2,16,1001,7,15,320,240,24,1002)"
         "(1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0)"});
    // Reaches the same slot as 5349, but only with this 3 and 0: the conditions test sends 2 for
    // the first or 1 for the second and expects no call.
    row(5419, Le().u16(5419).i64(kOwn).u16(3).u8(0).i64(5), {"OnGiveMic(88,5)"});
    row(5420, Le().u16(5420).i64(5).u8(1).u16(0x0203).u16(1), {"OnManageMicState(5,1,3,1)"});
    row(5424, Le().u16(5424).text("pairs").u16(1).u16(1).text("a").text("b").text("c").text("d"),
        {"OnPairLists(pairs,1,1)(a,b)(c,d)"});
    // Six bytes and then two become the dotted strings 1.2.3.4.5.6 and 9.8, and the 2 sent between
    // them is reported after both. The chat part has no outer header; its length is 21 + 1 + 1 + 3
    // = 26.
    row(5451,
        Le().u16(5451).i64(5).text("snd").i64(6).text("tgt").u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(2).u8(9).u8(8)
            .u16(InnerLength("m", "c", "hey")).raw(ChatInner("m", "c", "hey", 5, 6, 0).bytes),
        {"OnLoudSpeakerNotifyEx(5,6,tgt,snd,1.2.3.4.5.6,9.8,2,m,hey,c)"});
    row(5508, Le().u16(5508).u32(2).i64(0).u8(0).u32(0).u32(16).raw(std::string(16, '\1')), {});
    // The enciphered text is a complete chat line with its own 5383 header, and it ends in the
    // same slot as a plain one. Enciphering is left to the logged-in peer, so Rows takes it as a
    // function.
    row(5509, Le().raw(encipher(ChatLine(2, 7, kOwn, "", "ctl", "secret line"))),
        {"OnChatMessage(2,7,88,,ctl,secret line)"});
    row(5512, Le().u16(5512).i64(1).i64(2).u8(3), {"OnMicUser(1,2,3)"});
    row(5516, Le().raw(LoginResult(3, "no")), {"OnLoginFailed(3,no)"});
    // An empty name is replaced by the user id in decimal. The 32-bit word is reported whole,
    // 0x0A000008 as 167772168, and its top byte again as 10.
    row(5519, UserTail(Le().u16(5519).u32(0).i64(123456).text("").u16(3).u8(4).u32(0x0A000008).u8(0).u32(7)),
        {"OnUserEnterRecord(123456,123456,3,4,167772168,7,1,10,1)"});
    row(5520,
        UserTail(UserTail(Le().u16(5520).u32(0).u16(2).i64(5).text("five").u16(1).u8(2).u32(0x01000004).u8(9).u8(0)
                              .u32(3))
                     .i64(6).text("").u16(1).u8(2).u32(0x0C).u8(8).u8(0).u32(3)),
        {"OnUserList(2)(5,five,1,2,16777220,3,9,1,0)(6,6,1,2,12,3,8,0,0)"});
    row(5524, Le().u16(5524).u8(0).i64(kOwn).i64(6).u32(101).text("rose").u32(3).u32(0),
        {"OnSendGiftResult(0,6,101,rose,3)"});
    row(5525, Le().u16(5525).i64(1).i64(2).u32(3).text("txt").u32(10).u32(20).u32(30).u32(40).u32(50).text("n1")
                  .text("n2"),
        {"OnGiftPropUseNotify(1,2,3,txt,10,30,40,50,20)"});
    row(5528,
        Le().u16(5528).i64(1).text("sender").i64(2).text("target").u32(101).text("rose").u32(7).u32(0).text("").u32(8)
            .u32(0).u16(0).u32(0).u32(0).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).u8(10).u32(0).u32(0),
        {"OnGiftNotifyLegacy(1,sender,1.2.3.4.5,2,target,6.7.8.9.10,101,7,rose,8,-)"});
    row(5529, Le().u16(5529).i64(kOwn).u32(uint32_t(-5)).u8(0).u32(0), {"OnBalanceNotify(-5)"});
    // The first of the six bytes is reported by itself after the dotted string: 1 to 6 become
    // 2.3.4.5.6 and 1. The target is not reported.
    row(5530,
        Le().u16(5530).i64(5).text("snd").i64(6).text("tgt").u8(1).u8(2).u8(3).u8(4).u8(5).u8(6)
            .u16(InnerLength("", "c", "loud")).raw(ChatInner("", "c", "loud", 5, 0, 0).bytes),
        {"OnLoudSpeakerNotify(5,snd,2.3.4.5.6,1,loud,c)"});
    row(5531, Le().u16(5531).u8(4), {"OnValueAddedState(4,)"});
    row(5533, Le().u16(5533).i64(5).u32(77), {"OnUserValue(5,77)"});
    row(5535, Le().u16(5535).u32(9).i64(5).text("name").u32(101).u32(0).u32(2).u32(1).u32(500).u32(3).u32(0).u32(2)
                  .u32(10).u32(4).u32(0),
        {"OnAwardBigSurprise(9,5,name,101,0,2)(1,500,3,0)(2,10,4,0)"});
    row(5536, Le().u16(5536).i64(5).text("name").u32(101).u32(3).i64(1000), {"OnFireworks(5,name,101,3,1000)"});
    row(5537, Le().u16(5537).u32(9).i64(5).text("name").u32(101).u32(10).u32(1).u32(2).u32(3),
        {"OnAwardPropInfo(9,5,name,101,10,1)(2,3)"});
    // The second byte is inverted on the way out: 0 is reported as 1, and the level 5 case below
    // sends 1 and gets 0.
    row(5540, Le().u16(5540).u8(0).u8(0).i64(5).u32(3).u32(0).u32(0), {"OnPeerNotify(5,3,1)"});
    row(5541, Le().u16(5541).u32(1).u16(1).text("media1").u32(0x0100007F).u16(5000),
        {"OnAVSChanged(1,1)(media1,16777343,5000)"});
    row(5554, Le().u16(5554).i64(5).u8(2).u8(1).text("sign").u8(2).text("mood"),
        {"OnUserInfoChanged(5,2)(1,sign)(2,mood)"});
    row(5587,
        Le().u16(5587).i64(1).i64(2).u32(101).dp("rose").u32(10).u32(2).u32(7).u32(8).u32(1).dp("a").dp("b").u8(1)
            .dp("note").u32(0),
        {"OnGiftNotify(1,2,101,rose,10,7,8,1,2,a,b,1,note)"});
    row(5588, Le().u16(5588).i64(5).dp("name").u32(101).u32(3).i64(1000).dp("text").u32(0),
        {"OnFireworksEx(5,name,101,3,1000,text)"});
    row(5589,
        Le().u16(5589).i64(1).dp("snd").i64(2).dp("tgt").u32(101).dp("rose").u32(10).u32(0).dp("").u32(8).u32(0)
            .u16(0).u32(0).u32(0).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).u8(10).dp("txt").u32(0),
        {"OnGiftNotifyList(1,snd,1.2.3.4.5,2,tgt,6.7.8.9.10,101,10,rose,8,txt)"});
    {
        // The record is built first because its byte count goes before it. Its last block is 16
        // bytes, two items of 8, and the item 1, 2, 0, 0, 16, 0, 0, 0 is reported as (1,2,16).
        Le record;
        record.i64(5).u8(8).u8(3).u8(50).u32(100).u8(81).u32(16);
        record.raw(ByteVector{1, 2, 0, 0, 16, 0, 0, 0, 3, 4, 0, 0, 32, 0, 0, 0});
        row(5590, Le().u16(5590).u8(1).u32(1).u32(record.bytes.size()).raw(record.bytes),
            {"OnUserDataEx(1,1)(5,3,0,0,0,0,100,0,0,0,2)(1,2,16)(3,4,32)"});
    }
    {
        Le record;
        record.i64(5).dp("nick").u16(3).u32(4).u8(5).u8(6).u32(0xAABBCCDD).u32(3).raw("xyz");
        row(5591,
            Le().u16(5591).u8(1).u32(1).u32(2).u8(2).u8(4).u32(record.bytes.size()).raw(record.bytes),
            {"OnUserEnter(1,1)(5,nick,3,4,5,6)"});
    }
    return rows;
}

// Each test starts with its own logged-in session, and the calls made during login are cleared so
// that they cannot be taken for results.
class RoomDispatch : public SessionFixture {
protected:
    RoomDispatch() : SessionFixture(WithVerifyLink()) {}

    void SetUp() override {
        peer = Enter(server, 123);
        LogIn(*peer);
        process.Clear();
    }

    // Sends `body` and then a marker; returns the calls made before the marker arrived.
    std::vector<std::string> Deliver(const std::string& body) {
        // The number grows with every delivery, so a late marker from an earlier one cannot end
        // this wait. User id -1 keeps it apart from the 5533 row, which uses id 5.
        const std::string marker = "OnUserValue(-1," + std::to_string(++markers) + ")";
        peer->Send(body);
        peer->Send(Le().u16(5533).i64(-1).u32(uint32_t(markers)).str());
        EXPECT_TRUE(Pump([&] { return process.Count(marker) == 1; })) << "marker " << markers;
        std::vector<std::string> calls = process.Calls();
        process.Clear();
        EXPECT_FALSE(calls.empty());
        // The last call is the marker itself. After a timeout the list may be empty, and pop_back
        // on it would be undefined; an ASSERT cannot guard this, since it does not work in a
        // function that returns a value.
        if (!calls.empty())
            calls.pop_back();
        return calls;
    }

    LoopbackServer server;
    std::unique_ptr<ChatRoomPeer> peer;
    int markers = 0;
};

// Checks the table in both directions: a received type without a row fails, and since matched rows
// are erased, whatever is left has a row but no dispatch.
TEST_F(RoomDispatch, EveryReceivedTypeReachesItsSlotWithItsArguments) {
    auto rows = Rows([&](const std::string& inner) { return peer->Encrypted(inner); });
    // The fuzzer's seed corpus is these bodies: LUMORA_WRITE_DISPATCH_CORPUS=<folder>.
    if (const char* folder = std::getenv("LUMORA_WRITE_DISPATCH_CORPUS")) {
        // The folder must exist already, because opening an ofstream does not create it. Binary
        // mode keeps the bytes from newline translation.
        for (const auto& [type, row] : rows)
            std::ofstream(std::string(folder) + "/" + std::to_string(type), std::ios::binary) << row.body;
    }
    for (uint16_t type : CRoomKernel::ReceivedTypes()) {
        auto row = rows.find(type);
        if (row == rows.end()) {
            ADD_FAILURE() << "no test row for received type " << type;
            continue;
        }
        EXPECT_EQ(Deliver(row->second.body), row->second.calls) << "type " << type;
        rows.erase(row);
    }
    for (const auto& [type, row] : rows)
        ADD_FAILURE() << "type " << type << " has a row but is not dispatched";
    for (const auto& thread : process.Threads())
        EXPECT_EQ(thread, "NetWorkThread");
}

TEST_F(RoomDispatch, ConditionsAndConversions) {
    // Some of the numbers behind the damaged bodies: 4096 awards of 16 bytes make 65536, which is
    // 0 in 16 bits, so a size check of that width would let them pass. A black list count of
    // 0xFFFF is -1 when signed and gives an empty list. The chat line declares 21 inner bytes,
    // which the fixed fields use up, leaving -3 for the content once the mood "abc" is counted.
    const struct {
        const char* what;
        Le body;
        std::vector<std::string> calls;
    } cases[] = {
        {"voice chat for another user", Le().u16(5330).i64(5).i64(99), {}},
        {"mic apply result of another user", Le().u16(5341).i64(99).u16(1), {}},
        {"mic given to another user", Le().u16(5349).i64(5).i64(99), {}},
        {"operation result of another operator", Le().u16(5362).u8(1).i64(99).u8(2).i64(9).text(""), {}},
        {"hidden state of another kind", Le().u16(5363).i64(5).u8(2).u8(1), {}},
        {"general notice to another user", Le().u16(5384).u32(1).i64(99).u16(18).i64(5).i64(99).u16(7).i64(5), {}},
        {"black list of another user", Le().u16(5386).i64(99).u16(0), {}},
        {"black ip list of another user", Le().u16(5388).i64(99).u16(0), {}},
        {"mic result of another user", Le().u16(5414).u8(3).i64(99), {}},
        {"mic manager operation 2", Le().u16(5419).i64(kOwn).u16(2).u8(0).i64(5), {}},
        {"mic manager result 1", Le().u16(5419).i64(kOwn).u16(3).u8(1).i64(5), {}},
        {"gift result of another user", Le().u16(5524).u8(0).i64(99).i64(6).u32(1).text("x").u32(1).u32(0), {}},
        {"balance of another user", Le().u16(5529).i64(99).u32(5).u8(0).u32(0), {}},
        {"peer level 6", Le().u16(5540).u8(0).u8(0).i64(5).u32(6).u32(0).u32(0), {}},
        {"peer level 5", Le().u16(5540).u8(0).u8(1).i64(5).u32(5).u32(0).u32(0), {"OnPeerNotify(5,5,0)"}},
        {"rank kind 1", Le().u16(5540).u8(1).u8(1).i64(5).u32(3).u32(0).u32(9), {"OnUserRankNotify(5,3,9,0,1)"}},
        {"rank kind 2", Le().u16(5540).u8(2).u8(0).i64(5).u32(0).u32(0).u32(0), {"OnSellerNotify(5,1)"}},
        {"rank kind 3", Le().u16(5540).u8(3).u8(0).i64(5).u32(0).u32(0).u32(0), {}},
        {"public chat line", Le().raw(ChatLine(0, 5, 6, "", "", "all")), {"OnChatMessage(0,5,6,,,all)"}},
        {"verification link up to the apostrophe",
         Broadcast("see http://client.example/identify/a?b=1'>here"),
         {"OnChatVerifyCode(http://client.example/identify/a?b=1)"}},
        {"verification link to the end",
         Broadcast("http://client.example/identify/xy"),
         {"OnChatVerifyCode(http://client.example/identify/xy)"}},
        {"broadcast longer than its field is dropped", Le().u16(5360).i64(5).u16(600).raw(std::string(600, 'b')), {}},
        {"user list count beyond the body gives an empty list", Le().u16(5520).u32(0).u16(1000).i64(5), {"OnUserList(0)"}},
        {"mic list keeps only whole records",
         Le().u16(5413).u16(3).u8(2).u8(1).u8(0).u8(0).u8(0).u8(4).u32(8000),
         {"OnMicList(1)(1,0,0,0,0,0,0,0,0,0,0,0,0,0,0)"}},
        {"award count whose bytes would wrap 16 bits", Le().u16(5535).u32(9).i64(5).text("n").u32(1).u32(0).u32(4096),
         {"OnAwardBigSurprise(9,5,n,1,0,0)"}},
        {"negative black list count", Le().u16(5386).i64(kOwn).u16(0xFFFF), {"OnBlackList(0)"}},
        {"chat inner length below its texts is dropped",
         Le().u16(5383).u32(1).i64(0).u16(21).u16(3).raw("abc").u16(0).i64(5).i64(6).u8(0).i64(5), {}},
        {"text longer than its field is dropped", Le().u16(5382).u32(0).i64(5).u8(1).text(std::string(501, 'r')), {}},
        {"unknown type", Le().u16(5999).u32(1), {}},
    };
    // The cases share one session, so each also shows that the bodies before it left the kernel
    // able to read the next message.
    for (const auto& c : cases)
        EXPECT_EQ(Deliver(c.body.str()), c.calls) << c.what;
}

TEST_F(RoomDispatch, RefusedValueAddedSinkSilencesOnlyItsCalls) {
    RecordingProcess partial(kernel.get());
    // This refusal must silence the balance and fireworks messages, 5529 and 5536, while 5412 and
    // 5533 still get through.
    partial.Refuse(300);
    kernel->SetProcess(&partial);
    // Deliver cannot be used here because it waits on process, not on partial. The closing 5533
    // serves as the marker instead.
    peer->Send(Le().u16(5529).i64(kOwn).u32(5).u8(0).u32(0).str());
    peer->Send(Le().u16(5536).i64(5).text("n").u32(1).u32(1).i64(1).str());
    peer->Send(Le().u16(5412).i64(5).u32(1).str());
    peer->Send(Le().u16(5533).i64(-1).u32(1).str());
    ASSERT_TRUE(Pump([&] { return partial.Count("OnUserValue") == 1; }));
    EXPECT_EQ(partial.Calls(), (std::vector<std::string>{"OnUserState(5,1)", "OnUserValue(-1,1)"}));
}

}  // namespace
