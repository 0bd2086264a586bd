// The control string reader: the grammar, hexadecimal and decimal lengths, sizes and
// colours, runs that follow one another, the link run, chat faces against emotion
// pictures, and what outside input cannot do (wrapped positions, escaping names).
#include "richtext/LMColorCategory.h"
#include "richtext/YXTextStyleLabel.h"
#include "richtext/YXTextStyleParse.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "tests/model-utilities/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// "T(0,3)" for text runs, "B(0,3)" for boxed runs, "I(26,1)" for images.
std::vector<std::string> describe(const YXTextStyleLabel& label) {
    // Turns the label's records into short strings in list order, which is not always order of
    // position.
    std::vector<std::string> out;
    // A label without a list gives the same empty result as one with an empty list, so callers
    // cannot tell the two apart.
    if (!label.attributionList()) return out;
    for (const auto& record : *label.attributionList()) {
        // Anything that is neither boxed nor an image is reported as "T", so a new kind of record
        // would also show up as text.
        const char* kind = dynamic_cast<YXAttributionBoxText*>(record.get())  ? "B"
                           : dynamic_cast<YXAttributionImage*>(record.get()) ? "I"
                                                                              : "T";
        out.push_back(std::string(kind) + "(" + std::to_string(record->range().location) + "," +
                      std::to_string(record->range().length) + ")");
    }
    return out;
}

using Records = std::vector<std::string>;

// Points the service configuration at a file in a temporary home for each test, and offers helpers
// that build a label and run the parser over it.
class ParseTest : public ::testing::Test {
protected:
    // The host written here is the one the expected picture addresses start with, so the two must
    // change together.
    void SetUp() override {
        const auto file = home_.root() / "services.json";
        lumora::testing::writeFile(file, R"({"hosts": {"emotionImage": "emotion.test:8080"}})");
        LMServiceConfig::useFile(file);
    }
    // Drops the override while home_ still exists, so that later tests are not left with the path
    // of this fixture's file.
    void TearDown() override { LMServiceConfig::useFile(std::nullopt); }

    // Only prepares the label. Tests can still change its font, colour, control type or link
    // setting before parsed() reads them.
    std::shared_ptr<YXTextStyleLabel> label(const std::string& text, const std::string& control, bool parseText = false) {
        auto made = std::make_shared<YXTextStyleLabel>(text);
        made->setControl(control);
        made->setIsParseText(parseText);
        return made;
    }

    // The flag is copied over by hand because a new parser starts with it off, whatever the label
    // says. The records stay on the label, where the tests look at them after the call.
    Records parsed(const std::shared_ptr<YXTextStyleLabel>& target) {
        YXTextStyleParse parser(target);
        parser.setIsParseText(target->isParseText());
        parser.parse();
        return describe(*target);
    }

    model_test::TestHome home_;
};

// Image entries follow the first "|", are separated by ";" and read as position:name with a
// hexadecimal position: "1A" is 26. That is beyond the ten characters used here and is still
// recorded, since images are not clipped to the text.
TEST_F(ParseTest, GrammarOfTheImagePart) {
    struct Case {
        const char* control;
        Records expected;
    };
    const Case cases[] = {
        {"ff:,B,0,0|1A:face01.gif", {"I(26,1)"}},
        {"ff:,B,0,0", {}},        // no "|": the text part only, which is off
        {"|", {}},
        {"|;;", {}},
        {"|5:", {}},              // an entry without a name
        {"|;5:x.gif", {"I(5,1)"}},
        {"|a:x;10:y", {"I(10,1)", "I(16,1)"}},
        {"|zz:x.gif", {"I(0,1)"}},  // not hexadecimal: 0
        {"|3:x.gif:more:fields", {"I(3,1)"}},
        {"|2:a.gif|7:b.gif", {"I(2,1)"}},  // a second "|" belongs to the entry's name
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(parsed(label("abcdefghij", c.control)), c.expected);
    }
    // No setControl call at all, as opposed to the empty control string in the table above.
    auto plain = std::make_shared<YXTextStyleLabel>("abc");
    EXPECT_EQ(parsed(plain), Records{}) << "no control string";
}

// A face name is turned into a bundled .png and gets no download address; another name is kept as
// it is and gets an address on the configured host. Both share the same default picture.
TEST_F(ParseTest, ChatFacesComeFromTheBundleAndOtherPicturesFromTheService) {
    auto face = label("ab\x02", "ff:,B,0,0|2:face07.gif");
    face->setImageSize(ui::Size{15, 15});
    parsed(face);
    auto* faceRecord = dynamic_cast<YXAttributionImage*>(face->attributionList()->at(0).get());
    ASSERT_NE(faceRecord, nullptr);
    EXPECT_EQ(faceRecord->imagePath(), "face07.png");
    EXPECT_EQ(faceRecord->imageDownPath(), std::nullopt);
    EXPECT_EQ(faceRecord->defaultImagePath(), "IM_default_chatFace.png");
    // The size is taken from the label, so it has to be set before parsing.
    EXPECT_EQ(faceRecord->imageSize(), (ui::Size{15, 15}));
    EXPECT_EQ(faceRecord->attributionType(), kYXAttributionImage);

    auto emotion = label("ab\x02", "ff:,B,0,0|1A:smile.gif");
    parsed(emotion);
    auto* emotionRecord = dynamic_cast<YXAttributionImage*>(emotion->attributionList()->at(0).get());
    ASSERT_NE(emotionRecord, nullptr);
    EXPECT_EQ(emotionRecord->range(), (YXRange{26, 1}));
    EXPECT_EQ(emotionRecord->imagePath(), "smile.gif");
    EXPECT_EQ(emotionRecord->imageDownPath(), "http://emotion.test:8080/kq/EmotionsImage/smile.gif");
    EXPECT_EQ(emotionRecord->defaultImagePath(), "IM_default_chatFace.png");
}

// Whatever the name holds, it must stay one segment below the fixed path. Separators are
// percent-encoded, names made only of dots have the dots encoded too, and "%" becomes "%25" so
// that "%2e%2e" does not decode to "..". Other characters are encoded as their UTF-8 bytes.
TEST_F(ParseTest, AnEmotionNameIsOnePathSegment) {
    struct Case {
        const char* name;
        const char* segment;
    };
    const Case cases[] = {
        {"smile.gif", "smile.gif"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"a/b?c#d.gif", "a%2Fb%3Fc%23d.gif"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"%2e%2e", "%252e%252e"},
        {"笑脸.gif", "%E7%AC%91%E8%84%B8.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = label("x", std::string("|0:") + c.name);
        parsed(target);
        auto* record = dynamic_cast<YXAttributionImage*>(target->attributionList()->at(0).get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->imageDownPath(), std::string("http://emotion.test:8080/kq/EmotionsImage/") + c.segment);
        EXPECT_EQ(record->imagePath(), c.name) << "the name itself is kept for the record";
    }
}

// Each run starts where the one before it ended, after clipping: "8" then "5" over ten characters
// gives (0,8) and (8,2). An empty, zero or negative run adds no record and sends the next one back
// to 0. Control type 1 reads lengths as hexadecimal, type 0 as decimal.
TEST_F(ParseTest, RunsFollowOneAnotherAndAreClippedToTheText) {
    struct Case {
        const char* control;
        int controlType;
        Records expected;
    };
    const Case cases[] = {
        {"3:,,,0000FF;4:,,,", 1, {"T(0,3)", "T(3,4)"}},
        {"3:,,,;;4:,,,", 1, {"T(0,3)", "T(0,4)"}},   // the empty run starts the next at 0
        {";3:,,,", 1, {"T(0,3)"}},
        {"8:,,,;5:,,,", 1, {"T(0,8)", "T(8,2)"}},    // clipped to the text
        {"20:,,,", 1, {"T(0,10)"}},                   // hexadecimal 32
        {"10:,,,", 1, {"T(0,10)"}},                   // hexadecimal 16, clipped
        {"10:,,,", 0, {"T(0,10)"}},                   // decimal 10
        {"4:,,,", 0, {"T(0,4)"}},
        {"0:,,,;2:,,,", 1, {"T(0,2)"}},               // a zero run is not applied; the next starts at 0
        {"-5:,,,;2:,,,", 0, {"T(0,2)"}},              // nor a negative one
        {"a:,,,;3:,,,", 1, {"T(0,10)", "T(10,0)"}},   // the next run starts at the end: nothing left
        {"3:,,,;a:,,,;2:,,,", 1, {"T(0,3)", "T(3,7)", "T(10,0)"}},
        {"FFFFFFFFFF:,,,", 1, {"T(0,10)"}},           // saturates, then clipped
        {"7FFFFFFF:,,,;7FFFFFFF:,,,;1:,,,", 1, {"T(0,10)", "T(10,0)", "T(10,0)"}},
        {"3:,,,|4:x.gif", 1, {"T(0,3)", "I(4,1)"}},   // the text part before the image part
        {"3", 1, {"T(0,3)"}},                         // a length alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " type " + std::to_string(c.controlType));
        auto target = label("abcdefghij", c.control, true);
        // Has to come before parsed(), because the type decides whether "10" means 16 or 10.
        target->setControlType(c.controlType);
        EXPECT_EQ(parsed(target), c.expected);
    }
}

// With the flag off the two text runs leave no records, while the image after "|" is still placed.
TEST_F(ParseTest, TheTextPartIsReadOnlyWhenAskedFor) {
    EXPECT_EQ(parsed(label("abcdefghij", "3:,,,0000FF;4:,,,|2:x.gif", false)), Records{"I(2,1)"});
}

// An empty font field means the system font. With an empty size field the label's size is cut to a
// whole number, 16.9 to 16; a filled one gives 14 whatever it says, even "20". An unknown font
// name leaves the record without a font instead of falling back to the system one.
TEST_F(ParseTest, FontsAndSizesOfRuns) {
    // Asked for at run time, since the name of the system font depends on the platform.
    const std::string system = ui::Font::system(12).name();
    struct Case {
        const char* control;
        double labelSize;
        std::optional<double> size;  // nothing: the run has no font
    };
    const Case cases[] = {
        {"3:,B,0,0", 12, 14},
        {"3:,20,,", 12, 14},
        {"3:,x,,", 12, 14},
        {"3:,,,", 12.5, 12},
        {"3:,,,", 16.9, 16},
        {"3", 12, 12},
        {"3:NoSuchFont,,,", 12, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        auto target = label("abcdefghij", c.control, true);
        target->setFont(ui::Font::system(c.labelSize));
        parsed(target);
        auto* record = dynamic_cast<YXAttributionText*>(target->attributionList()->at(0).get());
        ASSERT_NE(record, nullptr);
        if (!c.size) {
            EXPECT_FALSE(record->font().has_value());
            continue;
        }
        ASSERT_TRUE(record->font().has_value());
        EXPECT_EQ(record->font()->pointSize(), *c.size);
        EXPECT_EQ(record->font()->name(), system);
    }
    // A "-Bold" suffix on a known font name must come through as a bold font.
    auto named = label("abcdefghij", "3:" + system + "-Bold,,,", true);
    parsed(named);
    auto* bold = dynamic_cast<YXAttributionText*>(named->attributionList()->at(0).get());
    ASSERT_TRUE(bold && bold->font());
    EXPECT_TRUE(bold->font()->isBold());
}

// The colour is the fifth field, counting the length as the first. When it is empty the run takes
// the label's colour, although the colour reader itself turns an empty text into black.
TEST_F(ParseTest, ColoursOfRuns) {
    const ui::Color labelColour = ui::Color::rgb(0.2, 0.4, 0.6);
    struct Case {
        const char* control;
        ui::Color expected;
    };
    const Case cases[] = {
        {"3:,,,0000FF", ui::Color::rgb(1, 0, 0)},
        {"3:,,,FF0000", ui::Color::rgb(0, 0, 1)},
        {"3:,,,00FF00", ui::Color::rgb(0, 1, 0)},
        {"3:,,,FFFFFF", ui::Color::blackColor()},
        {"3:,,,0", ui::Color::blackColor()},
        {"3:,,,12", ui::Color::rgb(1, 1, 18.0 / 255)},
        {"3:,,,", labelColour},
        {"3:,,,,0000FF", labelColour},  // a sixth field is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        auto target = label("abcdefghij", c.control, true);
        target->setTextColor(labelColour);
        parsed(target);
        auto* record = dynamic_cast<YXAttributionText*>(target->attributionList()->at(0).get());
        ASSERT_TRUE(record && record->textColor());
        EXPECT_NEAR(record->textColor()->red(), c.expected.red(), 1e-9);
        EXPECT_NEAR(record->textColor()->green(), c.expected.green(), 1e-9);
        EXPECT_NEAR(record->textColor()->blue(), c.expected.blue(), 1e-9);
        EXPECT_EQ(record->textColor()->alpha(), 1);
    }
}

// Pairs of digits are read as blue, green, red, and a missing pair counts as full: "1234" gives
// blue 18/255, green 52/255 and red 1. A pair that is not hexadecimal counts as 0. "FFFFFF", "0"
// and the empty text give black, while "FFFFFE" is read pair by pair.
TEST_F(ParseTest, ColourTexts) {
    struct Case {
        const char* text;
        double red, green, blue;
    };
    const Case cases[] = {
        {"FFFFFF", 0, 0, 0}, {"0000FF", 1, 0, 0}, {"FF0000", 0, 0, 1},  {"0", 0, 0, 0},
        {"", 0, 0, 0},       {"12", 1, 1, 18.0 / 255}, {"1234", 1, 52.0 / 255, 18.0 / 255},
        {"zz00ff", 1, 0, 0}, {"FFFFFE", 254.0 / 255, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ui::Color colour = LMColorCategory::getColorFromRGBString(c.text);
        // Compared with a tolerance because channels are fractions such as 18/255.
        EXPECT_NEAR(colour.red(), c.red, 1e-9);
        EXPECT_NEAR(colour.green(), c.green, 1e-9);
        EXPECT_NEAR(colour.blue(), c.blue, 1e-9);
        EXPECT_EQ(colour.alpha(), 1);
    }
}

TEST_F(ParseTest, ALinkRunBecomesABoxedRunAndLeavesTheText) {
    auto target = label("see|http://x/y more", "13:,,,", true);
    target->setShouldUrlConnection(true);
    EXPECT_EQ(parsed(target), Records{"B(0,3)"});
    auto* box = dynamic_cast<YXAttributionBoxText*>(target->attributionList()->at(0).get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->hyperLink(), "http://x/y more");
    EXPECT_EQ(box->tag(), 0);
    EXPECT_EQ(box->backgroundColor(), ui::Color::clearColor());
    EXPECT_EQ(box->highLightColor(), ui::Color::grayColor());
    EXPECT_EQ(target->text(), "see");

    struct Case {
        const char* text;
        const char* control;
        Records expected;
        const char* textAfter;
    };
    // The whole marker must lie inside the run: a length of 5 reaches only "|h" and stays plain
    // text. When the marker opens the run, the box is empty, as in B(2,0). The last row shows that
    // ranges count characters and not UTF-8 bytes, since two ideographs give a length of 2.
    const Case cases[] = {
        {"see|http://x/y more", "3:,,,", {"T(0,3)"}, "see|http://x/y more"},  // the marker is outside the run
        {"see|http://x", "5:,,,", {"T(0,5)"}, "see|http://x"},                 // only partly inside
        {"ab|http://x;", "2:,,,;a:,,,", {"T(0,2)", "B(2,0)"}, "ab"},
        {"一二|http://链接", "10:,,,", {"B(0,2)"}, "一二"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto other = label(c.text, c.control, true);
        other->setShouldUrlConnection(true);
        EXPECT_EQ(parsed(other), c.expected);
        EXPECT_EQ(other->text(), c.textAfter);
    }
    // Same text and control, but setShouldUrlConnection is not called, so the run covers all 19
    // characters, marker included.
    auto off = label("see|http://x/y more", "13:,,,", true);
    EXPECT_EQ(parsed(off), Records{"T(0,19)"}) << "links only when asked for";
}

// Both positions saturate at 7FFFFFFF, which is 2147483647. Adding the length of 1 gives 80000000,
// too large for a signed 32-bit number, so end() must neither wrap nor turn negative.
TEST_F(ParseTest, PositionsFromTheWireNeverWrap) {
    auto target = label("abc", "|7FFFFFFF:x.gif;FFFFFFFFFF:y.gif");
    EXPECT_EQ(parsed(target), (Records{"I(2147483647,1)", "I(2147483647,1)"}));
    for (const auto& record : *target->attributionList()) EXPECT_EQ(record->range().end(), 0x80000000ull);

    // Saturated runs are clipped to the text; the ones after them start at its end.
    auto runs = label("abc", "7FFFFFFF:,,,;FFFFFFFFFF:,,,;1:,,,", true);
    EXPECT_EQ(parsed(runs), (Records{"T(0,3)", "T(3,0)", "T(3,0)"}));
}

// The current records are null until something is read, then hold the last one of each kind. Here
// that is the run (3,4) and the nameless image entry, which keeps the empty range (0,0) and never
// reaches the label's list.
TEST_F(ParseTest, TheParserKeepsTheLastRecordsItRead) {
    auto target = label("abcdefghij", "3:,,,;4:,,,|1:x.gif;;2:", true);
    YXTextStyleParse parser(target);
    EXPECT_EQ(parser.textStyleLabel(), target);
    EXPECT_FALSE(parser.isParseText());
    EXPECT_EQ(parser.currentTextAtt(), nullptr);
    EXPECT_EQ(parser.currentImageAtt(), nullptr);
    parser.setIsParseText(true);
    parser.parse();
    ASSERT_NE(parser.currentTextAtt(), nullptr);
    EXPECT_EQ(parser.currentTextAtt()->range(), (YXRange{3, 4}));
    ASSERT_NE(parser.currentImageAtt(), nullptr);
    EXPECT_EQ(parser.currentImageAtt()->range(), (YXRange{0, 0})) << "the entry without a name is not placed";

    // The parts one at a time.
    auto single = label("abcdefghij", "");
    YXTextStyleParse pieces(single);
    // The start position carries over between calls on one parser, so these two runs are (0,2) and
    // (2,3), and the parseText call further down goes on from 5.
    pieces.parseTextPart("2:,,,");
    pieces.parseTextPart("3:,,,");
    pieces.parseImagePart("9:z.gif");
    pieces.parseText("1:,,,;1:,,,");
    pieces.parseImage("0:a.gif;1:b.gif");
    // The images at 0 and 1 use up the run (0,2), which disappears. The one at 9 lay beyond the
    // runs present at that time, so it was added at the end and stays ahead of the later (5,1) and
    // (6,1).
    EXPECT_EQ(describe(*single), (Records{"I(0,1)", "I(1,1)", "T(2,3)", "I(9,1)", "T(5,1)", "T(6,1)"}))
        << "images go into the runs they fall in; runs are appended";
}

}  // namespace
