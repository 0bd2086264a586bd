// One microphone of the entered room: its state as the room server reports it, the video
// format, the user speaking on it (or a placeholder user) and the viewer's own switches
// for hearing and seeing it. Written on the room kernel's network thread, read on the main
// thread and by the engine's callbacks; every field is atomic.
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"

#include <cstdint>
#include <memory>
#include <string>

class LMUserItem;

class LMMicInfoItem {
public:
    // micState bits.
    static constexpr int32_t kAudioOpenBit = 0x2;
    static constexpr int32_t kVideoOpenBit = 0x4;

    LMMicInfoItem() = default;
    // initWithMicIndex:supportVideo:micState:micTimeLen:managerUserID:deltaSpeakTime:; the
    // speaker is a new placeholder user of this microphone.
    LMMicInfoItem(int32_t micIndex, bool supportVideo, int32_t micState, int32_t micTimeLen, int64_t managerUserID,
                  int32_t deltaSpeakTime);
    LMMicInfoItem(const LMMicInfoItem&) = delete;
    LMMicInfoItem& operator=(const LMMicInfoItem&) = delete;

    // The user standing for "nobody speaks on microphone `micIndex`": id 0, that micIndex,
    // the name "此麦当前无人".
    static std::shared_ptr<LMUserItem> makePlaceholderSpeaker(int32_t micIndex);

    // Audio open (bit 1 of micState) and video open (bit 2).
    bool getMicStateOpenState() const { return (micState() & kAudioOpenBit) != 0; }
    bool getVideoStateOpenState() const { return (micState() & kVideoOpenBit) != 0; }
    // Set or clear that bit; the other bits stay as the server sent them.
    void switchMicOpenState(bool open);
    void switchVideoOpenState(bool open);

    std::string description() const;

    LM_ATOMIC_SCALAR(int32_t, micIndex, setMicIndex, 1)
    LM_ATOMIC_SCALAR(bool, supportVideo, setSupportVideo, false)
    LM_ATOMIC_SCALAR(int32_t, micState, setMicState, 0)
    LM_ATOMIC_SCALAR(int32_t, micTimeLen, setMicTimeLen, 0)
    LM_ATOMIC_SCALAR(int64_t, managerUserID, setManagerUserID, 0)
    LM_ATOMIC_SCALAR(int32_t, deltaSpeakTime, setDeltaSpeakTime, 0)
    LM_ATOMIC_SCALAR(int32_t, videoWidth, setVideoWidth, 176)
    LM_ATOMIC_SCALAR(int32_t, videoHeight, setVideoHeight, 144)
    LM_ATOMIC_SCALAR(int32_t, videoFormat, setVideoFormat, 16)
    LM_ATOMIC_SCALAR(int32_t, bitsPerSec, setBitsPerSec, 20)
    LM_ATOMIC_OBJECT(std::shared_ptr<LMUserItem>, speakerUserItem, setSpeakerUserItem)
    LM_ATOMIC_SCALAR(bool, localAudioOpenState, setLocalAudioOpenState, true)
    LM_ATOMIC_SCALAR(bool, localVideoOpenState, setLocalVideoOpenState, true)

private:
    void switchBit(int32_t bit, bool on);
};
