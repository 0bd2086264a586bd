/*
 * Runs the microphones' RTMP sessions on two kinds of thread. A microphone's own thread connects,
 * registers with the select context, then takes media packets from a ring, decodes them and calls
 * back; the select thread reads all registered sockets, fills the rings and sends requests to the
 * server. RtmpSessionLock guards the sessions across both, and where the context's own lock is
 * needed too, it is taken second. Status events found while reading are collected and reported
 * after both locks are released.
 */
#include "avengine/rtmp/RtmpReceiver.h"

#include "RoomKernel/base/KernelConsole.h"
#include "avengine/rtmp/RtmpAmf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <librtmp/amf.h>
#include <librtmp/rtmp.h>

namespace {

// Works as a wrap-around mask on condition that kSize is a power of two. With a size of 8, index 7
// would step to (7 + 1) & 7 = 0.
constexpr uint32_t kMask = RtmpPacketRing::kSize - 1;
constexpr int kConnectTimeoutSeconds = 5;
// 36,000 seconds, or ten hours, announced to the server as the client's buffer length.
constexpr int kBufferMs = 36000000;
constexpr uint32_t kPollMs = 5;
constexpr int kSelectSeconds = 3;
// A video packet larger than this is taken as a key frame.
constexpr size_t kKeyFrameBytes = 6000;
// A writable array because librtmp's AVal holds a non-const pointer, and static because the
// session keeps that pointer.
char kFlashVersion[] = "WIN 10,1,53,64";

// "receiveAudio" / "receiveVideo" with a boolean, on the stream's invoke channel.
bool SendReceiveMedia(RTMP* r, int16_t type, bool on)
{
    static char audio[] = "receiveAudio";
    static char video[] = "receiveVideo";
    char buffer[256];
    char* end = buffer + sizeof buffer;
    RTMPPacket packet{};
    packet.m_nChannel = 0x08;
    packet.m_headerType = RTMP_PACKET_SIZE_MEDIUM;
    packet.m_packetType = RTMP_PACKET_TYPE_INVOKE;
    packet.m_nInfoField2 = r->m_stream_id;
    // librtmp writes the chunk header into the bytes just before the body, so that room must be
    // left free.
    packet.m_body = buffer + RTMP_MAX_HEADER_SIZE;
    AVal method = type == 0 ? AVal{audio, static_cast<int>(sizeof audio - 1)} : AVal{video, static_cast<int>(sizeof video - 1)};
    char* enc = AMF_EncodeString(packet.m_body, end, &method);
    // The transaction number is 0 because no reply is expected. The whole body is 15 bytes of
    // method name, 9 of number, 1 of null and 2 of boolean: 27 bytes.
    enc = enc ? AMF_EncodeNumber(enc, end, 0) : nullptr;
    if (!enc || enc >= end)
        return false;
    *enc++ = AMF_NULL;
    enc = AMF_EncodeBoolean(enc, end, on ? 1 : 0);
    if (!enc)
        return false;
    packet.m_nBodySize = static_cast<uint32_t>(enc - packet.m_body);
    return RTMP_SendPacket(r, &packet, 0) != 0;
}

// The code of an "onStatus" invoke ("NetStream.Play.Start", ...), or "". The body passed
// rtmp_amf::CheckAmf0.
std::string StatusCode(const RTMPPacket& packet)
{
    AMFObject object{};
    if (!packet.m_body)
        return "";
    if (AMF_Decode(&object, packet.m_body, static_cast<int>(packet.m_nBodySize), 0) < 0) {
        AMF_Reset(&object);  // what the decode allocated before it failed
        return "";
    }
    std::string code;
    AVal method{};
    AMFProp_GetString(AMF_GetProp(&object, nullptr, 0), &method);
    // The properties go by position: method name, transaction number, null, then the info object
    // at index 3. Hence at least four are needed.
    if (method.av_len == 8 && std::memcmp(method.av_val, "onStatus", 8) == 0 && object.o_num >= 4) {
        AMFObject info{};
        // This is a shallow copy that shares its properties with object, so it gets no reset of
        // its own.
        AMFProp_GetObject(AMF_GetProp(&object, nullptr, 3), &info);
        static char codeName[] = "code";
        AVal name{codeName, 4};
        AVal value{};
        AMFProp_GetString(AMF_GetProp(&info, &name, -1), &value);
        if (value.av_val && value.av_len > 0)
            code.assign(value.av_val, static_cast<size_t>(value.av_len));
    }
    AMF_Reset(&object);
    return code;
}

}  // namespace

// One lock for all receivers in the process. The select loop holds it while it uses a session, and
// Disconnect holds it while it frees one.
std::recursive_mutex& RtmpSessionLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void RtmpStatusSink::Report(int32_t code, const void* info, int32_t mic) const
{
    if (!callback)
        return;
    // An exception from the callback ends here and cannot unwind the select or microphone thread.
    try {
        callback(code, user, info, mic);
    } catch (...) {
    }
}

// ---- RtmpPacketRing ----

bool RtmpPacketRing::Write(std::unique_ptr<RtmpMediaPacket>& packet)
{
    const uint32_t w = write_.load(std::memory_order_relaxed);
    // One slot always stays empty, because equal indexes already mean an empty ring.
    if (((w + 1) & kMask) == read_.load(std::memory_order_acquire))
        return false;
    slots_[w] = packet.release();
    // The release store publishes the slot written above; the consumer's acquire load of write_
    // pairs with it.
    write_.store((w + 1) & kMask, std::memory_order_release);
    return true;
}

// Called by the consumer, the microphone's thread; null when the ring is empty. The slot is
// emptied before read_ moves on, since the producer may refill it right after.
std::unique_ptr<RtmpMediaPacket> RtmpPacketRing::Read()
{
    const uint32_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire))
        return nullptr;
    std::unique_ptr<RtmpMediaPacket> packet(slots_[r]);
    slots_[r] = nullptr;
    read_.store((r + 1) & kMask, std::memory_order_release);
    return packet;
}

void RtmpPacketRing::Clear()
{
    while (Read())
        ;
}

// ---- RtmpMicReceiver ----

RtmpMicReceiver::RtmpMicReceiver(int index, std::string url, const RtmpStatusSink& status, RtmpSelectContext* select,
                                 const void* player)
    : index_(index), url_(std::move(url)), status_(status), select_(select), player_(player)
{
}

RtmpMicReceiver::~RtmpMicReceiver() { Stop(); }

// Stop has joined the old thread before the fields change, so they can be set without a lock. They
// must all be in place before the new thread starts, as Run reads them.
int RtmpMicReceiver::Start(RtmpAudioCallback audio, int* audioUser, RtmpVideoCallback video, const char* videoUser,
                           int32_t bitrate)
{
    Stop();  // a restart replaces the previous session
    audioCallback_ = audio;
    audioUser_ = audioUser;
    videoCallback_ = video;
    videoUser_ = videoUser;
    bitrate_ = bitrate;
    run_ = true;
    audioOn_ = true;
    videoOn_ = true;
    keyFrameSeen_ = false;
    const int rc = thread_.Start("RtmpMic", true, [this] { Run(); });
    if (rc != 0)
        run_ = false;
    return rc;
}

// Clears run_ before waking the sleepers, so that Run sees it and leaves its loop. Connect does
// not look at run_, so a stop during it waits until librtmp returns. Without a running session
// this does no harm, and the destructor relies on that.
int RtmpMicReceiver::Stop()
{
    run_ = false;
    audioOn_ = false;
    videoOn_ = false;
    AvsEngineClock().WakeSleepers();
    thread_.Join();
    return 0;
}

// Type 1 is video and any other value counts as audio. The local flag acts at once on packets
// already queued, while the request to the server is left for the select thread, which does the
// socket work after Connect.
void RtmpMicReceiver::SetState(int16_t type, int16_t value)
{
    const bool on = value != 0;
    if (type == 1) {
        // Pictures missed while video is off break the chain of references, so decoding has to
        // wait for a key frame again.
        if (videoOn_ && !on)
            keyFrameSeen_ = false;
        videoOn_ = on;
    } else {
        audioOn_ = on;
    }
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        requestType_ = type == 1 ? 1 : 0;
        requestValue_ = on;
        requestPending_ = true;
    }
    select_->Wake();
}

bool RtmpMicReceiver::TakePendingRequest(int16_t* type, bool* on)
{
    std::lock_guard<std::mutex> lock(requestLock_);
    if (!requestPending_)
        return false;
    requestPending_ = false;
    *type = requestType_;
    *on = requestValue_;
    return true;
}

// Runs on the select thread under the session lock. Without a session the request is not taken and
// stays pending.
void RtmpMicReceiver::WritePending()
{
    int16_t type = 0;
    bool on = false;
    if (session_ && TakePendingRequest(&type, &on))
        SendReceiveMedia(session_, type, on);
}

// Reads at most one chunk and returns 1 to keep the session in the select loop or 0 to remove it.
// The caller holds the session lock, so statuses are queued and not reported here.
int RtmpMicReceiver::ReadOnce(std::vector<RtmpPendingStatus>* statuses)
{
    auto raise = [&](int32_t code, std::string text) {
        statuses->push_back(RtmpPendingStatus{status_, code, this, std::move(text), index_});
    };
    RTMP* r = session_;
    if (!r || !RTMP_IsConnected(r))
        return 0;
    RTMPPacket packet{};
    if (!RTMP_ReadPacket(r, &packet)) {
        RTMPPacket_Free(&packet);
        std::fprintf(stderr, "conn_failed, index:%d\n", index_);
        raise(kRtmpStatusFailed, "");
        return 0;
    }
    if (!RTMPPacket_IsReady(&packet))
        return 1;  // librtmp keeps the part until the rest arrives
    TakePacket(r, packet, statuses);
    RTMPPacket_Free(&packet);
    if (!RTMP_IsConnected(r)) {  // the server ended the stream
        raise(kRtmpStatusFailed, "");
        return 0;
    }
    return 1;
}

// Sorts one complete packet: media goes to the ring for the microphone's thread, the rest through
// a check to librtmp. The body is copied because ReadOnce frees the packet afterwards.
void RtmpMicReceiver::TakePacket(RTMP* r, RTMPPacket& packet, std::vector<RtmpPendingStatus>* statuses)
{
    if ((packet.m_packetType == kRtmpAudioPacket || packet.m_packetType == kRtmpVideoPacket) && packet.m_nBodySize > 0) {
        auto media = std::make_unique<RtmpMediaPacket>();
        media->type = packet.m_packetType;
        media->timestamp = packet.m_nTimeStamp;
        media->body.assign(packet.m_body, packet.m_body + packet.m_nBodySize);
        lastTimestamp_ = packet.m_nTimeStamp;
        (packet.m_packetType == kRtmpAudioPacket ? audioBytes_ : videoBytes_) += packet.m_nBodySize;
        // A full ring drops the new packet, which media still owns and frees on return.
        if (!ring_.Write(media))
            std::fprintf(stderr, "mic: %d, ringbufptr_write failed, packet type is %s\n", index_,
                         packet.m_packetType == kRtmpAudioPacket ? "audio" : "video");
        return;
    }
    // Nothing librtmp would decode unchecked reaches it.
    std::string reason;
    const auto* body = reinterpret_cast<const uint8_t*>(packet.m_body);
    // A missing body is passed with size 0, whatever size the packet claims.
    if (!rtmp_amf::ServerPacketAcceptable(packet.m_packetType, body, packet.m_body ? packet.m_nBodySize : 0, &reason)) {
        std::fprintf(stderr, "rtmp: microphone %d dropped a message of type %d (%u bytes): %s\n", index_,
                     packet.m_packetType, packet.m_nBodySize, reason.c_str());
        return;
    }
    // The code is taken before librtmp handles the message, which may close the session in
    // response.
    if (packet.m_packetType == RTMP_PACKET_TYPE_INVOKE) {
        const std::string code = StatusCode(packet);
        if (!code.empty())
            statuses->push_back(RtmpPendingStatus{status_, kRtmpStatusStreamState, this, code, index_});
    }
    RTMP_ClientPacket(r, &packet);
}

// On failure the session may be left allocated; Run frees it through Disconnect once the
// microphone is stopped.
bool RtmpMicReceiver::Connect()
{
    // librtmp changes the address in place and keeps pointers into it, so it needs a writable,
    // null-terminated copy that lives as long as the session.
    urlBuffer_.assign(url_.begin(), url_.end());
    urlBuffer_.push_back(0);
    session_ = RTMP_Alloc();
    if (!session_)
        return false;
    RTMP_Init(session_);
    if (!RTMP_SetupURL(session_, urlBuffer_.data())) {
        std::fprintf(stderr, "rtmp: microphone %d has no usable address\n", index_);
        return false;
    }
    session_->Link.lFlags |= RTMP_LF_LIVE;
    session_->Link.timeout = kConnectTimeoutSeconds;
    session_->Link.flashVer.av_val = kFlashVersion;
    session_->Link.flashVer.av_len = static_cast<int>(sizeof kFlashVersion - 1);
    errno = 0;
    if (!RTMP_Connect(session_, nullptr)) {
        const int error = errno;
        std::fprintf(stderr, "RTMP_Connect failed, call back up, errno: %d, %s\n", error, std::strerror(error));
        ReportStatus(kRtmpStatusFailed, this);
        return false;
    }
    // Set before the stream is requested, because librtmp sends this length along with the play
    // request.
    RTMP_SetBufferMS(session_, kBufferMs);
    if (!RTMP_ConnectStream(session_, 0)) {
        std::fprintf(stderr, "rtmp: microphone %d: the server did not start the stream\n", index_);
        ReportStatus(kRtmpStatusFailed, this);
        return false;
    }
    // Up to here this thread reads the socket itself during the handshake; from now on the select
    // thread does. That thread may therefore report a stream state before the started status
    // below.
    select_->Register(this);
    ReportStatus(kRtmpStatusStarted, this);
    return true;
}

// Takes the receiver out of the select loop before freeing its session, all under the session
// lock, so the loop cannot hold a freed pointer. Does nothing when no session was allocated.
void RtmpMicReceiver::Disconnect()
{
    if (!session_)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(RtmpSessionLock());
        select_->Unregister(this);
        RTMP_Close(session_);
        RTMP_Free(session_);
        session_ = nullptr;
    }
}

// The microphone's thread. With an empty address or a failed connection it idles until Stop, and
// no closed status follows. A lost connection does not end it either.
void RtmpMicReceiver::Run()
{
    const bool connected = !url_.empty() && Connect();
    while (run_) {
        std::unique_ptr<RtmpMediaPacket> packet = ring_.Read();
        if (!packet) {
            AvsEngineClock().SleepMs(kPollMs, run_);
            continue;
        }
        try {
            HandlePacket(*packet);
        } catch (...) {
        }
    }
    // Disconnecting first removes the ring's producer, so nothing can be added once Clear has run.
    Disconnect();
    ring_.Clear();
    audioDecoder_.reset();
    videoDecoder_.reset();
    if (connected)
        ReportStatus(kRtmpStatusClosed, player_);
}

// Sequence headers are handled even while audio or video is switched off, so that switching it on
// later finds a configured decoder. The second body byte tells a header (0) from data, hence the
// minimum of two bytes.
void RtmpMicReceiver::HandlePacket(const RtmpMediaPacket& packet)
{
    const std::vector<uint8_t>& body = packet.body;
    if (body.size() < 2)
        return;
    if (packet.type == kRtmpVideoPacket) {
        if (body[1] == 0) {  // AVC sequence header
            auto decoder = RtmpMakeVideoDecoder();
            // The old decoder goes even if the new one cannot open; packets are then skipped until
            // another header arrives.
            videoDecoder_.reset();
            if (decoder && decoder->Open(body.data(), body.size(), &videoInfo_)) {
                videoDecoder_ = std::move(decoder);
                ReportStatus(kRtmpStatusVideoSize, &videoInfo_);
            }
            return;
        }
        if (!videoOn_ || !videoDecoder_)
            return;
        if (!keyFrameSeen_) {
            // The upper four bits hold the frame type, 1 for a key frame: 0x17 gives 1 and 0x27
            // gives 2. A 1200-byte packet starting with 0x27 is skipped, while one of 7000 bytes
            // is accepted by its size.
            if (body.size() <= kKeyFrameBytes && (body[0] >> 4) != 1)
                return;
            keyFrameSeen_ = true;
        }
        if (videoDecoder_->Decode(body.data(), body.size()) && videoCallback_) {
            const auto& picture = videoDecoder_->Picture();
            // The decoded size can differ from the one the header announced. The new size is
            // reported before the picture, so the receiver can prepare for it.
            if (videoDecoder_->width() != videoInfo_.width || videoDecoder_->height() != videoInfo_.height) {
                videoInfo_.width = videoDecoder_->width();
                videoInfo_.height = videoDecoder_->height();
                ReportStatus(kRtmpStatusVideoSize, &videoInfo_);
            }
            videoCallback_(videoUser_, picture.data(), static_cast<int32_t>(picture.size()));
        }
    } else if (packet.type == kRtmpAudioPacket) {
        if (body[1] == 0) {  // AAC sequence header: the decoder is configured from it
            auto decoder = RtmpMakeAudioDecoder();
            audioDecoder_.reset();
            if (decoder && decoder->Open(body.data(), body.size(), bitrate_, &audioInfo_)) {
                audioDecoder_ = std::move(decoder);
                ReportStatus(kRtmpStatusAudioReady, &audioInfo_);
            }
            return;
        }
        // Decoding comes before the callback test, so the decoder's state advances even when no
        // callback is set.
        if (audioOn_ && audioDecoder_ && audioDecoder_->Decode(body.data(), body.size()) && audioCallback_)
            audioCallback_(audioUser_, audioDecoder_->Pcm(), audioDecoder_->PcmBytes());
    }
}

// ---- RtmpSelectContext ----

RtmpSelectContext::RtmpSelectContext()
{
    if (pipe(wake_) == 0) {
        // A non-blocking read end lets the drain loop stop when the pipe is empty; a non-blocking
        // write end keeps Wake from hanging when it is full.
        fcntl(wake_[0], F_SETFL, O_NONBLOCK);
        fcntl(wake_[1], F_SETFL, O_NONBLOCK);
    }
}

// Stop joins the loop before the pipe it waits on is closed.
RtmpSelectContext::~RtmpSelectContext()
{
    Stop();
    for (int fd : wake_)
        if (fd >= 0)
            close(fd);
}

// Starts the select thread with the first receiver. The flags are set before the thread starts
// because Loop tests running_ at once. The final Wake makes a waiting select return and include
// the new socket.
void RtmpSelectContext::Register(RtmpMicReceiver* receiver)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        entries_.push_back({receiver, ++generation_});
        if (!started_) {
            started_ = true;
            running_ = true;
            if (thread_.Start("RtmpSelect", false, [this] { Loop(); }) != 0) {
                started_ = false;
                running_ = false;
            }
        }
    }
    Wake();
}

void RtmpSelectContext::Unregister(RtmpMicReceiver* receiver)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->receiver == receiver ? entries_.erase(it) : it + 1;
}

// The byte's value does not matter. If the pipe is full the write fails, but the unread bytes
// already wake the loop.
void RtmpSelectContext::Wake()
{
    if (wake_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
    }
}

void RtmpSelectContext::Stop()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!started_)
            return;
        running_ = false;
    }
    // The lock is released by now, because the loop needs it to finish its pass and joining while
    // holding it would hang.
    Wake();
    thread_.Join();
    std::lock_guard<std::mutex> lock(lock_);
    entries_.clear();
    started_ = false;
}

// Each pass builds the descriptor sets under both locks, waits without them, then locks again to
// serve the receivers. Entries may come and go during the wait, so the second half looks up each
// session afresh.
void RtmpSelectContext::Loop()
{
    while (running_) {
        fd_set readable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&failed);
        int maxFd = wake_[0];
        bool buffered = false;
        uint64_t seen = 0;
        {
            std::lock_guard<std::recursive_mutex> session(RtmpSessionLock());
            std::lock_guard<std::mutex> lock(lock_);
            // Marks who is in these sets. If the newest entry is 2 and a microphone registers as 3
            // during the wait, 3 > 2 leaves it for the next pass.
            seen = generation_;
            for (auto it = entries_.begin(); it != entries_.end();) {
                RTMP* r = it->receiver->session();
                const int fd = r ? RTMP_Socket(r) : -1;
                // FD_SET on a descriptor of FD_SETSIZE or more would write outside the set.
                if (fd < 0 || fd >= FD_SETSIZE) {
                    std::fprintf(stderr, "fd is invalied select_thread\n");
                    it = entries_.erase(it);
                    continue;
                }
                FD_SET(fd, &readable);
                FD_SET(fd, &failed);
                maxFd = std::max(maxFd, fd);
                // librtmp reads ahead into its own buffer, and select cannot see those bytes. The
                // timeout then becomes 0, so they are handled without waiting for new traffic.
                buffered = buffered || r->m_sb.sb_size > 0;
                ++it;
            }
        }
        if (wake_[0] >= 0)
            FD_SET(wake_[0], &readable);
        timeval timeout{buffered ? 0 : kSelectSeconds, 0};
        const int ready = select(maxFd + 1, &readable, nullptr, &failed, &timeout);
        // After an interrupted call the sets are not valid, which is why they are consulted below
        // only when ready is above 0.
        if (ready < 0 && errno != EINTR)
            break;
        if (wake_[0] >= 0 && ready > 0 && FD_ISSET(wake_[0], &readable)) {
            char drain[64];
            while (read(wake_[0], drain, sizeof drain) > 0)
                ;
        }
        if (!running_)
            break;
        std::vector<RtmpPendingStatus> statuses;
        std::unique_lock<std::recursive_mutex> session(RtmpSessionLock());
        std::unique_lock<std::mutex> lock(lock_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            RtmpMicReceiver* receiver = it->receiver;
            RTMP* r = receiver->session();
            const int fd = r ? RTMP_Socket(r) : -1;
            if (fd < 0 || it->generation > seen) {  // registered after the sets were built
                ++it;
                continue;
            }
            try {
                // Sent on each pass, whether or not bytes arrived, since SetState wakes the loop
                // just for this.
                receiver->WritePending();
                int result = 1;
                const bool hasBytes = (ready > 0 && FD_ISSET(fd, &readable)) || r->m_sb.sb_size > 0;
                // One read per receiver and pass, so a busy microphone does not hold up the
                // others; bytes left in the buffer make the next wait zero.
                if (hasBytes)
                    result = receiver->ReadOnce(&statuses);
                if (result == 0 || (ready > 0 && FD_ISSET(fd, &failed))) {
                    KernelDebug("select_thread %d ", fd);
                    // librtmp may have closed the socket already while handling a message. Just
                    // the socket is closed here; the session stays allocated until the
                    // microphone's thread frees it.
                    if (r->m_sb.sb_socket >= 0) {
                        RTMPSockBuf_Close(&r->m_sb);
                        r->m_sb.sb_socket = -1;
                    }
                    it = entries_.erase(it);
                    continue;
                }
            } catch (...) {
            }
            ++it;
        }
        // Both locks are released before the callbacks run, so a callback that sets a microphone's
        // state does not wait on this thread.
        lock.unlock();
        session.unlock();
        for (const auto& status : statuses)
            status.Report();
    }
}
