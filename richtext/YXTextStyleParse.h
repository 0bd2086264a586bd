// Reads the control string of one rich-text label and adds the attribution records it
// describes to that label.
//
// Grammar: "TEXT|IMAGES", split at the first "|" (no "|": all of it is TEXT). TEXT is
// runs separated by ";", each "length:font,size,style,colour" (length hexadecimal when
// the label's controlType is 1, else decimal; colour in blue-green-red order); IMAGES is
// entries "position:name" separated by ";" (position hexadecimal). Runs follow one
// another from 0; an empty run starts the next one at 0 again. An image whose base name
// is a chat face is the bundle picture "<face>.png"; any other is an emotion picture of
// the service, downloaded from "http://<host>/kq/EmotionsImage/<name>" with the name
// percent-escaped as one path segment. Nothing is reported: what cannot be placed is
// dropped.
//
//   YXTextStyleParse parser(label);
//   parser.setIsParseText(label->isParseText());
//   parser.parse();
#pragma once

#include "richtext/YXAttribution.h"

#include <memory>
#include <string>
#include <string_view>

class YXTextStyleLabel;

class YXTextStyleParse {
public:
    // initWithTextStyleLabel: keeps the label while it lives.
    explicit YXTextStyleParse(std::shared_ptr<YXTextStyleLabel> label);

    const std::shared_ptr<YXTextStyleLabel>& textStyleLabel() const { return textStyleLabel_; }
    void setTextStyleLabel(std::shared_ptr<YXTextStyleLabel> label) { textStyleLabel_ = std::move(label); }
    // The run read last; the next run starts where it ends.
    const std::shared_ptr<YXAttributionText>& currentTextAtt() const { return currentTextAtt_; }
    void setCurrentTextAtt(std::shared_ptr<YXAttributionText> record) { currentTextAtt_ = std::move(record); }
    const std::shared_ptr<YXAttributionImage>& currentImageAtt() const { return currentImageAtt_; }
    void setCurrentImageAtt(std::shared_ptr<YXAttributionImage> record) { currentImageAtt_ = std::move(record); }
    // Apply the text part at all (NO until set).
    bool isParseText() const { return isParseText_; }
    void setIsParseText(bool on) { isParseText_ = on; }

    // Applies the label's control string: the text part (when isParseText), then the
    // image part. Nothing without a control string.
    void parse();
    void parseText(std::string_view textPart);
    void parseTextPart(std::string_view run);
    void parseImage(std::string_view imagePart);
    void parseImagePart(std::string_view entry);

    // Where an emotion picture of that name is downloaded from: the emotion host of the
    // service configuration, the pictures' folder, the name as one escaped segment.
    static std::string emotionImageAddress(std::string_view name);

private:
    std::shared_ptr<YXTextStyleLabel> textStyleLabel_;
    std::shared_ptr<YXAttributionText> currentTextAtt_;
    std::shared_ptr<YXAttributionImage> currentImageAtt_;
    bool isParseText_ = false;
};
