// Every message the simulated chat-room server builds, received by the room kernel and
// handed to the application's callbacks.
#include "tests/integration-room/RoomSessionFixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace room_integration;

namespace {

// The room that both fixtures enter, and the room_id of most messages here that carry one. Row
// 5408 sends room_id 0 instead and is still delivered, so that type is not matched against the
// room.
constexpr int kRoom = 90;
// Handed to the kernel as its verifyLinkPrefix. A 5360 broadcast whose text contains it comes out
// as OnChatVerifyCode with the link alone, even with other text in front of it; any other
// broadcast in these tests comes out as OnBroadcast. The scripted room at the end of the file
// needs a different prefix.
constexpr const char* kVerifyPrefix = "http://client.example/identify/";
// An id whose high word is set: written low word first.
constexpr int64_t kWideId = (int64_t(1) << 32) + 2;

// A function instead of an assignment in the constructor body, because the settings must be
// complete when they are passed to the base class, which is constructed before that body runs.
RoomKernelSettings WithVerifyLink() {
    RoomKernelSettings settings;
    settings.verifyLinkPrefix = kVerifyPrefix;
    return settings;
}

json LoginResult(int result, const std::string& reason) { return Message(5516, {{"result", result}, {"reason", reason}}); }

// Takes the message by value, so the caller's copy keeps its own "check" flag. The cases below use
// it where a text or data block is longer than its field: such a message is sent on purpose, to
// see whether the kernel cuts the text or drops the whole message.
json Unchecked(json message) {
    message["check"] = false;
    return message;
}

// The audio and video formats of a speaker and of a microphone.
const json kAudio = {{"codec", 4}, {"sample_rate", 44100}, {"kbps", 64}, {"channels", 2}, {"bits", 16}, {"channel_id", 1001}};
// The values within each format differ from one another, and the channel ids differ between audio
// (1001) and video (1002), so two swapped arguments show up in the expected call. If you change a
// number, keep it distinct from its neighbours.
const json kVideo = {{"codec", 7}, {"fps", 15}, {"width", 320}, {"height", 240}, {"bit_count", 24}, {"channel_id", 1002}};

// Builds a 5383 chat line. The outer target_id is 0 for kind 0 and the real target for any other
// kind, while inner_target_id carries the target in both cases. The callback reports the inner
// one: ChatLine(0, 10001, 6, ...) has outer target 0, yet OnChatMessage shows 6. The sender
// likewise goes into both inner_sender_id and last_sender_id.
json ChatLine(int kind, int64_t sender, int64_t target, const std::string& mood, const std::string& control,
              const std::string& content) {
    return Message(5383, {{"room_id", kRoom},
                          {"target_id", kind ? target : 0},
                          {"mood", mood},
                          {"control", control},
                          {"content", content},
                          {"inner_sender_id", sender},
                          {"inner_target_id", target},
                          {"chat_kind", kind},
                          {"last_sender_id", sender}});
}

// One row per received type: what the server sends, the calls the application must see,
// and for the session's own types what the kernel does besides.
struct Row {
    // Delivered together, in this order. A type has a single row, so a type that needs two
    // messages lists both here. Row 5509 wraps enciphered 5529 and 5590 messages, and those
    // surface through the callbacks of the inner types.
    std::vector<json> messages;
    // The exact calls in order, with texts in the bytes the application receives (Gb for Chinese
    // text). An empty list is a check too: the message must cause no callback at all.
    std::vector<std::string> calls;
    // Optional. Runs ahead of the delivery with the connection number, for anything the server
    // must be set to before the kernel reacts to the message.
    std::function<void(int conn)> before;
    // Optional. Runs once the calls have been compared. It must also put back whatever the row
    // changed, because all rows share one kernel and one connection. The hooks return void, which
    // the ASSERT macros need; a failed ASSERT leaves the hook only, not the test.
    std::function<void(int conn)> after;
};

// Starts each test inside the room with no calls recorded. The tests then push messages down that
// one connection with Deliver and compare the recorded calls as strings, so a change in the order
// or format of an argument fails here.
class RoomDispatchPeer : public RoomSessionTest {
protected:
    RoomDispatchPeer() : RoomSessionTest(WithVerifyLink()) {}

    void SetUp() override {
        RoomSessionTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the fixture would go on to enter a room with a kernel that may not be set up.
        if (HasFatalFailure())
            return;
        // Deliver and RoomMessages address the server's side of the session by this number, so it
        // must be the connection that completed the login.
        conn = EnterAndAgree(kRoom);
        // Logging in causes callbacks of its own. They are dropped here so that the tests start
        // from an empty record.
        process.Clear();
    }

    // A member function because the hooks in the rows capture this and work on the fixture's
    // kernel and server. The hooks must therefore not outlive the test object.
    std::map<uint16_t, Row> Rows();

    int conn = 0;
};

std::map<uint16_t, Row> RoomDispatchPeer::Rows() {
    std::map<uint16_t, Row> rows;
    // Stores a row under its type. A second call with the same type would replace the first row
    // without notice, so further messages for a type belong in the same row. Both hooks start
    // empty; the few rows that need one set it afterwards through rows[type].
    auto row = [&](uint16_t type, std::vector<json> messages, std::vector<std::string> calls) -> Row& {
        rows[type] = Row{std::move(messages), std::move(calls), nullptr, nullptr};
        return rows[type];
    };

    // The session's own types.
    row(5336, {Message(5336, {{"visitor_id", 90001}, {"nickname", "访客"}, {"photo", 5}})},
        {"OnVisitorUserInfo(90001," + Gb("访客") + ",5)"});
    // Must be set before the delivery: the message itself makes the kernel send its login again,
    // so a setting made afterwards would come too late for that login. The after hook turns it off
    // again for the rows that follow.
    rows[5336].before = [this](int) { Post("/chatroom/faults", {{"silent", true}}); };
    rows[5336].after = [this](int c) {
        // The user record takes the visitor and the login goes out again with it.
        Mark();
        // RoomMessages covers the whole connection, so logins[0] is the login from SetUp and
        // logins[1] is the one caused by this message. Only the second carries the visitor's id,
        // name and photo.
        const json logins = RoomMessages(5372, c);
        ASSERT_EQ(logins.size(), 2u);
        EXPECT_EQ(logins[1]["fields"]["user_id"], 90001);
        EXPECT_EQ(logins[1]["fields"]["user_name"], "访客");
        EXPECT_EQ(logins[1]["fields"]["photo"], 5);
        EXPECT_EQ(kernel->GetUserInfo().userId, 90001);
        Post("/chatroom/faults", {{"silent", false}});
        // The kernel now holds visitor 90001. Other rows depend on the own id: a balance (5529), a
        // gift result (5524) or a general notice (5384) for a different user is dropped without a
        // callback. The original user must be back before the next type is delivered.
        kernel->SetUserInfo(kOwnId, "tester", "secret", 7);
    };
    // Step 2 is answered by the kernel itself and never reaches the application, hence the empty
    // list of calls. The hook below checks the answer on the server's side.
    row(5508, {Message(5508, {{"step", 2}, {"user_id", kOwnId}, {"word_count", 4}, {"material", std::string(32, '1')}})},
        {});
    // The count of 5507 messages covers the whole connection and so includes the exchange made
    // while entering the room in SetUp.
    rows[5508].after = [this](int c) {
        Mark();
        EXPECT_EQ(RoomMessages(5507, c).size(), 2u) << "a step other than 1 is answered";
    };
    // Deciphered bodies end in zero padding: a field-serializer record and a Dp list.
    row(5509,
        {Encrypted(Message(5529, {{"user_id", kOwnId}, {"balance", 123456}})),
         Encrypted(Message(5590, {{"last", 1}, {"records", {{{"user_id", 5}, {"peer_level", 1}}}}}))},
        {"OnBalanceNotify(123456)", "OnUserDataEx(1,1)(5,1,0,0,0,0,0,0,0,0,0)"});
    row(5516, {LoginResult(4, "再见")}, {"OnLoginFailed(4," + Gb("再见") + ")"});

    // Voice chat and microphones.
    row(5330, {Message(5330, {{"requester_id", kWideId}, {"target_id", kOwnId}})},
        {"OnVoiceChatRequest(" + std::to_string(kWideId) + ")"});
    row(5332, {Message(5332, {{"answer", 1}, {"first_id", 5}, {"second_id", 6}})}, {"OnVoiceChatAnswer(1,5,6)"});
    // The callback gets only the first id; second_id is sent with a different value so that
    // passing the wrong one would show.
    row(5333, {Message(5333, {{"first_id", 7}, {"second_id", 8}})}, {"OnVoiceChatStop(7)"});
    // Only the low byte of the result is passed on: 0x0102 is 258, and the callback gets 2.
    row(5341, {Message(5341, {{"user_id", kOwnId}, {"result", 0x0102}})}, {"OnApplyMicResult(2)"});
    // List callbacks are recorded as a first group with the slot's own arguments, here the count,
    // followed by one group per record. The wide id shows that both halves of a 64-bit id arrive.
    row(5348, {Message(5348, {{"users", {{{"user_id", 11}}, {{"user_id", kWideId}}}}})},
        {"OnMicOrderList(2)(11)(" + std::to_string(kWideId) + ")"});
    row(5349, {Message(5349, {{"user_id", 5}, {"target_id", kOwnId}})}, {"OnGiveMic(5,88)"});
    // The arguments change places: the message has minutes before mic_index, the callback takes
    // the index (2) before the minutes (10).
    row(5354, {Message(5354, {{"user_id", 5}, {"minutes", 10}, {"mic_index", 2}})}, {"OnMicTimeChanged(5,2,10)"});
    row(5374, {Message(5374, {{"user_id", 5}, {"state", 7}})}, {"OnUserMicState(5,7)"});
    row(5412, {Message(5412, {{"user_id", 5}, {"state", -2}})}, {"OnUserState(5,-2)"});
    // The first record of kind 1 sets all its fields. Kind 2 gives an empty microphone: its index
    // and then fourteen zeros. The third record has has_video 0, so the four video values after
    // the audio bits are 0 while the state, time, manager and speak time still follow. Its
    // speak_time of -1 shows that this value is signed, and its manager id needs 64 bits.
    row(5413,
        {Message(5413, {{"mics",
                         {{{"kind", 1}, {"index", 0}, {"has_video", 1}, {"audio_codec", 4}, {"sample_rate", 44100},
                           {"kbps", 64}, {"channels", 2}, {"bits", 16}, {"video_codec", 7}, {"fps", 15},
                           {"video_value", 300000}, {"video_byte", 9}, {"state", 1}, {"time_length", 60},
                           {"manager_id", 77}, {"speak_time", 100}},
                          {{"kind", 2}, {"index", 1}},
                          {{"kind", 1}, {"index", 2}, {"has_video", 0}, {"audio_codec", 4}, {"sample_rate", 22050},
                           {"kbps", 32}, {"channels", 1}, {"bits", 16}, {"state", 3}, {"time_length", 10},
                           {"manager_id", kWideId}, {"speak_time", -1}}}}})},
        {"OnMicList(3)(0,1,4,44100,64,2,16,7,15,300000,9,1,60,77,100)(1,0,0,0,0,0,0,0,0,0,0,0,0,0,0)"
         "(2,0,4,22050,32,1,16,0,0,0,0,3,10," +
         std::to_string(kWideId) + ",-1)"});
    row(5414, {Message(5414, {{"result", 3}, {"user_id", kOwnId}})}, {"OnMicResult(3)"});
    // The callback order is destination, speaker, microphone, has audio, has video, then six audio
    // and six video values, 17 in all. The speaker comes before the microphone, the reverse of the
    // message. Speaker 0 on microphone 1 is still listed, with zeros for its formats, and a
    // missing video format likewise becomes six zeros.
    row(5415,
        {Message(5415, {{"speakers",
                         {{{"destination_id", 1}, {"mic_index", 0}, {"speaker_id", 10001}, {"has_audio", 1},
                           {"audio", kAudio}, {"has_video", 1}, {"video", kVideo}},
                          {{"destination_id", 1}, {"mic_index", 1}, {"speaker_id", 0}},
                          {{"destination_id", 2}, {"mic_index", 2}, {"speaker_id", 10002}, {"has_audio", 1},
                           {"audio", kAudio}, {"has_video", 0}}}}})},
        {"OnSpeakerList(3)(1,10001,0,1,1,4,44100,64,2,16,1001,7,15,320,240,24,1002)"
         "(1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0)(2,10002,2,1,0,4,44100,64,2,16,1001,0,0,0,0,0,0)"});
    // Shares the OnGiveMic slot with 5349 but fills it from the other side: 5349 gives (user_id,
    // target_id), this one (target_id, user_id), so the same two people appear as (5,88) there and
    // (88,5) here. With result 1 there is no call, as a case in the next test shows.
    row(5419, {Message(5419, {{"target_id", kOwnId}, {"operation", 3}, {"result", 0}, {"user_id", 5}})},
        {"OnGiveMic(88,5)"});
    // The two wide values are treated differently. control_type 0x0203 is cut to its low byte, 3.
    // state 0x0100 arrives as 1 although its low byte is 0, so cutting it to a byte in the same
    // way would lose it.
    row(5420, {Message(5420, {{"user_id", 5}, {"mic_index", 1}, {"control_type", 0x0203}, {"state", 0x0100}})},
        {"OnManageMicState(5,1,3,1)"});
    row(5512, {Message(5512, {{"first_id", 1}, {"second_id", 2}, {"value", 3}})}, {"OnMicUser(1,2,3)"});
    // Addresses are reported as unsigned numbers: 0x0100007F is 16777343, and 0xC0A80001, which is
    // negative as an int32_t, must come out as 3232235521. Port 65535 checks the same for 16 bits.
    // The second name fills its field with 50 bytes; the next test shows that 51 bytes drop the
    // message.
    row(5541,
        {Message(5541, {{"change_type", 1},
                        {"servers", {{{"name", "媒体1"}, {"address", 0x0100007F}, {"port", 5000}},
                                     {{"name", std::string(50, 's')}, {"address", int32_t(0xC0A80001u)}, {"port", 65535}}}}})},
        {"OnAVSChanged(1,2)(" + Gb("媒体1") + ",16777343,5000)(" + std::string(50, 's') + "," +
         std::to_string(0xC0A80001u) + ",65535)"});

    // Users.
    row(5362, {Message(5362, {{"result", 1}, {"operator_id", kOwnId}, {"operation", 2}, {"user_id", 9}, {"text", "完成"}})},
        {"OnOperateUserResult(9,2,1," + Gb("完成") + ")"});
    row(5363, {Message(5363, {{"user_id", 5}, {"state_kind", 1}, {"value", 2}})}, {"OnUserHermitStateChanged(5,1)"});
    row(5370, {Message(5370, {{"operator_id", 1}, {"user_id", 2}, {"operation", 3}, {"description", "踢出"}})},
        {"OnUserBeOperated(1,2,3," + Gb("踢出") + ")"});
    row(5382, {Message(5382, {{"user_id", kWideId}, {"leave_type", 2}, {"reason", "再见"}})},
        {"OnUserLeave(" + std::to_string(kWideId) + ",2," + Gb("再见") + ")"});
    // The inner ids count, not the outer target_id. The next test sends the same notice with
    // target_id still the own user but inner_target_id 99, and the kernel drops it.
    row(5384,
        {Message(5384, {{"room_id", kRoom}, {"target_id", kOwnId}, {"inner_sender_id", 5}, {"inner_target_id", kOwnId},
                        {"general_type", 7}, {"data", "010203"}, {"last_sender_id", 5}})},
        {"OnUserGeneralInfo(5,7)"});
    row(5386,
        {Message(5386, {{"user_id", kOwnId},
                        {"entries", {{{"user_id", 3}, {"value_a", 4}, {"value_b", 5}},
                                     {{"user_id", kWideId}, {"value_a", -1}, {"value_b", 6}}}}})},
        {"OnBlackList(2)(3,4,5)(" + std::to_string(kWideId) + ",-1,6)"});
    row(5388,
        {Message(5388, {{"user_id", kOwnId},
                        {"entries", {{{"value", 3}, {"value_a", 4}, {"value_b", 5}, {"value_c", 6}}}}})},
        {"OnBlackIPList(1)(3,4,5,6)"});
    // The first group holds the title and the sizes of both lists (1 and 2). The pairs follow with
    // list a before list b, so the sizes are the only way to tell where b starts.
    row(5424,
        {Message(5424, {{"title", "列表"},
                        {"pairs_a", {{{"name", "a"}, {"text", "b"}}}},
                        {"pairs_b", {{{"name", "c"}, {"text", "d"}}, {{"name", "e"}, {"text", "f"}}}}})},
        {"OnPairLists(" + Gb("列表") + ",1,2)(a,b)(c,d)(e,f)"});
    // An empty nickname is replaced by the user id written as text, here 123456. user_state
    // 0x0A000008 is passed whole as 167772168 and its top byte again on its own as 10. The seventh
    // argument is 1 although the message has no such field; 5520 puts its extra value in that
    // place.
    row(5519,
        {Message(5519, {{"user_id", 123456}, {"nickname", ""}, {"photo", 3}, {"attribute_a", 4},
                        {"user_state", 0x0A000008}, {"attribute_b", 7}, {"text_a", "x"}, {"text_d", "y"}})},
        {"OnUserEnterRecord(123456,123456,3,4,167772168,7,1,10,1)"});
    // Same layout as 5519 with extra as the seventh argument. The top byte of the state is again
    // passed separately: 0x01000004 gives 16777220 and 1, while 0x0C gives 12 and 0. The second
    // user has no nickname and so appears under its id.
    row(5520,
        {Message(5520, {{"users",
                         {{{"user_id", 5}, {"nickname", "小明"}, {"photo", 1}, {"attribute_a", 2},
                           {"user_state", 0x01000004}, {"extra", 9}, {"attribute_b", 3}},
                          {{"user_id", kWideId}, {"nickname", ""}, {"photo", 1}, {"attribute_a", 2},
                           {"user_state", 0x0C}, {"extra", 8}, {"attribute_b", 3}, {"text_b", "z"}}}}})},
        {"OnUserList(2)(5," + Gb("小明") + ",1,2,16777220,3,9,1,0)(" + std::to_string(kWideId) + "," +
         std::to_string(kWideId) + ",1,2,12,3,8,0,0)"});
    row(5533, {Message(5533, {{"user_id", 5}, {"value", 77}})}, {"OnUserValue(5,77)"});
    // The last argument is the reverse of the known field: known 0 gives 1, and the first case of
    // the next test has known 1 and gives 0. Levels 0 and 6 of this kind cause no call.
    row(5540, {Message(5540, {{"kind", 0}, {"known", 0}, {"user_id", 5}, {"level", 3}})}, {"OnPeerNotify(5,3,1)"});
    row(5554,
        {Message(5554, {{"user_id", 5},
                        {"entries", {{{"info_type", 1}, {"value", "sign"}}, {{"info_type", 2}, {"value", "心情"}}}}})},
        {"OnUserInfoChanged(5,2)(1,sign)(2," + Gb("心情") + ")"});
    // The first group is the number of records and the last flag. Each user record has eleven
    // values, the eleventh being the number of its professions, and that many groups of three
    // follow before the next user starts. The second record leaves out all but the id and applaud,
    // and the missing values arrive as 0.
    row(5590,
        {Message(5590, {{"last", 1},
                        {"records",
                         {{{"user_id", 10001}, {"peer_level", 3}, {"vip_level", 2}, {"seller", 1}, {"value4", 4},
                           {"value5", 5}, {"applaud", 100}, {"baby", 6}, {"master", 7}, {"wealth_god", 8},
                           {"professions", {{{"type", 1}, {"level", 2}, {"growth", 16}},
                                            {{"type", 3}, {"level", 4}, {"growth", 32}}}}},
                          {{"user_id", 10002}, {"applaud", 9}}}}})},
        {"OnUserDataEx(2,1)(10001,3,2,1,4,5,100,6,7,8,2)(1,2,16)(3,4,32)(10002,0,0,0,0,0,9,0,0,0,0)"});
    // The kinds list says which extra values each user carries, here one number and one byte
    // block. The extras do not reach the callback, but they have to be read correctly for the rest
    // to work. State -1 stays signed while power 255 stays positive.
    row(5591,
        {Message(5591, {{"last", 0},
                        {"kinds", {2, 4}},
                        {"users",
                         {{{"user_id", 10001}, {"nickname", "小明"}, {"photo", 3}, {"user_state", 4}, {"voice_state", 5},
                           {"power", 6}, {"extras", {0xAABBCCDDu, "78797a"}}},
                          {{"user_id", 10002}, {"nickname", std::string(20, 'n')}, {"photo", 1}, {"user_state", -1},
                           {"voice_state", 0}, {"power", 255}, {"extras", {1, ""}}}}}})},
        {"OnUserEnter(2,0)(10001," + Gb("小明") + ",3,4,5,6)(10002," + std::string(20, 'n') + ",1,-1,0,255)"});

    // Chat, broadcasts, flowers and the room's properties.
    row(5360, {Message(5360, {{"sender_id", 5}, {"text", "大家好"}})}, {"OnBroadcast(5," + Gb("大家好") + ",7)"});
    // The last argument tells 5378 from 5379, which share this slot. 5378 ends in 1 and passes the
    // password and the locked flag; 5379 carries neither and gives null, 0 and 0.
    row(5378,
        {Message(5378, {{"operator_id", 1}, {"topic", "主题"}, {"salutatory", "欢迎"}, {"extra_password", "密码"},
                        {"locked", 1}})},
        {"OnRoomPropertyChanged(1," + Gb("主题") + "," + Gb("欢迎") + "," + Gb("密码") + ",1,1)"});
    row(5379, {Message(5379, {{"operator_id", 1}, {"topic", "主题"}, {"salutatory", "欢迎"}})},
        {"OnRoomPropertyChanged(1," + Gb("主题") + "," + Gb("欢迎") + ",null,0,0)"});
    row(5383, {ChatLine(0, 10001, 6, "开心", "ff:,B,0,0|", "大家好 hello"), ChatLine(2, 10002, kOwnId, "", "", "悄悄话")},
        {"OnChatMessage(0,10001,6," + Gb("开心") + ",ff:,B,0,0|," + Gb("大家好 hello") + ")",
         "OnChatMessage(2,10002,88,,," + Gb("悄悄话") + ")"});
    row(5408,
        {Message(5408, {{"room_id", 0}, {"target_id", 6}, {"sender_id", kWideId}, {"reserved", 0}, {"flower_index", 3}})},
        {"OnFlowers(" + std::to_string(kWideId) + ",6,3)"});
    // The value 9 arrives as 1, and the case in the next test that sends no value gives 0. The
    // data bytes are not part of the recorded call.
    row(5410,
        {Message(5410, {{"operator_id", 1}, {"room_id", kRoom}, {"property_type", 4}, {"value", 9}, {"data", "7879"}})},
        {"OnRoomStateChanged(1,4,1)"});

    // Gifts, loudspeakers, fireworks, awards and the balance.
    row(5451,
        {Message(5451, {{"sender_id", 5}, {"sender_name", "小明"}, {"target_id", 6}, {"target_name", "tgt"},
                        {"marks", {1, 2, 3, 4, 5, 6}}, {"run", "0908ff"}, {"mood", "m"}, {"control", "c"},
                        {"content", "喇叭"}, {"inner_sender_id", 5}, {"inner_target_id", 6}, {"chat_kind", 0}})},
        {"OnLoudSpeakerNotifyEx(5,6,tgt," + Gb("小明") + ",1.2.3.4.5.6,9.8.255,3,m," + Gb("喇叭") + ",c)"});
    row(5524,
        {Message(5524, {{"result", 0}, {"user_id", kOwnId}, {"target_id", 6}, {"gift_id", 101}, {"gift_name", "玫瑰"},
                        {"count", 3}, {"reserved1", 99}})},
        {"OnSendGiftResult(0,6,101," + Gb("玫瑰") + ",3)"});
    // The second of the five values moves to the end: 10, 20, 30, 40, 50 arrive as 10, 30, 40, 50,
    // 20. The two names are sent but do not appear in the call.
    row(5525,
        {Message(5525, {{"first_id", 1}, {"second_id", 2}, {"value", 3}, {"text", "txt"}, {"values", {10, 20, 30, 40, 50}},
                        {"name_a", "n1"}, {"name_b", "n2"}})},
        {"OnGiftPropUseNotify(1,2,3,txt,10,30,40,50,20)"});
    row(5528,
        {Message(5528, {{"sender_id", 1}, {"sender_name", "小明"}, {"target_id", 2}, {"target_name", "target"},
                        {"gift_id", 101}, {"gift_name", "玫瑰"}, {"passed_a", 7}, {"reserved_text", "r"},
                        {"passed_b", 8}, {"sender_marks", {1, 2, 3, 4, 5}}, {"target_marks", {6, 7, 8, 9, 10}}})},
        {"OnGiftNotifyLegacy(1," + Gb("小明") + ",1.2.3.4.5,2,target,6.7.8.9.10,101,7," + Gb("玫瑰") + ",8,-)"});
    row(5529, {Message(5529, {{"user_id", kOwnId}, {"balance", -5}})}, {"OnBalanceNotify(-5)"});
    // The six marks are split: the last five are passed as a block, 2.3.4.5.6, and the first
    // follows as an argument of its own, 1. This differs from 5451, which passes all six together.
    row(5530,
        {Message(5530, {{"sender_id", 5}, {"sender_name", "snd"}, {"target_id", 6}, {"target_name", "tgt"},
                        {"marks", {1, 2, 3, 4, 5, 6}}, {"mood", ""}, {"control", "c"}, {"content", "喇叭"},
                        {"inner_sender_id", 5}, {"inner_target_id", 0}, {"chat_kind", 0}})},
        {"OnLoudSpeakerNotify(5,snd,2.3.4.5.6,1," + Gb("喇叭") + ",c)"});
    row(5531, {Message(5531, {{"value", 4}})}, {"OnValueAddedState(4,)"});
    row(5535,
        {Message(5535, {{"pack_mark", 9}, {"user_id", 5}, {"user_name", "name"}, {"gift_id", 101}, {"reserved1", 0},
                        {"entries", {{{"award_count", 1}, {"award_times", 500}, {"points", 3}, {"reserved", 0}},
                                     {{"award_count", 2}, {"award_times", 10}, {"points", 4}, {"reserved", 7}}}}})},
        {"OnAwardBigSurprise(9,5,name,101,0,2)(1,500,3,0)(2,10,4,7)"});
    // Points are a 64-bit value; the wide id stands in as a number, 4294967298, that a 32-bit copy
    // would turn into 2.
    row(5536,
        {Message(5536, {{"user_id", 5}, {"user_name", "小明"}, {"gift_id", 101}, {"use_count", 3}, {"points", kWideId}})},
        {"OnFireworks(5," + Gb("小明") + ",101,3," + std::to_string(kWideId) + ")"});
    row(5537,
        {Message(5537, {{"pack_mark", 9}, {"user_id", 5}, {"user_name", "name"}, {"gift_id", 101}, {"max_times", 10},
                        {"entries", {{{"multiple", 2}, {"times", 3}}}}})},
        {"OnAwardPropInfo(9,5,name,101,10,1)(2,3)"});
    // count_b (1) is passed before count_a (2), behind pack_mark and pack_begin. The differing
    // numbers make a swap visible.
    row(5587,
        {Message(5587, {{"sender_id", 1}, {"target_id", 2}, {"gift_id", 101}, {"gift_name", "玫瑰"}, {"use_count", 10},
                        {"count_a", 2}, {"pack_mark", 7}, {"pack_begin", 8}, {"count_b", 1}, {"text_a", "a"},
                        {"text_b", "b"}, {"byte", 1}, {"note", "留言"}})},
        {"OnGiftNotify(1,2,101," + Gb("玫瑰") + ",10,7,8,1,2,a,b,1," + Gb("留言") + ")"});
    row(5588,
        {Message(5588, {{"user_id", 5}, {"user_name", "小明"}, {"gift_id", 101}, {"use_count", 3}, {"points", 1000},
                        {"note", "text"}})},
        {"OnFireworksEx(5," + Gb("小明") + ",101,3,1000,text)"});
    row(5589,
        {Message(5589, {{"sender_id", 1}, {"sender_name", "snd"}, {"target_id", 2}, {"target_name", "小明"},
                        {"gift_id", 101}, {"gift_name", "玫瑰"}, {"use_count", 10}, {"reserved_text", "r"},
                        {"passed", 8}, {"sender_marks", {1, 2, 3, 4, 5}}, {"target_marks", {6, 7, 8, 9, 10}},
                        {"note", "txt"}})},
        {"OnGiftNotifyList(1,snd,1.2.3.4.5,2," + Gb("小明") + ",6.7.8.9.10,101,10," + Gb("玫瑰") + ",8,txt)"});
    return rows;
}

// Checks the table and the kernel against each other in both directions. A type the kernel lists
// without a row fails inside the loop; a row whose type the kernel does not list is never erased
// and fails after it. Adding a received type therefore means adding a row in Rows().
TEST_F(RoomDispatchPeer, EveryReceivedTypeReachesItsSlotWithEveryArgument) {
    std::map<uint16_t, Row> rows = Rows();
    for (uint16_t type : CRoomKernel::ReceivedTypes()) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto row = rows.find(type);
        if (row == rows.end()) {
            ADD_FAILURE() << "no row for received type " << type;
            continue;
        }
        if (row->second.before)
            row->second.before(conn);
        // An EXPECT, so that one wrong type does not hide the results of the types after it.
        EXPECT_EQ(Deliver(conn, row->second.messages), row->second.calls);
        if (row->second.after)
            row->second.after(conn);
        // Comes last because the after hook lives inside the row; erasing also invalidates the
        // iterator. What is left when the loop ends was never dispatched.
        rows.erase(row);
    }
    for (const auto& [type, row] : rows)
        ADD_FAILURE() << "type " << type << " has a row but is not dispatched";
}

// 5590 records numbered from `first`, each with its peer level only.
json LevelRecords(int first, int count) {
    // Starts as an explicit array so that a count of 0 still gives an empty list and not a null
    // value.
    json records = json::array();
    for (int i = 0; i < count; ++i)
        records.push_back({{"user_id", first + i}, {"peer_level", 1}});
    return records;
}

// The calls that match LevelRecords with the same arguments. Each record is the id, level 1 and
// nine zeros, the last zero being the number of professions. LevelCalls(1000, 100) thus ends with
// user 1099, which leaves out the 101st record of that case, user 1100.
std::string LevelCalls(int first, int count) {
    std::string calls;
    for (int i = 0; i < count; ++i)
        calls.append("(").append(std::to_string(first + i)).append(",1,0,0,0,0,0,0,0,0,0)");
    return calls;
}

// A text of `bytes` bytes.
std::string T(size_t bytes, char c = 't') { return std::string(bytes, c); }

// Type and growth both rise with the index, so the expected call shows which entries were kept and
// in what order, not just how many.
json Professions(int count) {
    json professions = json::array();
    for (int i = 0; i < count; ++i)
        professions.push_back({{"type", i}, {"level", 1}, {"growth", 100 + i}});
    return professions;
}

// Three outcomes are told apart. A message that breaks a rule gives no call, a text that is cut
// gives a call with the shortened text, and a list whose count exceeds its bytes gives a call with
// zero records and none of those that were readable. The last differs by type: 5590 and 5591 make
// no call at all when the count does not fit.
TEST_F(RoomDispatchPeer, ConversionsCapsAndCountsThatDoNotFit) {
    // 25 bytes is more than the 20 a user name holds, and the 300 of the next name more than the
    // 255 of a gift name, so the calls below show where each text is cut.
    const std::string name25(25, 'n');
    const std::string name300(300, 'g');
    const struct {
        const char* what;
        std::vector<json> messages;
        // Empty where the message must be dropped without any callback.
        std::vector<std::string> calls;
    } cases[] = {
        // The rank rule.
        {"peer level 5, known", {Message(5540, {{"kind", 0}, {"known", 1}, {"user_id", 5}, {"level", 5}})},
         {"OnPeerNotify(5,5,0)"}},
        {"peer level 6", {Message(5540, {{"kind", 0}, {"user_id", 5}, {"level", 6}})}, {}},
        {"peer level 0", {Message(5540, {{"kind", 0}, {"user_id", 5}, {"level", 0}})}, {}},
        {"rank, value a set",
         {Message(5540, {{"kind", 1}, {"known", 0}, {"user_id", 5}, {"level", 3}, {"value_a", 2}, {"value_b", 9}})},
         {"OnUserRankNotify(5,3,9,1,0)"}},
        {"rank, value a 0",
         {Message(5540, {{"kind", 1}, {"known", 1}, {"user_id", 5}, {"level", 3}, {"value_a", 0}, {"value_b", 9}})},
         {"OnUserRankNotify(5,3,9,0,1)"}},
        {"seller", {Message(5540, {{"kind", 2}, {"known", 0}, {"user_id", 5}})}, {"OnSellerNotify(5,1)"}},
        {"rank kind 3", {Message(5540, {{"kind", 3}, {"user_id", 5}, {"level", 1}})}, {}},

        // Messages for another user.
        {"gift result of another user",
         {Message(5524, {{"result", 0}, {"user_id", 99}, {"target_id", 6}, {"gift_id", 1}, {"gift_name", "x"}})}, {}},
        {"balance of another user", {Message(5529, {{"user_id", 99}, {"balance", 5}})}, {}},
        {"general notice to another user",
         {Message(5384, {{"room_id", kRoom}, {"target_id", kOwnId}, {"inner_sender_id", 5}, {"inner_target_id", 99},
                         {"general_type", 7}, {"last_sender_id", 5}})},
         {}},
        {"microphone handed over, result 1",
         {Message(5419, {{"target_id", kOwnId}, {"operation", 3}, {"result", 1}, {"user_id", 5}})}, {}},

        // The broadcast rule.
        {"verification link up to the apostrophe",
         {Message(5360, {{"sender_id", 5}, {"text", std::string("请验证 ") + kVerifyPrefix + "a?b=1'>这里"}})},
         {std::string("OnChatVerifyCode(") + kVerifyPrefix + "a?b=1)"}},
        {"verification link to the end",
         {Message(5360, {{"sender_id", 5}, {"text", std::string(kVerifyPrefix) + "xy"}})},
         {std::string("OnChatVerifyCode(") + kVerifyPrefix + "xy)"}},

        // Every text at the largest its field holds: both sides agree on the field sizes.
        {"operation result text of 256 bytes",
         {Message(5362, {{"operator_id", kOwnId}, {"user_id", 9}, {"text", T(256)}})},
         {"OnOperateUserResult(9,0,0," + T(256) + ")"}},
        {"operation description of 256 bytes", {Message(5370, {{"operator_id", 1}, {"description", T(256)}})},
         {"OnUserBeOperated(1,0,0," + T(256) + ")"}},
        {"room property texts of 512, 512 and 128 bytes",
         {Message(5378, {{"operator_id", 1}, {"topic", T(512)}, {"salutatory", T(512, 's')}, {"extra_password", T(128, 'p')}}),
          Message(5379, {{"operator_id", 1}, {"topic", T(512)}, {"salutatory", T(512, 's')}})},
         {"OnRoomPropertyChanged(1," + T(512) + "," + T(512, 's') + "," + T(128, 'p') + ",0,1)",
          "OnRoomPropertyChanged(1," + T(512) + "," + T(512, 's') + ",null,0,0)"}},
        {"chat texts of 1025 bytes",
         {ChatLine(0, 5, 0, T(1025, 'm'), "", T(1025)), Message(5530, {{"sender_id", 5}, {"control", T(1025, 'c')}})},
         {"OnChatMessage(0,5,0," + T(1025, 'm') + ",," + T(1025) + ")",
          "OnLoudSpeakerNotify(5,,0.0.0.0.0,0,," + T(1025, 'c') + ")"}},
        {"broadcast of 512 bytes and its terminator", {Message(5360, {{"sender_id", 5}, {"text", T(512)}})},
         {"OnBroadcast(5," + T(512) + ",513)"}},
        {"room state data of 256 bytes", {Message(5410, {{"operator_id", 1}, {"property_type", 2}, {"data", Hex(T(256))}})},
         {"OnRoomStateChanged(1,2,0)"}},
        {"pair texts of 50, 40 and 100 bytes",
         {Message(5424, {{"title", T(50)}, {"pairs_b", {{{"name", T(40, 'n')}, {"text", T(100, 'x')}}}}})},
         {"OnPairLists(" + T(50) + ",0,1)(" + T(40, 'n') + "," + T(100, 'x') + ")"}},
        {"entering user with every text at its largest",
         {Message(5519, {{"user_id", 5}, {"nickname", T(20)}, {"text_a", T(60)}, {"text_b", T(40)}, {"text_c", T(100)},
                         {"text_d", T(15)}, {"attribute_b", 3}})},
         {"OnUserEnterRecord(5," + T(20) + ",0,0,0,3,1,0,0)"}},
        {"older user list with every text at its largest",
         {Message(5520, {{"users", {{{"user_id", 5}, {"nickname", T(20)}, {"text_a", T(60)}, {"text_b", T(40)},
                                     {"text_c", T(100)}, {"text_d", T(15)}, {"attribute_b", 3}},
                                    {{"user_id", 6}, {"attribute_b", 4}}}}})},
         {"OnUserList(2)(5," + T(20) + ",0,0,0,3,0,0,0)(6,6,0,0,0,4,0,0,0)"}},
        {"gift result name of 255 bytes",
         {Message(5524, {{"user_id", kOwnId}, {"target_id", 6}, {"gift_name", T(255)}, {"count", 1}})},
         {"OnSendGiftResult(0,6,0," + T(255) + ",1)"}},
        {"gift use texts of 255, 20 and 20 bytes",
         {Message(5525, {{"first_id", 1}, {"text", T(255)}, {"name_a", T(20)}, {"name_b", T(20)}, {"values", {1, 2, 3, 4, 5}}})},
         {"OnGiftPropUseNotify(1,0,0," + T(255) + ",1,3,4,5,2)"}},
        {"legacy gift notice unused text of 31 bytes",
         {Message(5528, {{"sender_id", 1}, {"gift_name", "g"}, {"reserved_text", T(31)}, {"passed_b", 4}})},
         {"OnGiftNotifyLegacy(1,,0.0.0.0.0,0,,0.0.0.0.0,0,0,g,4,-)"}},
        {"award and firework names of 20 bytes",
         {Message(5535, {{"user_id", 5}, {"user_name", T(20)}}), Message(5536, {{"user_id", 5}, {"user_name", T(20)}}),
          Message(5537, {{"user_id", 5}, {"user_name", T(20)}})},
         {"OnAwardBigSurprise(0,5," + T(20) + ",0,0,0)", "OnFireworks(5," + T(20) + ",0,0,0)",
          "OnAwardPropInfo(0,5," + T(20) + ",0,0,0)"}},
        {"named gift notice unused text of 30 bytes",
         {Message(5589, {{"sender_id", 1}, {"reserved_text", T(30)}, {"passed", 6}})},
         {"OnGiftNotifyList(1,,0.0.0.0.0,0,,0.0.0.0.0,0,0,,6,)"}},

        // Texts of the field serializer: the largest that fits, and one byte more.
        {"leave reason of 500 bytes", {Message(5382, {{"user_id", 5}, {"leave_type", 1}, {"reason", std::string(500, 'r')}})},
         {"OnUserLeave(5,1," + std::string(500, 'r') + ")"}},
        {"leave reason of 501 bytes",
         {Unchecked(Message(5382, {{"user_id", 5}, {"leave_type", 1}, {"reason", std::string(501, 'r')}}))}, {}},
        {"server name of 51 bytes",
         {Unchecked(Message(5541, {{"change_type", 1}, {"servers", {{{"name", std::string(51, 's')}, {"port", 1}}}}}))},
         {}},
        {"user info value of 200 bytes",
         {Message(5554, {{"user_id", 5}, {"entries", {{{"info_type", 1}, {"value", std::string(200, 'v')}}}}})},
         {"OnUserInfoChanged(5,1)(1," + std::string(200, 'v') + ")"}},
        {"user info value of 201 bytes",
         {Unchecked(Message(5554, {{"user_id", 5}, {"entries", {{{"info_type", 1}, {"value", std::string(201, 'v')}}}}}))},
         {}},
        {"firework name of 21 bytes",
         {Unchecked(Message(5536, {{"user_id", 5}, {"user_name", std::string(21, 'u')}, {"gift_id", 1}}))}, {}},
        {"nickname of 20 bytes, and one of none",
         {Message(5519, {{"user_id", 5}, {"nickname", std::string(20, 'k')}}),
          Message(5519, {{"user_id", -7}, {"nickname", ""}})},
         {"OnUserEnterRecord(5," + std::string(20, 'k') + ",0,0,0,0,1,0,0)", "OnUserEnterRecord(-7,-7,0,0,0,0,1,0,0)"}},

        // Texts and arrays of the Dp readers keep their first N.
        {"user list nickname of 25 bytes",
         {Unchecked(Message(5591, {{"last", 1}, {"users", {{{"user_id", 5}, {"nickname", name25}}}}}))},
         {"OnUserEnter(1,1)(5," + std::string(20, 'n') + ",0,0,0,0)"}},
        {"user list without users", {Message(5591, {{"last", 1}, {"users", json::array()}})}, {"OnUserEnter(0,1)"}},
        {"gift notice texts beyond their fields",
         {Unchecked(Message(5587, {{"sender_id", 1}, {"target_id", 2}, {"gift_id", 3}, {"gift_name", name300},
                                   {"text_a", name25}, {"text_b", "b"}, {"note", std::string(45, 't')}}))},
         {"OnGiftNotify(1,2,3," + name300.substr(0, 255) + ",0,0,0,0,0," + std::string(20, 'n') + ",b,0," +
          std::string(40, 't') + ")"}},
        {"named gift notice names beyond their fields",
         {Unchecked(Message(5589, {{"sender_id", 1}, {"sender_name", name25}, {"target_id", 2},
                                   {"target_name", std::string(21, 'm')}, {"gift_id", 3}, {"gift_name", "g"},
                                   {"note", std::string(41, 't')}}))},
         {"OnGiftNotifyList(1," + std::string(20, 'n') + ",0.0.0.0.0,2," + std::string(20, 'm') +
          ",0.0.0.0.0,3,0,g,0," + std::string(40, 't') + ")"}},
        {"firework text beyond its field",
         {Unchecked(Message(5588, {{"user_id", 5}, {"user_name", name25}, {"gift_id", 1}, {"note", std::string(50, 't')}}))},
         {"OnFireworksEx(5," + std::string(20, 'n') + ",1,0,0," + std::string(40, 't') + ")"}},
        {"17 professions keep 16",
         {Message(5590, {{"last", 1}, {"records", {{{"user_id", 5}, {"professions", Professions(17)}}}}})},
         {[] {
             // 17 professions are sent. The call must give 16 as the count and list types 0 to 15,
             // the last as (15,1,115); the count is the number kept, not the number sent.
             std::string call = "OnUserDataEx(1,1)(5,0,0,0,0,0,0,0,0,0,16)";
             for (int i = 0; i < 16; ++i)
                 call.append("(").append(std::to_string(i)).append(",1,").append(std::to_string(100 + i)).append(")");
             return call;
         }()}},
        {"101 level records keep 100", {Message(5590, {{"last", 1}, {"records", LevelRecords(1000, 101)}})},
         {std::string("OnUserDataEx(100,1)").append(LevelCalls(1000, 100))}},

        // Texts copied into the application's records keep their first 20 bytes.
        {"legacy gift names of 23 bytes",
         {Message(5528, {{"sender_id", 1}, {"sender_name", std::string(23, 'a')}, {"target_id", 2},
                         {"target_name", std::string(23, 'b')}, {"gift_id", 3}, {"gift_name", std::string(255, 'g')}})},
         {"OnGiftNotifyLegacy(1," + std::string(20, 'a') + ",0.0.0.0.0,2," + std::string(20, 'b') + ",0.0.0.0.0,3,0," +
          std::string(255, 'g') + ",0,-)"}},
        {"loudspeaker names of 20 bytes, content and control of 1024",
         {Message(5530, {{"sender_id", 5}, {"sender_name", std::string(20, 'a')}, {"target_name", std::string(20, 'b')},
                         {"control", std::string(1024, 'c')},
                         {"content", std::string(1024, 't')}})},
         {"OnLoudSpeakerNotify(5," + std::string(20, 'a') + ",0.0.0.0.0,0," + std::string(1024, 't') + "," +
          std::string(1024, 'c') + ")"}},
        {"loudspeaker run of 256 bytes",
         {Message(5451, {{"sender_id", 5}, {"run", std::string(512, '7')}, {"content", "c"}})},
         {"OnLoudSpeakerNotifyEx(5,0,,,0.0.0.0.0.0," + [] {
              // The run is sent as 512 hex digits 7, which are 256 bytes of 0x77, and 0x77 is 119
              // in decimal. The expected text is therefore 119 written 256 times with dots
              // between, and the length argument 256. One byte more, in the next case, drops the
              // message.
              std::string run;
              for (int i = 0; i < 256; ++i)
                  run.append(i ? ".119" : "119");
              return run;
          }() + ",256,,c,)"}},
        {"loudspeaker run of 257 bytes",
         {Unchecked(Message(5451, {{"sender_id", 5}, {"run", std::string(514, '7')}, {"content", "c"}}))}, {}},
        {"general notice data of 1025 bytes",
         {Message(5384, {{"target_id", kOwnId}, {"inner_sender_id", 5}, {"inner_target_id", kOwnId},
                         {"general_type", 1}, {"data", std::string(2050, 'd')}})},
         {"OnUserGeneralInfo(5,1)"}},
        {"general notice data of 1026 bytes",
         {Unchecked(Message(5384, {{"target_id", kOwnId}, {"inner_sender_id", 5}, {"inner_target_id", kOwnId},
                                   {"general_type", 1}, {"data", std::string(2052, 'd')}}))},
         {}},
        {"speaker with video only",
         {Message(5415, {{"speakers", {{{"destination_id", 1}, {"mic_index", 3}, {"speaker_id", 9}, {"has_audio", 0},
                                         {"has_video", 1}, {"video", kVideo}}}}})},
         {"OnSpeakerList(1)(1,9,3,0,1,0,0,0,0,0,0,7,15,320,240,24,1002)"}},
        {"user list extras of every kind",
         {Message(5591, {{"last", 1},
                         {"kinds", {0, 1, 2, 3, 4, 5, 6, 7}},
                         {"users", {{{"user_id", 5}, {"nickname", "a"}, {"power", 2},
                                     {"extras", {1, 2, 3, 4, "abcdef", 0, 0, 0}}},
                                    {{"user_id", 6}, {"nickname", "b"}, {"power", 3},
                                     {"extras", {1, 2, 3, 4, "", 0, 0, 0}}}}}})},
         {"OnUserEnter(2,1)(5,a,0,0,0,2)(6,b,0,0,0,3)"}},
        {"user list stops at a record longer than its fields",
         {Message(5591, {{"last", 1},
                         {"kinds", {2}},
                         {"users", {{{"user_id", 5}, {"nickname", "a"}, {"extras", {7}}},
                                    {{"user_id", 6}, {"nickname", "b"}, {"extras", {7}}, {"padding", "ff"}},
                                    {{"user_id", 7}, {"nickname", "c"}, {"extras", {7}}}}}})},
         {"OnUserEnter(1,1)(5,a,0,0,0,0)"}},
        {"level records with tags the client does not know",
         {Message(5590, {{"last", 0},
                         {"records", {{{"user_id", 5}, {"peer_level", 2}, {"tags", "02aabbccdd5c03000000616263"}},
                                      {{"user_id", 6}, {"seller", 1}, {"tags", "0501ffff"}}}}})},
         {"OnUserDataEx(2,0)(5,2,0,0,0,0,0,0,0,0,0)(6,0,0,1,0,0,0,0,0,0,0)"}},
        {"gift notice with an extension block",
         {Message(5587, {{"sender_id", 1}, {"target_id", 2}, {"gift_id", 3}, {"gift_name", "g"},
                         {"extension", "0500ff0403000000616263"}})},
         {"OnGiftNotify(1,2,3,g,0,0,0,0,0,,,0,)"}},
        {"firework extension value beyond the body",
         {Message(5588, {{"user_id", 5}, {"user_name", "n"}, {"extension", "04ff000000"}})}, {}},

        // Counts far beyond the body.
        {"user list of four billion users", {Message(5591, {{"last", 1}, {"count", 4000000000u}, {"users", json::array()}})},
         {}},
        {"level list of four billion records",
         {Message(5590, {{"last", 1}, {"count", 4000000000u}, {"records", json::array()}})}, {}},
        {"microphone list of 65535", {Message(5413, {{"count", 65535}, {"mics", json::array()}})}, {"OnMicList(0)"}},
        {"older user list of 65535", {Message(5520, {{"count", 65535}, {"users", json::array()}})}, {"OnUserList(0)"}},
        {"award of two billion entries",
         {Message(5535, {{"pack_mark", 1}, {"user_id", 5}, {"user_name", "n"}, {"gift_id", 2}, {"count", 0x7FFFFFFF},
                         {"entries", json::array()}})},
         {"OnAwardBigSurprise(1,5,n,2,0,0)"}},

        // Counts that do not fit the bytes that follow.
        {"user list count beyond its users",
         {Message(5520, {{"count", 1000}, {"users", {{{"user_id", 5}, {"nickname", "five"}}}}})}, {"OnUserList(0)"}},
        {"queue count beyond its users", {Message(5348, {{"count", 3}, {"users", {{{"user_id", 11}}}}})},
         {"OnMicOrderList(0)"}},
        {"black list count beyond its entries",
         {Message(5386, {{"user_id", kOwnId}, {"count", 2}, {"entries", {{{"user_id", 3}}}}})}, {"OnBlackList(0)"}},
        {"negative black ip list count",
         {Message(5388, {{"user_id", kOwnId}, {"count", -1}, {"entries", json::array()}})}, {"OnBlackIPList(0)"}},
        {"server count beyond its servers",
         {Message(5541, {{"change_type", 1}, {"count", 2}, {"servers", {{{"name", "a"}, {"port", 1}}}}})},
         {"OnAVSChanged(1,0)"}},
        {"info count beyond its entries",
         {Message(5554, {{"user_id", 5}, {"count", 3}, {"entries", {{{"info_type", 1}, {"value", "v"}}}}})},
         {"OnUserInfoChanged(5,0)"}},
        {"pair count beyond its pairs",
         {Message(5424, {{"title", "t"}, {"count_a", 5}, {"pairs_a", {{{"name", "a"}, {"text", "b"}}}}})},
         {"OnPairLists(t,0,0)"}},
        {"award count beyond its entries",
         {Message(5535, {{"pack_mark", 1}, {"user_id", 5}, {"user_name", "n"}, {"gift_id", 2}, {"count", 3},
                         {"entries", {{{"award_count", 1}, {"award_times", 500}}}}})},
         {"OnAwardBigSurprise(1,5,n,2,0,0)"}},
        {"award detail count beyond its entries",
         {Message(5537, {{"pack_mark", 1}, {"user_id", 5}, {"user_name", "n"}, {"gift_id", 2}, {"count", 1000},
                         {"entries", json::array()}})},
         {"OnAwardPropInfo(1,5,n,2,0,0)"}},
        {"speaker count beyond its speakers",
         {Message(5415, {{"count", 4}, {"speakers", {{{"destination_id", 1}, {"speaker_id", 0}}}}})},
         {"OnSpeakerList(0)"}},
        {"level record count beyond its records",
         {Message(5590, {{"last", 1}, {"count", 3}, {"records", LevelRecords(1, 1)}})}, {}},
        {"user list count beyond its users (Dp)",
         {Message(5591, {{"last", 1}, {"count", 2}, {"users", {{{"user_id", 5}, {"nickname", "a"}}}}})}, {}},
        {"chat inner length short of its texts",
         {Message(5383, {{"room_id", kRoom}, {"inner_length", 22}, {"mood", "abc"}, {"content", "x"},
                         {"inner_sender_id", 5}})},
         {}},
        {"loudspeaker run longer than its bytes",
         {Message(5451, {{"sender_id", 5}, {"run_length", 200}, {"run", "01"}, {"content", "c"}})}, {}},
    };
    // The cases run one after another on the same connection, so each also shows that the messages
    // before it, broken ones included, left the session usable. A failure names its case and the
    // loop goes on.
    for (const auto& c : cases)
        EXPECT_EQ(Deliver(conn, c.messages), c.calls) << c.what;
}

// A recorded call split into its slot's arguments and the records that follow them:
// "OnX(1,2)(a,b)" gives {"OnX", {{"1","2"}, {"a","b"}}}.
struct SplitCall {
    std::string slot;
    // groups[0] holds the slot's own arguments and the records start at groups[1]. Values stay
    // strings, exactly as recorded.
    std::vector<std::vector<std::string>> groups;
};

// Splits on plain commas and parentheses without any escaping. A text argument that contains one
// of them is split as well, which shifts the indexes of the arguments behind it, so use this only
// where the texts are known.
SplitCall Split(const std::string& call) {
    SplitCall split;
    const size_t open = call.find('(');
    // Without a parenthesis, open is npos: the whole call becomes the slot name, the loop does not
    // run and groups stays empty.
    split.slot = call.substr(0, open);
    // at stands on an opening parenthesis at the start of each round. For "OnX(1,2)(a,b)" it is 3,
    // the closing one is at 7, the text between is "1,2", and at moves to 8, where the next group
    // opens.
    for (size_t at = open; at != std::string::npos && at < call.size();) {
        const size_t close = call.find(')', at);
        if (close == std::string::npos)
            break;
        std::vector<std::string> args;
        const std::string inside = call.substr(at + 1, close - at - 1);
        // Ends from inside, after the last argument is stored, so an empty group "()" still gives
        // one empty string and a trailing comma gives an empty last argument: "4," becomes "4" and
        // "".
        for (size_t from = 0;;) {
            const size_t comma = inside.find(',', from);
            // Without another comma the length is npos - from, which is far beyond the end; substr
            // then simply takes the rest of the group.
            args.push_back(inside.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        split.groups.push_back(args);
        at = close + 1;
    }
    return split;
}

// The scripted room's verification link starts with the address the settings list gives.
RoomKernelSettings WithScriptedRoomsLink() {
    RoomKernelSettings settings;
    // Must match the start of the link that the scripted server broadcasts. Otherwise that step
    // would not be recognised as a verification link, and the list of slots in the test would not
    // match.
    settings.verifyLinkPrefix = "http://client.lumora.example/identify/";
    return settings;
}

// Has no SetUp of its own, unlike RoomDispatchPeer: the script has to be switched on before the
// room is entered, so the test enters it itself.
class ScriptedRoomPeer : public RoomSessionTest {
protected:
    ScriptedRoomPeer() : RoomSessionTest(WithScriptedRoomsLink()) {}
};

TEST_F(ScriptedRoomPeer, TheScriptedRoomReachesTheApplication) {
    // Has to come before EnterAndAgree, because the script plays to a client as it enters the
    // room.
    Post("/chatroom/autoplay", {{"on", true}});
    EnterAndAgree(kRoom);
    // The login, then one call per scripted step.
    ASSERT_TRUE(Await([&] { return process.Calls().size() >= 19; }));
    // The wait above is satisfied by 19 calls or more. After Mark the calls are read again and the
    // number compared exactly, so a surplus call is noticed too.
    Mark();
    const std::vector<std::string> calls = process.Calls();
    ASSERT_EQ(calls.size(), 19u);
    // The application must be prepared for this: its callbacks run on the kernel's network thread,
    // not on the thread that entered the room.
    for (const auto& thread : process.Threads())
        EXPECT_EQ(thread, "NetWorkThread");

    std::vector<SplitCall> steps;
    // Skips calls[0], which belongs to the login. From here on steps[i] is calls[i + 1], which is
    // why the checks below use calls[5] for step 4 and calls[15] for step 14.
    for (size_t i = 1; i < calls.size(); ++i)
        steps.push_back(Split(calls[i]));
    std::vector<std::string> slots;
    for (const auto& step : steps)
        slots.push_back(step.slot);
    // The order matters as much as the names, since every check below picks its step by position.
    // A new scripted step shifts those positions and changes the expected count of 19.
    EXPECT_EQ(slots, (std::vector<std::string>{"OnUserEnter", "OnUserDataEx", "OnMicList", "OnSpeakerList",
                                               "OnMicOrderList", "OnUserEnterRecord", "OnChatMessage", "OnChatMessage",
                                               "OnFlowers", "OnGiftNotify", "OnGiftNotifyList", "OnFireworks",
                                               "OnFireworksEx", "OnLoudSpeakerNotify", "OnBalanceNotify",
                                               "OnUserLeave", "OnChatVerifyCode", "OnBroadcast"}));
    if (slots.size() != 18)
        return;

    // The users, and the levels of users in the room.
    const auto& users = steps[0].groups;
    // One group for the arguments and four for the users. Being an ASSERT, it protects the
    // indexing in the loop below.
    ASSERT_EQ(users.size(), 5u);
    // Four users, with the last flag set, so the whole list came in one call.
    EXPECT_EQ(users[0], (std::vector<std::string>{"4", "1"}));
    const std::vector<std::pair<std::string, std::string>> expectedUsers = {
        {"88", "tester"}, {"10001", "Anchor Lin"}, {"10002", Gb("小明")}, {"10003", "Fan Three"}};
    // Collected from the received list, not from the expected one. The levels, gifts and fireworks
    // further down must refer to these ids.
    std::vector<std::string> userIds;
    for (size_t i = 0; i < expectedUsers.size(); ++i) {
        ASSERT_EQ(users[1 + i].size(), 6u);
        EXPECT_EQ(std::make_pair(users[1 + i][0], users[1 + i][1]), expectedUsers[i]);
        userIds.push_back(users[1 + i][0]);
    }
    const auto& levels = steps[1].groups;
    ASSERT_FALSE(levels.empty());
    const int levelCount = std::stoi(levels[0][0]);
    EXPECT_GE(levelCount, 1);
    for (const auto& group : levels) {
        // The size tells the groups apart: a user record has eleven values, a profession three,
        // and the leading group with the count and last flag two. Only the first value of a user
        // record is a user id.
        if (group.size() == 11) {  // a user record (profession entries have three values)
            EXPECT_NE(std::find(userIds.begin(), userIds.end(), group[0]), userIds.end()) << group[0];
        }
    }

    // Microphones: 0 with audio and video, 1 with audio only, 2 empty; the speaker on
    // microphone 0 announces the same formats.
    const auto& mics = steps[2].groups;
    // The count and three microphones, so microphone n is mics[n + 1].
    ASSERT_EQ(mics.size(), 4u);
    EXPECT_EQ(mics[0][0], "3");
    EXPECT_EQ(mics[1][0], "0");
    EXPECT_EQ(mics[1][1], "1") << "microphone 0 has video";
    // Index 2 is the audio codec and index 1 the video flag, in the order described for row 5413.
    // There is no separate audio flag, so a codec other than 0 is taken as audio being present.
    EXPECT_NE(mics[1][2], "0") << "microphone 0 has audio";
    EXPECT_EQ(mics[2][0], "1");
    EXPECT_EQ(mics[2][1], "0") << "microphone 1 has no video";
    EXPECT_NE(mics[2][2], "0") << "microphone 1 has audio";
    // The same shape as the kind 2 record in Rows(): the index and then only zeros.
    EXPECT_EQ(mics[3], (std::vector<std::string>{"2", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    const auto& speakers = steps[3].groups;
    std::vector<std::string> speaker;
    // Starts at 1 because the first group holds just the count; reading its index 1 would go past
    // its end.
    for (size_t i = 1; i < speakers.size(); ++i) {
        if (speakers[i][1] == "10001")
            speaker = speakers[i];
    }
    // Also fails when no speaker 10001 was found, since the vector is then empty, and so guards
    // the indexing below. calls[4] is the speaker list.
    ASSERT_EQ(speaker.size(), 17u) << calls[4];
    EXPECT_EQ(speaker[2], "0") << "on microphone 0";
    EXPECT_EQ(speaker[3], "1");
    EXPECT_EQ(speaker[4], "1");
    // Audio codec, rate, kbit/s, channels, bits; video codec and frames per second.
    EXPECT_EQ(std::vector<std::string>(speaker.begin() + 5, speaker.begin() + 10),
              std::vector<std::string>(mics[1].begin() + 2, mics[1].begin() + 7));
    // The ranges skip speaker[10], the audio channel id, which the microphone list does not have.
    // The size, bit count and video channel id from speaker[13] on have no counterpart either and
    // are not compared.
    EXPECT_EQ(std::vector<std::string>(speaker.begin() + 11, speaker.begin() + 13),
              std::vector<std::string>(mics[1].begin() + 7, mics[1].begin() + 9));

    EXPECT_EQ(calls[5], "OnMicOrderList(1)(10002)");
    // 10004 enters only now and is not in userIds. The same user leaves again in step 15.
    EXPECT_EQ(steps[5].groups[0][0], "10004");
    EXPECT_EQ(steps[5].groups[0][1], "Newcomer");

    // A public line from 10001 and a whisper from 10002 to the own user.
    const auto& line = steps[6].groups[0];
    // Chat arguments are kind, sender, target, mood, control and content, so index 5 is the
    // content. Kind 0 is a line to the room, any other kind a whisper.
    EXPECT_EQ(line[0], "0");
    EXPECT_EQ(line[1], "10001");
    EXPECT_FALSE(line[5].empty());
    const auto& whisper = steps[7].groups[0];
    EXPECT_NE(whisper[0], "0");
    EXPECT_EQ(whisper[1], "10002");
    EXPECT_EQ(whisper[2], "88");
    EXPECT_FALSE(whisper[5].empty());

    // Flowers, gifts, fireworks and the loudspeaker come from users of the room.
    for (size_t step : {8u, 9u, 10u, 11u, 12u, 13u}) {
        // In all six of these calls the first argument is the id of the user who sent the item or
        // set it off. Some also have a target, which is not checked here.
        EXPECT_NE(std::find(userIds.begin(), userIds.end(), steps[step].groups[0][0]), userIds.end()) << calls[1 + step];
    }
    EXPECT_EQ(calls[15], "OnBalanceNotify(9800)");
    EXPECT_EQ(steps[15].groups[0][0], "10004");
    // The link alone, up to its closing apostrophe; the plain broadcast as sent.
    EXPECT_EQ(steps[16].groups[0][0], "http://client.lumora.example/identify/?uid=" + std::to_string(kOwnId));
    // The plain broadcast does not contain the prefix and so arrives through OnBroadcast, with its
    // sender. This shows that setting a prefix leaves ordinary broadcasts alone.
    EXPECT_EQ(steps[17].groups[0][0], "10001");
    EXPECT_EQ(steps[17].groups[0][1], "Show starts at eight");
}

}  // namespace
