/*
 * Holds one microphone's state in separately atomic fields and gives it a placeholder user as
 * speaker until a real one is set. The two switch methods go through switchBit, which changes one
 * bit of micState in place, so the open-state getters see the change at once.
 */
#include "LumoraModel/model/LMMicInfoItem.h"

#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMUserItem.h"
#include "platform/foundation/Localization.h"

// The video format fields and the viewer's own hear and see switches keep their header defaults.
LMMicInfoItem::LMMicInfoItem(int32_t micIndex, bool supportVideo, int32_t micState, int32_t micTimeLen,
                             int64_t managerUserID, int32_t deltaSpeakTime) {
    setMicIndex(micIndex);
    setSupportVideo(supportVideo);
    setMicState(micState);
    setMicTimeLen(micTimeLen);
    setManagerUserID(managerUserID);
    setDeltaSpeakTime(deltaSpeakTime);
    setSpeakerUserItem(makePlaceholderSpeaker(micIndex));
}

std::shared_ptr<LMUserItem> LMMicInfoItem::makePlaceholderSpeaker(int32_t micIndex) {
    auto speaker = std::make_shared<LMUserItem>();
    speaker->setMicIndex(micIndex);
    speaker->setName(LUMORA_LOCALIZED("FLOWER_MESSAGE14", "此麦当前无人"));
    return speaker;
}

// The atomic read-modify-write keeps changes made to other bits by another thread. Closing audio
// on 0x6 gives 0x6 & ~0x2 = 0x4, so video stays open.
void LMMicInfoItem::switchBit(int32_t bit, bool on) {
    if (on) {
        micState_.fetch_or(bit);
    } else {
        micState_.fetch_and(~bit);
    }
}

void LMMicInfoItem::switchMicOpenState(bool open) { switchBit(kAudioOpenBit, open); }

void LMMicInfoItem::switchVideoOpenState(bool open) { switchBit(kVideoOpenBit, open); }

std::string LMMicInfoItem::description() const {
    // One local copy serves both the null test and the call, so a speaker replaced meanwhile does
    // no harm.
    const auto speaker = speakerUserItem();
    return LMFormat::format(
        "LMMicInfoItem index-%d,supportVideo-%d,micState-%d,micTimeLen-%d,managerUserID-%lld,deltaSpeakTime-%d,"
        "speakerUserItem-%@",
        {micIndex(), supportVideo() ? 1 : 0, micState(), micTimeLen(), managerUserID(), deltaSpeakTime(),
         speaker ? speaker->description() : std::string("(null)")});
}
