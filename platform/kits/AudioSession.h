// The phone platform's audio session, as far as the program uses it: the category and
// activation, the session initialisation that installs an interruption listener, and the
// record-permission request. There is no sound hardware behind it: it records what it is
// told, and tests make the platform's side happen (an interruption, the user's answer to
// the permission prompt). Interruptions and permission answers arrive on the session's
// own thread, as the platform delivers them on an audio thread.
#pragma once

#include "platform/foundation/OperationQueue.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace kits {

class AudioSession {
public:
    enum class Category { SoloAmbient, Playback };
    enum class RecordPermission { Undetermined, Denied, Granted };

    // The listener's interruption states.
    static constexpr uint32_t kBeginInterruption = 1;
    static constexpr uint32_t kEndInterruption = 0;
    // initialize's results.
    static constexpr int32_t kNoError = 0;
    static constexpr int32_t kAlreadyInitialized = 0x696e6974;  // 'init'

    using InterruptionListener = void (*)(void* clientData, uint32_t interruptionState);

    // The process's session.
    static AudioSession& shared();

    AudioSession();
    // Waits for reports and answers under way.
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // True: the category is set (solo ambient until set).
    bool setCategory(Category category);
    Category category() const;
    // True: the session is (in)active as asked.
    bool setActive(bool active);
    bool isActive() const;

    // Installs the interruption listener with its client data; kAlreadyInitialized, with
    // nothing changed, once a session was initialised.
    int32_t initialize(InterruptionListener listener, void* clientData);
    bool isInitialized() const;

    // Asks for the right to record. The answer comes on the session's thread: the user's
    // earlier decision, or, when not yet asked, the answer given to the prompt, which is
    // then remembered.
    void requestRecordPermission(std::function<void(bool granted)> response);
    RecordPermission recordPermission() const;

    // Test hooks: the user's decision so far, and how the user answers the prompt
    // (granted unless told otherwise).
    void setRecordPermission(RecordPermission permission);
    void setPromptAnswer(bool granted);
    // The platform reports an interruption: the listener is called on the session's
    // thread (nothing happens before initialize).
    void reportInterruption(uint32_t interruptionState);
    // Returns once every report and answer asked for so far has been delivered.
    void waitUntilDelivered();

private:
    mutable std::mutex lock_;
    Category category_ = Category::SoloAmbient;
    bool active_ = false;
    bool initialized_ = false;
    InterruptionListener listener_ = nullptr;
    void* clientData_ = nullptr;
    RecordPermission permission_ = RecordPermission::Undetermined;
    bool promptAnswer_ = true;
    foundation::OperationQueue deliveries_{"audiosession"};
};

}  // namespace kits
