/*
 * Expands a display format in one pass from left to right. format() copies plain characters; at
 * each conversion it recognises it takes the next argument and appends its text, leaving the
 * integer forms to numberText(). Inserted text is not scanned again, so a name containing "%d"
 * stays literal and a finished line can itself be passed as an argument.
 */
#include "LumoraModel/model/LMFormat.h"

#include "platform/foundation/Text.h"

#include <vector>

namespace LMFormat {

namespace {

// No argument gives an empty text, while an argument holding nil counts as the number 0.
std::string numberText(const Arg* arg, char conversion) {
    if (!arg) return {};
    int64_t value = 0;
    if (const int64_t* number = arg->number()) {
        value = *number;
    } else if (const std::string* text = arg->text()) {
        value = foundation::longLongValue(*text);
    }
    switch (conversion) {
    case 'u':
        return std::to_string(static_cast<uint64_t>(value));
    case 'x':
    case 'X': {
        const char* digits = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        uint64_t bits = static_cast<uint64_t>(value);
        std::string out;
        // The body runs at least once so that 0 gives "0"; 255 gives "f", then "ff".
        do {
            out.insert(out.begin(), digits[bits & 0xF]);
            bits >>= 4;
        } while (bits != 0);
        return out;
    }
    default:
        return std::to_string(value);
    }
}

}  // namespace

std::string format(std::string_view format, std::initializer_list<Arg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    const auto take = [&]() -> const Arg* { return next == args.end() ? nullptr : &*next++; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out.push_back(c);
            continue;
        }
        std::size_t j = i + 1;
        if (format[j] == '%') {
            out.push_back('%');
            i = j;
            continue;
        }
        if (format[j] == '@') {
            if (const Arg* arg = take()) {
                if (const std::string* text = arg->text()) {
                    out += *text;
                } else if (const int64_t* number = arg->number()) {
                    out += std::to_string(*number);
                }
            }
            i = j;
            continue;
        }
        while (j < format.size() && format[j] == 'l' && j - i <= 2) ++j;
        // At most two "l" were skipped: "%lld" arrives with j on the "d", while "%llld" falls
        // through.
        if (j < format.size() && (format[j] == 'd' || format[j] == 'i' || format[j] == 'u' || format[j] == 'x' ||
                                  format[j] == 'X')) {
            out += numberText(take(), format[j]);
            i = j;
            continue;
        }
        // Only the "%" is copied and no argument is used up, so "%5d" comes out whole and the next
        // conversion gets the argument.
        out.push_back(c);
    }
    return out;
}

std::size_t length(std::string_view text) { return foundation::utf16Length(text); }

}  // namespace LMFormat
