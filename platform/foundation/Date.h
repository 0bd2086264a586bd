#pragma once

// Date texts in the device's local time zone, with fixed "en_US" conventions: Western
// digits, zero-padded fields, 24-hour clock where the pattern says HH, whatever the user's
// language or calendar.
//
// Patterns use the platform's date-format letters:
//   yyyy year (4 digits, zero-padded), yy (last two digits; read as 20yy), y (as needed)
//   MM / M month, dd / d day, HH / H hour 0-23, mm / m minute, ss / s second
//   'text' literal text ('' for one quote); any other non-letter stands for itself.
// Other letters are not supported: formatting gives "" and parsing nullopt.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

namespace date_format {
inline constexpr std::string_view kDay = "yyyy-MM-dd";
inline constexpr std::string_view kMonth = "yyyy-MM";
inline constexpr std::string_view kYear = "yyyy";
inline constexpr std::string_view kDateTime = "yyyy-MM-dd HH:mm:ss";
inline constexpr std::string_view kTime = "HH:mm:ss";
}  // namespace date_format

// `when` in the local time zone (TZ, as the C library reads it). Sub-second parts are
// dropped (times before 1970 round down to the second).
std::string formatDate(std::chrono::system_clock::time_point when, std::string_view pattern);

// The text must match the whole pattern; numeric fields take up to their width in digits
// (at least 2, years up to 4), so "2013-1-5" reads with "yyyy-MM-dd". Fields the pattern
// lacks are 1 for month and day, 0 for the time. Values out of range (month 13, 31 April,
// hour 24) give nullopt. Local time; in a repeated hour the earlier instant is taken.
std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text,
                                                              std::string_view pattern);

}  // namespace foundation
