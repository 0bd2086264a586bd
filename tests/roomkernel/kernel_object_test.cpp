/*
 * Exercises the kernel object and its room service without a live server. The first test works on
 * the process-wide kernel, the next two on kernels of their own driven by a manual clock, and the
 * last puts a logging kernel behind the room service to see which calls get through. The order
 * inside the first test is part of what it checks: settings are accepted before the kernel is
 * created and refused afterwards.
 */
#include "RoomKernel/Kernel.h"
#include "RoomKernel/RoomKernel.h"
#include "RoomKernel/base/Md5.h"
#include "tests/roomkernel/RecordingProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace roomkernel_test;

namespace {

TEST(SdkKernel, ProcessWideKernelIsOneObjectAndSettingsComeFirst) {
    testing::internal::CaptureStdout();
    ISdkKernel* first = nullptr;
    ISdkKernel* second = nullptr;
    RoomKernelSettings settings;
    settings.packetKey = "Kom;7vaT";
    EXPECT_TRUE(ConfigureSdkKernel(settings));
    CreateSdkKernel(&first);
    CreateSdkKernel(&second);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the version line is a diagnostic (stderr, debug)";
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(ConfigureSdkKernel(settings)) << "too late once the kernel exists";

    // Starts non-null so that the refused query is seen to clear the pointer, not just to leave it
    // alone.
    void* service = reinterpret_cast<void*>(1);
    EXPECT_FALSE(first->QueryInterface(500, &service));
    EXPECT_EQ(service, nullptr);
    EXPECT_TRUE(first->QueryInterface(400, &service));
    EXPECT_NE(service, nullptr);
}

TEST(SdkKernel, PasswordDigestIsTheMiddle24HexCharacters) {
    CManualKernelClock clock;
    CKernel kernel(RoomKernelSettings(), &clock);
    for (const char* password : {"secret", "", "a much longer password with spaces"}) {
        kernel.SetUserInfo(77, "name", password, 9);
        // Room for 32 hex digits and the terminator. Starting at index 5 and taking 24 leaves out
        // the first five digits and the last three.
        char full[33];
        CMd5::HexDigest(password, std::strlen(password), full);
        const KernelUserInfo user = kernel.GetUserInfo();
        EXPECT_EQ(user.passwordDigest, std::string(full + 5, 24)) << password;
        EXPECT_EQ(user.userId, 77);
        EXPECT_EQ(user.photoNumber, 9);
    }
    kernel.SetVisitorIdentity(-5, "visitor", 3);
    const KernelUserInfo visitor = kernel.GetUserInfo();
    EXPECT_EQ(visitor.userId, -5);
    EXPECT_EQ(visitor.userName, "visitor");
    EXPECT_EQ(visitor.password, "");
    EXPECT_EQ(visitor.passwordDigest.size(), 24u) << "the digest is left as it was";
    kernel.Shutdown();
}

TEST(SdkKernel, SinksThatAreRefusedStaySilent) {
    CManualKernelClock clock;
    CKernel kernel(RoomKernelSettings(), &clock);
    RecordingProcess process(&kernel);
    process.Refuse(400);
    kernel.SetProcess(&process);
    kernel.SetUserInfo(1, "u", "", 0);
    // A push message handled while the push sink is refused reaches nobody.
    char body[] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'q'};
    // Hands the message straight to the push service, under its current connection serial, so no
    // socket is involved.
    kernel.Mps().HandleMessage(kernel.MpsConnectionSerial(), body, sizeof(body));
    EXPECT_TRUE(process.Calls().empty());
    kernel.Shutdown();
}

// Records what the room service asks of its kernel.
struct KernelServiceLog final : IKernelService {
    // Keeps the calls in order. The test compares the whole list, so an extra call fails it as
    // surely as a missing one.
    std::vector<std::string> calls;
    CManualKernelClock clock;
    RoomKernelSettings settings;

    void SetLastError(unsigned code) override { calls.push_back("error " + std::to_string(code)); }
    KernelUserInfo GetUserInfo() override {
        KernelUserInfo user;
        user.userId = 42;
        return user;
    }
    // Takes ownership of the task and drops it without running it.
    void PostTask(Task* task) override { delete task; }
    int SendRoomData(const char* body, uint16_t length, KernelSendMark*) override {
        calls.push_back("send " + std::string(body, length));
        return 1;
    }
    int RoomDataDelivered(const KernelSendMark&) override { return -1; }
    int ConnectRoomServer(const char* ip, int port) override {
        calls.push_back("connect " + std::string(ip) + ":" + std::to_string(port));
        return 1;
    }
    int CloseRoomServer() override {
        calls.push_back("close");
        return 1;
    }
    uint32_t RoomConnectionSerial() override { return 1; }
    // The push calls answer 0 and leave no entry, so the log covers the room side alone.
    int SendMpsData(const char*, uint16_t) override { return 0; }
    int ConnectMpsServer(const char*, int) override { return 0; }
    int CloseMpsServer() override { return 0; }
    uint32_t MpsConnectionSerial() override { return 0; }
    void SetVisitorIdentity(int64_t, const char*, uint16_t) override {}
    IKernelClock& Clock() override { return clock; }
    const RoomKernelSettings& Settings() override { return settings; }
    void Wake() override {}
};

TEST(RoomKernelService, SlotsReachTheKernelAndKeepTheCurrentRoom) {
    KernelServiceLog log;
    // log is declared first, so it outlives the service that was given its address.
    CRoomKernel room(&log);
    IRoomKernelService& service = room;
    service.SetLastError(7);
    EXPECT_EQ(service.GetUserInfo().userId, 42);
    EXPECT_EQ(service.SendData("abc", 3), 1);
    EXPECT_EQ(service.GetCurrRoomID(), 0);
    service.ConnectRoom(300, "127.0.0.1", 9000);
    service.ConnectRoom(300, "127.0.0.1", 9001);  // already current: nothing
    EXPECT_EQ(service.GetCurrRoomID(), 300);
    service.DisconnectRoom(301);  // not current: nothing
    EXPECT_EQ(service.GetCurrRoomID(), 300);
    service.DisconnectRoom(300);
    EXPECT_EQ(service.GetCurrRoomID(), 0);
    // Two connects and two disconnects leave one entry each, because the repeated room and the
    // wrong room stop inside the service. GetUserInfo is answered but not logged.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"error 7", "send abc", "connect 127.0.0.1:9000", "close"}));
    int a = 0, b = 0;
    service.CopyValue(5, &a);
    service.CopyValue2(-6, &b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, -6);
    // No expectation follows: a null destination must simply be survived.
    service.CopyValue(1, nullptr);
}

}  // namespace
