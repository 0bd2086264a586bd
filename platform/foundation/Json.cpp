/*
 * Parses JSON text into ordered values, writes them back as text, and reads numbers, texts and
 * flags out of them without failing on a value of the wrong kind. parse() turns exceptions raised
 * while parsing into a failed Outcome, so callers test the result instead of catching. The readers
 * switch on the stored kind, pass texts on to the functions of Text.h and let the remaining kinds
 * fall to a default. The keyed readers look the member up first and give a shared null value to
 * the same readers when it is absent, so both forms follow one set of rules.
 */
#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/foundation/Text.h"

namespace foundation::json {

namespace {

// Thrown by the depth callback to leave the parser at once. It does not derive from
// std::exception, so it cannot be mistaken for a library error.
struct TooDeep {};

// The value lives until the process ends, so memberOrNull can return a reference to it when a key
// is missing.
const Json& nullJson() {
    static const Json kNull;
    return kNull;
}

const Json& memberOrNull(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    return m ? *m : nullJson();
}

// The limits are compared as doubles before the cast, because converting an out-of-range double to
// an integer is undefined. For a 64-bit type the upper limit rounds up to 2^63 as a double, so
// `>=` catches that value too. NaN would pass both comparisons and is handled first. For int, 3e9
// gives 2147483647 and -2.7 gives -2.
template <class Int>
Int saturate(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so each kind
// has its own range check. Read as int, 3000000000 takes the unsigned branch and gives 2147483647,
// while -3000000000 takes the signed one and gives -2147483648.
template <class Int>
Int integerOf(const Json& value, Int (*fromText)(std::string_view)) {
    switch (value.type()) {
    case Json::value_t::number_integer: {
        auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
        if (v > std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
        return static_cast<Int>(v);
    }
    case Json::value_t::number_unsigned: {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
        return static_cast<Int>(v);
    }
    case Json::value_t::number_float: return saturate<Int>(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case Json::value_t::string: return fromText(value.get_ref<const std::string&>());
    default: return 0;
    }
}

std::string shortestDouble(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Whole numbers below 1e15 fit a long long and are written without an exponent; to_chars would
    // turn 100000.0 into "1e+05".
    if (std::trunc(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

}  // namespace

Outcome<Json> parse(std::string_view text) {
    try {
        // Returning true keeps the value just parsed; false would drop it silently, so too much
        // depth is reported by throwing.
        Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxDepth) throw TooDeep{};
            return true;
        };
        return Outcome<Json>::success(Json::parse(text.begin(), text.end(), limitDepth));
    } catch (const TooDeep&) {
        return Outcome<Json>::failure("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const Json::parse_error& e) {
        // parse_error derives from std::exception, so it is caught ahead of the general handler to
        // keep the byte position.
        return Outcome<Json>::failure("bad JSON at byte " + std::to_string(e.byte) + ": " + e.what());
    } catch (const std::exception& e) {
        return Outcome<Json>::failure(std::string("bad JSON: ") + e.what());
    } catch (...) {
        return Outcome<Json>::failure("bad JSON");
    }
}

std::string write(const Json& value, bool pretty) {
    try {
        return value.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        // An empty text means failure: a successful dump is never empty, as even null gives
        // "null".
        return {};
    }
}

// The pointer leads into `object` and holds only until that value is changed or destroyed.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() == key) return &it.value();
    return nullptr;
}

// The qualified name selects the text reader of Text.h; unqualified, it would mean the overloads
// of this namespace.
int intValue(const Json& value) { return integerOf<int>(value, &foundation::intValue); }

long long longLongValue(const Json& value) { return integerOf<long long>(value, &foundation::longLongValue); }

double doubleValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::string: return foundation::doubleValue(value.get_ref<const std::string&>());
    default: return 0.0;
    }
}

float floatValue(const Json& value) { return static_cast<float>(doubleValue(value)); }

bool boolValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    // Compared as a double, so 0.5 is true although intValue reads it as 0.
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return foundation::boolValue(value.get_ref<const std::string&>());
    default: return false;
    }
}

std::string stringValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: return shortestDouble(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? "1" : "0";
    default: return {};
    }
}

int intValue(const Json& object, std::string_view key) { return intValue(memberOrNull(object, key)); }
long long longLongValue(const Json& object, std::string_view key) { return longLongValue(memberOrNull(object, key)); }
double doubleValue(const Json& object, std::string_view key) { return doubleValue(memberOrNull(object, key)); }
float floatValue(const Json& object, std::string_view key) { return floatValue(memberOrNull(object, key)); }
bool boolValue(const Json& object, std::string_view key) { return boolValue(memberOrNull(object, key)); }
std::string stringValue(const Json& object, std::string_view key) { return stringValue(memberOrNull(object, key)); }

}  // namespace foundation::json
