/*
 * Implements the C interface of the player. media_create fetches and parses the hall's stream
 * description and builds one receiver per microphone around a shared select context; nothing
 * connects until media_start_mic. The other calls look up a receiver by index and pass the request
 * on. The stream list's host is process-wide state behind a mutex and has to be set before a
 * player is created.
 */
#include "avengine/rtmp/RtmpPlayer.h"

#include "avengine/rtmp/RtmpReceiver.h"
#include "avengine/rtmp/RtmpSdp.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kMics = 3;
constexpr size_t kDescriptionLimit = 1024;

struct StreamListHost {
    std::mutex lock;
    std::string host;
    uint16_t port = 0;
};

StreamListHost& StreamList()
{
    static StreamListHost list;
    return list;
}

}  // namespace

// Members are destroyed in reverse order, so the receivers go before the select context they point
// to.
struct RtmpPlayer {
    int64_t userId = 0;
    int32_t constant = 0;
    RtmpStatusSink status;
    std::unique_ptr<RtmpSelectContext> select;
    std::unique_ptr<RtmpMicReceiver> receivers[kMics];
};

namespace {

// Gives null for a null player or an index outside 0 to 2. A caller's -1 passed as uint16_t
// arrives as 65535 and is refused too.
RtmpMicReceiver* ReceiverOf(RtmpPlayer* player, int index)
{
    if (!player || index < 0 || index >= kMics)
        return nullptr;
    return player->receivers[index].get();
}

}  // namespace

extern "C" {

void media_set_stream_list_host(const char* host, uint16_t port)
{
    std::lock_guard<std::mutex> lock(StreamList().lock);
    StreamList().host = host ? host : "";
    StreamList().port = port;
}

RtmpPlayer* media_create(int64_t userId, int32_t hallId, RtmpStatusCallback callback, void* user, int32_t entry)
{
    try {
        std::string host;
        uint16_t port = 0;
        {
            // Copied out so that the lock is not held during the HTTP request.
            std::lock_guard<std::mutex> lock(StreamList().lock);
            host = StreamList().host;
            port = StreamList().port;
        }
        if (host.empty() || port == 0) {
            std::fprintf(stderr, "rtmp: the stream list's host is not set\n");
            return nullptr;
        }
        char path[96];
        // At most 33 + 11 + 7 + 11 = 62 characters with two full-length negative numbers, so the
        // path fits.
        std::snprintf(path, sizeof path, "/interface/inf_tms_hall.php?hall=%d&entry=%d", hallId, entry);
        std::string body;
        RtmpSdp sdp;
        if (!RtmpHttpGet(host.c_str(), port, path, kDescriptionLimit, &body) || !RtmpParseSdp(body, &sdp)) {
            std::fprintf(stderr, "rtmp: no stream description for hall %d\n", hallId);
            return nullptr;
        }
        auto player = std::make_unique<RtmpPlayer>();
        player->userId = userId;
        player->status = RtmpStatusSink{callback, user};
        player->select = std::make_unique<RtmpSelectContext>();
        // The raw player pointer is kept as the info of the closed status; it stays the same after
        // release() below.
        for (int i = 0; i < kMics; ++i)
            player->receivers[i] = std::make_unique<RtmpMicReceiver>(i, RtmpUrlForMic(sdp, i), player->status,
                                                                     player->select.get(), player.get());
        // librtmp writes without MSG_NOSIGNAL: a lost server must not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        // From here the caller owns the player and must give it back to media_close.
        return player.release();
    } catch (...) {
        return nullptr;
    }
}

int media_start_mic(RtmpPlayer* player, uint16_t index, RtmpAudioCallback audioCallback, int* audioUser,
                    RtmpVideoCallback videoCallback, const char* videoUser, int32_t bitrate)
{
    RtmpMicReceiver* receiver = ReceiverOf(player, index);
    if (!receiver)
        return 0;
    // No exception may cross the C boundary, so one becomes -1 here.
    try {
        return receiver->Start(audioCallback, audioUser, videoCallback, videoUser, bitrate);
    } catch (...) {
        return -1;
    }
}

int media_set_mic_state(RtmpPlayer* player, uint16_t index, int16_t type, int16_t value)
{
    RtmpMicReceiver* receiver = ReceiverOf(player, index);
    if (!receiver)
        return -1;
    receiver->SetState(type, value);
    return 0;
}

int media_stop_mic(RtmpPlayer* player, int32_t index)
{
    RtmpMicReceiver* receiver = ReceiverOf(player, index);
    if (!receiver)
        return -1;
    return receiver->Stop();
}

void media_close(RtmpPlayer* player, int32_t)
{
    if (!player)
        return;
    try {
        // Reading stops first. Then each receiver's destructor joins its thread, which unregisters
        // from the select context, so that context has to be freed last.
        player->select->Stop();
        for (auto& receiver : player->receivers)
            receiver.reset();
        player->select.reset();
    } catch (...) {
    }
    delete player;
}

}  // extern "C"
