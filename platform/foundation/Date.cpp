/*
 * Turns time points into local-time text and back, with one pattern language for both directions.
 * Each call compiles its pattern afresh into a list of literal and numeric fields and then walks
 * that list once: formatting appends a piece per field, parsing consumes the text from left to
 * right with a single cursor. The C library's localtime_r and mktime do the time-zone arithmetic.
 * A pattern that does not compile ends the call at once, and nothing is kept between calls.
 */
#include "platform/foundation/Date.h"

#include <ctime>
#include <vector>

namespace foundation {

namespace {

enum class FieldKind { Literal, Year, Month, Day, Hour, Minute, Second };

// One piece of a compiled pattern: "yyyy-MM" becomes a Year of width 4, the literal "-" and a
// Month of width 2.
struct Field {
    FieldKind kind = FieldKind::Literal;
    int width = 0;        // letters in the pattern
    std::string literal;  // for Literal
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// nullopt for an unsupported letter or an unterminated quote.
std::optional<std::vector<Field>> compile(std::string_view pattern) {
    std::vector<Field> fields;
    // Joins neighbouring literal characters into one field, so parseDate compares them in a single
    // step.
    auto addLiteral = [&](std::string_view text) {
        if (fields.empty() || fields.back().kind != FieldKind::Literal) fields.push_back(Field{});
        fields.back().literal.append(text);
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '\'') {
            // Must be tested before the quoted-text scan below, which would read the pair as an
            // empty literal.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral("'");
                i += 2;
                continue;
            }
            std::string text;
            std::size_t j = i + 1;
            bool closed = false;
            // Inside quotes a doubled quote is content and a single one ends the text, so
            // 'o''clock' yields o'clock. Letters in here are never field letters.
            while (j < pattern.size()) {
                if (pattern[j] == '\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        text.push_back('\'');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                text.push_back(pattern[j++]);
            }
            if (!closed) return std::nullopt;
            addLiteral(text);
            i = j + 1;
            continue;
        }
        if (!isAsciiLetter(c)) {
            addLiteral(pattern.substr(i, 1));
            ++i;
            continue;
        }
        // A run of one letter is one field and its length is the width; "ddMM" splits where the
        // letter changes.
        std::size_t j = i;
        while (j < pattern.size() && pattern[j] == c) ++j;
        int width = static_cast<int>(j - i);
        FieldKind kind;
        switch (c) {
        case 'y': kind = FieldKind::Year; break;
        case 'M': kind = FieldKind::Month; break;
        case 'd': kind = FieldKind::Day; break;
        case 'H': kind = FieldKind::Hour; break;
        case 'm': kind = FieldKind::Minute; break;
        case 's': kind = FieldKind::Second; break;
        default: return std::nullopt;
        }
        // Refuses runs such as "MMM", which would otherwise be taken for a wider number.
        if (width > (kind == FieldKind::Year ? 4 : 2)) return std::nullopt;
        fields.push_back(Field{kind, width, {}});
        i = j;
    }
    return fields;
}

// The width is a minimum: 5 at width 2 gives "05", while 2013 at width 1 stays "2013". A minus
// sign goes before the zeros and does not count towards the width.
void appendNumber(std::string& out, long long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out.push_back('-');
    for (int k = static_cast<int>(digits.size()); k < width; ++k) out.push_back('0');
    out += digits;
}

// The month must be 1 to 12, since it indexes the table unchecked. 2000 is a leap year through the
// 400 rule, 1900 is not.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string formatDate(std::chrono::system_clock::time_point when, std::string_view pattern) {
    auto fields = compile(pattern);
    if (!fields) return {};
    // floor rounds towards the past where a plain cast would round towards zero: half a second
    // before the epoch becomes -1, not 0.
    auto seconds = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    std::string out;
    for (const Field& f : *fields) {
        switch (f.kind) {
        case FieldKind::Literal: out += f.literal; break;
        case FieldKind::Year: {
            long long year = local.tm_year + 1900LL;
            if (f.width == 2) appendNumber(out, year % 100, 2);
            else appendNumber(out, year, f.width);
            break;
        }
        case FieldKind::Month: appendNumber(out, local.tm_mon + 1, f.width); break;
        case FieldKind::Day: appendNumber(out, local.tm_mday, f.width); break;
        case FieldKind::Hour: appendNumber(out, local.tm_hour, f.width); break;
        case FieldKind::Minute: appendNumber(out, local.tm_min, f.width); break;
        case FieldKind::Second: appendNumber(out, local.tm_sec, f.width); break;
        }
    }
    return out;
}

std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text, std::string_view pattern) {
    auto fields = compile(pattern);
    if (!fields) return std::nullopt;
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::size_t pos = 0;
    for (const Field& f : *fields) {
        if (f.kind == FieldKind::Literal) {
            // The cursor never passes the end of the text, so substr cannot throw; a text that is
            // too short gives a shorter piece and fails the comparison.
            if (text.substr(pos, f.literal.size()) != f.literal) return std::nullopt;
            pos += f.literal.size();
            continue;
        }
        const int maxDigits = f.kind == FieldKind::Year ? 4 : 2;
        int value = 0;
        int digits = 0;
        // Takes digits greedily up to the limit, so "20130105" splits correctly under "yyyyMMdd".
        // At most four digits are read, so the value cannot overflow, and no sign is accepted.
        while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos++] - '0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        switch (f.kind) {
        // "13" under "yy" reads as 2013, but three or four digits are taken as the year itself.
        case FieldKind::Year: year = (f.width == 2 && digits <= 2) ? 2000 + value : value; break;
        case FieldKind::Month: month = value; break;
        case FieldKind::Day: day = value; break;
        case FieldKind::Hour: hour = value; break;
        case FieldKind::Minute: minute = value; break;
        case FieldKind::Second: second = value; break;
        case FieldKind::Literal: break;
        }
    }
    if (pos != text.size()) return std::nullopt;
    // The order matters: the month is checked before daysInMonth uses it as an index. Lower bounds
    // for the time fields are not needed because parsed values are never negative.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value leaves it to mktime to find out whether daylight saving time applies.
    local.tm_isdst = -1;
    // mktime rewrites its argument, so it gets a copy and the fields as parsed stay available for
    // the second attempt.
    std::tm probe = local;
    std::time_t t = mktime(&probe);
    if (t == static_cast<std::time_t>(-1) && !(probe.tm_year == 69 && probe.tm_mon == 11 && probe.tm_mday == 31))
        return std::nullopt;
    // In a repeated hour mktime may pick either offset; prefer the earlier instant.
    std::tm other = local;
    // Asks for the same clock reading under the opposite daylight saving setting. Outside a
    // repeated hour mktime shifts the reading: a winter 12:00 requested as summer time comes back
    // as 11:00, an earlier instant, and the comparison of hour, minute and day below rejects it.
    other.tm_isdst = probe.tm_isdst > 0 ? 0 : 1;
    std::time_t alternative = mktime(&other);
    if (alternative != static_cast<std::time_t>(-1) && alternative < t && other.tm_hour == hour &&
        other.tm_min == minute && other.tm_mday == day)
        t = alternative;
    return std::chrono::system_clock::from_time_t(t);
}

}  // namespace foundation

