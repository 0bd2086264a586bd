// The demo's use of the simulated service's control channel: everything the service is
// told to do (play the scripted room, push a message, stream media) and read back from
// it. The client's side never goes through here.
#pragma once

#include "demo/Media.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace demo {

struct Endpoint {
    std::string host;
    int port = 0;
};

class ServiceScript {
public:
    // What one streaming job sends to the client, by microphone.
    struct Streams {
        int job = 0;
        std::map<int, int> videoFrames;
        std::map<int, int> audioFrames;
    };

    // Reads the address line the service printed; throws std::runtime_error when it is
    // not one.
    explicit ServiceScript(const std::string& addressLine);

    const nlohmann::json& Addresses() const { return addresses_; }
    Endpoint Gateway(size_t index) const;
    Endpoint ChatRoom() const { return Address("chatroom", 0); }
    Endpoint Push() const { return Address("push", 0); }
    Endpoint Media() const { return Address("media", 0); }

    // Has the media server make the named test medium (made once, then cached); returns
    // its description.
    std::string PrepareMedium(const std::string& name);

    // The newest connection in a peer's log ("chatroom", "push"), -1 when none: the
    // service may outlive a run of the demo, so its log can hold older connections.
    int LastConnection(const std::string& peer);

    // True once the chat-room server has taken a valid second key-agreement step on a
    // connection after `after`.
    bool KeyAgreed(int after);
    // Rooms entered from now on are the demo's own (the service's world goes quiet) and
    // allow public chat and flowers.
    void OpenRooms();
    // Plays the scripted room on the client's chat-room connection.
    void PlayRoom();
    // Announces speakers on microphones 0 to 2, each with AAC audio and H.264 video.
    void AnnounceSpeakers();
    // Tells the room its media server (the service's first), named for the carrier.
    void AnnounceMediaServers();
    // A whisper of 小明 (10002) to the user.
    void SendWhisper(int64_t userId);
    // A public line that the client's word filter must hold back.
    void SendForbiddenLine();

    // True once the push server has accepted a login on a connection after `after`.
    bool PushLoggedIn(int after);
    void PushMessage(const std::string& text);

    // Streams H.264 and AAC for `seconds` to the client on the channels it was told of.
    Streams StreamMedia(const std::vector<MicFormats>& mics, int seconds);
    bool StreamsRunning(int job);
    void StopStreams();

private:
    Endpoint Address(const char* peer, size_t index) const;
    nlohmann::json Get(const std::string& path);
    nlohmann::json Post(const std::string& path, const nlohmann::json& body, double timeout = 30);
    nlohmann::json Request(const std::string& method, const std::string& path, const std::string& body,
                           double timeout);
    nlohmann::json Received(const std::string& peer);

    nlohmann::json addresses_;
    std::string control_;
};

}  // namespace demo
