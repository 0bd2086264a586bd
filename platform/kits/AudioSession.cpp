/*
 * Keeps the audio session's state in memory and plays the platform's part in delivering
 * interruptions and permission answers. Plain state changes happen at once under the lock.
 * Deliveries go through an operation queue, where each reads the state when it runs and calls out
 * with the lock released.
 */
#include "platform/kits/AudioSession.h"

#include <utility>

namespace kits {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

// With one operation at a time, listener calls and permission answers never overlap.
AudioSession::AudioSession() { deliveries_.setMaxConcurrentOperationCount(1); }

// Queued blocks use this, the lock and the fields, so they must finish before the members are
// destroyed.
AudioSession::~AudioSession() { deliveries_.waitUntilAllOperationsAreFinished(); }

bool AudioSession::setCategory(Category category) {
    std::lock_guard<std::mutex> guard(lock_);
    category_ = category;
    return true;
}

AudioSession::Category AudioSession::category() const {
    std::lock_guard<std::mutex> guard(lock_);
    return category_;
}

bool AudioSession::setActive(bool active) {
    std::lock_guard<std::mutex> guard(lock_);
    active_ = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard<std::mutex> guard(lock_);
    return active_;
}

int32_t AudioSession::initialize(InterruptionListener listener, void* clientData) {
    std::lock_guard<std::mutex> guard(lock_);
    // The first call wins, even with a null listener. There is no way to uninstall it, so
    // clientData must stay valid for as long as interruptions can be delivered.
    if (initialized_) return kAlreadyInitialized;
    initialized_ = true;
    listener_ = listener;
    clientData_ = clientData;
    return kNoError;
}

bool AudioSession::isInitialized() const {
    std::lock_guard<std::mutex> guard(lock_);
    return initialized_;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> response) {
    deliveries_.addOperationWithBlock([this, response = std::move(response)] {
        bool granted;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The prompt is answered when the block runs, and only once: after a first answer of
            // granted, setPromptAnswer(false) changes nothing unless setRecordPermission puts the
            // decision back to Undetermined.
            if (permission_ == RecordPermission::Undetermined)
                permission_ = promptAnswer_ ? RecordPermission::Granted : RecordPermission::Denied;
            granted = permission_ == RecordPermission::Granted;
        }
        // Called outside the lock so that the response can use the session, for example
        // recordPermission(), without deadlocking.
        if (response) response(granted);
    });
}

AudioSession::RecordPermission AudioSession::recordPermission() const {
    std::lock_guard<std::mutex> guard(lock_);
    return permission_;
}

void AudioSession::setRecordPermission(RecordPermission permission) {
    std::lock_guard<std::mutex> guard(lock_);
    permission_ = permission;
}

void AudioSession::setPromptAnswer(bool granted) {
    std::lock_guard<std::mutex> guard(lock_);
    promptAnswer_ = granted;
}

void AudioSession::reportInterruption(uint32_t interruptionState) {
    deliveries_.addOperationWithBlock([this, interruptionState] {
        InterruptionListener listener;
        void* clientData;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Listener and client data are copied under one lock so that they belong together; the
            // call itself comes after the lock is released.
            listener = listener_;
            clientData = clientData_;
        }
        if (listener) listener(clientData, interruptionState);
    });
}

void AudioSession::waitUntilDelivered() { deliveries_.waitUntilAllOperationsAreFinished(); }

}  // namespace kits
