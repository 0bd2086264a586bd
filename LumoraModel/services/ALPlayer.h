// The PCM player: one OpenAL device and context with a few sources, each fed from a ring
// of buffers made once, so queueing a block allocates nothing. Source i plays the PCM of
// microphone i + 1.
//
//   ALPlayer* player = ALPlayerCreate(nullptr, 3);          // default device
//   ALPlayerInitBuffers(player, 0, 18);
//   ALPlayerSetFormat(player, 0, 44100, 2, 16);
//   ALPlayerQueuePCM(player, 0, pcm, size);                 // the fourth block starts it
//   ALPlayerDestroy(player);
//
// The functions keep no lock: one player is used by one thread at a time. ALPlayerSlot
// below is how the audio threads and the main thread share one.
#pragma once

#include <AL/alc.h>

#include <mutex>

struct ALPlayer;

// A new player on the named device (null: the default one) with `count` sources; null
// only when the record cannot be made. A device that cannot be opened still gives a
// player, one that plays nothing. Without a sound card (see ALPlayerHasSoundCard) and
// without ALSOFT_DRIVERS in the environment, the default device is OpenAL's null output,
// which plays in real time to nowhere; the sound libraries are then not asked for a card,
// so they print nothing. The device is paused while nothing plays (from its creation and
// after ALPlayerResetSources until a source starts), so an idle player's mixer sleeps.
ALPlayer* ALPlayerCreate(const char* deviceName, int count);
// Sets ALSOFT_DRIVERS to the null output when the machine has no sound card and nobody
// chose a driver. The environment is not safe to change while other threads read it: a
// process calls this at its start, before its threads (ALPlayerCreate does it otherwise).
void ALPlayerChooseDriver();
// Whether the machine has a sound card: /proc/asound/cards lists one (`cards` names
// another file, for tests).
bool ALPlayerHasSoundCard(const char* cards = "/proc/asound/cards");
// The same on a device already opened (a loopback device in tests), which the player then
// owns; `attributes` are those of its context (null: the device's defaults).
ALPlayer* ALPlayerCreateWithDevice(ALCdevice* device, const ALCint* attributes, int count);
// AL_GAIN of every source; kept for the sources ALPlayerResetSources makes.
void ALPlayerSetGain(ALPlayer* player, float gain);
// Deletes and re-makes every source: all queued audio is dropped. Buffers, formats and
// counts stay.
void ALPlayerResetSources(ALPlayer* player);
// Sources, buffers, context and device; nothing for null.
void ALPlayerDestroy(ALPlayer* player);
// Gives source `index` a ring of `count` buffers, all free. 1, or 0 for an index or
// count out of range.
int ALPlayerInitBuffers(ALPlayer* player, int index, int count);
// The rate and format of source `index`'s blocks. 8 or 16 bits and 1 or 2 channels set
// the format; other bit or channel counts leave it. 1, or 0 for an index out of range.
int ALPlayerSetFormat(ALPlayer* player, int index, int rate, int channels, int bits);
// Queues one block on source `index`; the source starts once more than three buffers
// wait. A block for an index out of range, with no room in the ring, or that OpenAL
// refuses is dropped.
void ALPlayerQueuePCM(ALPlayer* player, int index, const void* pcm, int size);

// The process's player pointer, null while no player exists. Everything done with the
// player through the slot holds one lock, so a block arriving on an audio thread while the
// player is destroyed and re-made is either queued before the old one goes, queued on the
// new one, or finds no player and is dropped; it never reaches freed memory.
class ALPlayerSlot {
public:
    ALPlayerSlot() = default;
    ~ALPlayerSlot() { reset(); }
    ALPlayerSlot(const ALPlayerSlot&) = delete;
    ALPlayerSlot& operator=(const ALPlayerSlot&) = delete;

    // Takes `player` (null: none), destroying the one held before.
    void reset(ALPlayer* player = nullptr) {
        std::lock_guard<std::mutex> guard(lock_);
        if (player == player_) return;
        ALPlayerDestroy(player_);
        player_ = player;
    }
    bool exists() const {
        std::lock_guard<std::mutex> guard(lock_);
        return player_ != nullptr;
    }
    // use(player) under the lock; false, without calling it, when there is no player.
    template <class Use>
    bool use(Use&& use) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!player_) return false;
        use(player_);
        return true;
    }

private:
    mutable std::mutex lock_;
    ALPlayer* player_ = nullptr;
};
