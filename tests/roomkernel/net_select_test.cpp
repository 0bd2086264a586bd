#include "RoomKernel/net/NetSelect.h"
#include "tests/roomkernel/LoopbackServer.h"
#include "tests/roomkernel/WireFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace roomkernel_test;

namespace {

struct Events {
    std::vector<std::string> seen;
    static void OnClose(void* context, CNetSocket*, uint32_t) { static_cast<Events*>(context)->seen.push_back("close"); }
    static void OnConnect(void* context, CNetSocket*, uint32_t) {
        static_cast<Events*>(context)->seen.push_back("connect");
    }
    static void OnReceive(void* context, CNetSocket*, uint32_t, const char* body, int length) {
        static_cast<Events*>(context)->seen.push_back("receive:" + std::string(body, length));
    }
};

TEST(NetSelect, RegistersAtMostTwoSockets) {
    CNetSelect select;
    CNetSocket a, b, c;
    EXPECT_EQ(select.Addfd(nullptr), 0);
    EXPECT_EQ(select.Addfd(&a), 1);
    EXPECT_EQ(select.Addfd(&a), 0) << "already registered";
    EXPECT_EQ(select.Addfd(&b), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(select.Addfd(&c), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CNetSelect::Addfd  m_currentFdNum 2 DEF_FD_SIZE 2\n");
    EXPECT_EQ(select.Removefd(&c), 1);
    EXPECT_EQ(select.GetFdNum(), 2);
    EXPECT_EQ(select.Removefd(&a), 1);
    EXPECT_EQ(select.GetFdNum(), 1);
    EXPECT_EQ(select.Select(0, 0), 0) << "b has no descriptor";
}

TEST(NetSelect, ConnectCompletedWithDataWaitingIsHandledBeforeTheRead) {
    LoopbackServer server;
    CNetPackMPS pack;
    CNetSocket socket;
    socket.SetNetPack(&pack);
    CNetSelect select;
    Events events;
    select.SetCallback(&Events::OnClose, &Events::OnConnect, &Events::OnReceive, &events);

    ASSERT_EQ(socket.Create(), 1);
    ASSERT_EQ(socket.SetOption(), 1);
    ASSERT_EQ(socket.Connect("127.0.0.1", server.port()), 1);
    ASSERT_EQ(socket.State(), CNetSocket::kConnecting);
    ASSERT_EQ(select.Addfd(&socket), 1);
    const int connection = server.Accept();
    ASSERT_GE(connection, 0);
    server.Send(connection, MpsFrame(ByteVector{'h', 'i'}));
    server.Send(connection, MpsFrame(ByteVector{'y', 'o'}));

    // One pass sees the socket writable (connected) and readable at once.
    EXPECT_EQ(select.Process(select.Select(0, 1000)), 1);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"connect", "receive:hi", "receive:yo"}));
    EXPECT_EQ(socket.State(), CNetSocket::kConnected);

    // Frames queued while the overflow list is used keep their order on the wire.
    std::string big(2000, 'b');
    for (int i = 0; i < 12; ++i) {
        big[0] = char('A' + i);
        ASSERT_EQ(socket.SendData(big.data(), int(big.size())), 1);
    }
    for (int pass = 0; pass < 50 && server.Received(connection).size() < 12 * 2006u; ++pass)
        select.Process(select.Select(0, 100));
    ByteVector stream = server.Received(connection);
    std::vector<ByteVector> bodies;
    ASSERT_TRUE(CutMpsFrames(stream, &bodies));
    ASSERT_EQ(bodies.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bodies[i][0], 'A' + i);

    socket.Close(2);
    EXPECT_EQ(socket.SendData("late", 4), 0) << "nothing is kept for a later connection";
}

TEST(NetSelect, LargeBurstIsReadWholeInOnePass) {
    LoopbackServer server;
    CNetPackMPS pack;
    CNetSocket socket;
    socket.SetNetPack(&pack);
    CNetSelect select;
    Events events;
    select.SetCallback(&Events::OnClose, &Events::OnConnect, &Events::OnReceive, &events);
    socket.Create();
    socket.SetOption();
    socket.Connect("127.0.0.1", server.port());
    select.Addfd(&socket);
    const int connection = server.Accept();
    select.Process(select.Select(0, 1000));
    ASSERT_EQ(events.seen, std::vector<std::string>{"connect"});

    // More than one 10240-byte read's worth, sent before the kernel reads.
    ByteVector burst;
    for (int i = 0; i < 9; ++i) {
        ByteVector frame = MpsFrame(ByteVector(2000, uint8_t('0' + i)));
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    server.Send(connection, burst);
    select.Process(select.Select(0, 1000));
    EXPECT_EQ(events.seen.size(), 10u);

    server.Close(connection);
    EXPECT_EQ(select.Process(select.Select(0, 1000)), -1);
    EXPECT_EQ(events.seen.back(), "close");
}

// A server that stops reading: what fits its receive buffer is acknowledged, the rest waits
// in the client's queues. Marks before the acknowledged end read delivered; the others stay
// undecided while the connection is open and read lost once it ended.
TEST(NetSocket, BodiesPastTheAcknowledgedBytesAreLostWhenTheConnectionEnds) {
    LoopbackServer server;
    CNetPackMPS pack;
    CNetSocket socket;
    socket.SetNetPack(&pack);
    CNetSelect select;
    Events events;
    select.SetCallback(&Events::OnClose, &Events::OnConnect, &Events::OnReceive, &events);
    ASSERT_EQ(socket.Create(), 1);
    ASSERT_EQ(socket.SetOption(), 1);
    ASSERT_EQ(socket.Connect("127.0.0.1", server.port()), 1);
    ASSERT_EQ(select.Addfd(&socket), 1);
    ASSERT_GE(server.Accept(), 0);
    select.Process(select.Select(0, 1000));
    ASSERT_EQ(socket.State(), CNetSocket::kConnected);

    const std::string body(2000, 'b');
    std::vector<KernelSendMark> marks;
    for (int i = 0; i < 1000; ++i) {  // 2 MB: far more than the two buffers hold
        KernelSendMark mark;
        ASSERT_EQ(socket.SendData(body.data(), int(body.size()), &mark), 1);
        EXPECT_EQ(mark.connection, socket.Serial());
        EXPECT_EQ(mark.end, uint64_t(i + 1) * (body.size() + CNetPackMPS::kOverhead)) << "the frame's end in the stream";
        marks.push_back(mark);
    }
    // Writes go out as the socket takes them; the first frame's acknowledgement comes back
    // within a few passes, bounded generously for a loaded machine.
    for (int pass = 0; pass < 600 && socket.Delivered(marks.front()) != 1; ++pass)
        select.Process(select.Select(0, 50));
    EXPECT_EQ(socket.Delivered(marks.front()), 1);
    EXPECT_EQ(socket.Delivered(marks.back()), -1);
    EXPECT_EQ(socket.Delivered(KernelSendMark{}), -1) << "a line never sent";
    int delivered = 0;
    for (const KernelSendMark& mark : marks)
        delivered += socket.Delivered(mark) == 1;

    socket.Close(2);
    size_t kept = 0;  // the bodies delivered come first, the lost ones after them
    while (kept < marks.size() && socket.Delivered(marks[kept]) == 1)
        ++kept;
    EXPECT_GE(kept, size_t(delivered));
    EXPECT_LT(kept, marks.size());
    for (size_t i = kept; i < marks.size(); ++i)
        ASSERT_EQ(socket.Delivered(marks[i]), 0) << i;

    // Once a later connection ended, the earlier one's marks are no longer known.
    ASSERT_EQ(socket.Create(), 1);
    ASSERT_EQ(socket.Connect("127.0.0.1", server.port()), 1);
    socket.Close(2);
    EXPECT_EQ(socket.Delivered(marks.front()), -1);
}

}  // namespace
