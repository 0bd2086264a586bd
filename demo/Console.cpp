/*
 * Prints the demo's timed console lines and builds and converts their text, with one lock keeping
 * lines from different threads whole.
 */
#include "demo/Console.h"

#include "platform/foundation/Encoding.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace demo {
namespace {

const auto g_start = std::chrono::steady_clock::now();
std::mutex g_outputLock;

}  // namespace

void Say(const char* topic, const std::string& text) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::printf("%7.3f  %-8s %s\n", seconds, topic, text.c_str());
    std::fflush(stdout);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formatting uses up an argument list, so the measuring pass runs on a copy and the writing
    // pass on the original.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? size_t(size) : 0, '\0');
    // For "user %d" with 42 the size is 7, and the one added below makes room for the terminating
    // null. A failed or empty result leaves the text empty.
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

std::string Utf8(const char* gb18030) {
    if (!gb18030)
        return {};
    return foundation::decodeText(gb18030, foundation::TextEncoding::Gb18030, foundation::ConversionMode::Lossy).text;
}

std::string Gb18030(const std::string& utf8) {
    return foundation::encodeText(utf8, foundation::TextEncoding::Gb18030, foundation::ConversionMode::Lossy).text;
}

}  // namespace demo
