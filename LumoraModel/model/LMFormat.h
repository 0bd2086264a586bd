// Filling the display formats of the message items ("%@ 对 %@", localised texts). Only
// the conversions those formats use are understood, and arguments are taken strictly in
// order, so a format from a string table can never read past its arguments:
//   %@          a text (nil is written as nothing)
//   %d %i %ld %lld, %u %lu %llu   an integer in decimal
//   %x %X       an integer in lower / upper case hexadecimal (two's complement for negatives)
//   %%          a percent sign
// A conversion without an argument left writes nothing; any other "%" is copied as it is.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace LMFormat {

class Arg {
public:
    Arg(const std::string& text) : value_(text) {}
    Arg(std::string&& text) : value_(std::move(text)) {}
    Arg(std::string_view text) : value_(std::string(text)) {}
    Arg(const char* text) : value_(text ? std::string(text) : std::string()) {}
    Arg(const std::optional<std::string>& text) {
        if (text) value_ = *text;
    }
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    Arg(T number) : value_(static_cast<int64_t>(number)) {}

    const std::string* text() const { return std::get_if<std::string>(&value_); }
    const int64_t* number() const { return std::get_if<int64_t>(&value_); }

private:
    std::variant<std::monostate, std::string, int64_t> value_;
};

std::string format(std::string_view format, std::initializer_list<Arg> args);

// Length in UTF-16 units, as every position and length of the display texts counts.
std::size_t length(std::string_view text);

}  // namespace LMFormat
