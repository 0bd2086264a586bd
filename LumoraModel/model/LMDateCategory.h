// Date texts of the message items and chat screens: local time zone, "en_US" conventions
// (Western digits, zero-padded fields, 24-hour clock) whatever the user's settings.
#pragma once

#include <chrono>
#include <string>

namespace LMDateCategory {

using Date = std::chrono::system_clock::time_point;

std::string dateDayString(Date date);    // "yyyy-MM-dd"
std::string dateMonthString(Date date);  // "yyyy-MM"
std::string datYearString(Date date);    // "yyyy"
std::string dateString(Date date);       // "yyyy-MM-dd HH:mm:ss"
std::string timeString(Date date);       // "HH:mm:ss"

// Same local calendar day.
bool isSameDay(Date date, Date other);
bool isCurrentDay(Date date);

}  // namespace LMDateCategory
