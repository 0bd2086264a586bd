// The room operations of the application, as the simulated chat-room server receives and
// decodes them; and the requests that must never reach it.
#include "tests/integration-room/RoomSessionFixture.h"

#include <functional>
#include <string>
#include <vector>

using namespace room_integration;

namespace {

// The first room number. Tests that need another room count up from it, to 92 and 93.
constexpr int kRoom = 91;

// One operation: the request, and the message the server must decode from it (fields as
// the server names them).
struct Operation {
    const char* what;
    // Runs later than the table is built, when a test calls it: 1 means accepted, 0 refused.
    // Whatever it points to must therefore outlive Operations().
    std::function<int()> request;
    int type;
    // Compared as one whole object, so a field the server decodes and the row leaves out fails
    // just as a wrong value does.
    json fields;
};

// Uses the vector's (size, value) constructor: Marks(6) is an array of six zeros.
json Marks(int count) { return json(std::vector<int>(size_t(count), 0)); }

// The byte counts are passed apart from the texts because the texts here are UTF-8 while the
// counts are of GB18030 bytes: "开心" is 6 bytes in this file and 4 on the wire. The public chat
// line below thus has an inner length of 21 + 4 + 0 + 6 = 31, and the whisper 21 + 0 + 10 + 1 =
// 32.
json Chat(int kind, int64_t target, const std::string& mood, const std::string& control, const std::string& content,
          size_t moodBytes, size_t controlBytes, size_t contentBytes) {
    // The target stands in the message twice, and the two differ for kind 0: a public line to 6
    // has 0 in target_id and 6 in inner_target_id. For other kinds both hold the target.
    return {{"room_id", kRoom},
            {"target_id", kind ? target : 0},
            {"inner_length", 21 + moodBytes + controlBytes + contentBytes},
            {"mood_length", moodBytes},
            {"mood", mood},
            {"control_length", controlBytes},
            {"control", control},
            {"content", content},
            {"inner_sender_id", kOwnId},
            {"inner_target_id", target},
            {"chat_kind", kind},
            {"last_sender_id", kOwnId}};
}

// Content comes before control here, in the texts and in the byte counts alike, the reverse of
// Chat(). Swapped counts would leave the inner length right and control_length wrong. "喇叭" with
// "c" gives 21 + 4 + 1 = 26.
json Loudspeaker(const std::string& content, const std::string& control, size_t contentBytes, size_t controlBytes) {
    return {{"sender_id", kOwnId},
            {"sender_name", ""},
            {"target_id", 0},
            {"target_name", ""},
            {"marks", Marks(6)},
            {"inner_length", 21 + contentBytes + controlBytes},
            {"mood_length", 0},
            {"mood", ""},
            {"control_length", controlBytes},
            {"control", control},
            {"content", content},
            {"inner_sender_id", kOwnId},
            {"inner_target_id", 0},
            {"chat_kind", 0}};
}

// Holds the structures and texts that the requests use. The lambdas capture `this` and read them
// only when called, so these have to be members or statics and not locals of Operations().
class RoomOperationsPeer : public RoomSessionTest {
protected:
    // Every operation of the three request interfaces, with texts in GB18030 and at and
    // beyond the capacity of their fields (cut to it, never left out).
    std::vector<Operation> Operations();

    // Runs `operation` and checks the one message it put on the wire, field by field and
    // byte for byte against the server's own encoding of the expected fields.
    void Check(int conn, const Operation& operation);

    // Zeroed until Operations() fills them from the strings below; a request that uses them means
    // something only after that call.
    RKN_STRU_USER_INFO_CHG_ITEM infoEntries[2] = {};
    RKN_STRU_USER_INFO_CHG_ITEM longEntry[1] = {};
    RKN_STRU_SPEAKER_INFO fullSpeaker{};
    RKN_STRU_SPEAKER_INFO audioSpeaker{};
    RKN_STRU_SPEAKER_INFO emptySpeaker{};
    // These are already in GB18030, the form the requests take; the expected fields spell the same
    // words in UTF-8.
    std::string sign = Gb("签名");
    std::string mood = Gb("心情");
    std::string happy = Gb("开心");
    std::string hello = Gb("大家好");
    std::string rose = Gb("玫瑰");
    std::string loud = Gb("喇叭");
};

// Each call fills the members with the same values again and returns a new table, so a test may
// call it at every stage. Nothing is sent here; the caller runs the rows.
std::vector<Operation> RoomOperationsPeer::Operations() {
    infoEntries[0] = {1, sign.c_str()};
    infoEntries[1] = {2, mood.c_str()};
    // Static, because longEntry is used after this function has returned. Its 250 bytes are more
    // than the 200 an entry's value can carry, and the row expects the first 200.
    static const std::string value250(250, 'v');
    longEntry[0] = {3, value250.c_str()};
    // The order is destination, speaker, microphone index, the audio and video flags, then the two
    // formats. The decoded message names the microphone before the speaker, so the order here is
    // not that of the expected fields.
    fullSpeaker = {3, kOwnId, 1, 1, 1, {4, 44100, 64, 2, 16, 1001}, {7, 15, 320, 240, 24, 1002}};
    // With the video flag at 0 the expected message ends at has_video and has no video object.
    audioSpeaker = {3, kOwnId, 2, 1, 0, {4, 22050, 32, 1, 16, 7}, {}};
    // Flags and formats are filled in although the speaker is 0. The row expects the message to
    // end at speaker_id, so a flag or format that still went out would show as an extra field.
    emptySpeaker = {3, 0, 1, 1, 1, {4, 44100, 64, 2, 16, 1001}, {7, 15, 320, 240, 24, 1002}};
    const json audio = {{"codec", 4}, {"sample_rate", 44100}, {"kbps", 64}, {"channels", 2}, {"bits", 16}, {"channel_id", 1001}};
    const json video = {{"codec", 7}, {"fps", 15}, {"width", 320}, {"height", 240}, {"bit_count", 24}, {"channel_id", 1002}};

    // Static, so the lambdas can name them without a capture and still find them when the rows
    // run. The sizes sit at or past the fields' capacities: 1024 and 1025 against 1024, 512 and
    // 600 against 512, 200 against 128, 300 against 256 for a reason and 255 for a gift name, 50
    // against 40 for a note.
    static const std::string m1024(1024, 'm'), c1025(1025, 'c'), b600(600, 'b'), r300(300, 'r'), t600(600, 't'),
        s512(512, 's'), p200(200, 'p'), g300(300, 'g'), n50(50, 'n'), l1100(1100, 'l'), k1024(1024, 'k');

    // A broadcast's length counts one byte more than its text: 6 + 1 = 7 for "大家好", and 512 + 1 =
    // 513 once 600 bytes are cut. A null text is expected to arrive as an empty one, as in the row
    // without a reason. Negative ids and values must come back negative. Numbers such as 0x0103
    // have two different bytes, so a lost or swapped byte would read as another number.
    return {
        // Base.
        {"flowers", [this] { return base->SendFlowers(6, 3); }, 5408,
         {{"room_id", 0}, {"target_id", 6}, {"sender_id", kOwnId}, {"reserved", 0}, {"flower_index", 3}}},
        {"public chat line", [this] { return base->SendChatData(0, 6, happy.c_str(), "", hello.c_str()); }, 5383,
         Chat(0, 6, "开心", "", "大家好", 4, 0, 6)},
        {"whisper", [this] { return base->SendChatData(2, 6, "", "ff:,B,0,0|", "x"); }, 5383,
         Chat(2, 6, "", "ff:,B,0,0|", "x", 0, 10, 1)},
        {"chat texts at and beyond 1024 bytes",
         [this] { return base->SendChatData(1, 6, m1024.c_str(), nullptr, c1025.c_str()); }, 5383,
         Chat(1, 6, m1024, "", c1025.substr(0, 1024), 1024, 0, 1024)},
        {"hidden state", [this] { return base->ChangeUserState(1); }, 5363,
         {{"user_id", kOwnId}, {"state_kind", 1}, {"value", 1}}},
        {"operate on user", [this] { return base->OperateOnUser(2, 9, 30, Gb("刷屏").c_str()); }, 5551,
         {{"operator_id", kOwnId}, {"operation", 2}, {"user_id", 9}, {"parameter", 30}, {"reason", "刷屏"}}},
        {"operate without reason", [this] { return base->OperateOnUser(5, -9, -30, nullptr); }, 5551,
         {{"operator_id", kOwnId}, {"operation", 5}, {"user_id", -9}, {"parameter", -30}, {"reason", ""}}},
        {"operate with a reason beyond 256 bytes", [this] { return base->OperateOnUser(2, 9, 0, r300.c_str()); }, 5551,
         {{"operator_id", kOwnId}, {"operation", 2}, {"user_id", 9}, {"parameter", 0}, {"reason", r300.substr(0, 256)}}},
        {"black list", [this] { return base->QueryBlackList(); }, 5385, {{"user_id", kOwnId}}},
        {"black ip list", [this] { return base->QueryBlackIPList(); }, 5387, {{"user_id", kOwnId}}},
        {"hall state", [this] { return base->ChangeHallState(4, -1); }, 5410,
         {{"operator_id", kOwnId}, {"room_id", kRoom}, {"property_type", 4}, {"value", -1}, {"length", 0}, {"data", ""}}},
        {"broadcast", [this] { return base->Broadcast(hello.c_str()); }, 5360,
         {{"sender_id", kOwnId}, {"length", 7}, {"text", "大家好"}}},
        {"broadcast beyond 512 bytes", [this] { return base->Broadcast(b600.c_str()); }, 5360,
         {{"sender_id", kOwnId}, {"length", 513}, {"text", b600.substr(0, 512)}}},
        {"room property", [this] { return base->ChangeRoomProperty(1, Gb("密码").c_str(), Gb("主题").c_str(), Gb("欢迎").c_str()); },
         5377,
         {{"operator_id", kOwnId}, {"topic", "主题"}, {"salutatory", "欢迎"}, {"extra_password", "密码"}, {"locked", 1}}},
        {"room property texts at and beyond their fields",
         [this] { return base->ChangeRoomProperty(0, p200.c_str(), t600.c_str(), s512.c_str()); }, 5377,
         {{"operator_id", kOwnId},
          {"topic", t600.substr(0, 512)},
          {"salutatory", s512},
          {"extra_password", p200.substr(0, 128)},
          {"locked", 0}}},
        {"general notice", [this] { return base->SendGeneralPack(6, 7); }, 5384,
         {{"room_id", kRoom},
          {"target_id", 6},
          {"inner_length", 18},
          {"inner_sender_id", kOwnId},
          {"inner_target_id", 6},
          {"general_type", 7},
          {"data", ""},
          {"last_sender_id", kOwnId}}},
        {"user info", [this] { return base->ChangeUserInfo(infoEntries, 2); }, 5554,
         {{"user_id", kOwnId},
          {"count", 2},
          {"entries", {{{"info_type", 1}, {"value", "签名"}}, {{"info_type", 2}, {"value", "心情"}}}}}},
        {"empty user info", [this] { return base->ChangeUserInfo(nullptr, 0); }, 5554,
         {{"user_id", kOwnId}, {"count", 0}, {"entries", json::array()}}},
        {"user info beyond 200 bytes", [this] { return base->ChangeUserInfo(longEntry, 1); }, 5554,
         {{"user_id", kOwnId}, {"count", 1}, {"entries", {{{"info_type", 3}, {"value", value250.substr(0, 200)}}}}}},

        // Media.
        {"apply microphone", [this] { return media->ApplyMicrophone(); }, 5340, {{"user_id", kOwnId}}},
        {"manage microphone", [this] { return media->ManageMicrophone(0x0103, 9, 1); }, 5418,
         {{"user_id", kOwnId}, {"operation", 0x0103}, {"target_id", 9}, {"value", 1}}},
        {"insert into microphone", [this] { return media->InsertIntoMicrophone(9, 2); }, 5355,
         {{"user_id", kOwnId}, {"target_id", 9}, {"mic_index", 2}}},
        {"stop speaking", [this] { return media->StopSpeak(); }, 5347, {{"user_id", kOwnId}}},
        {"microphone time limit", [this] { return media->ChangeMicTimeLimit(5, 6); }, 5353,
         {{"user_id", kOwnId}, {"value_a", 5}, {"value_b", 6}}},
        {"microphone state", [this] { return media->ControlMicState(1, 0x0203, 0x0100); }, 5420,
         {{"user_id", kOwnId}, {"mic_index", 1}, {"control_type", 0x0203}, {"state", 0x0100}}},
        {"receive state", [this] { return media->ChangeRecvState(1, 2, 3); }, 5421,
         {{"user_id", kOwnId}, {"value_a", 1}, {"value_b", 2}, {"value_c", 3}}},
        {"user state query carries only the asked user", [this] { return media->QueryUserState(9); }, 5411,
         {{"user_id", 9}}},
        {"user state", [this] { return media->ChangeUserState390(0x0102, 5); }, 5403,
         {{"user_id", kOwnId}, {"value_a", 0x0102}, {"value_b", 5}}},
        {"speaker with both formats", [this] { return media->SendSpeakerInfoList(&fullSpeaker); }, 5415,
         {{"count", 1},
          {"speakers",
           {{{"destination_id", 3}, {"mic_index", 1}, {"speaker_id", kOwnId}, {"has_audio", 1}, {"audio", audio},
             {"has_video", 1}, {"video", video}}}}}},
        {"speaker with audio only", [this] { return media->SendSpeakerInfoList(&audioSpeaker); }, 5415,
         {{"count", 1},
          {"speakers",
           {{{"destination_id", 3},
             {"mic_index", 2},
             {"speaker_id", kOwnId},
             {"has_audio", 1},
             {"audio", {{"codec", 4}, {"sample_rate", 22050}, {"kbps", 32}, {"channels", 1}, {"bits", 16}, {"channel_id", 7}}},
             {"has_video", 0}}}}}},
        {"microphone without speaker", [this] { return media->SendSpeakerInfoList(&emptySpeaker); }, 5415,
         {{"count", 1}, {"speakers", {{{"destination_id", 3}, {"mic_index", 1}, {"speaker_id", 0}}}}}},
        {"voice chat request", [this] { return media->RequestVoiceChat(9); }, 5330,
         {{"requester_id", kOwnId}, {"target_id", 9}}},
        {"voice chat answer", [this] { return media->AnswerVoiceChat(9); }, 5331,
         {{"user_id", kOwnId}, {"requester_id", 9}}},
        {"voice chat stop", [this] { return media->StopVoiceChat(9); }, 5333, {{"first_id", kOwnId}, {"second_id", 9}}},
        {"media server change", [this] { return media->ChangeUserAVS(-7, 8); }, 5542,
         {{"user_id", kOwnId}, {"value_a", -7}, {"value_b", 8}}},

        // Value-added.
        {"older gift", [this] { return valueAdded->UseGiftProp(6, 101, rose.c_str(), 3); }, 5523,
         {{"user_id", kOwnId}, {"target_id", 6}, {"gift_id", 101}, {"gift_name", "玫瑰"}, {"count", 3}}},
        {"older gift with a name beyond 255 bytes", [this] { return valueAdded->UseGiftProp(6, 101, g300.c_str(), 1); },
         5523, {{"user_id", kOwnId}, {"target_id", 6}, {"gift_id", 101}, {"gift_name", g300.substr(0, 255)}, {"count", 1}}},
        {"gift", [this] { return valueAdded->UseGiftPropEx(6, 101, rose.c_str(), 3, 0, nullptr); }, 5586,
         {{"user_id", kOwnId}, {"target_id", 6}, {"gift_id", 101}, {"gift_name", "玫瑰"}, {"count", 3}, {"option", 0},
          {"note", ""}, {"extension", ""}}},
        {"gift with a name and a note beyond their fields",
         [this] { return valueAdded->UseGiftPropEx(-6, 101, g300.c_str(), 1, 2, n50.c_str()); }, 5586,
         {{"user_id", kOwnId}, {"target_id", -6}, {"gift_id", 101}, {"gift_name", g300.substr(0, 255)}, {"count", 1},
          {"option", 2}, {"note", n50.substr(0, 40)}, {"extension", ""}}},
        {"loudspeaker", [this] { return valueAdded->SendLoudSpeaker(1, loud.c_str(), "c"); }, 5530,
         Loudspeaker("喇叭", "c", 4, 1)},
        {"loudspeaker texts at and beyond 1024 bytes",
         [this] { return valueAdded->SendLoudSpeaker(0, l1100.c_str(), k1024.c_str()); }, 5530,
         Loudspeaker(l1100.substr(0, 1024), k1024, 1024, 1024)},
    };
}

void RoomOperationsPeer::Check(int conn, const Operation& operation) {
    SCOPED_TRACE(operation.what);
    // The connection already carries the room entry and the operations run before, so the new
    // message is found by counting.
    const size_t before = ClientMessages(conn).size();
    EXPECT_EQ(operation.request(), 1);
    // The marker is not itself listed by ClientMessages(): the count below leaves room for the
    // operation's one message only.
    Mark();
    const json sent = ClientMessages(conn);
    // A request sent twice or in two parts fails here as well. The assertion leaves only Check(),
    // not the test, and the next operation counts afresh, so one failure does not spread to the
    // rows after it.
    ASSERT_EQ(sent.size(), before + 1);
    const json& message = sent.back();
    EXPECT_EQ(message["type"], operation.type);
    EXPECT_EQ(message["fields"], operation.fields) << message.dump();
    // The server's encoder writes the same bytes for the expected fields.
    const json encoded =
        Post("/chatroom/send", {{"messages", {Message(operation.type, operation.fields)}}, {"conn", conn}});
    // Guards the index in the next comparison, which needs an encoded body to be there.
    ASSERT_TRUE(encoded.contains("bodies")) << encoded.dump();
    // Different bodies could decode to the same fields; comparing the bytes rules that out.
    EXPECT_EQ(message["hex"], encoded["bodies"][0]);
}

// All rows share one connection, in table order, so each row also shows that the ones before it
// left the stream readable.
TEST_F(RoomOperationsPeer, EachOperationReachesTheServerAsSent) {
    const int conn = EnterAndAgree(kRoom);
    for (const auto& operation : Operations())
        Check(conn, operation);
}

// The types of what the kernel sent on `conn`, markers left out.
std::vector<int> TypesOf(const json& messages) {
    // Order and repeats are kept, so comparing the result with a list checks the sequence and the
    // number of messages too.
    std::vector<int> types;
    for (const auto& message : messages)
        types.push_back(message["type"]);
    return types;
}

// What a connection carries when nothing was requested after entering: 5372, which the tests below
// look for as the login, then 5507 twice.
const std::vector<int> kEntryOnly = {5372, 5507, 5507};

// The limit tested here is on the whole body, after each text has met its own field's limit. A
// request that is too large returns 0 and sends nothing, where a text that is too long is merely
// cut.
TEST_F(RoomOperationsPeer, RequestsThatDoNotFitAFrameAreRefused) {
    const int conn = EnterAndAgree(kRoom);
    const std::string full(1024, 'f');
    // A chat line is 45 bytes and its three texts; 2542 bytes is the largest body a frame carries.
    const std::string fits(2542 - 45 - 2 * 1024, 'x');
    // `fits` has 2542 - 45 - 2048 = 449 bytes and fills the body exactly; these 450 bytes would
    // make it 2543.
    const std::string oneMore = fits + "x";
    // All 13 values exist before the entries take their c_str() pointers, and the vector is left
    // alone afterwards, so the pointers hold until the requests have run.
    std::vector<std::string> values(13, std::string(200, 'v'));
    std::vector<RKN_STRU_USER_INFO_CHG_ITEM> entries;
    for (const auto& value : values)
        entries.push_back({1, value.c_str()});
    // Three full texts would need 45 + 3 * 1024 = 3117 bytes. Twelve entries need 11 + 12 * 203 =
    // 2447 and fit; thirteen need 2650 and do not.
    const struct {
        const char* what;
        std::function<int()> request;
        int result;
    } cases[] = {
        {"chat line that fills a frame",
         [&] { return base->SendChatData(0, 6, full.c_str(), full.c_str(), fits.c_str()); }, 1},
        {"chat line one byte longer", [&] { return base->SendChatData(0, 6, full.c_str(), full.c_str(), oneMore.c_str()); },
         0},
        {"chat line of three full texts", [&] { return base->SendChatData(0, 6, full.c_str(), full.c_str(), full.c_str()); },
         0},
        // 11 bytes and 203 per entry.
        {"12 user info entries of 200 bytes", [&] { return base->ChangeUserInfo(entries.data(), 12); }, 1},
        {"13 user info entries of 200 bytes", [&] { return base->ChangeUserInfo(entries.data(), 13); }, 0},
    };
    // Refused requests stand between accepted ones, so the list checked below shows both that a
    // refusal sent nothing and that the next good request still went out.
    for (const auto& c : cases)
        EXPECT_EQ(c.request(), c.result) << c.what;
    Mark();

    const json sent = ClientMessages(conn);
    // The three entry messages, then one for each request that returned 1. It is an assertion
    // because the lines below index elements 3 and 4.
    ASSERT_EQ(TypesOf(sent), (std::vector<int>{5372, 5507, 5507, 5383, 5554}));
    // The hex text has two digits a byte, so a full body is 5084 digits.
    EXPECT_EQ(sent[3]["hex"].get<std::string>().size(), 2 * 2542u);
    EXPECT_EQ(sent[3]["fields"]["content"], fits);
    // 21 + 2048 + 449 = 2518: the remaining 24 of the line's 45 fixed bytes lie outside the inner
    // part.
    EXPECT_EQ(sent[3]["fields"]["inner_length"], 21 + 2 * 1024 + fits.size());
    EXPECT_EQ(sent[4]["fields"]["count"], 12);
    EXPECT_EQ(sent[4]["fields"]["entries"].size(), 12u);
}

// Goes through the stages of a room in order: none, connecting, login unanswered, logged in, left.
// Only the logged-in stage may accept a request.
TEST_F(RoomOperationsPeer, NothingGoesOutWithoutALoggedInRoom) {
    // A result of 0 only shows that the call was refused. That nothing was kept back and sent
    // later is checked at the end, from what the server received.
    auto allRefused = [&](const char* when) {
        for (const auto& operation : Operations())
            EXPECT_EQ(operation.request(), 0) << operation.what << " " << when;
    };
    allRefused("before any room");

    // The first room's login stays unanswered.
    Post("/chatroom/faults", {{"silent", true}});
    // Nothing is awaited between this call and the requests, so they are made while the connection
    // is still being set up.
    base->LoginRoom(kRoom, ChatRoom().host.c_str(), ChatRoom().port, "pw", "iPhone");
    allRefused("while connecting");
    int first = 0;
    // The login's arrival at the server ends the connecting stage. Without the assertion `first`
    // could stay 0, and the answer below would be sent to the wrong connection.
    ASSERT_TRUE(Await([&] {
        const json logins = RoomMessages(5372);
        // An empty list is normal until the login arrives, and logins[0] may be read only after
        // this check.
        if (logins.empty())
            return false;
        first = logins[0]["conn"];
        return true;
    }));
    allRefused("while the login is unanswered");

    // Logged in: requests go out, after the login.
    Post("/chatroom/send", {{"conn", first}, {"messages", {Message(5516, {{"result", 0}})}}});
    // The request below is valid only once the kernel has taken in the answer, so the test waits
    // for the callback and not just for the answer to be posted.
    ASSERT_TRUE(Await([&] { return process.Count("OnLoginSucc") == 1; }));
    // The same kind of request was refused at each stage before, so it is the login that makes the
    // difference.
    EXPECT_EQ(base->SendFlowers(6, 1), 1);
    Mark();
    const json inFirst = ClientMessages(first);
    // Other entry messages may lie between the two, so only the first and the last are fixed.
    ASSERT_GE(inFirst.size(), 2u);
    EXPECT_EQ(inFirst.front()["type"], 5372);
    EXPECT_EQ(inFirst.back()["type"], 5408);

    // Left: refused again, and the next room's connection carries its entry alone.
    EXPECT_EQ(base->LogoutRoom(kRoom), 1);
    allRefused("after leaving");
    ASSERT_TRUE(Await([&] { return Ended(first); }));
    // The server's silence would leave the next login unanswered too, so it is lifted before the
    // second room is entered.
    Post("/chatroom/faults", {{"silent", false}});
    const int second = EnterAndAgree(kRoom + 1);
    Mark();
    // A refused request that had been kept for later would show here as an extra type.
    EXPECT_EQ(TypesOf(ClientMessages(second)), kEntryOnly);
    // `inFirst` was taken before the logout, so this also shows that leaving put no message on the
    // wire.
    EXPECT_EQ(TypesOf(ClientMessages(first)), TypesOf(inFirst)) << "nothing more reached the first room";
}

// A request made just before a room ends may go out on the old connection or be dropped; both are
// accepted. What must not happen is that it turns up on the next connection, even one to the same
// room.
TEST_F(RoomOperationsPeer, RequestsOfARoomLeftBeforeTheyWentOutNeverReachTheNext) {
    const struct {
        const char* how;
        bool dropped;  // the server drops the connection; else the application leaves
    } cases[] = {{"left by the application", false}, {"connection lost", true}};
    // Incremented before use, so the cases take rooms 92 and 93.
    int room = kRoom;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const int left = EnterAndAgree(++room);
        Mark();
        // Counted after the marker, so that the entry's own messages are not taken for the two
        // requests.
        const size_t before = ClientMessages(left).size();
        if (c.dropped) {
            Post("/chatroom/drop", {{"conn", left}});
            // WaitWall and not Await, which the other waits use: the requests below must be made
            // before the network thread has a pass in which it could notice the loss.
            ASSERT_TRUE(WaitWall([&] { return Ended(left); }));
        }
        // Made while the kernel still holds the room, without a pass of the network thread.
        valueAdded->UseGiftPropEx(6, 101, "rose", 1, 0, nullptr);
        // Neither result is checked, since the test is about where the messages end up.
        base->SendChatData(0, 0, "", "", "in the old room");
        if (c.dropped) {
            // From here the kernel knows of the loss; the room must be given up before it is
            // entered again.
            ASSERT_TRUE(Await([&] { return process.Count("OnConnectAborted") == 1; }));
        } else {
            EXPECT_EQ(base->LogoutRoom(room), 1);
        }
        // The same room again, entered at once.
        const int next = EnterAndAgree(room);
        Mark();
        // A leftover gift or chat line would follow the entry as 5586 or 5383.
        EXPECT_EQ(TypesOf(ClientMessages(next)), kEntryOnly);
        // The old connection got them or nothing.
        const json old = ClientMessages(left);
        // Runs zero to two times when all is well: nothing but the two requests may have arrived
        // since the count.
        for (size_t i = before; i < old.size(); ++i)
            EXPECT_TRUE(old[i]["type"] == 5586 || old[i]["type"] == 5383) << old[i].dump();
        // The next case needs a clean start: no open connection and no callbacks counted, as
        // OnConnectAborted is awaited as exactly one.
        base->LogoutRoom(room);
        ASSERT_TRUE(Await([&] { return Ended(next); }));
        process.Clear();
    }
}

}  // namespace
