/*
 * Puts the own user into an entered room on the shared room manager and records what the manager
 * reports. The set-up quiets the service's world before it installs the user, the room, the
 * delegate and the media link; the tear-down detaches the delegates, drains, and logs out before
 * the base fixture ends. Delegate calls become lines in one event list, with their messages kept
 * beside it. Tests call the manager or the room process object, then drain, and read the records
 * after that.
 */
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/RunLoop.h"

#include <cstring>

namespace room_test {

std::string Gb(const std::string& utf8) {
    return foundation::encodeText(utf8, foundation::TextEncoding::Gb18030).text;
}

std::string OrNil(const std::optional<std::string>& text) { return text ? *text : "nil"; }

size_t RecordingRoomDelegate::count(const std::string& event) const {
    size_t n = 0;
    for (const std::string& e : events) n += e == event ? 1 : 0;
    return n;
}

std::vector<std::string> RecordingRoomDelegate::matching(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& e : events) {
        // A search that may start no later than position 0 can match only there, so this is a
        // prefix test that does not scan the whole event.
        if (e.rfind(prefix, 0) == 0) found.push_back(e);
    }
    return found;
}

void RecordingRoomDelegate::clear() {
    events.clear();
    publicMessages.clear();
    privateMessages.clear();
    awardLists.clear();
    surprises.clear();
}

void RecordingRoomDelegate::OnPublicChatNotify(const MessagePtr& message) {
    // A null message is logged with type -1 and still stored, so the events and the stored
    // messages stay in step.
    events.push_back("public:" + std::to_string(message ? message->chatType() : -1));
    publicMessages.push_back(message);
}

void RecordingRoomDelegate::OnPrivateChatNotify(const MessagePtr& message) {
    events.push_back("private:" + std::to_string(message ? message->chatType() : -1));
    privateMessages.push_back(message);
}

NotificationCounter::NotificationCounter(std::vector<std::string> names) {
    for (const std::string& name : names) {
        counts_[name] = 0;
        // The block captures this, so the counter must stay at its address for as long as it holds
        // the observations.
        observations_.push_back(foundation::NotificationCenter::defaultCenter().observe(
            name, nullptr, [this, name](const foundation::Notification& n) {
                ++counts_[name];
                posted_.push_back(n);
            }));
    }
}

int NotificationCounter::count(const std::string& name) const {
    const auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

void RoomTest::resetService() {
    ASSERT_TRUE(service().reset().ok);
    ASSERT_TRUE(service().post("/world/quiet").ok);
}

void RoomTest::SetUp() {
    ServicesTest::SetUp();
    // A fatal assertion in the base set-up returns from that function alone, so it is asked for
    // here before going on.
    if (HasFatalFailure()) return;
    // The tests script the rooms they enter: the service's world stays out of them.
    ASSERT_TRUE(service().post("/world/quiet").ok);
    own = std::make_shared<LMCurrentUserItem>();
    own->setID(kOwnId);
    own->setUserName(std::string("own"));
    own->setName(std::string("Own"));
    LMWebClientManager::defaultWebClient().setCurrentUserItem(own);
    own->setUpCurrentRoomItemWithRoomItem(LMRoomItem(kRoomId, std::string("Room 90")));
    // The item passed above is a temporary; the tests need the room object that the own user now
    // holds.
    room = own->currentRoomItem();
    manager().setDelegate(&delegate);
    manager().setMediaLink(media);
}

void RoomTest::TearDown() {
    // The delegates are detached first, so work still run by the drain below does not reach the
    // test's recorders.
    manager().setDelegate(nullptr);
    manager().setMediaLink(nullptr);
    LMOMGWebClientManager::defaultWebClient().setDelegate(nullptr);
    drain();
    // Leave the room (the own user may be one of its users, and the kernel may hold it).
    manager().LogOutRoom();
    ServicesTest::TearDown();
}

void RoomTest::drain() {
    // The limit turns work that keeps posting more work into a test failure instead of an endless
    // loop.
    for (int round = 0; round < 1000; ++round) {
        manager().dataProcessQueue()->waitUntilAllOperationsAreFinished();
        const size_t ran = foundation::RunLoop::main().runUntilIdle();
        // Either side can give the other new work, so it takes a round in which the main loop ran
        // nothing and the chat queue is empty.
        if (ran == 0 && manager().dataProcessQueue()->operationCount() == 0) return;
    }
    ADD_FAILURE() << "the chat queue and the main loop did not settle";
}

RKN_STRU_USER_DATA RoomTest::UserRecord(int64_t id, const std::string& name, int32_t state, uint8_t power,
                                        uint16_t photo) {
    RKN_STRU_USER_DATA record{};
    record.userId = id;
    const std::string nick = Gb(name);
    // The record starts zeroed and the last byte is never written, so the name stays terminated.
    // The limit counts GB18030 bytes, not characters: a long name is cut.
    std::strncpy(record.nickname, nick.c_str(), sizeof record.nickname - 1);
    record.photoNumber = photo;
    record.userState = state;
    record.power = power;
    return record;
}

std::shared_ptr<LMUserItem> RoomTest::AddUser(int64_t id, const std::string& name, int32_t state, uint8_t power) {
    const RKN_STRU_USER_DATA record = UserRecord(id, name, state, power);
    process().base.OnUserEnter(&record, 1, 1);
    drain();
    // Forgets the events of the entry itself, so a test sees just what it causes afterwards.
    delegate.clear();
    return room->userItemWithId(id);
}

}  // namespace room_test
