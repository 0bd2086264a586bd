// Dictation from a text field of the launched application against the simulated dictation
// service: what the recogniser sends, the text appended, the tips of a cancel and of
// errors, and the room's playback turned down only while the user speaks.
#include "tests/app-shell/ShellTestSupport.h"

#include "screenbase/LMManagerSeam.h"
#include "textinput/XXYTextField.h"
#include "tests/support/ServicesFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace shell_test;
using nlohmann::json;

// Drives dictation from a tap on a text field's right view to the appended text or the tip, with
// the real recogniser talking to the simulated service. Each test queues the service's answer,
// adds a field, taps it and then waits in real time for the outcome. Alongside the text it follows
// the playback gains, which a hook set before launch collects in order. A round must leave no
// dictation listening and no tip on screen, since both are looked up globally and not through the
// field.
class DictationServiceTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Fatal failures in the base set-up do not stop this function by themselves, so the launch
        // is skipped here.
        if (HasFatalFailure()) return;
        CleanProcess::reset();
        LMManagerSeam::setGainControl([this](float gain) { gains.push_back(gain); });
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);  // past the splash
        shell_test::putAwayLaunchLoginPrompt(*driver);
    }
    void TearDown() override {
        // A dictation still running after a failed test is cancelled first, while the application
        // and the gain hook it may call still exist.
        if (auto* listening = kits::Dictation::listening()) listening->cancel();
        if (driver) driver->advance(5);
        driver.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        app.reset();
        CleanProcess::reset();
        kits::Dictation::setServiceRoot("");
        // The hook captures this fixture and writes to its gains, so it must be gone before the
        // fixture is destroyed.
        LMManagerSeam::setGainControl(nullptr);
        ServicesTest::TearDown();
    }
    std::shared_ptr<XXYTextField> dictationField(const std::string& text) {
        auto field = std::make_shared<XXYTextField>(ui::Rect(10, 80, 300, 30));
        field->setText(text);
        field->setIsUseIFlyRecognizer(true);
        field->addTextFieldExtension();
        driver->topViewController()->view().addSubview(field);
        driver->settle();
        return field;
    }
    // The tip on screen within a few seconds of real time, or "".
    std::string awaitTip() {
        // On a timeout the result is "". A tip still showing from before would end the wait at
        // once.
        waitUntil([&] { return !driver->textInViewWithTag(3005).empty(); }, 3);
        return driver->textInViewWithTag(3005);
    }

    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
    // The room's playback gains set, in order.
    std::vector<float> gains;
};

TEST_F(DictationServiceTest, TheRecognisedTextIsAppendedWithoutBlanks) {
    script({{"route", "dictation/recognize"},
            {"body", R"({"results":[{"今天":90," 天气好":80}],"code":0,"description":""})"},
            {"type", "json"},
            {"charset", "utf-8"}});
    auto field = dictationField("我想说");
    ASSERT_TRUE(driver->tap(*field->rightView()));
    // Success shows no tip, so the change of the field's text is the sign that the result has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return field->text() != "我想说"; }));
    EXPECT_EQ(field->text(), "我想说今天天气好");
    EXPECT_TRUE(field->isEditing());
    const json records = webRequests("dictation", "recognize");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["form"], json::parse(R"([["init","appid=7c41d0fa"],["domain","sms"],["sample_rate","16000"],)"
                                              R"(["vad_eos","500"],["vad_bos","3000"],["asr_ptt","0"]])"));
    // The end of the dictation can follow the text, so remaining work is run before the tip and
    // the gains are checked.
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(3005), std::string());
    // Down while listening; back at the result and again at the end.
    EXPECT_EQ(gains, (std::vector<float>{0.1f, 1.0f, 1.0f}));
}

TEST_F(DictationServiceTest, CancelAndErrorsAreToldAsTips) {
    const struct {
        const char* what;
        json answer;      // queued with dictationAnswer, or a web script (route given)
        bool cancel;      // the user taps the dialog's cancel button
        std::string tip;
    } cases[] = {
        {"cancelled while the service is silent", {{"route", "dictation/recognize"}, {"fault", "stall"}}, true,
         "无识别结果"},
        {"nothing recognised", {{"results", json::array()}}, false, "无识别结果"},
        {"the service's error", {{"code", 10118}, {"description", "您好像没有说话哦"}}, false,
         "发生错误：10118 您好像没有说话哦"},
        {"no answer", {{"route", "dictation/recognize"}, {"fault", "500"}}, false, "发生错误：20001 网络连接异常"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key "route" tells the two kinds of row apart: with it the row scripts the web
        // exchange itself, without it the row is an answer from the recognition service.
        if (c.answer.contains("route")) script(c.answer);
        else webCommand("dictationAnswer", c.answer);
        // Requests add up over the rounds, so each round waits for one more than it started with.
        const size_t sent = webRequests("dictation", "recognize").size();
        gains.clear();
        auto field = dictationField("");
        ASSERT_TRUE(driver->tap(*field->rightView()));
        ASSERT_TRUE(waitUntil([&] { return webRequests("dictation", "recognize").size() > sent; }));
        if (c.cancel) {
            // The request has arrived but its answer is stalled, so nothing may have turned the
            // playback up yet.
            EXPECT_EQ(gains, std::vector<float>{0.1f}) << "turned down while the service is silent";
            ui::View* cancel = driver->findByTitle(DictationDialogView::kCancelTitle);
            ASSERT_TRUE(cancel);
            ASSERT_TRUE(driver->tap(*cancel));
            // The stalled request is let go so that it does not linger into the next round.
            webCommand("release");
        }
        EXPECT_EQ(awaitTip(), c.tip);
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(kits::Dictation::listening(), nullptr);
        // Without a recognised text there is no step back up at the result, so there are two gains
        // here against three in the test above.
        EXPECT_EQ(gains, (std::vector<float>{0.1f, 1.0f})) << "down while listening, back at the end";
        // The first two rows expect the same tip, so a leftover one would let the second pass
        // without its own.
        driver->advance(3);  // the tip goes
        field->removeFromSuperview();
    }
}

}  // namespace
