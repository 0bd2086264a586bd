// An in-process media server on loopback UDP, built from the wire layouts: answers
// logins, keep-alives and switch requests, echoes acknowledged packets, streams RTP,
// answers resend requests from a ring of sent packets and records what it received.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace avstest {

class FakeMediaServer {
public:
    enum class Login { Reply, Silent, WrongToken };

    struct Control {
        uint16_t type = 0;
        std::vector<uint8_t> payload;
        uint16_t seq = 0;
        bool ackRequested = false;
    };
    struct ResendRequest {
        uint32_t ssrc;
        uint16_t seq;
    };

    explicit FakeMediaServer(const std::string& host = "127.0.0.1");
    ~FakeMediaServer();

    uint16_t Port() const { return port_; }
    const std::string& Host() const { return host_; }
    bool HasClient();

    void SetLogin(Login mode, uint16_t result = 1, uint32_t token = 0);
    void SetEcho(bool on) { echo_ = on; }
    void SetKeepAliveAnswer(bool on) { answerKeepAlive_ = on; }
    void SetResendAnswers(bool on) { answerResend_ = on; }

    std::vector<Control> Controls();
    int CountControl(uint16_t type);
    std::vector<ResendRequest> ResendRequests();
    std::vector<std::vector<uint8_t>> Rtcp();
    int EchoesReceived();
    void ClearRecords();
    // Waits (wall clock, bounded) until pred() holds for the records; false on time-out.
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

    // To the client (the address its first datagram came from).
    void SendCommand(const std::vector<uint8_t>& payload, bool askAck = false);
    void SendMicList(uint16_t seq, const std::vector<uint8_t>& payload);
    void SendClose(uint32_t ssrc);
    void SendRaw(const std::vector<uint8_t>& datagram);
    // Sends one media packet and keeps it for resend requests.
    void SendMedia(const std::vector<uint8_t>& packet, bool drop = false);

private:
    void Loop();
    void Handle(const uint8_t* p, size_t n);
    void Reply(const std::vector<uint8_t>& datagram);

    std::string host_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::condition_variable cond_;
    bool hasClient_ = false;
    uint32_t clientAddr_ = 0;
    uint16_t clientPort_ = 0;
    uint16_t seq_ = 500;
    Login login_ = Login::Reply;
    uint16_t loginResult_ = 1;
    uint32_t token_ = 0;
    std::atomic<bool> echo_{true};
    std::atomic<bool> answerKeepAlive_{true};
    std::atomic<bool> answerResend_{true};
    std::vector<Control> controls_;
    std::vector<ResendRequest> resends_;
    std::vector<std::vector<uint8_t>> rtcp_;
    int echoes_ = 0;
    std::map<uint64_t, std::vector<uint8_t>> sentMedia_;  // (ssrc << 16 | seq) -> packet
};

}  // namespace avstest
