/*
 * One shared formatter with a pattern per text does the work; the time text and the day comparison
 * are built on its strings.
 */
#include "LumoraModel/model/LMDateCategory.h"

#include "platform/foundation/Date.h"

namespace LMDateCategory {

std::string dateDayString(Date date) { return foundation::formatDate(date, foundation::date_format::kDay); }
std::string dateMonthString(Date date) { return foundation::formatDate(date, foundation::date_format::kMonth); }
std::string datYearString(Date date) { return foundation::formatDate(date, foundation::date_format::kYear); }
std::string dateString(Date date) { return foundation::formatDate(date, foundation::date_format::kDateTime); }

std::string timeString(Date date) {
    // In "2024-03-05 09:07:02" the hour starts at index 11 and 8 characters reach the end; the
    // length test keeps substr from throwing.
    const std::string text = dateString(date);
    return text.size() >= 19 ? text.substr(11, 8) : std::string();
}

bool isSameDay(Date date, Date other) { return dateDayString(date) == dateDayString(other); }

bool isCurrentDay(Date date) { return isSameDay(date, std::chrono::system_clock::now()); }

}  // namespace LMDateCategory
