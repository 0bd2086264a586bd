// The rich-text label that shows chat lines, notices and private messages: one display
// text drawn in runs of different fonts and colours, tappable boxed runs (user names,
// links) and inline images (chat faces from the bundle, emotion pictures downloaded from
// the service), wrapped over the view's width.
//
// A screen fills it in one batch:
//
//   label->startAddAttribution();
//   label->setText(text);
//   label->setControl(control);            // "runs|images" of the message item
//   label->setTextParseType(2);            // also apply the control string
//   label->setAttributionBoxText({0, 3}, font, colour, clear, grey, userId);
//   label->endAddAttribution();             // parse, build the chain, lay out
//   label->redraw();
//   double rowHeight = label->contentHeight();
//
// A batch's outcome can be kept (with the message item it shows) and given back to a later
// batch: endAddAttribution(kept) takes it as it is when that batch is the same at the same
// width, so a row made again for the same line neither measures nor shapes its text anew.
//
// Positions count UTF-16 units of the display text. Main thread only; download
// notifications may arrive on any thread and only ask for a redisplay.
#pragma once

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "richtext/YXAttribution.h"
#include "richtext/YXTextStyle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Taps on boxed runs. Every method is optional; the label calls them on the main thread.
class YXTextStyleLabelDelegate {
public:
    virtual ~YXTextStyleLabelDelegate() = default;
    // A touch that began on a boxed run ended on it: its tag, then its link (nothing for
    // a run without one).
    virtual void styleSelected(int64_t tag) { (void)tag; }
    virtual void styleSelectedWithUrlString(const std::optional<std::string>& url) { (void)url; }
    // A touch began outside every boxed run.
    virtual void styleNotSelected() {}
    // A touch ended without selecting a boxed run.
    virtual void textStyleLabelTap() {}
};

// What a batch of a label came to: the text and attributions its parse left, the laid-out
// chain and its content size, with the batch (its inputs and the width) they came from.
// The labels given it share its chain, which keeps what drawing it shaped. Used on the main
// thread; it may go with its message item on another.
class YXTextLayout final : public LMItemLayout {
public:
    double contentHeight() const { return contentHeight_; }
    double contentWidth() const { return contentWidth_; }
    const std::shared_ptr<YXBaseStyle>& rootStyle() const { return root_; }

private:
    friend class YXTextStyleLabel;
    std::string batch_;
    std::optional<std::string> text_;
    std::vector<std::shared_ptr<YXAttribution>> attributions_;
    bool hasAttributions_ = false;
    std::shared_ptr<YXBaseStyle> root_;
    double contentHeight_ = 0;
    double contentWidth_ = 0;
};

class YXTextStyleLabel : public ui::View {
public:
    // textParseType values.
    static constexpr int kParseAttributionsOnly = 0;
    static constexpr int kParseHTML = 1;
    static constexpr int kParseControl = 2;
    static constexpr const char* kDefaultImagePath = "IM_default_chatFace.png";

    // init: no text, system font of 12 points, black, hexadecimal run lengths.
    YXTextStyleLabel();
    // initWithText: the same defaults with a text.
    explicit YXTextStyleLabel(std::string text);
    // The view's frame initialiser alone: no font, no colour, decimal run lengths.
    explicit YXTextStyleLabel(const ui::Rect& frame);
    ~YXTextStyleLabel() override;

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    const std::optional<std::string>& control() const { return control_; }
    void setControl(std::optional<std::string> control) { control_ = std::move(control); }
    int textParseType() const { return textParseType_; }
    void setTextParseType(int type) { textParseType_ = type; }
    int controlType() const { return controlType_; }
    void setControlType(int type) { controlType_ = type; }
    bool isParseText() const { return isParseText_; }
    void setIsParseText(bool on) { isParseText_ = on; }
    bool shouldUrlConnection() const { return shouldUrlConnection_; }
    void setShouldUrlConnection(bool on) { shouldUrlConnection_ = on; }
    // Null until the first addAttribute.
    const std::shared_ptr<std::vector<std::shared_ptr<YXAttribution>>>& attributionList() const {
        return attributionList_;
    }
    const std::shared_ptr<YXBaseStyle>& rootStyle() const { return rootStyle_; }
    // Replacing the root frees the whole chain.
    void setRootStyle(std::shared_ptr<YXBaseStyle> root) { rootStyle_ = std::move(root); }
    const std::optional<ui::Font>& font() const { return font_; }
    void setFont(std::optional<ui::Font> font) { font_ = std::move(font); }
    const std::optional<ui::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<ui::Color> color) { textColor_ = std::move(color); }
    ui::Size imageSize() const { return imageSize_; }
    void setImageSize(ui::Size size) { imageSize_ = size; }
    double contentHeight() const { return contentHeight_; }
    double contentWdith() const { return contentWdith_; }
    bool isAutoAdjustHeight() const { return isAutoAdjustHeight_; }
    void setIsAutoAdjustHeight(bool on) { isAutoAdjustHeight_ = on; }
    bool isAutoAdjustWidht() const { return isAutoAdjustWidht_; }
    void setIsAutoAdjustWidht(bool on) { isAutoAdjustWidht_ = on; }
    // Not owned: clear it before it goes.
    YXTextStyleLabelDelegate* delegate() const { return delegate_; }
    void setDelegate(YXTextStyleLabelDelegate* delegate) { delegate_ = delegate; }

    // --- The batch ------------------------------------------------------------------------

    // Empties the attribution list and drops the chain.
    void startAddAttribution();
    // A text run.
    void setAttributionText(std::optional<ui::Font> font, std::optional<ui::Color> textColor, YXRange range);
    // A boxed run (a user name: the tag is the user's id).
    void setAttributionBoxText(YXRange range, std::optional<ui::Font> font, std::optional<ui::Color> textColor,
                               std::optional<ui::Color> backColor, std::optional<ui::Color> highLightColor,
                               int64_t tag);
    // The same with a link.
    void setAttributionBoxText(YXRange range, std::optional<ui::Font> font, std::optional<ui::Color> textColor,
                               std::optional<ui::Color> backColor, std::optional<ui::Color> highLightColor,
                               int64_t tag, std::optional<std::string> hyperLink);
    // An inline image standing for the character at `location`.
    void setAttributionImage(std::optional<std::string> imagePath, std::optional<std::string> imageType,
                             std::optional<std::string> imageDownPath, std::optional<std::string> imageDefaultPath,
                             uint32_t location, ui::Size imageSize);
    // Adds a record: runs at the end; an image into the run it falls in (cutting it) or
    // before the first record after it.
    void addAttribute(std::shared_ptr<YXAttribution> attribution);
    // parse, parseDefault, calculateFrame.
    void endAddAttribution();
    // The same, taking `kept` as it is when it came from the same batch at the same width (a
    // row made again for the same line); the layout the label shows now, kept or made.
    std::shared_ptr<YXTextLayout> endAddAttribution(const std::shared_ptr<YXTextLayout>& kept);
    // The same with the layout kept with a message item, which keeps the one shown when new.
    void endAddAttribution(const LMBaseMessageItem& item);
    // The batch given so far (text, control, parse settings, font, colour, image size,
    // attributions) and the width it is laid out at, as one string to compare.
    std::string batchKey() const;

    // Applies the control string (textParseType 2 with a control) or the HTML form (1,
    // which reads nothing).
    void parse();
    void parseControl();
    void parseHTML();
    // Builds the style chain from the attribution list.
    void parseDefault();
    // Lays the chain out at the frame's width and sets the content size (and the view's
    // size when the auto-size switches are on).
    void calculateFrame();

    // --- Drawing and images -----------------------------------------------------------------

    // setNeedsDisplay on the main thread, without waiting.
    void redraw();
    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    // Asks for the style's picture when its file is missing and it has an address.
    void shouldDownLoadImage(const YXImageStyle& style);
    // Queues one download of the address (once per batch) and watches for its arrival.
    void downloadImage(const std::string& address);
    // The download's notification: redraws.
    void OnDownLoadImageSuc(const foundation::Notification& notification);
    // The full path of a file of that name in Documents; nothing when there is none.
    std::optional<std::filesystem::path> PathAtDocument(const std::string& name) const;
    // Puts the placeholder U+0002 into the text at the position of every image record.
    void addImageStationChars();
    // Downloads the address on this thread, stores it where the label looks for it, and
    // redraws when it arrived; false when it did not.
    bool downloadImagePart(const std::string& address);

    // --- Touches ------------------------------------------------------------------------

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    // The tag of the first boxed run under the point (in the label's coordinates).
    std::optional<int64_t> boxedTagAtPoint(ui::Point point) const;
    // Highlights the first boxed run under the point; false when there is none.
    bool setStyleHighLightColor(ui::Point point);
    // Clears the highlight; true (after telling the delegate) when the highlighted run is
    // under the point.
    bool setStyleUnHighLightColor(ui::Point point);
    void setAllStyleUnHighLightColor();

    std::string displayedText() const override { return text_.value_or(std::string()); }
    std::string typeName() const override { return "YXTextStyleLabel"; }

private:
    // The view's size for the content, when the auto-size switches are on.
    void fitContent();
    YXBoxTextStyle* boxedStyleAt(ui::Point point) const;

    std::optional<std::string> text_;
    std::optional<std::string> control_;
    int textParseType_ = 0;
    int controlType_ = 0;
    bool isParseText_ = false;
    bool shouldUrlConnection_ = false;
    std::shared_ptr<std::vector<std::shared_ptr<YXAttribution>>> attributionList_;
    std::shared_ptr<YXBaseStyle> rootStyle_;
    std::optional<ui::Font> font_;
    std::optional<ui::Color> textColor_;
    ui::Size imageSize_;
    double contentHeight_ = 0;
    double contentWdith_ = 0;
    bool isAutoAdjustHeight_ = false;
    bool isAutoAdjustWidht_ = false;
    YXTextStyleLabelDelegate* delegate_ = nullptr;

    std::set<std::string> requestedThisBatch_;
    std::map<std::string, foundation::NotificationCenter::Observation> downloadObservations_;
    foundation::OwnerToken token_;  // last: posted redraws die with the label
};
