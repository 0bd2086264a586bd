// Picker wheels and the date picker. A picker has one wheel per component; a wheel turns
// under a finger and settles on the nearest row, and a tap on a row above or below the
// middle turns it there. When a wheel the user turned comes to rest on another row, the
// delegate hears the row and the component.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/View.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class PickerView;

// Named after the whole selector; neither is owned.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // A row shows the view when one is given, else the title.
    virtual std::optional<std::string> pickerViewTitleForRow(PickerView&, int /*row*/, int /*component*/) {
        return std::nullopt;
    }
    // `reusing` is a view this component showed before and no longer needs (may be null).
    virtual std::shared_ptr<View> pickerViewViewForRow(PickerView&, int /*row*/, int /*component*/,
                                                       std::shared_ptr<View> /*reusing*/) {
        return nullptr;
    }
    // 0: the components share the width equally.
    virtual double pickerViewWidthForComponent(PickerView&, int /*component*/) { return 0; }
    // 0: 44 points.
    virtual double pickerViewRowHeightForComponent(PickerView&, int /*component*/) { return 0; }
    virtual void pickerViewDidSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
public:
    explicit PickerView(const Rect& frame = Rect(0, 0, 320, 216));
    ~PickerView() override;

    PickerViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(PickerViewDataSource* dataSource);
    PickerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(PickerViewDelegate* delegate);

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    Size rowSizeForComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);
    // Turns the wheel there without telling the delegate.
    void selectRow(int row, int component, bool animated);
    // -1 for a component without rows (or that is not there).
    int selectedRowInComponent(int component) const;
    bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
    void setShowsSelectionIndicator(bool shows);
    // The view showing the row now (null when it is not on the wheel).
    View* viewForRow(int row, int component) const;
    // Where a row is now, in the picker's coordinates (for taps).
    Rect rectForRow(int row, int component) const;

    void layoutSubviews() override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kSettleDuration = 0.2;

private:
    class Wheel;
    friend class Wheel;
    void rebuild();
    void wheelSettled(int component, int row, bool byUser);

    PickerViewDataSource* dataSource_ = nullptr;
    PickerViewDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<Wheel>> wheels_;
    std::shared_ptr<View> indicator_;
    bool showsSelectionIndicator_ = false;
    bool loaded_ = false;
};

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

// Wheels for a date and/or a time in the local time zone. A date the user turns to
// outside the minimum and maximum turns back to the nearest allowed one. Sends value
// changed after the user's changes.
class DatePicker : public Control {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit DatePicker(const Rect& frame = Rect(0, 0, 320, 216));
    ~DatePicker() override;

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);
    TimePoint date() const { return date_; }
    void setDate(TimePoint date, bool animated = false);
    const std::optional<TimePoint>& minimumDate() const { return minimum_; }
    void setMinimumDate(std::optional<TimePoint> date);
    const std::optional<TimePoint>& maximumDate() const { return maximum_; }
    void setMaximumDate(std::optional<TimePoint> date);
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes);
    // Count-down mode: seconds chosen.
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double seconds);

    PickerView& pickerView() const { return *picker_; }
    void layoutSubviews() override;

private:
    class Wheels;
    void showDate(bool animated);
    void userTurned();
    TimePoint clamp(TimePoint date) const;

    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    TimePoint date_;
    std::optional<TimePoint> minimum_;
    std::optional<TimePoint> maximum_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
    std::shared_ptr<PickerView> picker_;
    std::unique_ptr<Wheels> wheels_;
};

}  // namespace ui
