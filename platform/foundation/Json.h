#pragma once

// JSON values that keep their keys in document order, with the platform's lenient reading:
// a number or a numeric text serves wherever a number is asked for, and null, a missing key
// or a value of another kind reads as 0, "" or false.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/Outcome.h"

namespace foundation {

using Json = nlohmann::ordered_json;

namespace json {

// Documents nested deeper than this are refused.
inline constexpr int kMaxDepth = 512;

// Any JSON value (objects, arrays and bare scalars). Bad input gives the reason, with the
// byte position; no exception leaves.
Outcome<Json> parse(std::string_view text);

// Compact (or indented by 2) UTF-8 text; never throws (ill-formed UTF-8 in strings is
// written as U+FFFD).
std::string write(const Json& value, bool pretty = false);

// The member `key` of an object; nullptr when `object` is not an object or has no such key.
const Json* member(const Json& object, std::string_view key);

// Numbers are truncated toward zero and saturate at the type's limits; texts are read with
// the lenient rules of Text.h; true is 1.
int intValue(const Json& value);
long long longLongValue(const Json& value);
double doubleValue(const Json& value);
float floatValue(const Json& value);
// true, a non-zero number, or a text that boolValue (Text.h) reads as true.
bool boolValue(const Json& value);
// Texts as they are; integers in decimal; other numbers in the shortest form that reads back
// the same ("0.1", "2" for 2.0); true "1", false "0"; anything else "".
std::string stringValue(const Json& value);

// The same, for the member `key` of `object` (a missing member reads as null).
int intValue(const Json& object, std::string_view key);
long long longLongValue(const Json& object, std::string_view key);
double doubleValue(const Json& object, std::string_view key);
float floatValue(const Json& object, std::string_view key);
bool boolValue(const Json& object, std::string_view key);
std::string stringValue(const Json& object, std::string_view key);

}  // namespace json
}  // namespace foundation
