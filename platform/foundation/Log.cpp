#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace foundation {

namespace {

// Never destroyed: objects torn down at exit may still log.
std::mutex& sinkMutex() {
    static auto* m = new std::mutex;
    return *m;
}
LogSink& currentSink() {
    static auto* sink = new LogSink;
    return *sink;
}

// Lower-cased name with %XX escapes and '+' decoded.
std::string normalisedName(std::string_view name) {
    std::string spaced(name);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    std::string out = percentDecodeBytes(spaced);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Redacts "name=value" pairs of `text`, split at '&' and ';'.
std::string redactPairs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("&;", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view pair = text.substr(start, end - start);
        size_t equals = pair.find('=');
        if (equals != std::string_view::npos && isSecretParameterName(pair.substr(0, equals)) &&
            equals + 1 < pair.size()) {
            out.append(pair.substr(0, equals + 1));
            out.append("***");
        } else {
            out.append(pair);
        }
        if (end == text.size()) break;
        out.push_back(text[end]);
        start = end + 1;
    }
    return out;
}

}  // namespace

namespace {

std::string formatted(const char* format, va_list args) {
    char stackBuffer[1024];
    std::string line;
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    if (length < 0) {
        va_end(copy);
        return line;
    }
    if (static_cast<size_t>(length) < sizeof stackBuffer) {
        line.assign(stackBuffer, static_cast<size_t>(length));
    } else {
        line.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, copy);
        line.resize(static_cast<size_t>(length));
    }
    va_end(copy);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    return line;
}

std::atomic<int>& debugSetting() {
    static std::atomic<int> setting{-1};  // -1: not read yet
    return setting;
}

// Writes a whole line to the sink, or to stderr when `console`.
void emit(const std::string& line, bool console) {
    if (line.empty()) return;
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (currentSink()) {
        currentSink()(std::string_view(line.data(), line.size() - 1));
        return;
    }
    if (!console) return;
    size_t written = 0;
    while (written < line.size()) {
        ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
}

struct Repeats {
    std::mutex mutex;
    struct Kind {
        std::chrono::steady_clock::time_point since;
        int held = 0;
    };
    std::map<std::string, Kind, std::less<>> kinds;
};

Repeats& repeats() {
    static auto* shared = new Repeats;  // lines may be logged while the process ends
    return *shared;
}

constexpr auto kRepeatWindow = std::chrono::seconds(60);

}  // namespace

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatted(format, args);
    va_end(args);
    emit(line, true);
}

bool debugLogging() {
    int setting = debugSetting().load();
    if (setting < 0) {
        const char* value = std::getenv("LUMORA_LOG");
        setting = value != nullptr && std::string_view(value) == "debug" ? 1 : 0;
        debugSetting().store(setting);
    }
    return setting == 1;
}

void setDebugLogging(bool on) { debugSetting().store(on ? 1 : 0); }

void debugLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatted(format, args);
    va_end(args);
    emit(line, debugLogging());
}

void debugRepeated(std::string_view kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatted(format, args);
    va_end(args);
    const auto now = std::chrono::steady_clock::now();
    {
        Repeats& shared = repeats();
        std::lock_guard<std::mutex> lock(shared.mutex);
        auto found = shared.kinds.find(kind);
        if (found == shared.kinds.end()) {
            shared.kinds.emplace(std::string(kind), Repeats::Kind{now, 0});
        } else if (now - found->second.since < kRepeatWindow) {
            ++found->second.held;
            return;
        } else {
            if (found->second.held > 0 && !line.empty()) {
                const auto seconds =
                    std::chrono::duration_cast<std::chrono::seconds>(now - found->second.since).count();
                line.insert(line.size() - 1, " (" + std::to_string(found->second.held) +
                                                 " more like this in the last " + std::to_string(seconds) + " s)");
            }
            found->second = Repeats::Kind{now, 0};
        }
    }
    emit(line, debugLogging());
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

bool isSecretParameterName(std::string_view name) {
    std::string lower = normalisedName(name);
    static const char* const kContained[] = {"password", "passwd", "pwd", "token", "secret", "sign", "key", "auth"};
    for (const char* word : kContained) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return lower == "pass" || lower == "pw";
}

std::string redactFormBody(std::string_view body) { return redactPairs(body); }

std::string redactUrl(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    out.reserve(url.size());

    // scheme://user:password@host...
    size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string_view::npos) {
        size_t authorityStart = schemeEnd + 3;
        size_t authorityEnd = rest.find_first_of("/?#", authorityStart);
        if (authorityEnd == std::string_view::npos) authorityEnd = rest.size();
        std::string_view authority = rest.substr(authorityStart, authorityEnd - authorityStart);
        size_t at = authority.rfind('@');
        size_t colon = at == std::string_view::npos ? std::string_view::npos : authority.substr(0, at).find(':');
        out.append(rest.substr(0, authorityStart));
        if (colon != std::string_view::npos) {
            out.append(authority.substr(0, colon + 1));
            out.append("***");
            out.append(authority.substr(at));
        } else {
            out.append(authority);
        }
        rest = rest.substr(authorityEnd);
    }

    size_t query = rest.find('?');
    size_t fragment = rest.find('#');
    if (query == std::string_view::npos || (fragment != std::string_view::npos && fragment < query)) {
        out.append(rest);
        return out;
    }
    size_t queryEnd = fragment == std::string_view::npos ? rest.size() : fragment;
    out.append(rest.substr(0, query + 1));
    out.append(redactPairs(rest.substr(query + 1, queryEnd - query - 1)));
    out.append(rest.substr(queryEnd));
    return out;
}

}  // namespace foundation
