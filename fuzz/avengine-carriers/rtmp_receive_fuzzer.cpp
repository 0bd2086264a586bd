// The RTMP player's receive path from the server's bytes: each message as the select thread
// hands it over (RtmpMicReceiver::TakePacket: media into the ring, commands checked before
// librtmp sees them), then the media as the microphone's thread decodes it (H.264 and AAC
// from their sequence headers).
//
// Input: messages back to back, each a type byte, a big-endian uint16 body length and the
// body (a length past the input takes what is left).
#include "avengine/rtmp/RtmpReceiver.h"

#include <librtmp/log.h>
#include <librtmp/rtmp.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RTMP* session = [] {
        RTMP_LogSetLevel(RTMP_LOGCRIT);  // librtmp's own lines on the unconnected session
        av_log_set_level(AV_LOG_QUIET);
        RTMP* r = RTMP_Alloc();
        RTMP_Init(r);
        return r;
    }();
    RtmpMicReceiver receiver(0, "", RtmpStatusSink{}, nullptr, nullptr);
    std::vector<RtmpPendingStatus> statuses;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t type = data[at];
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        RTMPPacket packet{};
        if (!RTMPPacket_Alloc(&packet, static_cast<uint32_t>(length)))
            break;
        packet.m_packetType = type;
        packet.m_nBodySize = static_cast<uint32_t>(length);
        packet.m_nBytesRead = packet.m_nBodySize;
        if (length)
            std::memcpy(packet.m_body, data + at, length);
        at += length;
        receiver.TakePacket(session, packet, &statuses);
        RTMPPacket_Free(&packet);
        while (auto media = receiver.ring().Read())
            receiver.HandlePacket(*media);
    }
    return 0;
}
