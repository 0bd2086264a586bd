/*
 * Turns a text and a list of attribution records into a chain of styles, lays the chain out, draws
 * it and routes touches to its boxed runs. A batch runs in order: startAddAttribution empties the
 * list, the setAttribution calls fill it, and endAddAttribution parses, builds the chain and
 * measures it. Drawing, touches and content size then read rootStyle_, or text_ alone when there
 * is no chain. A finished batch can be kept as a YXTextLayout and adopted by a label whose
 * batchKey is equal. Pictures missing at draw time are requested once per batch, and their arrival
 * causes a redraw.
 */
#include "richtext/YXTextStyleLabel.h"

#include "richtext/YXStringCategory.h"
#include "richtext/YXTextStyleParse.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cstdio>

namespace {

// Substrings of the display text by UTF-16 range in constant time (the chain build takes
// one per record). Same result as foundation::utf16Substring: a character cut by the
// range is left out.
class Utf16Text {
public:
    // Keeps a reference to the text, so the string must outlive this object. Text that is not
    // valid UTF-8 gets no table; substring then goes through the slower foundation functions.
    explicit Utf16Text(const std::string& text) : text_(text), valid_(foundation::isValidUtf8(text)) {
        if (!valid_) {
            length_ = foundation::utf16Length(text);
            return;
        }
        // Each UTF-16 unit gets one entry, so a character outside the basic plane gets two with
        // the same byte offset. For "a", U+1F600, "b" the offsets are 0, 1, 1, 5, only the third
        // unit is marked as a low half, and the length is 4.
        size_t offset = 0;
        while (offset < text.size()) {
            const size_t start = offset;
            const char32_t c = foundation::decodeUtf8At(text, offset);
            starts_.push_back(start);
            lowHalf_.push_back(false);
            if (c >= 0x10000) {
                starts_.push_back(start);
                lowHalf_.push_back(true);
            }
        }
        length_ = starts_.size();
    }

    uint64_t length() const { return length_; }

    std::string substring(uint64_t location, uint64_t length) const {
        if (!valid_) {
            // Leaving early here also keeps length_ - location below from wrapping round.
            if (location >= length_) return {};
            return foundation::utf16Substring(text_, location, std::min<uint64_t>(length, length_ - location));
        }
        uint64_t from = std::min(location, length_);
        // Compared by subtraction so that a huge length cannot overflow from + length; it simply
        // means up to the end.
        uint64_t to = length > length_ - from ? length_ : from + length;
        // A cut character is dropped from both sides: the start moves past a low half and the end
        // moves back before its pair. With "a", U+1F600, "b", units 0 to 2 give "a" and units 2 to
        // 4 give "b". An empty range inside a pair leaves the end before the start, which the next
        // check turns into an empty string.
        if (from < length_ && lowHalf_[from]) ++from;
        if (to < length_ && lowHalf_[to]) --to;
        if (to <= from) return {};
        const size_t first = starts_[from];
        const size_t last = to == length_ ? text_.size() : starts_[to];
        return text_.substr(first, last - first);
    }

private:
    const std::string& text_;
    bool valid_;
    uint64_t length_ = 0;
    std::vector<size_t> starts_;  // byte offset of the character holding each unit
    std::vector<bool> lowHalf_;   // the unit is the second half of a surrogate pair
};

// Range locations are stored in 32 bits, so this is the largest one a record can name.
constexpr uint64_t kLastPosition = UINT32_MAX;

bool isTextRecord(const YXAttribution& record) { return dynamic_cast<const YXAttributionText*>(&record) != nullptr; }

}  // namespace

YXTextStyleLabel::YXTextStyleLabel() : font_(ui::Font::system(12)), textColor_(ui::Color::blackColor()) {
    controlType_ = 1;
}

YXTextStyleLabel::YXTextStyleLabel(std::string text) : YXTextStyleLabel() { text_ = std::move(text); }

YXTextStyleLabel::YXTextStyleLabel(const ui::Rect& frame) : ui::View(frame) {}

YXTextStyleLabel::~YXTextStyleLabel() { downloadObservations_.clear(); }

// --- The batch ----------------------------------------------------------------------------

void YXTextStyleLabel::startAddAttribution() {
    // Emptied in place, so anyone sharing this list sees it empty too; kept layouts hold their own
    // copy of the vector. Resetting the root drops only this label's hold on the chain, which a
    // kept layout may still own.
    if (attributionList_) attributionList_->clear();
    rootStyle_.reset();
    requestedThisBatch_.clear();
}

void YXTextStyleLabel::setAttributionText(std::optional<ui::Font> font, std::optional<ui::Color> textColor,
                                          YXRange range) {
    addAttribute(std::make_shared<YXAttributionText>(std::move(font), std::move(textColor), range));
}

void YXTextStyleLabel::setAttributionBoxText(YXRange range, std::optional<ui::Font> font,
                                             std::optional<ui::Color> textColor, std::optional<ui::Color> backColor,
                                             std::optional<ui::Color> highLightColor, int64_t tag) {
    addAttribute(std::make_shared<YXAttributionBoxText>(range, std::move(font), std::move(textColor),
                                                        std::move(backColor), std::move(highLightColor), tag));
}

void YXTextStyleLabel::setAttributionBoxText(YXRange range, std::optional<ui::Font> font,
                                             std::optional<ui::Color> textColor, std::optional<ui::Color> backColor,
                                             std::optional<ui::Color> highLightColor, int64_t tag,
                                             std::optional<std::string> hyperLink) {
    auto record = std::make_shared<YXAttributionBoxText>(range, std::move(font), std::move(textColor),
                                                         std::move(backColor), std::move(highLightColor), tag);
    record->setHyperLink(std::move(hyperLink));
    addAttribute(std::move(record));
}

void YXTextStyleLabel::setAttributionImage(std::optional<std::string> imagePath, std::optional<std::string> imageType,
                                           std::optional<std::string> imageDownPath,
                                           std::optional<std::string> imageDefaultPath, uint32_t location,
                                           ui::Size imageSize) {
    auto record = std::make_shared<YXAttributionImage>(std::move(imagePath), std::move(imageType), location, imageSize);
    record->setImageDownPath(std::move(imageDownPath));
    record->setDefaultImagePath(std::move(imageDefaultPath));
    addAttribute(std::move(record));
}

// Text records are appended in call order and only images are placed by position. parseDefault
// reads the list from front to back and fills gaps from the previous record's end, so runs have to
// be added in rising order. An image takes one unit of the text, and a run it falls on gives that
// unit up. Images at the same position stay in call order, because a new one goes in only before a
// record that starts later.
void YXTextStyleLabel::addAttribute(std::shared_ptr<YXAttribution> attribution) {
    if (!attribution) return;
    if (!attributionList_) attributionList_ = std::make_shared<std::vector<std::shared_ptr<YXAttribution>>>();
    auto& list = *attributionList_;
    if (!dynamic_cast<YXAttributionImage*>(attribution.get()) || list.empty()) {
        list.push_back(std::move(attribution));
        return;
    }
    const uint64_t p = attribution->range().location;
    for (size_t i = 0; i < list.size(); ++i) {
        // Refers to the record, not to the list's slot: the inserts below move the shared pointers
        // but leave the record in place, so s and run stay valid after them.
        YXAttribution& s = *list[i];
        const YXRange range = s.range();
        auto* run = dynamic_cast<YXAttributionText*>(&s);
        if (run && range.length > 0) {
            if (range.location < p && p < range.end()) {
                // The image falls inside the run: cut it, the part after the image plain.
                const uint64_t end = range.end();
                // A run of 10 units at 5 with an image at 8 becomes 3 units at 5, the image at 8,
                // and a new run of 6 units at 9.
                s.setRange(YXRange{range.location, static_cast<uint32_t>(p - range.location)});
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(attribution));
                // A part after the last position a range can name is beyond any text.
                if (p + 1 <= kLastPosition) {
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                std::make_shared<YXAttributionText>(
                                    run->font(), run->textColor(),
                                    YXRange{static_cast<uint32_t>(p + 1), static_cast<uint32_t>(end - p - 1)}));
                }
                return;
            }
            if (p == range.location) {
                // The image takes the run's first character.
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), std::move(attribution));
                // A run of 10 units at 5 with an image at 5 becomes 9 units at 6. A run of one
                // unit has nothing left, so it is removed; it sits at i + 1 now that the image is
                // in front of it.
                if (range.length == 1 || p + 1 > kLastPosition) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                } else {
                    s.setRange(YXRange{static_cast<uint32_t>(p + 1), range.length - 1});
                }
                return;
            }
        }
        if (p < range.location) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), std::move(attribution));
            return;
        }
        if (i + 1 == list.size()) {
            list.push_back(std::move(attribution));
            return;
        }
    }
}

// The order matters: parsing may change the text and the records, the chain is cut from both, and
// measuring walks the finished chain.
void YXTextStyleLabel::endAddAttribution() {
    parse();
    parseDefault();
    calculateFrame();
}

namespace {

// The byte count comes first so that a separator inside the text cannot be taken for the end of
// the field: "a;b" is written "3:a;b;". An absent text gives "-;" and an empty one "0:;", so the
// two stay different.
void putText(std::string& key, const std::optional<std::string>& text) {
    if (!text) {
        key += "-;";
        return;
    }
    key += std::to_string(text->size());
    key += ':';
    key += *text;
    key += ';';
}

void putNumber(std::string& key, double value) {
    char number[32];
    // Seventeen significant digits are enough to tell any two different doubles apart.
    std::snprintf(number, sizeof number, "%.17g;", value);
    key += number;
}

void putFont(std::string& key, const std::optional<ui::Font>& font) {
    if (!font) {
        key += "-;";
        return;
    }
    putText(key, font->name());
    putNumber(key, font->pointSize());
}

void putColor(std::string& key, const std::optional<ui::Color>& color) {
    if (!color) {
        key += "-;";
        return;
    }
    if (color->isPattern()) {
        // A pattern is told by its picture.
        char picture[32];
        std::snprintf(picture, sizeof picture, "p%p;", static_cast<const void*>(color->patternImage().get()));
        key += picture;
        return;
    }
    for (double part : {color->red(), color->green(), color->blue(), color->alpha()}) putNumber(key, part);
}

}  // namespace

// Two labels with equal keys share one layout, so whatever parsing, the chain build or measuring
// depends on has to be written here; a property left out would let a label show another's stale
// layout. The frame's height and the auto-adjust flags are absent because they matter only in
// fitContent, which each label runs for itself.
std::string YXTextStyleLabel::batchKey() const {
    std::string key;
    putText(key, text_);
    putText(key, control_);
    putNumber(key, textParseType_);
    putNumber(key, controlType_);
    putNumber(key, isParseText_ ? 1 : 0);
    putFont(key, font_);
    putColor(key, textColor_);
    putNumber(key, imageSize_.width);
    putNumber(key, imageSize_.height);
    putNumber(key, frame().width());
    if (!attributionList_) {
        // No list and an empty list give different keys, matching hasAttributions_ in the layout.
        key += "none;";
        return key;
    }
    for (const auto& record : *attributionList_) {
        putNumber(key, record->attributionType());
        putNumber(key, record->range().location);
        putNumber(key, record->range().length);
        if (const auto* image = dynamic_cast<const YXAttributionImage*>(record.get())) {
            key += 'i';
            putText(key, image->imagePath());
            putText(key, image->imageType());
            putText(key, image->imageDownPath());
            putText(key, image->defaultImagePath());
            putNumber(key, image->imageSize().width);
            putNumber(key, image->imageSize().height);
        } else if (const auto* run = dynamic_cast<const YXAttributionText*>(record.get())) {
            key += 't';
            putFont(key, run->font());
            putColor(key, run->textColor());
            // A boxed record is also a text record, so it writes the text fields first and then
            // adds its own.
            if (const auto* box = dynamic_cast<const YXAttributionBoxText*>(run)) {
                key += 'b';
                putColor(key, box->backgroundColor());
                putColor(key, box->highLightColor());
                putNumber(key, static_cast<double>(box->tag()));
                putText(key, box->hyperLink());
            }
        }
    }
    return key;
}

// Uses the layout kept on the item when it still matches. The item is written to only when a new
// layout had to be made.
void YXTextStyleLabel::endAddAttribution(const LMBaseMessageItem& item) {
    const auto kept = std::dynamic_pointer_cast<YXTextLayout>(item.layout());
    if (auto shown = endAddAttribution(kept); shown != kept) item.setLayout(std::move(shown));
}

std::shared_ptr<YXTextLayout> YXTextStyleLabel::endAddAttribution(const std::shared_ptr<YXTextLayout>& kept) {
    // Taken before anything is parsed: endAddAttribution can change the text, clip record ranges
    // and resize the frame. A key built afterwards would not match the next label that starts from
    // the same input.
    std::string batch = batchKey();
    if (kept && kept->batch_ == batch) {
        // The kept text and records are those left after parsing, so no parser runs on this path.
        // The chain is shared rather than copied, along with the state held in its styles.
        text_ = kept->text_;
        // The label's own list: a later batch empties it in place.
        attributionList_ = kept->hasAttributions_
                               ? std::make_shared<std::vector<std::shared_ptr<YXAttribution>>>(kept->attributions_)
                               : nullptr;
        rootStyle_ = kept->root_;
        contentHeight_ = kept->contentHeight_;
        contentWdith_ = kept->contentWidth_;
        // The content size comes from the layout, but the frame is this label's own and still has
        // to be fitted.
        fitContent();
        return kept;
    }
    endAddAttribution();
    auto made = std::make_shared<YXTextLayout>();
    made->batch_ = std::move(batch);
    made->text_ = text_;
    made->hasAttributions_ = attributionList_ != nullptr;
    if (attributionList_) made->attributions_ = *attributionList_;
    made->root_ = rootStyle_;
    made->contentHeight_ = contentHeight_;
    made->contentWidth_ = contentWdith_;
    return made;
}

void YXTextStyleLabel::parse() {
    if (textParseType_ == kParseControl && control_) {
        parseControl();
    } else if (textParseType_ == kParseHTML) {
        parseHTML();
    }
}

// The parser works on the label itself. The fallback pointer has an empty owner: it counts no
// references and never deletes the label, so it is good only while the label is alive.
void YXTextStyleLabel::parseControl() {
    std::shared_ptr<YXTextStyleLabel> self = std::static_pointer_cast<YXTextStyleLabel>(weak_from_this().lock());
    // A label not held by a shared pointer is lent to the parser for the call.
    if (!self) self = std::shared_ptr<YXTextStyleLabel>(std::shared_ptr<YXTextStyleLabel>(), this);
    YXTextStyleParse parser(self);
    parser.setIsParseText(isParseText_);
    parser.parse();
}

void YXTextStyleLabel::parseHTML() {}

// Builds the chain from the records and fills the stretches between them with plain styles in the
// label's font and colour. With "Hello world" and one record of 3 units at 6, the chain is "Hello
// ", "wor", "ld". Without records there is no chain, and measuring and drawing use the text
// directly.
void YXTextStyleLabel::parseDefault() {
    rootStyle_.reset();
    if (!attributionList_ || attributionList_->empty()) return;
    const std::string text = text_.value_or(std::string());
    const Utf16Text units(text);
    const uint64_t L = units.length();

    YXBaseStyle* prev = nullptr;
    // The first style becomes the root and keeps a null parent. Every later one is owned by the
    // style before it and points back to it without owning, so the links form no ownership cycle.
    auto link = [&](std::shared_ptr<YXBaseStyle> style) {
        YXBaseStyle* raw = style.get();
        if (!rootStyle_) {
            rootStyle_ = std::move(style);
        } else {
            raw->setParentStyle(prev);
            prev->setNextStyle(std::move(style));
        }
        prev = raw;
    };
    auto plain = [&](uint64_t from, uint64_t to) {
        return std::make_shared<YXTextStyle>(units.substring(from, to - from), font_, textColor_);
    };

    const auto& list = *attributionList_;
    for (size_t i = 0; i < list.size(); ++i) {
        YXAttribution& J = *list[i];
        if (isTextRecord(J)) {
            if (J.range().location >= L) break;
            // A run reaching past the text is clipped in the record itself, so the gap and tail
            // computed from list ranges use the clipped end. With 11 units of text, 10 units at 8
            // become 3 units at 8.
            if (J.range().end() > L) J.setRange(YXRange{J.range().location, static_cast<uint32_t>(L - J.range().location)});
        }
        const YXRange range = J.range();
        if (i == 0) {
            // The length check matters for images: a text record starting past the end has already
            // left the loop, but an image there gets this far.
            if (range.location > 0 && L >= range.location) link(plain(0, range.location));
        } else {
            const uint64_t previousEnd = list[i - 1]->range().end();
            if (previousEnd < range.location && range.location <= L && prev) link(plain(previousEnd, range.location));
        }

        std::shared_ptr<YXBaseStyle> style;
        // Boxed records have to be tested before plain text ones, whose test they would pass as
        // well, losing their colours, tag and link.
        if (auto* box = dynamic_cast<YXAttributionBoxText*>(&J)) {
            if (range.length > 0) {
                auto boxStyle = std::make_shared<YXBoxTextStyle>(units.substring(range.location, range.length),
                                                                 box->font(), box->textColor(), box->backgroundColor(),
                                                                 box->highLightColor(), box->tag());
                boxStyle->setHyperLink(box->hyperLink());
                // Fills in only what the record left unset, so a record's own font or colour wins
                // over the label's.
                boxStyle->setFont(font_, textColor_);
                style = std::move(boxStyle);
            }
        } else if (auto* image = dynamic_cast<YXAttributionImage*>(&J)) {
            style = std::make_shared<YXImageStyle>(*image);
        } else if (auto* run = dynamic_cast<YXAttributionText*>(&J)) {
            if (range.length > 0) {
                auto textStyle = std::make_shared<YXTextStyle>(units.substring(range.location, range.length),
                                                               run->font(), run->textColor());
                textStyle->setFont(font_, textColor_);
                style = std::move(textStyle);
            }
        }
        if (!style) continue;
        link(std::move(style));
        // Only the last record adds the text behind it; the text behind any other record is the
        // gap handled when the next one is reached.
        if (i + 1 == list.size() && range.end() < L) link(plain(range.end(), L));
    }
}

// Styles are laid out strictly from the root on, since each starts from its parent's end point and
// line values. All of them get the same frame, which is resized only after the loop.
void YXTextStyleLabel::calculateFrame() {
    const ui::Rect current = frame();
    if (rootStyle_) {
        rootStyle_->setLineTag(1);
        YXBaseStyle* last = nullptr;
        for (YXBaseStyle* style = rootStyle_.get(); style; style = style->nextStyle().get()) {
            style->setFrameValue(current);
            last = style;
        }
        contentHeight_ = last->endPoint().y + last->lastLineHeight();
        contentWdith_ = last->lastLineWidht();
    } else {
        const ui::Size size =
            YXStringCategory::sizeWithWidth(text_, current.width(), font_ ? *font_ : ui::Font::system(12));
        contentHeight_ = size.height;
        contentWdith_ = size.width;
    }
    fitContent();
}

// The height only grows, while the width is set to the content exactly. With both flags on, a 200
// by 30 frame with 120 by 48 content becomes 120 by 48; content 20 high leaves the height at 30.
// An unchanged frame is not set again.
void YXTextStyleLabel::fitContent() {
    const ui::Rect current = frame();
    ui::Rect adjusted = current;
    if (isAutoAdjustHeight_ && contentHeight_ > adjusted.height()) adjusted.size.height = contentHeight_;
    if (isAutoAdjustWidht_) adjusted.size.width = contentWdith_;
    if (!(adjusted == current)) setFrame(adjusted);
}

// --- Drawing and images -------------------------------------------------------------------

void YXTextStyleLabel::redraw() {
    // Goes through the main run loop because drawRect can get here, by way of downloadImage, while
    // it is still drawing.
    foundation::RunLoop::main().post(token_, [this] { setNeedsDisplay(); });
}

void YXTextStyleLabel::drawRect(ui::Canvas& canvas, const ui::Rect& rect) {
    // Paired with the restore at the end, so the colours set while drawing do not leak into what
    // is drawn on the canvas next.
    canvas.save();
    if (!rootStyle_) {
        if (text_ && !text_->empty()) {
            if (textColor_) canvas.setFillColor(*textColor_);
            canvas.drawText(*text_, rect, font_ ? *font_ : ui::Font::system(12));
        }
    } else {
        for (YXBaseStyle* style = rootStyle_.get(); style; style = style->nextStyle().get()) {
            auto* image = dynamic_cast<YXImageStyle*>(style);
            // A download may store the picture between drawing the default and the check
            // that follows; the label then asks for nothing and would keep the default.
            const bool missing = image && !image->imageFile(false);
            style->drawInRect(canvas, rect);
            if (image) {
                shouldDownLoadImage(*image);
                if (missing && image->imageFile(false)) redraw();
            }
        }
    }
    canvas.restore();
}

void YXTextStyleLabel::shouldDownLoadImage(const YXImageStyle& style) {
    // Asked without the default image: showing the default does not count as having the picture.
    // An image without a download address is never requested.
    if (style.imageFile(false)) return;
    if (style.imageDownPath() && !style.imageDownPath()->empty()) downloadImage(*style.imageDownPath());
}

void YXTextStyleLabel::downloadImage(const std::string& address) {
    // Once per batch: redraws while the picture is missing (or after it failed) ask for
    // nothing more.
    if (!requestedThisBatch_.insert(address).second) return;
    // Observations outlast a batch, unlike requestedThisBatch_, so an address asked for again is
    // not observed twice. The observer is in place before the download is requested, so a quick
    // finish is not missed. It holds the label weakly; for a label not owned by a shared pointer
    // the notification does nothing.
    if (!downloadObservations_.count(address)) {
        std::weak_ptr<ui::View> weak = weak_from_this();
        downloadObservations_.emplace(
            address, foundation::NotificationCenter::defaultCenter().observe(
                         address, nullptr, [weak](const foundation::Notification& notification) {
                             // Never touch the label off the main thread: it may be going.
                             auto deliver = [weak, notification] {
                                 if (auto view = weak.lock())
                                     static_cast<YXTextStyleLabel*>(view.get())->OnDownLoadImageSuc(notification);
                             };
                             if (foundation::RunLoop::main().isMainThread()) {
                                 deliver();
                             } else {
                                 foundation::RunLoop::main().post(std::move(deliver));
                             }
                         }));
    }
    // In this order, a download that ends meanwhile is either seen under way (its notification
    // redraws the label) or has stored the picture (it shows on the redraw): neither is asked
    // for again.
    const std::shared_ptr<LMServices> services = LMServices::current();
    if (LMDownImageOperation::isDownloading(services->downImageQueue(), address)) return;
    if (LMDownImageOperation::localPathForUrl(address, LMDownImageOperation::kSaveAtDocuments)) {
        redraw();
        return;
    }
    services->addDownImageWithImageUrl(address, LMDownImageOperation::kSaveAtDocuments);
}

// The notification's content is not needed, because the image style looks its file up again at
// each draw.
void YXTextStyleLabel::OnDownLoadImageSuc(const foundation::Notification&) { redraw(); }

std::optional<std::filesystem::path> YXTextStyleLabel::PathAtDocument(const std::string& name) const {
    return LMUitily::defaultUitily().PathAtDocument(name);
}

// Puts one placeholder unit into the text for each image, matching the one unit an image takes
// from a run. Locations count the placeholders already inserted, so the list must be in rising
// order: "abcd" with images at 1 and 3 gets them after "a" and after "b". Only text_ changes, so
// this has to come before the chain is built.
void YXTextStyleLabel::addImageStationChars() {
    if (!attributionList_) return;
    std::string text = text_.value_or(std::string());
    for (const auto& record : *attributionList_) {
        if (!dynamic_cast<const YXAttributionImage*>(record.get())) continue;
        const uint64_t location = record->range().location;
        // A position past the end of the text has no place to take a placeholder.
        if (location > foundation::utf16Length(text)) continue;
        const size_t at = foundation::byteOffsetOfUtf16(text, location).value_or(text.size());
        text.insert(at, 1, '\x02');
    }
    text_ = std::move(text);
}

bool YXTextStyleLabel::downloadImagePart(const std::string& address) {
    if (address.empty()) return false;
    // Stored under the download's own file name, where the drawing looks for it.
    LMDownImageOperation operation(address, LMDownImageOperation::kSaveAtDocuments);
    // Runs the operation on the calling thread instead of the download queue. Success is judged by
    // whether the file is stored afterwards.
    operation.main();
    if (!LMDownImageOperation::localPathForUrl(address, LMDownImageOperation::kSaveAtDocuments)) return false;
    redraw();
    return true;
}

// --- Touches ------------------------------------------------------------------------------

void YXTextStyleLabel::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    // Holds the label until the method returns, since a delegate may let go of it during the call.
    // It is null for a label not owned by a shared pointer.
    const std::shared_ptr<ui::View> keep = weak_from_this().lock();
    const ui::Point point = touches.empty() ? ui::Point{} : touches.front()->locationInView(this);
    // A press on a boxed run ends here: neither the delegate nor the base view hears of it.
    if (setStyleHighLightColor(point)) return;
    if (delegate_) delegate_->styleNotSelected();
    ui::View::touchesBegan(touches, event);
}

void YXTextStyleLabel::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    const std::shared_ptr<ui::View> keep = weak_from_this().lock();
    const ui::Point point = touches.empty() ? ui::Point{} : touches.front()->locationInView(this);
    // When a boxed run is selected the base view gets a cancel, so it does not treat the same
    // touch as a tap of its own. A press on a box released elsewhere clears the highlight, returns
    // false and is reported as a tap on the label.
    if (setStyleUnHighLightColor(point)) {
        ui::View::touchesCancelled(touches, event);
        return;
    }
    if (delegate_) delegate_->textStyleLabelTap();
    ui::View::touchesEnded(touches, event);
}

void YXTextStyleLabel::touchesCancelled(const ui::TouchSet&, const ui::Event&) { setAllStyleUnHighLightColor(); }

// Returns the first match in chain order. The chain owns the style, so the pointer must not be
// kept past the next batch.
YXBoxTextStyle* YXTextStyleLabel::boxedStyleAt(ui::Point point) const {
    for (YXBaseStyle* style = rootStyle_.get(); style; style = style->nextStyle().get()) {
        auto* box = dynamic_cast<YXBoxTextStyle*>(style);
        if (box && box->isTouch(point)) return box;
    }
    return nullptr;
}

std::optional<int64_t> YXTextStyleLabel::boxedTagAtPoint(ui::Point point) const {
    if (const YXBoxTextStyle* box = boxedStyleAt(point)) return box->tag();
    return std::nullopt;
}

bool YXTextStyleLabel::setStyleHighLightColor(ui::Point point) {
    YXBoxTextStyle* box = boxedStyleAt(point);
    if (!box) return false;
    box->setShouldHighLight(true);
    setNeedsDisplay();
    return true;
}

// Selects only a box that is both highlighted and under the point, so a touch has to begin and end
// on the same run. Returns false when nothing was selected, even if a highlight was cleared.
bool YXTextStyleLabel::setStyleUnHighLightColor(ui::Point point) {
    YXBoxTextStyle* highlighted = nullptr;
    for (YXBaseStyle* style = rootStyle_.get(); style; style = style->nextStyle().get()) {
        auto* box = dynamic_cast<YXBoxTextStyle*>(style);
        if (!box || !box->shouldHighLight()) continue;
        if (box->isTouch(point)) {
            box->setShouldHighLight(false);
            // Tag and link are copied before the delegate is called: it may start a new batch,
            // which can destroy the chain and this box with it. The delegate is tested again for
            // the second call because the first may have removed it.
            const int64_t tag = box->tag();
            const std::optional<std::string> link = box->hyperLink();
            setNeedsDisplay();
            if (delegate_) delegate_->styleSelected(tag);
            if (delegate_) delegate_->styleSelectedWithUrlString(link);
            return true;
        }
        // Only remembered here, because a later highlighted box may still contain the point.
        if (!highlighted) highlighted = box;
    }
    if (highlighted) {
        highlighted->setShouldHighLight(false);
        setNeedsDisplay();
    }
    return false;
}

// Ends a press without a selection: the highlight goes and the delegate is not told.
void YXTextStyleLabel::setAllStyleUnHighLightColor() {
    for (YXBaseStyle* style = rootStyle_.get(); style; style = style->nextStyle().get()) {
        auto* box = dynamic_cast<YXBoxTextStyle*>(style);
        if (box && box->shouldHighLight()) {
            box->setShouldHighLight(false);
            setNeedsDisplay();
            return;
        }
    }
}
