// The launched shell for the text inputs with the kit keyboard and dictation: the
// dictation application id, a dictation fed by the test, and the room's playback gains.
#pragma once

#include "tests/app-shell/ShellTestSupport.h"

#include "screenbase/LMManagerSeam.h"
#include "textinput/XXYTextField.h"
#include "textinput/iFlyInputUtil.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace text_input_test {

using namespace shell_test;
using foundation::Json;

class TextInputTest : public LaunchedShellTest {
protected:
    void SetUp() override {
        LaunchedShellTest::SetUp();
        const auto config = home.root() / "services-dictation.json";
        lumora::testing::writeFile(config, R"({"values": {"dictationAppId": "7c41d0fa"}})");
        LMServiceConfig::useFile(config);
        kits::Dictation::setServiceRoot("");
        LMManagerSeam::setGainControl([this](float gain) { gains.push_back(gain); });
        launchPastSplash();
    }
    void TearDown() override {
        if (auto* listening = kits::Dictation::listening()) listening->cancel();
        LaunchedShellTest::TearDown();
        LMManagerSeam::setGainControl(nullptr);
    }
    static void chooseInputMethod(bool on) { foundation::UserDefaults::standard().setBool("inputMethod", on); }
    static std::shared_ptr<InputKeyboardView> kitKeyboard() { return iFlyInputUtil::sharedInstance().getKeyboardView(); }
    ui::View& screen() { return top()->view(); }
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> view) {
        screen().addSubview(view);
        driver->settle();
        return view;
    }
    std::shared_ptr<XXYTextField> dictationField(const std::string& text = "") {
        auto field = add(std::make_shared<XXYTextField>(ui::Rect(10, 80, 300, 30)));
        field->setText(text);
        field->setIsUseIFlyRecognizer(true);
        field->addTextFieldExtension();
        return field;
    }
    // The dictation the field's dialog started.
    kits::Dictation& listening() {
        kits::Dictation* dictation = kits::Dictation::listening();
        EXPECT_TRUE(dictation);
        static kits::Dictation none("", nullptr);
        return dictation ? *dictation : none;
    }
    // Lets posted work (results, ends, tips) run.
    void letTipsShow() { driver->advance(0.1); }
    // The tip shown now ("" for none); then waits until it has gone.
    std::string tipAndWait() {
        const std::string tip = driver->textInViewWithTag(3005);
        driver->advance(3);
        return tip;
    }
    static Json pieces(std::initializer_list<std::pair<const char*, int>> list) {
        Json dictionary = Json::object();
        for (const auto& [piece, confidence] : list) dictionary[piece] = confidence;
        return dictionary;
    }

    // The room's playback gains set, in order.
    std::vector<float> gains;
};

}  // namespace text_input_test
