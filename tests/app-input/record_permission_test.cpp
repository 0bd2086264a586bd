// The record permission's answer arrives on the audio session's thread while the screen
// that asked is torn down on the main thread.
#include "tests/app-input/TextInputFixture.h"

#include "platform/kits/AudioSession.h"

#include <memory>

namespace {

using namespace text_input_test;

// Repeats a race between two threads: a field asks for the microphone and is destroyed while the
// answer is still on its way. There are no checks on the outcome of an ask; a round passes when
// the answer finds nothing dead to call and any alert can be closed.
class RecordPermissionTest : public TextInputTest {
protected:
    // The holder remembers the last answer for the whole process. Granting, asking once more and
    // waiting replaces a refusal before the next test, and no answer is left to arrive after the
    // base teardown.
    void TearDown() override {
        kits::AudioSession::shared().setRecordPermission(kits::AudioSession::RecordPermission::Granted);
        iFlyInputUtil::sharedInstance().shouldRecordStart();
        kits::AudioSession::shared().waitUntilDelivered();
        TextInputTest::TearDown();
    }
};

TEST_F(RecordPermissionTest, AnswersArrivingWhileTheAskingFieldGoes) {
    chooseInputMethod(true);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Rounds 0, 3, 6 and so on to 18 are refused, which makes 7 refusals and 13 grants in 20
        // rounds.
        const bool granted = round % 3 != 0;
        kits::AudioSession::shared().setRecordPermission(granted ? kits::AudioSession::RecordPermission::Granted
                                                                 : kits::AudioSession::RecordPermission::Denied);
        auto field = add(std::make_shared<XXYTextField>(ui::Rect(10, 80, 300, 30)));
        kitKeyboard()->changeResponder(field.get());
        iFlyInputUtil::sharedInstance().shouldRecordStart();
        field->removeFromSuperview();
        field.reset();
        kits::AudioSession::shared().waitUntilDelivered();
        driver->advance(0.5);
        // Whether an alert shows depends on which answer had arrived by the time of the ask, so it
        // is closed if present but not required.
        if (driver->visibleAlert()) {
            ASSERT_TRUE(driver->tapAlertButton("OK"));
        }
        // Another ask while the last answer may still be on its way.
        kits::AudioSession::shared().setRecordPermission(kits::AudioSession::RecordPermission::Granted);
        iFlyInputUtil::sharedInstance().shouldRecordStart();
        kits::AudioSession::shared().waitUntilDelivered();
        driver->advance(0.5);
        if (driver->visibleAlert()) {
            ASSERT_TRUE(driver->tapAlertButton("OK"));
        }
    }
}

}  // namespace
