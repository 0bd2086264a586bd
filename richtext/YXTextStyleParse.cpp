/*
 * Turns a label's control string into attribution records and hands them to the label. parse()
 * cuts the string at the first bar, and eachPiece passes the runs or image entries one at a time
 * to parseTextPart and parseImagePart, where cutFields splits them into fields. Runs carry lengths
 * but no positions, so currentTextAtt_ links them: a run starts where the stored one ends, and
 * runs must be parsed in order. Lengths count UTF-16 units of the label's text, so that text must
 * be set before parsing.
 */
#include "richtext/YXTextStyleParse.h"

#include "richtext/LMColorCategory.h"
#include "richtext/YXStringCategory.h"
#include "richtext/YXTextStyleLabel.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Text.h"

#include <cmath>
#include <vector>

namespace {

constexpr std::string_view kLinkMarker = "|http://";
constexpr double kSizedRunPoints = 14;

// Cuts fields off the front of `text`: each ends at the first ':' left, or (when
// `commaToo`) at the first ',' when no ':' is left, or at the end.
std::vector<std::string_view> cutFields(std::string_view text, bool commaToo) {
    // With `commaToo`, "5:Arial,14,b,ff" gives "5", "Arial", "14", "b" and "ff". A separator at
    // the very end adds no empty field, so the list can be shorter than the indexes asked for.
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        size_t cut = text.find(':');
        if (cut == std::string_view::npos && commaToo) cut = text.find(',');
        if (cut == std::string_view::npos) {
            fields.push_back(text);
            break;
        }
        fields.push_back(text.substr(0, cut));
        text.remove_prefix(cut + 1);
    }
    return fields;
}

// The pieces between ';' (a ';' at the very end makes no extra piece).
template <class Each>
void eachPiece(std::string_view part, Each each) {
    // Empty pieces in the middle are still passed on: "a;;b" calls `each` with "a", "" and "b".
    // For text runs that empty piece sends the next run back to 0.
    while (!part.empty()) {
        const size_t cut = part.find(';');
        if (cut == std::string_view::npos) {
            each(part);
            break;
        }
        each(part.substr(0, cut));
        part.remove_prefix(cut + 1);
    }
}

std::string_view field(const std::vector<std::string_view>& fields, size_t index) {
    return index < fields.size() ? fields[index] : std::string_view();
}

}  // namespace

YXTextStyleParse::YXTextStyleParse(std::shared_ptr<YXTextStyleLabel> label) : textStyleLabel_(std::move(label)) {}

std::string YXTextStyleParse::emotionImageAddress(std::string_view name) {
    // One path segment whatever the name holds: '/', '?', '#' and '%' are escaped, and a
    // name of dots alone cannot climb out of the folder.
    std::string segment = foundation::percentEscape(name, foundation::PercentEscapeSet::Component);
    if (segment == "." || segment == "..") segment = segment == "." ? "%2E" : "%2E%2E";
    return "http://" + LMServiceConfig::emotionImageHost() + "/kq/EmotionsImage/" + segment;
}

void YXTextStyleParse::parse() {
    if (!textStyleLabel_ || !textStyleLabel_->control()) return;
    // A copy, because the views below point into it and must stay valid while the label is being
    // changed.
    const std::string control = *textStyleLabel_->control();
    const size_t bar = control.find('|');
    const std::string_view whole(control);
    const std::string_view textPart = whole.substr(0, bar);
    if (isParseText_) parseText(textPart);
    if (bar != std::string::npos) parseImage(whole.substr(bar + 1));
}

void YXTextStyleParse::parseText(std::string_view textPart) {
    eachPiece(textPart, [this](std::string_view run) { parseTextPart(run); });
}

void YXTextStyleParse::parseImage(std::string_view imagePart) {
    eachPiece(imagePart, [this](std::string_view entry) { parseImagePart(entry); });
}

void YXTextStyleParse::parseTextPart(std::string_view run) {
    YXTextStyleLabel& label = *textStyleLabel_;
    uint64_t start = 0;
    // The start is read before the reset. "5:;3:" over eight units gives 0 to 5, then 5 to 8; the
    // reset is what makes an empty run send the next one back to 0.
    if (currentTextAtt_) start = currentTextAtt_->range().end();
    currentTextAtt_.reset();
    if (run.empty()) return;

    auto record = std::make_shared<YXAttributionText>();
    currentTextAtt_ = record;
    const std::vector<std::string_view> fields = cutFields(run, true);
    const std::string_view lengthField = field(fields, 0);
    const int64_t length = label.controlType() == 1 ? LMStringCategory::exchageValue(lengthField)
                                                    : foundation::intValue(lengthField);
    std::string fontName(field(fields, 1));
    if (fontName.empty()) fontName = ui::Font::system(12).name();
    double size = label.font() ? std::trunc(label.font()->pointSize()) : 0;
    // Any non-empty size field gives 14 points; the number written there is not read. Otherwise
    // the label's own size counts, without its fraction.
    if (!field(fields, 2).empty()) size = kSizedRunPoints;
    const std::string_view colourField = field(fields, 4);

    if (length <= 0) return;
    const std::string text = label.text().value_or(std::string());
    const uint64_t textLength = foundation::utf16Length(text);
    if (textLength < start) return;
    uint64_t runLength = static_cast<uint64_t>(length);
    // A run reaching past the text is shortened: start 6 and length 8 in a text of 10 units leave
    // 4.
    if (start + runLength > textLength) runLength = textLength - start;

    record->setRange(YXRange{static_cast<uint32_t>(start), static_cast<uint32_t>(runLength)});
    record->setFont(ui::Font::named(fontName, size));
    if (colourField.empty()) {
        record->setTextColor(label.textColor());
    } else {
        record->setTextColor(LMColorCategory::getColorFromRGBString(colourField));
    }

    if (!label.shouldUrlConnection()) {
        label.addAttribute(record);
        return;
    }
    const std::optional<foundation::Utf16Range> marker = foundation::rangeOf(text, kLinkMarker, false, start);
    if (!marker || marker->location + marker->length > start + runLength) {
        label.addAttribute(record);
        return;
    }
    // With start 0 and the marker at 3, the box covers the first 3 units, the link is the text
    // from 4 to its end, without the bar, and the label keeps those 3 units. The record itself is
    // not added here, but its full range stays current, so a run right after begins past the
    // shortened text and is dropped.
    const uint64_t at = marker->location;
    label.setAttributionBoxText(YXRange{static_cast<uint32_t>(start), static_cast<uint32_t>(at - start)},
                                record->font(), record->textColor(), ui::Color::clearColor(),
                                ui::Color::grayColor(), 0, foundation::utf16Substring(text, at + 1));
    label.setText(foundation::utf16Substring(text, 0, at));
}

void YXTextStyleParse::parseImagePart(std::string_view entry) {
    YXTextStyleLabel& label = *textStyleLabel_;
    auto record = std::make_shared<YXAttributionImage>();
    currentImageAtt_ = record;
    // Split at colons alone, so a comma in a picture name stays part of it.
    const std::vector<std::string_view> fields = cutFields(entry, false);
    const int position = LMStringCategory::exchageValue(field(fields, 0));
    const std::string name(field(fields, 1));
    if (name.empty()) return;

    // The picture takes one unit of the text: "a:smile.gif" gives position 10 and length 1.
    record->setRange(YXRange{static_cast<uint32_t>(position), 1});
    const std::string baseName = YXStringCategory::getImageName(name);
    if (LMUitily::defaultUitily().isExistChatFaceAtChatFaceList(baseName)) {
        record->setImagePath(YXStringCategory::replaceImageType(name, "png"));
    } else {
        record->setImagePath(name);
        record->setImageDownPath(emotionImageAddress(name));
    }
    record->setImageSize(label.imageSize());
    record->setDefaultImagePath(std::string(YXTextStyleLabel::kDefaultImagePath));
    label.addAttribute(record);
}
