/*
 * Checks the payload decoder and encoder for the account messages against bytes laid out by hand,
 * so a mistake shared by both directions cannot hide itself. Payload assembles the raw bytes, and
 * each test passes its data and size to DecodeOMGMessage, or fills a struct and compares the
 * length EncodeOMGMessage returns. The cases sit on the limits: the longest text that fits and one
 * byte more, counts larger than the items present, and a message too large for the send buffer.
 */
#include "omgSDK/OMGMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a payload byte by byte, independent of the serializer under test.
class Payload {
public:
    // The 16-bit message type leads the payload, so it is written before a caller can chain any
    // field.
    explicit Payload(uint16_t type) { U16(type); }
    Payload& U8(uint8_t v) { return Put(v, 1); }
    Payload& U16(uint16_t v) { return Put(v, 2); }
    Payload& U32(uint32_t v) { return Put(v, 4); }
    Payload& I64(int64_t v) { return Put(uint64_t(v), 8); }
    Payload& Text(const std::string& text) {
        // A text travels as a 16-bit byte count followed by its bytes, with no terminator. "fine"
        // takes 2 + 4 = 6 bytes.
        U16(uint16_t(text.size()));
        for (char c : text)
            bytes_.push_back(c);
        return *this;
    }
    Payload& Cut(size_t count) {
        bytes_.resize(bytes_.size() - count);
        return *this;
    }
    const char* data() const { return bytes_.data(); }
    int size() const { return int(bytes_.size()); }

private:
    Payload& Put(uint64_t v, int width) {
        // Lowest byte first, whatever the byte order of the host: type 606 (0x025E) goes out as 5E
        // 02.
        for (int i = 0; i < width; ++i)
            bytes_.push_back(char(uint8_t(v >> (8 * i))));
        return *this;
    }
    std::vector<char> bytes_;
};

// A complete message 606 in which only the name varies, so a refusal can be put down to the name's
// length. The order of the calls is the wire order, and the 400-byte text probes a long field.
Payload UserInfo(const std::string& name) {
    Payload p(606);
    p.I64(5).Text(name).U16(3).U8(1).U32(3600).U16(1990).U8(5).U8(17).U8(86);
    p.Text("Zhejiang").Text("Hangzhou").Text(std::string(400, 'i')).Text("fine").Text("O");
    return p;
}

TEST(AccountMessages, UserInfoKeepsEveryFieldAndItsTextLimits) {
    STRU_KQ_ACS_CL_GETUSERINFO_RS info;
    const Payload full = UserInfo(std::string(20, 'n'));
    ASSERT_TRUE(DecodeOMGMessage(info, full.data(), full.size()));
    EXPECT_EQ(info.userId, 5);
    EXPECT_EQ(std::string(info.name), std::string(20, 'n'));
    EXPECT_EQ(info.photoNumber, 3);
    EXPECT_EQ(info.totalOnlineTime, 3600u);
    EXPECT_EQ(info.birthYear, 1990);
    EXPECT_EQ(info.birthDay, 17);
    EXPECT_EQ(info.country, 86);
    EXPECT_EQ(std::string(info.city), "Hangzhou");
    EXPECT_EQ(std::string(info.introduction).size(), 400u);
    EXPECT_EQ(std::string(info.bloodType), "O");

    // One byte past the accepted 20. The decoder has to refuse the whole message, not shorten the
    // name.
    const Payload longName = UserInfo(std::string(21, 'n'));
    STRU_KQ_ACS_CL_GETUSERINFO_RS refused;
    EXPECT_FALSE(DecodeOMGMessage(refused, longName.data(), longName.size())) << "a name of 21 bytes does not fit";
}

TEST(AccountMessages, ShortPayloadsAndCountsPastTheEndFail) {
    struct Case {
        const char* name;
        Payload payload;
        bool (*decode)(const Payload&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    // Each decodes into its own message type, so one table can cover several types.
    auto status = [](const Payload& p) {
        STRU_KQ_CL_ACS_CHG_STATUS_CM m;
        return DecodeOMGMessage(m, p.data(), p.size());
    };
    auto values = [](const Payload& p) {
        STRU_KQ_ACS_CL_GETUSERVALUEINFO_RS m;
        return DecodeOMGMessage(m, p.data(), p.size());
    };
    auto rooms = [](const Payload& p) {
        STRU_KQ_ACS_CL_DOWN_HALLROOM_RS m;
        return DecodeOMGMessage(m, p.data(), p.size());
    };
    auto login = [](const Payload& p) {
        STRU_KQ_ACS_CL_LGI_RS m;
        return DecodeOMGMessage(m, p.data(), p.size());
    };
    // Each row is wrong in one place. The 40000-item row holds the 6 bytes of a single item, the
    // cut item stops after 4 of those 6 bytes, and the reason announces 30 bytes with one behind
    // it.
    const Case cases[] = {
        {"status notice without its ticket", Payload(401).I64(5).U8(0).U8(0).U16(7), status},
        {"values counting 40000 items", Payload(604).I64(5).U32(1).U16(40000).U8(1).U8(2).U32(3), values},
        {"values with a cut last item", Payload(604).I64(5).U32(1).U16(1).U8(1).U8(2).U16(3), values},
        {"rooms counting more than present", Payload(802).U8(1).U8(2).Text("a").U32(1), rooms},
        {"room name of 41 bytes", Payload(802).U8(1).U8(1).Text(std::string(41, 'r')).U32(1), rooms},
        {"login result with a reason past the end", Payload(103).U8(1).I64(5).U32(9).U16(30).U8('x'), login},
        {"login result without the new-user flag", Payload(103).U8(1).I64(5).U32(9).Text(""), login},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.decode(c.payload)) << c.name;
}

TEST(AccountMessages, RoomListCarriesRoomsOnlyAfterResultOne) {
    STRU_KQ_ACS_CL_DOWN_HALLROOM_RS refused;
    // With result 0 the payload ends right there. Decoding must succeed without looking for a room
    // count.
    const Payload failed = Payload(802).U8(0);
    ASSERT_TRUE(DecodeOMGMessage(refused, failed.data(), failed.size()));
    EXPECT_EQ(refused.result, 0);

    STRU_KQ_ACS_CL_DOWN_HALLROOM_RS none;
    const Payload empty = Payload(802).U8(1).U8(0);
    ASSERT_TRUE(DecodeOMGMessage(none, empty.data(), empty.size()));
    EXPECT_TRUE(none.rooms.empty());

    STRU_KQ_ACS_CL_DOWN_HALLROOM_RS two;
    // The second name has 40 bytes, the longest accepted; the table above refuses 41.
    const Payload list = Payload(802).U8(1).U8(2).Text("Room One").U32(1001).Text(std::string(40, 'x')).U32(1002);
    ASSERT_TRUE(DecodeOMGMessage(two, list.data(), list.size()));
    ASSERT_EQ(two.rooms.size(), 2u);
    EXPECT_EQ(std::string(two.rooms[0].roomName), "Room One");
    EXPECT_EQ(two.rooms[1].roomId, 1002u);
    EXPECT_EQ(std::string(two.rooms[1].roomName).size(), 40u);
}

TEST(AccountMessages, EncodingRefusesWhatDoesNotFit) {
    char buffer[omg::kSendBufferSize];

    STRU_KQ_CL_ACS_STORE_ROOM_ID store;
    std::string name(40, 'r');
    std::memcpy(store.roomName, name.data(), name.size());
    // The last two terms are the name's length prefix and its 40 bytes, giving 61 in all.
    EXPECT_EQ(EncodeOMGMessage(store, buffer, sizeof(buffer)), 2 + 4 + 8 + 1 + 4 + 2 + 40);

    STRU_KQ_CL_ACS_CHG_SELF_INFO_ID_390 change;
    change.items.resize(6);
    for (auto& item : change.items)
        std::memset(item.value, 'v', 200);
    // Each item costs 1 + 2 + 200 = 203 bytes and the rest of the message 16. Six items need 1234
    // bytes and are refused with 0; four need 828 and fit.
    EXPECT_EQ(EncodeOMGMessage(change, buffer, sizeof(buffer)), 0) << "six 200-byte values exceed the buffer";
    change.items.resize(4);
    EXPECT_EQ(EncodeOMGMessage(change, buffer, sizeof(buffer)), 2 + 8 + 4 + 1 + 4 * (1 + 2 + 200) + 1);
}

}  // namespace
