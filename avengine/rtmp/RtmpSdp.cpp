/*
 * Turns a session description into media entries, picks out the stream URL whose trailing number
 * matches a microphone, and fetches text with one small HTTP GET. The parser works on views into
 * the caller's text and copies into strings only what it keeps. The functions share no state; the
 * fetch calls the answer splitter both to learn whether the header has fully arrived and to take
 * the final body.
 */
#include "avengine/rtmp/RtmpSdp.h"

#include "avengine/net/AvsNetIo.h"
#include "avengine/net/AvsSocket.h"

#include <charconv>
#include <cstdio>
#include <sys/socket.h>

namespace {

// Applies to each wait separately: once to the connect and again before every receive, so a whole
// fetch may last longer.
constexpr int kHttpTimeoutMs = 5000;

// The words are views into s, so its text must outlive them. Runs of spaces produce no empty
// words.
std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i)
            words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

// The whole text must be a number: "97" passes, "97a" and "" fail. On failure *out keeps its
// value, so a caller's default survives.
bool ReadInt(std::string_view s, int* out)
{
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    *out = v;
    return true;
}

}  // namespace

bool RtmpParseSdp(std::string_view text, RtmpSdp* out)
{
    if (text.substr(0, 3) != "v=0")
        return false;
    RtmpSdp sdp;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the npos test, end + 1 would wrap to 0 and an unterminated last line would be
        // read forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 5) == "c=IN ") {
            auto words = Words(line.substr(5));
            if (words.size() >= 2)
                sdp.connection = std::string(words[1]);
        } else if (line.substr(0, 2) == "m=") {
            auto words = Words(line.substr(2));
            RtmpSdpMedia m;
            if (!words.empty())
                m.kind = words[0] == "audio" ? 0 : 1;
            if (words.size() >= 2)
                ReadInt(words[1], &m.port);
            // Words 0 to 2 are kind, port and transport. "audio 5004 RTP/AVP 97 98" gives port
            // 5004 and formats 97 and 98; a format that is not a number is skipped.
            for (size_t i = 3; i < words.size(); ++i) {
                int format = 0;
                if (ReadInt(words[i], &format))
                    m.formats.push_back(format);
            }
            sdp.media.push_back(std::move(m));
        } else if (line.substr(0, 2) == "a=" && !sdp.media.empty()) {
            std::string_view attribute = line.substr(2);
            // Later colons stay in the value: "control:rtmp:x_3" gives "control" and "rtmp:x_3".
            // Without a colon the whole text is the name and the value is empty.
            const size_t colon = attribute.find(':');
            std::string_view name = attribute.substr(0, colon);
            std::string_view value = colon == std::string_view::npos ? std::string_view() : attribute.substr(colon + 1);
            sdp.media.back().attributes.emplace_back(std::string(name), std::string(value));
        }
    }
    *out = std::move(sdp);
    return true;
}

std::string RtmpUrlForMic(const RtmpSdp& sdp, int mic)
{
    for (const auto& m : sdp.media)
        for (const auto& [name, value] : m.attributes) {
            if (value.rfind("rtmp:", 0) != 0)
                continue;
            // For "rtmp:a_b_12" only "12" is read, so it matches microphone 12 and not 1 or 2.
            const size_t underscore = value.rfind('_');
            int number = -1;
            if (underscore != std::string::npos && ReadInt(std::string_view(value).substr(underscore + 1), &number) &&
                number == mic)
                return value;
        }
    return "";
}

// Returns 0 until the blank line has arrived, which RtmpHttpGet takes as a sign to read on. The
// body is a view into answer.
int RtmpHttpAnswer(std::string_view answer, std::string_view* body)
{
    const size_t headerEnd = answer.find("\r\n\r\n");
    if (answer.substr(0, 5) != "HTTP/" || headerEnd == std::string_view::npos)
        return 0;
    const size_t space = answer.find(' ');
    int status = 0;
    if (space == std::string_view::npos || space > headerEnd)
        return 0;
    // In "HTTP/1.0 200 OK" the first space is at 8, so these three characters are "200".
    std::string_view code = answer.substr(space + 1, 3);
    if (!ReadInt(code, &status))
        return 0;
    if (body)
        *body = answer.substr(headerEnd + 4);
    return status;
}

bool RtmpHttpGet(const char* host, uint16_t port, const std::string& path, size_t limit, std::string* body)
{
    uint32_t addr = 0;
    if (!host || !AvsResolveHost(host, &addr))
        return false;
    const int fd = AvsOpenTcp();
    if (fd < 0)
        return false;
    // HTTP/1.0 with "Connection: close" lets the server's close mark the end of the body; no
    // Content-Length is read.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) +
                          "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    std::string answer;
    bool ok = AvsConnectWithin(fd, addr, port, kHttpTimeoutMs) && AvsSendAll(fd, request.data(), request.size());
    // The header is at most a few kilobytes; the body is cut at the limit.
    const size_t headerLimit = 8192;
    char chunk[1024];
    while (ok) {
        std::string_view kept;
        const int status = RtmpHttpAnswer(answer, &kept);
        // Enough body has arrived, so the rest is left unread; the cut to exactly limit bytes
        // comes at the end.
        if (status != 0 && kept.size() >= limit)
            break;
        if (status == 0 && answer.size() > headerLimit) {
            ok = false;
            break;
        }
        if (!AvsWaitReadable(fd, kHttpTimeoutMs)) {
            ok = false;
            break;
        }
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        answer.append(chunk, static_cast<size_t>(n));
    }
    AvsCloseFd(fd);
    std::string_view content;
    // Split again because append may have moved the buffer, so a view taken inside the loop cannot
    // be reused.
    if (!ok || RtmpHttpAnswer(answer, &content) != 200) {
        std::fprintf(stderr, "stream list: no answer for %s\n", path.c_str());
        return false;
    }
    *body = std::string(content.substr(0, limit));
    return true;
}
