// Bytes received over mobile data, per day and per month, in total and by kind (text,
// pictures, audio, video). The process's one instance is LMServices::flowNumItem(); every
// change writes its archive "path_flowNumItem" in Documents.
//
// A day's counters belong to todayDate ("yyyy-MM-dd") and a month's to monthDate
// ("yyyy-MM"). When bytes arrive on a new day every day counter starts again from 0, all
// kinds together, so the day's figures never mix two days; the same holds for months.
//
// Threads: the add* operations may be called on any thread; they count only while the
// network is mobile data and hand the work to the main thread. Everything else runs on the
// main thread.
#pragma once

#include "LumoraModel/model/LMBaseItem.h"
#include "platform/foundation/KeyedArchiver.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LMFlowNumItem : public LMBaseItem,
                      public foundation::Codable,
                      public std::enable_shared_from_this<LMFlowNumItem> {
public:
    FOUNDATION_CODABLE(LMFlowNumItem)

    using Date = std::chrono::system_clock::time_point;
    using DateSource = std::function<Date()>;

    // Counters 0, dates of today by `dateSource` (the system clock when empty).
    LMFlowNumItem();
    explicit LMFlowNumItem(DateSource dateSource);
    ~LMFlowNumItem() override;

    // The clock the dates are read from (a test moves it across day and month ends); the
    // stored dates stay.
    void setDateSource(DateSource source) { dateSource_ = std::move(source); }

    int64_t todayFlowNum = 0;
    int64_t monthFlowNum = 0;
    int64_t todayFlowNumText = 0;
    int64_t monthFlowNumText = 0;
    int64_t todayFlowNumPic = 0;
    int64_t monthFlowNumPic = 0;
    int64_t todayFlowNumAudio = 0;
    int64_t monthFlowNumAudio = 0;
    int64_t todayFlowNumVideo = 0;
    int64_t monthFlowNumVideo = 0;
    std::optional<std::string> todayDate;
    std::optional<std::string> monthDate;

    bool isCurrentToday() const;
    bool isCurrentMonth() const;
    // Starts a new day / month when due (all counters of the period 0) and writes the
    // archive when anything changed.
    void refreshAllNum();

    // Count the bytes when on mobile data, on the main thread (posted, not waited for).
    void addFlowNumText(int64_t bytes);
    void addFlowNumPic(int64_t bytes);
    void addFlowNumAudio(int32_t bytes);
    void addFlowNumVideo(int32_t bytes);
    // Adds on the calling (main) thread and writes the archive.
    void addFlowNumTextPart(int64_t bytes);
    void addFlowNumPicPart(int64_t bytes);
    void addFlowNumAudioPart(int32_t bytes);
    void addFlowNumVideoPart(int32_t bytes);

    // Kilobytes ("%lld", truncated). Total, video and audio include the media manager's
    // open mobile-data period while on mobile data; pictures do not.
    std::string todayFlowNumString() const;
    std::string monthFlowNumString() const;
    std::string todayFlowNumVideoString() const;
    std::string monthFlowNumVideoString() const;
    std::string todayFlowNumAudioString() const;
    std::string monthFlowNumAudioString() const;
    std::string todayFlowNumPicString() const;
    std::string monthFlowNumPicString() const;

    std::string description() const;

    // Archived: the ten counters and the two dates.
    void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override;

private:
    enum class Kind { Text, Pic, Audio, Video };

    void initBase();
    std::string currentDay() const;
    std::string currentMonth() const;
    void count(Kind kind, int64_t bytes);
    void add(Kind kind, int64_t bytes);
    void resetDay();
    void resetMonth();
    void writeArchive() const;

    DateSource dateSource_;
};
