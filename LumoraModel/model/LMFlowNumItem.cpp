/*
 * Keeps byte totals of mobile-data traffic for the current day and month, each as a grand total
 * and per kind of traffic. The plain add calls test the connection and hand the bytes to the main
 * loop, where add drops the totals of a past day or month, raises the current ones and archives a
 * copy. The Part calls reach add directly. The display texts put the media manager's open period
 * on top of the stored totals without changing them.
 */
#include "LumoraModel/model/LMFlowNumItem.h"

#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"

#include <limits>

FOUNDATION_REGISTER_CODABLE(LMFlowNumItem);

namespace {

// Clamps instead of wrapping: the maximum plus 1 stays the maximum. Overflow needs both operands
// to have the same sign, so the sign of b alone tells which end was passed.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Whole kilobytes, rounded down for positive counts: 1023 bytes give "0" and 2047 give "1".
std::string kilobytes(int64_t bytes) { return std::to_string(bytes / 1024); }

bool onMobileData() { return LMUitily::defaultUitily().isWWANStatu(); }

}  // namespace

LMFlowNumItem::LMFlowNumItem() { initBase(); }

// The date source is set before initBase runs, because initBase already asks it for the current
// day and month.
LMFlowNumItem::LMFlowNumItem(DateSource dateSource) : dateSource_(std::move(dateSource)) { initBase(); }

LMFlowNumItem::~LMFlowNumItem() = default;

void LMFlowNumItem::initBase() {
    todayFlowNum = monthFlowNum = 0;
    todayFlowNumText = monthFlowNumText = 0;
    todayFlowNumPic = monthFlowNumPic = 0;
    todayFlowNumAudio = monthFlowNumAudio = 0;
    todayFlowNumVideo = monthFlowNumVideo = 0;
    todayDate = currentDay();
    monthDate = currentMonth();
}

// An empty date source means the system clock; a supplied one decides when the totals roll over.
std::string LMFlowNumItem::currentDay() const {
    const Date now = dateSource_ ? dateSource_() : std::chrono::system_clock::now();
    return foundation::formatDate(now, foundation::date_format::kDay);
}

std::string LMFlowNumItem::currentMonth() const {
    const Date now = dateSource_ ? dateSource_() : std::chrono::system_clock::now();
    return foundation::formatDate(now, foundation::date_format::kMonth);
}

// A missing date compares unequal to any text, so totals loaded without a date count as stale and
// are reset.
bool LMFlowNumItem::isCurrentToday() const { return todayDate == currentDay(); }
bool LMFlowNumItem::isCurrentMonth() const { return monthDate == currentMonth(); }

// Leaves the month's totals alone, as a new day usually falls in the same month; resetMonth is
// decided separately.
void LMFlowNumItem::resetDay() {
    todayDate = currentDay();
    todayFlowNum = todayFlowNumText = todayFlowNumPic = todayFlowNumAudio = todayFlowNumVideo = 0;
}

void LMFlowNumItem::resetMonth() {
    monthDate = currentMonth();
    monthFlowNum = monthFlowNumText = monthFlowNumPic = monthFlowNumAudio = monthFlowNumVideo = 0;
}

// Drops stale totals without adding traffic, for use before showing them. Going from 31 January to
// 1 February resets both sets but archives once, and nothing is written when both dates still
// hold.
void LMFlowNumItem::refreshAllNum() {
    bool changed = false;
    if (!isCurrentToday()) {
        resetDay();
        changed = true;
    }
    if (!isCurrentMonth()) {
        resetMonth();
        changed = true;
    }
    if (changed) writeArchive();
}

void LMFlowNumItem::count(Kind kind, int64_t bytes) {
    // Tested on the calling thread at the time of the traffic; by the time the main loop runs the
    // block, the connection may have changed.
    if (!onMobileData()) return;
    // The item must be owned by a shared_ptr: otherwise this pointer is empty and the bytes are
    // dropped. The weak pointer also lets the item be destroyed while blocks are waiting.
    std::weak_ptr<LMFlowNumItem> weak = weak_from_this();
    foundation::RunLoop::main().post([weak, kind, bytes] {
        if (auto self = weak.lock()) self->add(kind, bytes);
    });
}

void LMFlowNumItem::addFlowNumText(int64_t bytes) { count(Kind::Text, bytes); }
void LMFlowNumItem::addFlowNumPic(int64_t bytes) { count(Kind::Pic, bytes); }
void LMFlowNumItem::addFlowNumAudio(int32_t bytes) { count(Kind::Audio, bytes); }
void LMFlowNumItem::addFlowNumVideo(int32_t bytes) { count(Kind::Video, bytes); }

// The Part calls skip the connection test and change the totals at once on the calling thread.
// They belong on the main thread, where the posted blocks touch the same unlocked fields.
void LMFlowNumItem::addFlowNumTextPart(int64_t bytes) { add(Kind::Text, bytes); }
void LMFlowNumItem::addFlowNumPicPart(int64_t bytes) { add(Kind::Pic, bytes); }
void LMFlowNumItem::addFlowNumAudioPart(int32_t bytes) { add(Kind::Audio, bytes); }
void LMFlowNumItem::addFlowNumVideoPart(int32_t bytes) { add(Kind::Video, bytes); }

void LMFlowNumItem::add(Kind kind, int64_t bytes) {
    // The rollover comes before the addition, so the bytes count for the new period. With 500
    // bytes in both totals, 200 more after midnight within the same month give 200 for the day and
    // 700 for the month.
    if (!isCurrentToday()) resetDay();
    if (!isCurrentMonth()) resetMonth();
    int64_t* day = nullptr;
    int64_t* month = nullptr;
    switch (kind) {
        case Kind::Text: day = &todayFlowNumText, month = &monthFlowNumText; break;
        case Kind::Pic: day = &todayFlowNumPic, month = &monthFlowNumPic; break;
        case Kind::Audio: day = &todayFlowNumAudio, month = &monthFlowNumAudio; break;
        case Kind::Video: day = &todayFlowNumVideo, month = &monthFlowNumVideo; break;
    }
    // The grand total and the total of the kind grow by the same amount, which keeps the grand
    // total equal to the sum of the four kinds until a value saturates.
    todayFlowNum = saturatingAdd(todayFlowNum, bytes);
    *day = saturatingAdd(*day, bytes);
    monthFlowNum = saturatingAdd(monthFlowNum, bytes);
    *month = saturatingAdd(*month, bytes);
    writeArchive();
}

void LMFlowNumItem::writeArchive() const {
    // A separate object is handed over, so later additions cannot alter it. The constructor's own
    // dates are overwritten below. A new stored field has to be added here as well as in
    // encodeWithCoder and initWithCoder, or it is lost on saving.
    auto copy = std::make_shared<LMFlowNumItem>();
    copy->todayFlowNum = todayFlowNum;
    copy->monthFlowNum = monthFlowNum;
    copy->todayFlowNumText = todayFlowNumText;
    copy->monthFlowNumText = monthFlowNumText;
    copy->todayFlowNumPic = todayFlowNumPic;
    copy->monthFlowNumPic = monthFlowNumPic;
    copy->todayFlowNumAudio = todayFlowNumAudio;
    copy->monthFlowNumAudio = monthFlowNumAudio;
    copy->todayFlowNumVideo = todayFlowNumVideo;
    copy->monthFlowNumVideo = monthFlowNumVideo;
    copy->todayDate = todayDate;
    copy->monthDate = monthDate;
    LMUitily::defaultUitily().recodeSaveFlowNumItemAtDocuments(copy);
}

namespace {

// The media manager's open mobile-data period, while on mobile data.
int64_t openAudio() { return onMobileData() ? LMServices::current()->getFlowAudio() : 0; }
int64_t openVideo() { return onMobileData() ? LMServices::current()->getFlowVideo() : 0; }

}  // namespace

// Bytes are added before the division: 1000 stored and 1100 open give "2", where rounding each
// first would give "1". The dates are not checked here, so refreshAllNum has to run first when the
// day may have changed.
std::string LMFlowNumItem::todayFlowNumString() const {
    return kilobytes(saturatingAdd(todayFlowNum, openAudio() + openVideo()));
}
std::string LMFlowNumItem::monthFlowNumString() const {
    return kilobytes(saturatingAdd(monthFlowNum, openAudio() + openVideo()));
}
std::string LMFlowNumItem::todayFlowNumVideoString() const { return kilobytes(saturatingAdd(todayFlowNumVideo, openVideo())); }
std::string LMFlowNumItem::monthFlowNumVideoString() const { return kilobytes(saturatingAdd(monthFlowNumVideo, openVideo())); }
std::string LMFlowNumItem::todayFlowNumAudioString() const { return kilobytes(saturatingAdd(todayFlowNumAudio, openAudio())); }
std::string LMFlowNumItem::monthFlowNumAudioString() const { return kilobytes(saturatingAdd(monthFlowNumAudio, openAudio())); }
// Pictures are counted as complete downloads, so there is no open period to add.
std::string LMFlowNumItem::todayFlowNumPicString() const { return kilobytes(todayFlowNumPic); }
std::string LMFlowNumItem::monthFlowNumPicString() const { return kilobytes(monthFlowNumPic); }

std::string LMFlowNumItem::description() const {
    return "LMFlowNumItem todayFlowNum-" + std::to_string(todayFlowNum) + "\nmonthFlowNum-" +
           std::to_string(monthFlowNum) + "\ntodayFlowNumPic-" + std::to_string(todayFlowNumPic) +
           "\nmonthFlowNumPic-" + std::to_string(monthFlowNumPic) + "\ntodayFlowNumText-" +
           std::to_string(todayFlowNumText) + "\nmonthFlowNumText-" + std::to_string(monthFlowNumText) +
           "\ntodayFlowNumVideo-" + std::to_string(todayFlowNumVideo) + "\nmonthFlowNumVideo-" +
           std::to_string(monthFlowNumVideo) + "\ntodayFlowNumAudio-" + std::to_string(todayFlowNumAudio) +
           "\nmonthFlowNumAudio-" + std::to_string(monthFlowNumAudio) + "\ntodayDate-" +
           todayDate.value_or("(null)") + "\nmonthDate-" + monthDate.value_or("(null)");
}

// The keys are the archive's format and must match those in initWithCoder; renaming one cuts off
// the values already saved under it.
void LMFlowNumItem::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    coder.encodeInt64(todayFlowNum, "todayFlowNum");
    coder.encodeInt64(monthFlowNum, "monthFlowNum");
    coder.encodeInt64(todayFlowNumText, "todayFlowNumText");
    coder.encodeInt64(monthFlowNumText, "monthFlowNumText");
    coder.encodeInt64(todayFlowNumPic, "todayFlowNumPic");
    coder.encodeInt64(monthFlowNumPic, "monthFlowNumPic");
    coder.encodeInt64(todayFlowNumAudio, "todayFlowNumAudio");
    coder.encodeInt64(monthFlowNumAudio, "monthFlowNumAudio");
    coder.encodeInt64(todayFlowNumVideo, "todayFlowNumVideo");
    coder.encodeInt64(monthFlowNumVideo, "monthFlowNumVideo");
    coder.encodeObject(todayDate, "todayDate");
    coder.encodeObject(monthDate, "monthDate");
}

// Restores the totals with the dates they belong to and does not judge their age; the next
// refreshAllNum or add compares those dates and resets what is stale.
void LMFlowNumItem::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    todayFlowNum = coder.decodeInt64ForKey("todayFlowNum");
    monthFlowNum = coder.decodeInt64ForKey("monthFlowNum");
    todayFlowNumText = coder.decodeInt64ForKey("todayFlowNumText");
    monthFlowNumText = coder.decodeInt64ForKey("monthFlowNumText");
    todayFlowNumPic = coder.decodeInt64ForKey("todayFlowNumPic");
    monthFlowNumPic = coder.decodeInt64ForKey("monthFlowNumPic");
    todayFlowNumAudio = coder.decodeInt64ForKey("todayFlowNumAudio");
    monthFlowNumAudio = coder.decodeInt64ForKey("monthFlowNumAudio");
    todayFlowNumVideo = coder.decodeInt64ForKey("todayFlowNumVideo");
    monthFlowNumVideo = coder.decodeInt64ForKey("monthFlowNumVideo");
    todayDate = coder.decodeStringForKey("todayDate");
    monthDate = coder.decodeStringForKey("monthDate");
}
