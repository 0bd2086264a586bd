/*
 * Plays the server side of the protocol over a real UDP socket, with one thread that receives,
 * records and answers. Loop() notes the sender and passes each datagram to Handle(), which sorts
 * it by payload type, stores it and sends the answer through Reply() or SendCommand(). The test
 * thread reads copies of the records and pushes its own packets through the Send methods. Both
 * threads share the state under mutex_, which is not recursive, so it is released before any call
 * that ends in Reply().
 */
#include "tests/avengine/support/FakeMediaServer.h"

#include "tests/avengine/support/RtpBuild.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace avstest {

namespace {
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int64_t Le64(const uint8_t* p) { return static_cast<int64_t>(Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32)); }
void Append(std::vector<uint8_t>& v, const uint8_t* p, size_t n)
{
    const size_t at = v.size();
    v.resize(at + n);
    std::memcpy(v.data() + at, p, n);
}
}  // namespace

FakeMediaServer::FakeMediaServer(const std::string& host) : host_(host)
{
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, host_.c_str(), &sa.sin_addr);
    // Port 0 lets the system choose a free port; getsockname() below reads back which one it was.
    sa.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    // Asks for 4 MiB (4 << 20 = 4194304 bytes), so that bursts from the client can queue while the
    // thread is busy.
    int buf = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    // Started last, because Loop() uses fd_ at once.
    thread_ = std::thread([this] { Loop(); });
}

FakeMediaServer::~FakeMediaServer()
{
    // The order matters: the flag is cleared first so that the loop ends once shutdown() wakes the
    // blocked recvfrom(), and the descriptor is closed only after the join, when the thread can no
    // longer use it.
    running_ = false;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
}

bool FakeMediaServer::HasClient()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hasClient_;
}

void FakeMediaServer::SetLogin(Login mode, uint16_t result, uint32_t token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    login_ = mode;
    loginResult_ = result;
    token_ = token;
}

std::vector<FakeMediaServer::Control> FakeMediaServer::Controls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
}

int FakeMediaServer::CountControl(uint16_t type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& c : controls_)
        n += c.type == type;
    return n;
}

std::vector<FakeMediaServer::ResendRequest> FakeMediaServer::ResendRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return resends_;
}

std::vector<std::vector<uint8_t>> FakeMediaServer::Rtcp()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rtcp_;
}

int FakeMediaServer::EchoesReceived()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return echoes_;
}

// Clears what was received only. The client's address, the login settings, the command sequence
// and the media kept for resends all stay.
void FakeMediaServer::ClearRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    controls_.clear();
    resends_.clear();
    rtcp_.clear();
    echoes_ = 0;
}

// Polls about every 2 ms. pred runs without mutex_ held, so it can call the locking accessors such
// as CountControl(). The last call after the deadline catches a condition met during the final
// sleep, and makes a time-out of 0 a single check.
bool FakeMediaServer::WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

void FakeMediaServer::Reply(const std::vector<uint8_t>& datagram)
{
    uint32_t addr;
    uint16_t port;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With no datagram received yet there is nowhere to send, so the packet is dropped
        // silently.
        if (!hasClient_)
            return;
        addr = clientAddr_;
        port = clientPort_;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = htons(port);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

void FakeMediaServer::SendRaw(const std::vector<uint8_t>& datagram) { Reply(datagram); }

void FakeMediaServer::SendCommand(const std::vector<uint8_t>& payload, bool askAck)
{
    RtpFields f;
    f.payloadType = 104;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Incremented before use: seq_ starts at 500, so the first command carries 501. Answers
        // from Handle() draw on the same counter.
        f.seq = ++seq_;
    }
    // Marker and extension together are the request for an echo, the same pair Handle() tests on
    // incoming packets.
    f.marker = askAck;
    f.extension = askAck;
    Reply(BuildRtp(f, payload));
}

// The caller picks the sequence number, so a test can repeat or reorder lists; seq_ is not
// touched.
void FakeMediaServer::SendMicList(uint16_t seq, const std::vector<uint8_t>& payload)
{
    RtpFields f;
    f.payloadType = 106;
    f.seq = seq;
    Reply(BuildRtp(f, payload));
}

// The packet is a bare 12-byte header; the stream to close is named by its SSRC field.
void FakeMediaServer::SendClose(uint32_t ssrc)
{
    RtpFields f;
    f.payloadType = 103;
    f.ssrc = ssrc;
    Reply(BuildRtp(f));
}

void FakeMediaServer::SendMedia(const std::vector<uint8_t>& packet, bool drop)
{
    if (packet.size() < 12)
        return;
    // SSRC from bytes 8 to 11 above the sequence number from bytes 2 and 3: SSRC 2 with sequence 5
    // gives 0x20005. Handle() builds the same key from a resend request.
    const uint64_t key = (static_cast<uint64_t>(Le32(&packet[8])) << 16) | Le16(&packet[2]);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before sending, so that a resend request coming straight back finds it. A dropped
        // packet is stored too, which lets a test simulate a loss that a resend repairs. The same
        // key again replaces the older packet.
        sentMedia_[key] = packet;
    }
    if (!drop)
        Reply(packet);
}

void FakeMediaServer::Loop()
{
    std::vector<uint8_t> buf(4096);
    while (running_) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
        // Errors, empty datagrams and the wake-up at shutdown all lead back to the check of
        // running_.
        if (n <= 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Each datagram overwrites the address, so replies go to the latest sender. The
            // address stays in network byte order; only the port is converted.
            hasClient_ = true;
            clientAddr_ = sa.sin_addr.s_addr;
            clientPort_ = ntohs(sa.sin_port);
        }
        Handle(buf.data(), static_cast<size_t>(n));
    }
}

void FakeMediaServer::Handle(const uint8_t* p, size_t n)
{
    if (n < 12)
        return;
    // RTCP must be picked out first: its type fills the whole second byte, and read as RTP, 200
    // would look like payload type 72 with the marker set.
    if ((p[0] >> 6) == 2 && p[1] >= 200 && p[1] <= 204) {
        std::lock_guard<std::mutex> lock(mutex_);
        rtcp_.emplace_back(p, p + n);
        return;
    }
    const bool ext = p[0] & 0x10;
    const bool marker = p[1] & 0x80;
    const int pt = p[1] & 0x7F;
    const uint16_t seq = Le16(p + 2);
    size_t header = 12;
    uint16_t extKind = 0;
    if (ext) {
        if (n < 16)
            return;
        extKind = Le16(p + 12);
        // The extension is a 2-byte kind, a 2-byte length and then that many bytes, so a length of
        // 0 makes the header 16 bytes.
        header += 4 + Le16(p + 14);
    }
    if (header > n)
        return;
    const uint8_t* payload = p + header;
    const size_t plen = n - header;
    if (pt == 110 && ext && extKind == 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++echoes_;
        return;
    }
    // A resend request holds the SSRC in payload bytes 0 to 3 and the missing sequence number in
    // bytes 4 and 5. It is recorded even when the packet is unknown or answers are switched off.
    if (pt == 105 && plen == 8) {
        const uint32_t ssrc = Le32(payload);
        const uint16_t missing = Le16(payload + 4);
        std::vector<uint8_t> again;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            resends_.push_back({ssrc, missing});
            auto it = sentMedia_.find((static_cast<uint64_t>(ssrc) << 16) | missing);
            if (it != sentMedia_.end())
                again = it->second;
        }
        if (answerResend_ && !again.empty())
            Reply(again);
        return;
    }
    if (pt != 104 || plen < 2)
        return;
    const uint16_t type = Le16(payload);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before any answer is sent, so a silent login still shows up in Controls(). The
        // stored payload includes the two type bytes.
        controls_.push_back({type, std::vector<uint8_t>(payload, payload + plen), seq, ext && marker});
    }
    cond_.notify_all();
    if (ext && marker && echo_) {
        RtpFields f;
        f.payloadType = 110;
        // The echo repeats the sequence number of the packet it acknowledges.
        f.seq = seq;
        f.extension = true;
        f.extensionKind = 1;
        Reply(BuildRtp(f, {'E', 'C', 'H', 'O'}));
    }
    std::vector<uint8_t> reply;
    if ((type == 11 && plen >= 16) || (type == 103 && plen >= 84)) {
        Login mode;
        uint16_t result;
        uint32_t token;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mode = login_;
            result = loginResult_;
            token = token_;
        }
        if (mode == Login::Silent)
            return;
        const int64_t user = Le64(payload + 2);
        // Sending the client's own token back marks the answer as belonging to its request;
        // WrongToken puts the configured one in its place.
        uint32_t sentToken = Le32(payload + 12);
        if (mode == Login::WrongToken)
            sentToken = token;
        if (type == 11) {
            PutLe(reply, 21, 2);
            PutLe(reply, static_cast<uint64_t>(user), 8);
            PutLe(reply, result, 2);
            PutLe(reply, sentToken, 4);
        } else {
            // Here the result comes last: 2 + 8 + 2 + 4 bytes, 64 zero bytes and a 4-byte result
            // make 84 bytes, against 16 for the answer to type 11.
            PutLe(reply, 21, 2);
            PutLe(reply, static_cast<uint64_t>(user), 8);
            PutLe(reply, 734, 2);
            PutLe(reply, sentToken, 4);
            reply.resize(reply.size() + 64, 0);
            PutLe(reply, result, 4);
        }
    } else if (type == 1 && plen >= 16 && answerKeepAlive_) {
        PutLe(reply, 70, 2);
        Append(reply, payload + 2, 14);  // user, value, token
    } else if (type == 100 && plen >= 30) {
        PutLe(reply, 101, 2);
        Append(reply, payload + 2, 28);
    }
    if (!reply.empty())
        SendCommand(reply);
}

}  // namespace avstest
