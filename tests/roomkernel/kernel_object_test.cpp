#include "RoomKernel/Kernel.h"
#include "RoomKernel/base/Md5.h"
#include "tests/roomkernel/RecordingProcess.h"

#include <gtest/gtest.h>

#include <cstring>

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
    kernel.Mps().HandleMessage(kernel.MpsConnectionSerial(), body, sizeof(body));
    EXPECT_TRUE(process.Calls().empty());
    kernel.Shutdown();
}

}  // namespace
