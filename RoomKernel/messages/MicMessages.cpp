/*
 * Moves one microphone or speaker record in either direction. Values handled early in a record
 * decide which parts follow, so the order of the calls is part of the format.
 */
#include "RoomKernel/messages/MicMessages.h"

void STRU_CRS_CL_MIC_INFO::Serialize(CPackSerializer& s) {
    s.Int(kind).Int(index);
    // Such a record is two bytes long; the other fields keep their values.
    if (kind == 2)
        return;
    s.Int(hasVideo).Int(audioCodec).Int(samplesPerSecond).Int(audioKbps).Int(channels).Int(bitsPerSample);
    if (hasVideo)
        s.Int(videoCodec).Int(framesPerSecond).Int(videoValue).Int(videoByte);
    s.Int(state).Int(timeLength).Int(managerId).Int(speakTime);
}

void STRU_CRS_CL_SPEAKER_INFO::Serialize(CPackSerializer& s) {
    s.Int(destinationId).Int(micIndex).Int(speakerId);
    if (speakerId == 0)
        return;
    s.Int(hasAudio);
    if (hasAudio)
        audio.Serialize(s);
    s.Int(hasVideo);
    if (hasVideo)
        video.Serialize(s);
}
