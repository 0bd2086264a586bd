// Microphones, speakers and voice chat: lists with media formats, the waiting queue,
// microphone notices, media servers, and the media service's requests.
#pragma once

#include "RoomKernel/base/MediaInfo.h"
#include "RoomKernel/messages/CrsMessage.h"

#include <vector>

// Audio format, 13 bytes on the wire.
struct STRU_AUDIO_FORMAT {
    uint8_t codec = 0;
    int32_t samplesPerSecond = 0;
    uint16_t kbps = 0;
    uint8_t channels = 0;
    uint8_t bitsPerSample = 0;
    int32_t channelId = 0;
    // The widths add up in wire order: 1 + 4 + 2 + 1 + 1 + 4 = 13. The sum comes from the field
    // types, so changing a type changes the format.
    void Serialize(CPackSerializer& s) { s.Int(codec).Int(samplesPerSecond).Int(kbps).Int(channels).Int(bitsPerSample).Int(channelId); }
};

// Video format, 12 bytes on the wire.
struct STRU_VIDEO_FORMAT {
    uint8_t codec = 0;
    uint8_t framesPerSecond = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitCount = 0;
    int32_t channelId = 0;
    // 1 + 1 + 2 + 2 + 2 + 4 = 12 bytes.
    void Serialize(CPackSerializer& s) { s.Int(codec).Int(framesPerSecond).Int(width).Int(height).Int(bitCount).Int(channelId); }
};

// 5413, S->C: one microphone. Kind 2 ends the record after the index; the video part is
// there only when has-video is not 0.
struct STRU_CRS_CL_MIC_INFO {
    uint8_t kind = 0;
    uint8_t index = 0;
    // Decides whether videoCodec, framesPerSecond, videoValue and videoByte are on the wire.
    // Together they take 7 bytes; without them the four fields keep their earlier values.
    uint8_t hasVideo = 0;
    uint8_t audioCodec = 0;
    int32_t samplesPerSecond = 0;
    uint16_t audioKbps = 0;
    uint8_t channels = 0;
    uint8_t bitsPerSample = 0;
    uint8_t videoCodec = 0;
    uint8_t framesPerSecond = 0;
    int32_t videoValue = 0;
    uint8_t videoByte = 0;
    // Follows the optional video part, so its offset in the record is 12 without video and 19 with
    // it.
    uint16_t state = 0;
    uint16_t timeLength = 0;
    int64_t managerId = 0;
    int32_t speakTime = 0;
    void Serialize(CPackSerializer& s);
};

// The records differ in length, so a microphone can be found only by going through those before
// it.
struct STRU_CRS_CL_MIC_LIST {
    static constexpr uint16_t kType = 5413;
    uint16_t count = 0;
    std::vector<STRU_CRS_CL_MIC_INFO> mics;
    void Serialize(CPackSerializer& s) {
        s.Int(count);
        // 2 is the size of the shortest record, a microphone of kind 2 with its kind and index.
        // The other records take 28 bytes, or 35 with video, so a larger number here would be
        // wrong for a list of short ones.
        SerializeArray(s, count, mics, 2);
    }
};

// 5415, both directions: speakers; a speaker id of 0 ends the record.
struct STRU_CRS_CL_SPEAKER_INFO {
    int64_t destinationId = 0;
    uint8_t micIndex = 0;
    // With 0 here neither the audio nor the video flag is on the wire, and the record ends after
    // 17 bytes.
    int64_t speakerId = 0;
    // The audio format follows this flag directly and comes before hasVideo, so the offset of
    // hasVideo depends on it. A record with both formats takes 17 + 1 + 13 + 1 + 12 = 44 bytes.
    uint8_t hasAudio = 0;
    STRU_AUDIO_FORMAT audio;
    uint8_t hasVideo = 0;
    STRU_VIDEO_FORMAT video;
    void Serialize(CPackSerializer& s);
};

struct STRU_KQ_CL_CRS_SPEAKER_INFO_LIST_ID {
    static constexpr uint16_t kType = 5415;
    uint8_t count = 0;
    std::vector<STRU_CRS_CL_SPEAKER_INFO> speakers;
    void Serialize(CPackSerializer& s) {
        s.Int(count);
        // 17 is the shortest record, one without a speaker: 8 + 1 + 8 bytes.
        SerializeArray(s, count, speakers, 17);
    }
};

// 5348, S->C: users waiting for a microphone.
struct STRU_CRS_CL_MIC_ORDER_LIST {
    static constexpr uint16_t kType = 5348;
    uint8_t count = 0;
    std::vector<IntElement<int64_t>> userIds;
    void Serialize(CPackSerializer& s) {
        s.Int(count);
        // The one-byte count limits the queue to 255 ids, which is 2040 bytes.
        SerializeArray(s, count, userIds, 8);
    }
};

// 5541, S->C: the room's media servers.
struct STRU_AVS_ENTRY {
    char name[51] = {};
    // Kept as the integer the serializer delivers; nothing here splits it into octets.
    int32_t address = 0;
    uint16_t port = 0;
    void Serialize(CPackSerializer& s) { s.Text(name).Int(address).Int(port); }
};
struct STRU_CRS_CL_AVS_CHANGE_ID {
    static constexpr uint16_t kType = 5541;
    uint32_t changeType = 0;
    uint16_t count = 0;
    std::vector<STRU_AVS_ENTRY> servers;
    void Serialize(CPackSerializer& s) {
        s.Int(changeType).Int(count);
        // 8 is the least an entry can take: 2 bytes for an empty name, 4 for the address and 2 for
        // the port.
        SerializeArray(s, count, servers, 8);
    }
};

// Messages of a few integers each. The field order is the wire order.
#define RKN_INT_RECORD_2(Name, TypeCode, T1, f1, T2, f2)                  \
    struct Name {                                                         \
        static constexpr uint16_t kType = TypeCode;                       \
        T1 f1 = 0;                                                        \
        T2 f2 = 0;                                                        \
        void Serialize(CPackSerializer& s) { s.Int(f1).Int(f2); }         \
    }
// The arguments after the code are pairs of type and field name, and the type sets the width on
// the wire. The macro ends without a semicolon, so each use has to add one.
#define RKN_INT_RECORD_3(Name, TypeCode, T1, f1, T2, f2, T3, f3)          \
    struct Name {                                                         \
        static constexpr uint16_t kType = TypeCode;                       \
        T1 f1 = 0;                                                        \
        T2 f2 = 0;                                                        \
        T3 f3 = 0;                                                        \
        void Serialize(CPackSerializer& s) { s.Int(f1).Int(f2).Int(f3); } \
    }
// A type with a comma outside parentheses cannot be passed, as the preprocessor would split it
// into two arguments.
#define RKN_INT_RECORD_4(Name, TypeCode, T1, f1, T2, f2, T3, f3, T4, f4)           \
    struct Name {                                                                  \
        static constexpr uint16_t kType = TypeCode;                                \
        T1 f1 = 0;                                                                 \
        T2 f2 = 0;                                                                 \
        T3 f3 = 0;                                                                 \
        T4 f4 = 0;                                                                 \
        void Serialize(CPackSerializer& s) { s.Int(f1).Int(f2).Int(f3).Int(f4); } \
    }

// Shared body of the three messages below: one 64-bit id, 8 bytes. It has no kType, so each
// derived struct supplies its own, and Serialize is inherited unchanged.
struct STRU_OWN_ID_ONLY {
    int64_t userId = 0;
    void Serialize(CPackSerializer& s) { s.Int(userId); }
};
struct STRU_CL_CRS_CHATROOM_APPLY_MICROPHONE_RQ : STRU_OWN_ID_ONLY {
    static constexpr uint16_t kType = 5340;
};
struct STRU_CL_CRS_CHATROOM_STOP_SPEAK_ID : STRU_OWN_ID_ONLY {
    static constexpr uint16_t kType = 5347;
};
struct STRU_KQ_CL_CRS_USER_STATE_RQ : STRU_OWN_ID_ONLY {
    static constexpr uint16_t kType = 5411;
};

RKN_INT_RECORD_2(STRU_CRS_CL_GIVE_MIC_ID, 5349, int64_t, userId, int64_t, targetId);
// Not in the order of 5418: the target leads here and the user comes last. Both bodies are 19
// bytes long, so a mix-up would not show in the length.
RKN_INT_RECORD_4(STRU_CRS_CL_MICROPHONE_MANAGER_RS, 5419, int64_t, targetId, uint16_t, operation, uint8_t, result,
                 int64_t, userId);
// minutes and micIndex have the same type, so swapping them would compile and keep the length.
RKN_INT_RECORD_3(STRU_CRS_CL_MIC_TIME_CHG_ID, 5354, int64_t, userId, uint8_t, minutes, uint8_t, micIndex);
RKN_INT_RECORD_4(STRU_KQ_CL_CRS_MIC_STATE_CONTROL_ID, 5420, int64_t, userId, uint8_t, micIndex, uint16_t, controlType,
                 uint16_t, state);
RKN_INT_RECORD_2(STRU_CL_CRS_VOICE_CHAT_RQ, 5330, int64_t, requesterId, int64_t, targetId);
// The requester comes second here but first in 5330. Both ids are 64-bit, so the compiler does not
// notice an exchange.
RKN_INT_RECORD_2(STRU_CL_CRS_VOICE_CHAT_RS, 5331, int64_t, userId, int64_t, requesterId);
// The one-byte answer leads, which puts the ids at offsets 1 and 9.
RKN_INT_RECORD_3(STRU_CRS_CL_VOICE_CHAT_RS, 5332, uint8_t, answer, int64_t, firstUserId, int64_t, secondUserId);
RKN_INT_RECORD_2(STRU_CL_CRS_VOICE_CHAT_STOP_ID, 5333, int64_t, firstUserId, int64_t, secondUserId);
RKN_INT_RECORD_2(STRU_CRS_CL_APPLY_MICROPHONE_RS, 5341, int64_t, userId, uint16_t, result);
RKN_INT_RECORD_2(STRU_CRS_CL_USER_MIC_STATE_ID, 5374, int64_t, userId, uint8_t, state);
// The state takes 4 bytes here, but a single byte in 5374.
RKN_INT_RECORD_2(STRU_CRS_CL_USER_STATE_RS, 5412, int64_t, userId, int32_t, state);
// The result stands before the id, unlike in 5341, where it follows the id and is 16 bits wide.
RKN_INT_RECORD_2(STRU_CRS_CL_MIC_RESULT_ID, 5414, uint8_t, result, int64_t, userId);
RKN_INT_RECORD_3(STRU_CRS_CL_MIC_USER_ID, 5512, int64_t, firstId, int64_t, secondId, uint8_t, value);
RKN_INT_RECORD_3(STRU_CL_CRS_CHATROOM_MANAGER_TIMELIMIT_CHG_RQ, 5353, int64_t, userId, uint8_t, first, uint8_t, second);
RKN_INT_RECORD_3(STRU_CL_CRS_CHATROOM_MANAGER_INSERTINTO_MICROFPHONE_RQ, 5355, int64_t, userId, int64_t, targetId,
                 uint8_t, micIndex);
RKN_INT_RECORD_3(STRU_KQ_CL_CRS_USER_STATE_CHG_ID_390, 5403, int64_t, userId, uint16_t, first, uint8_t, second);
// The operation stands between the two ids, which puts targetId at offset 10.
RKN_INT_RECORD_4(STRU_KQ_CL_CRS_MICROPHONE_MANAGER_RQ, 5418, int64_t, userId, uint16_t, operation, int64_t, targetId,
                 uint8_t, value);
// 11 bytes, the same as 5403, but with three single bytes after the id instead of a 16-bit and an
// 8-bit value.
RKN_INT_RECORD_4(STRU_KQ_CL_CRS_USER_RECV_STATE_CHG_ID, 5421, int64_t, userId, uint8_t, first, uint8_t, second,
                 uint8_t, third);
RKN_INT_RECORD_3(STRU_KQ_CL_CRS_USER_AVS_CHANGE_ID, 5542, int64_t, userId, int32_t, first, uint16_t, second);
