// The run measurer against the character-by-character rule on the pinned font: chat
// lines as the model writes them (a boxed name, ideographs, Latin words, spaces,
// punctuation, faces) laid out at widths from 40 to 320 points must give the same parts,
// rectangles, line tags and content size, to the last bit.
#include "richtext/YXTextStyleLabel.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "tests/model-utilities/ModelTestSupport.h"
#include "tests/rich-text/RichTextSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// Hexadecimal floating point spells out the whole mantissa, so two finite values give the same
// string just when they are the same double. A fixed number of decimals would hide a difference in
// the last bit, and the sign of a zero is kept too ("-0x0p+0").
std::string exact(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

std::string exact(const ui::Rect& r) {
    return "(" + exact(r.x()) + " " + exact(r.y()) + " " + exact(r.width()) + " " + exact(r.height()) + ")";
}

// Everything the layout decided, exactly.
std::vector<std::string> layoutOf(const YXTextStyleLabel& label) {
    std::vector<std::string> out;
    // The styles form a chain that is followed through raw pointers, so the label has to outlive
    // the walk. Callers may pass a temporary, which lives until the whole expression ends; the
    // strings returned hold copies.
    for (const YXBaseStyle* style = label.rootStyle().get(); style; style = style->nextStyle().get()) {
        std::string line = exact(style->lastLineHeight()) + " " + exact(style->lastLineWidht()) + " " +
                           std::to_string(style->lineTag()) + " end " + exact(style->endPoint().x) + "," +
                           exact(style->endPoint().y);
        // A text style can be split into a first, a middle and an end part, each with its own
        // rectangle and line tag. An absent part is written as "-", so a part that is missing
        // differs from one that is present but empty.
        if (auto* text = dynamic_cast<const YXTextStyle*>(style)) {
            line += " [" + text->firstText().value_or("-") + "]" + exact(text->firstRect());
            line += " [" + text->middleText().value_or("-") + "]" + exact(text->middleRect());
            line += " [" + text->endText().value_or("-") + "]" + exact(text->endRect());
            line += " " + std::to_string(text->firstLineTag()) + "/" + std::to_string(text->middleLineTag()) + "/" +
                    std::to_string(text->endLineTag());
        } else {
            line += " image " + exact(style->frame());
        }
        out.push_back(line);
    }
    out.push_back("content " + exact(label.contentHeight()) + " " + exact(label.contentWdith()));
    return out;
}

// `nameLength` counts UTF-16 units, not bytes, and includes the colon after the name.
struct ChatLine {
    std::string text;
    std::string control;
    uint32_t nameLength;
};

// "<name>：<message>" with the message's face codes turned into placeholders and its
// control string moved behind the name, as the public chat writes it.
ChatLine chatLine(const std::string& name, const std::string& message) {
    // The full-width colon is three bytes in UTF-8 but one UTF-16 unit: "Tom：" gives an offset of
    // 4, "张三：" one of 3. A message without a control string leaves `control` empty.
    const std::string head = name + "：";
    const uint32_t offset = static_cast<uint32_t>(foundation::utf16Length(head));
    ChatLine line{head + LMStringCategory::deleteChatFaceString(message).value_or(message), "", offset};
    if (auto control = LMStringCategory::chatFaceStringControl(message))
        line.control = LMStringCategory::backwardControlImageLocation(*control, static_cast<int>(offset), true);
    return line;
}

std::shared_ptr<YXTextStyleLabel> laidOut(const ChatLine& line, double width) {
    auto label = std::make_shared<YXTextStyleLabel>(line.text);
    label->setFrame(ui::Rect(0, 0, width, 20));
    label->setFont(ui::Font::system(14));
    label->setImageSize(ui::Size{15, 15});
    label->setControl(line.control);
    label->setTextParseType(YXTextStyleLabel::kParseControl);
    // The box leaves out the colon: for "Tom：" the range is 0, 3. The colon also keeps
    // `nameLength` at 1 or more, so the unsigned subtraction can't wrap.
    label->setAttributionBoxText(YXRange{0, line.nameLength - 1}, ui::Font::boldSystem(14), ui::Color::blueColor(),
                                 ui::Color::clearColor(), ui::Color::grayColor(), 10001);
    label->endAddAttribution();
    return label;
}

TEST(RichTextDifferentialTest, TheRunMeasurerSplitsAsTheCharacterRuleDoes) {
    model_test::TestHome home;  // the project's face list
    ASSERT_TRUE(ui::fontsArePinned());
    const std::vector<std::string> names = {"张三", "小明同学", "Tom", "xiao_ming_2013", "神秘人", "A"};
    const std::vector<std::string> messages = {
        "大家好，欢迎来到直播间！今天的节目非常精彩，希望大家喜欢。",
        "hello everyone, welcome to the show tonight",
        "主播唱得真好听 good job 加油加油！！！",
        "哈哈哈哈/微笑/微笑 太搞笑了/大哭",
        "supercalifragilisticexpialidocious is a long word",
        "a  b   c    d     e      f",
        "（笑）【公告】“引号”——破折号……还有，逗号。",
        "http://www.example.com/room/12345?x=1&y=2",
        "/色/色/色/色/色/色/色/色/色/色/色/色/色/色/色/色",
        "1234567890 0987654321 1234567890",
        "我",
        "Mixed 中英文 text with 标点, and spaces  in   between.",
        "今天天气不错/微笑，我们一起去公园玩吧，顺便买点好吃的东西回来给大家分享一下",
        "word word word word word word word word word word word word word word",
    };
    // The seed is fixed and the generator's sequence is set by the standard, so each run pairs the
    // same names with the messages.
    std::mt19937 random(3);
    richtext::Installed<richtext::CountingMeasurer> measurer;
    int lines = 0, literalPasses = 0, runPasses = 0;
    for (const std::string& message : messages) {
        for (int n = 0; n < 2; ++n) {
            const ChatLine line = chatLine(names[random() % names.size()], message);
            for (double width : {40.0, 57.0, 83.5, 120.0, 160.0, 200.0, 251.0, 320.0}) {
                SCOPED_TRACE(line.text + " at " + std::to_string(width));
                // With runs off, `measureRun` returns null before counting, so this layout's
                // passes are prefix measurements. The count is reset before each layout to keep
                // the two totals apart.
                measurer->runs = false;
                measurer->passes = 0;
                const auto literal = layoutOf(*laidOut(line, width));
                literalPasses += measurer->passes;
                measurer->runs = true;
                measurer->passes = 0;
                // The label is built anew, so no result of the first layout can carry over into
                // the second.
                EXPECT_EQ(layoutOf(*laidOut(line, width)), literal);
                runPasses += measurer->passes;
                ++lines;
            }
        }
    }
    std::printf("%d lines: %d layout passes measuring prefixes, %d with the run measurer\n", lines, literalPasses,
                runPasses);
    // Equal layouts alone would also come out if runs were never used, as both sides would then
    // measure prefixes. The bound is strict: 1000 literal passes allow at most 249 with runs.
    // Shaping a run and each `linesAt` count as passes, `fitOnOneLine` doesn't.
    EXPECT_LT(runPasses * 4, literalPasses);
}

}  // namespace
