/*
 * Drives the simulated service over its HTTP control channel with JSON requests and reads its logs
 * back. The constructor parses the address line and builds the control URL; after that the calls
 * go through Request, which blocks until the answer is there and turns a failure into a
 * std::runtime_error. Checks such as KeyAgreed fetch a peer's log and look for a matching record
 * on a connection newer than one noted earlier, so the caller must take LastConnection before it
 * starts the client's connection. Streaming maps channel ids back to microphones, so its results
 * can be compared with what the client played.
 */
#include "demo/ServiceScript.h"

#include "demo/Console.h"
#include "platform/foundation/HttpClient.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace demo {

using nlohmann::json;

namespace {

// The speakers the room announces: microphone, speaker, picture size.
struct Speaker {
    int mic;
    int64_t userId;
    int width;
    int height;
};
// The microphone number also fixes the channel ids below. Users 10002 and 10003 send the whisper
// and the filtered line further down, so these ids are shared with those methods.
const Speaker kSpeakers[] = {{0, 10001, 352, 288}, {1, 10002, 640, 480}, {2, 10003, 352, 288}};

// Channel ids (the streams' SSRCs) the room hands out.
uint32_t AudioChannelOf(int mic) { return 7100u + uint32_t(mic); }
// Microphone 2 gets audio channel 7102 and video channel 7202. The two ranges lie 100 apart, so
// ids stay distinct while microphone numbers are below 100.
uint32_t VideoChannelOf(int mic) { return 7200u + uint32_t(mic); }

// The service's test media for a picture size.
const char* VideoMediumFor(int width, int height) { return width == 640 && height == 480 ? "vga" : "cif"; }

// Whether a connection after `after` has a record of that kind that matches.
bool ConnectionHas(const json& log, int after, const char* kind, const std::function<bool(const json&)>& match) {
    for (const auto& record : log) {
        // Strictly newer than `after`: with 4 noted before, only connection 5 and up can match. A
        // record without "conn" reads as -1 and so never matches, even when `after` is -1.
        if (record.value("conn", -1) > after && record.value("kind", "") == kind && match(record))
            return true;
    }
    return false;
}

}  // namespace

// Checks that the five peers are named, but only the control address is taken apart here. A
// malformed entry for another peer throws when that peer's address is first asked for.
ServiceScript::ServiceScript(const std::string& addressLine) {
    try {
        addresses_ = json::parse(addressLine);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("not JSON: ") + e.what());
    }
    for (const char* peer : {"control", "gateway", "chatroom", "push", "media"}) {
        if (!addresses_.is_object() || !addresses_.contains(peer))
            throw std::runtime_error(std::string("no \"") + peer + "\" address in it");
    }
    const Endpoint control = Address("control", 0);
    control_ = Format("http://%s:%d", control.host.c_str(), control.port);
}

Endpoint ServiceScript::Address(const char* peer, size_t index) const {
    json where = addresses_.at(peer);
    // An array is indexed, and an index past its end becomes a null value that the check below
    // rejects. A single object serves for any index.
    if (where.is_array())
        where = index < where.size() ? where[index] : json();
    if (!where.is_object() || !where.contains("host") || !where.contains("port") || !where["host"].is_string() ||
        !where["port"].is_number_integer())
        throw std::runtime_error(Format("no address %zu of \"%s\" in the service's address line", index, peer));
    return Endpoint{where["host"].get<std::string>(), where["port"].get<int>()};
}

Endpoint ServiceScript::Gateway(size_t index) const { return Address("gateway", index); }

// The common path of all requests; it blocks the calling thread for up to `timeout`. No answer, a
// status outside 200 to 299 and a body that is not JSON each throw with the path in the message.
json ServiceScript::Request(const std::string& method, const std::string& path, const std::string& body,
                            double timeout) {
    foundation::HttpRequest request;
    request.url = control_ + path;
    request.method = method;
    if (method == "POST") {
        request.body = body;
        request.contentType = "application/json";
    }
    request.timeout = timeout;
    const foundation::HttpResponse response = foundation::HttpClient::shared().sendSynchronously(request);
    if (!response.completed())
        throw std::runtime_error("the service's control channel did not answer " + path + ": " + response.errorText);
    // The service's text is quoted without its trailing line breaks: for "busy\r\n" the last other
    // character is at 3, so 4 characters remain. A body of line breaks only gives npos + 1, which
    // is 0, and an empty text.
    if (response.status < 200 || response.status > 299)
        throw std::runtime_error(Format("the service refused %s (status %d): %s", path.c_str(), response.status,
                                        response.body.substr(0, response.body.find_last_not_of("\r\n") + 1).c_str()));
    try {
        // An empty body counts as an empty object, so callers can go on reading fields with
        // defaults.
        return response.body.empty() ? json::object() : json::parse(response.body);
    } catch (const std::exception&) {
        throw std::runtime_error("the service answered " + path + " with something other than JSON");
    }
}

json ServiceScript::Get(const std::string& path) { return Request("GET", path, "", 10); }

json ServiceScript::Post(const std::string& path, const json& body, double timeout) {
    // dump() throws on text that is not valid UTF-8, so strings put into a body must be UTF-8.
    return Request("POST", path, body.dump(), timeout);
}

json ServiceScript::Received(const std::string& peer) { return Get("/received?peer=" + peer); }

// ---- media server

std::string ServiceScript::PrepareMedium(const std::string& name) {
    // The first run makes the files with ffmpeg, which takes a while.
    const json info = Post("/media/media", {{"name", name}}, 300);
    // Whatever is not marked as video is described as audio, with zeros for fields the answer
    // lacks.
    if (info.value("kind", "") == "video")
        return Format("%s: H.264 %dx%d, %d frames", name.c_str(), info.value("width", 0), info.value("height", 0),
                      info.value("frames", 0));
    return Format("%s: AAC %d Hz %d ch, %d frames", name.c_str(), info.value("rate", 0), info.value("channels", 0),
                  info.value("frames", 0));
}

// Asks for one stream per open channel and returns the frame counts by microphone. For microphone
// 1 with video channel 7201, an answer of 150 frames for ssrc 7201 is looked up in `channels` and
// becomes videoFrames[1] = 150.
ServiceScript::Streams ServiceScript::StreamMedia(const std::vector<MicFormats>& mics, int seconds) {
    json streams = json::array();
    std::map<uint32_t, std::pair<int, bool>> channels;  // ssrc -> (mic, video)
    for (const MicFormats& mic : mics) {
        // A channel id of 0 means that no channel was announced, so no stream is requested for it.
        if (mic.hasAudio && mic.audioChannel) {
            streams.push_back({{"ssrc", mic.audioChannel}, {"media", "aac-lc"}});
            channels[mic.audioChannel] = {mic.mic, false};
        }
        if (mic.hasVideo && mic.videoChannel) {
            streams.push_back({{"ssrc", mic.videoChannel}, {"media", VideoMediumFor(mic.width, mic.height)}});
            channels[mic.videoChannel] = {mic.mic, true};
        }
    }
    const json answer = Post("/media/stream", {{"streams", streams}, {"seconds", seconds}});
    Streams result;
    result.job = answer.value("job", 0);
    for (const auto& stream : answer.value("streams", json::array())) {
        const auto found = channels.find(stream.value("ssrc", 0u));
        // An ssrc that was not asked for is ignored, as it belongs to none of the microphones.
        if (found != channels.end())
            (found->second.second ? result.videoFrames : result.audioFrames)[found->second.first] =
                stream.value("frames", 0);
    }
    return result;
}

// A job the service does not list counts as not running, just like one in any other state, so a
// wait for the end also finishes when the job is gone.
bool ServiceScript::StreamsRunning(int job) {
    const json answer = Post("/media/streams", {{"job", job}});
    for (const auto& entry : answer.value("jobs", json::array())) {
        if (entry.value("job", -1) == job)
            return entry.value("state", "") == "running";
    }
    return false;
}

void ServiceScript::StopStreams() { Post("/media/stop", json::object()); }

// ---- chat room

int ServiceScript::LastConnection(const std::string& peer) {
    // Stays -1 for an empty log, and every connection numbered from 0 up is then newer.
    int last = -1;
    for (const auto& record : Received(peer))
        last = std::max(last, record.value("conn", -1));
    return last;
}

bool ServiceScript::KeyAgreed(int after) {
    return ConnectionHas(Received("chatroom"), after, "key_exchange",
                     [](const json& r) { return r.value("step", 0) == 2 && r.value("valid", false); });
}

void ServiceScript::OpenRooms() {
    // The demo scripts its rooms itself: the service's world stays out of them.
    Post("/world/quiet", json::object());
    // Has to come before the client enters a room, since it sets the state for entries from then
    // on.
    Post("/chatroom/login", {{"room_state", 3}});
}

void ServiceScript::PlayRoom() { Post("/chatroom/play", {{"steps", nullptr}}); }

void ServiceScript::AnnounceSpeakers() {
    json speakers = json::array();
    for (const Speaker& s : kSpeakers) {
        speakers.push_back({
            {"destination_id", 0},
            {"mic_index", s.mic},
            {"speaker_id", s.userId},
            {"has_audio", 1},
            {"audio",
             {{"codec", 4}, {"sample_rate", 44100}, {"kbps", 96}, {"channels", 2}, {"bits", 16},
              {"channel_id", AudioChannelOf(s.mic)}}},
            {"has_video", 1},
            {"video",
             {{"codec", 7}, {"fps", 15}, {"width", s.width}, {"height", s.height}, {"bit_count", 24},
              {"channel_id", VideoChannelOf(s.mic)}}},
        });
    }
    // The scripted room has put speakers on some of these microphones already: they are
    // emptied first, so each microphone takes the formats announced here.
    json empty = json::array();
    // Speaker id 0 marks a microphone as empty.
    for (const Speaker& s : kSpeakers) empty.push_back({{"destination_id", 0}, {"mic_index", s.mic}, {"speaker_id", 0}});
    // Both messages travel in one request, and their order in the array matters: the emptying one
    // first, then the one with the new speakers.
    Post("/chatroom/send", {{"messages", json::array({{{"type", 5415}, {"fields", {{"speakers", empty}}}},
                                                      {{"type", 5415}, {"fields", {{"speakers", speakers}}}}})}});
}

void ServiceScript::AnnounceMediaServers() {
    const Endpoint media = Media();
    unsigned octets[4] = {};
    // A host name or a shortened address fills fewer than four numbers and is refused, because the
    // message carries the address as a 32-bit number.
    if (std::sscanf(media.host.c_str(), "%u.%u.%u.%u", &octets[0], &octets[1], &octets[2], &octets[3]) != 4)
        throw std::runtime_error("the media server's address is not dotted IPv4: " + media.host);
    // The first octet in the highest byte, as the room's server list carries it.
    const uint32_t address = (octets[0] << 24) | (octets[1] << 16) | (octets[2] << 8) | octets[3];
    // Sent as a signed number, so a first octet of 128 or more comes out negative: octets 200, 0,
    // 0, 1 give 0xC8000001, sent as -939524095.
    const json servers = json::array({{{"name", "电信"}, {"address", int32_t(address)}, {"port", media.port}}});
    Post("/chatroom/send", {{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}});
}

// Asks the service to encipher the message with the agreed key, so call it only once KeyAgreed
// holds. The target id is the logged-in user's, which makes the line private.
void ServiceScript::SendWhisper(int64_t userId) {
    const json fields = {{"target_id", userId},    {"content", "你好，欢迎来玩"}, {"inner_sender_id", 10002},
                         {"inner_target_id", userId}, {"chat_kind", 2},          {"last_sender_id", 10002}};
    Post("/chatroom/send", {{"type", 5383}, {"fields", fields}, {"encrypt", "agreed"}});
}

// Addressed to target 0, that is to everyone, and also enciphered, so it too needs the key
// agreement first. The client is expected to report it as a notice instead of showing it as chat.
void ServiceScript::SendForbiddenLine() {
    const json fields = {{"target_id", 0},         {"content", "今晚的抽奖 测试禁词一"},
                         {"inner_sender_id", 10003}, {"inner_target_id", 0},
                         {"chat_kind", 0},         {"last_sender_id", 10003}};
    Post("/chatroom/send", {{"type", 5383}, {"fields", fields}, {"encrypt", "agreed"}});
}

// ---- push server

bool ServiceScript::PushLoggedIn(int after) {
    // The default of -1 keeps an answer without a result from passing as the success value 0.
    return ConnectionHas(Received("push"), after, "answer", [](const json& r) { return r.value("result", -1) == 0; });
}

void ServiceScript::PushMessage(const std::string& text) { Post("/push/push", {{"charset", 2}, {"text", text}}); }

}  // namespace demo
