// The hall's stream description (SDP text) as the stream list serves it, and the stream
// list's HTTP answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RtmpSdpMedia {
    int kind = 1;  // 0 audio, 1 other
    int port = 0;
    std::vector<int> formats;
    std::vector<std::pair<std::string, std::string>> attributes;  // split at the first ':'
};

struct RtmpSdp {
    std::string connection;  // the address of the last "c=IN" line
    std::vector<RtmpSdpMedia> media;
};

// False when the text does not start with "v=0".
bool RtmpParseSdp(std::string_view text, RtmpSdp* out);
// The first attribute value over all media that starts with "rtmp:" and whose text after
// its last '_' is the decimal number of the microphone; "" when there is none.
std::string RtmpUrlForMic(const RtmpSdp& sdp, int mic);

// Fetches http://host:port/path with one GET; keeps at most limit bytes of the body.
// False when the server cannot be reached or answers other than 200.
bool RtmpHttpGet(const char* host, uint16_t port, const std::string& path, size_t limit, std::string* body);
// Splits an HTTP answer: its status and body (what follows the blank line).
int RtmpHttpAnswer(std::string_view answer, std::string_view* body);
