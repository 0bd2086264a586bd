#include "LumoraModel/services/ALPlayer.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Playback starts once this many buffers wait: a cushion for the network's jitter.
constexpr ALint kStartQueued = 4;
// From this many queued buffers on, a processed one is refilled instead of a fresh one.
constexpr ALint kRecycleQueued = 7;

void clearALErrors() {
    while (alGetError() != AL_NO_ERROR) {
    }
}

// A new source with the player's gain.
ALuint makeALSource(float gain) {
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return 0;
    alSourcef(source, AL_GAIN, gain);
    return source;
}

}  // namespace

struct ALPlayerSource {
    std::vector<ALuint> buffers;
    int freeCount = 0;  // buffers [0, freeCount) are not queued; handed out from the top
    ALuint source = 0;
    ALsizei rate = 44100;
    ALenum format = AL_FORMAT_STEREO16;
    bool playing = false;  // set when we started the source, cleared when found stopped
};

struct ALPlayer {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ALPlayerSource> sources;
    float gain = 1.0f;
    // A playback device with nothing to play is paused, so its mixer does not wake the
    // machine; it resumes when a source starts.
    LPALCDEVICEPAUSESOFT pause = nullptr;
    LPALCDEVICERESUMESOFT resume = nullptr;
    bool paused = false;

    void quiet() {
        if (pause && !paused) {
            pause(device);
            paused = true;
        }
    }
    void wake() {
        if (resume && paused) {
            resume(device);
            paused = false;
        }
    }

    ALPlayerSource* at(int index) {
        if (index < 0 || static_cast<size_t>(index) >= sources.size()) return nullptr;
        return &sources[static_cast<size_t>(index)];
    }
};

bool ALPlayerHasSoundCard(const char* cards) {
    std::FILE* file = std::fopen(cards, "r");
    if (!file) return false;
    char line[256];
    bool found = false;
    // A card's first line starts with its number: " 0 [PCH            ]: HDA-Intel ...".
    while (!found && std::fgets(line, sizeof line, file)) {
        const char* at = line;
        while (*at == ' ') ++at;
        found = *at >= '0' && *at <= '9';
    }
    std::fclose(file);
    return found;
}

void ALPlayerChooseDriver() {
    // Read by OpenAL when it first opens a device.
    if (std::getenv("ALSOFT_DRIVERS") == nullptr && !ALPlayerHasSoundCard()) setenv("ALSOFT_DRIVERS", "null", 0);
}

ALPlayer* ALPlayerCreate(const char* deviceName, int count) {
    if (deviceName == nullptr) ALPlayerChooseDriver();
    ALPlayer* player = ALPlayerCreateWithDevice(alcOpenDevice(deviceName), nullptr, count);
    // Only a playback device pauses (a loopback device renders on demand anyway).
    if (player && player->context && alcIsExtensionPresent(player->device, "ALC_SOFT_pause_device")) {
        player->pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(player->device, "alcDevicePauseSOFT"));
        player->resume =
            reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(player->device, "alcDeviceResumeSOFT"));
        if (!player->pause || !player->resume) player->pause = nullptr, player->resume = nullptr;
        player->quiet();
    }
    return player;
}

ALPlayer* ALPlayerCreateWithDevice(ALCdevice* device, const ALCint* attributes, int count) {
    auto* player = new (std::nothrow) ALPlayer;
    if (!player || count < 0) {
        delete player;
        if (device) alcCloseDevice(device);
        return nullptr;
    }
    player->sources.resize(static_cast<size_t>(count));
    player->device = device;
    if (device) {
        player->context = alcCreateContext(device, attributes);
        if (player->context && !alcMakeContextCurrent(player->context)) {
            alcDestroyContext(player->context);
            player->context = nullptr;
        }
    }
    // Without a context of its own the player makes no OpenAL calls: they would land in
    // whatever context is current.
    if (player->context) {
        clearALErrors();
        for (ALPlayerSource& entry : player->sources) {
            entry.playing = false;
            entry.source = makeALSource(player->gain);
        }
    }
    return player;
}

void ALPlayerSetGain(ALPlayer* player, float gain) {
    if (!player) return;
    player->gain = gain;
    if (!player->context) return;
    for (ALPlayerSource& entry : player->sources) alSourcef(entry.source, AL_GAIN, gain);
}

void ALPlayerResetSources(ALPlayer* player) {
    if (!player || !player->context) return;
    clearALErrors();
    for (ALPlayerSource& entry : player->sources) {
        alDeleteSources(1, &entry.source);
        entry.source = makeALSource(player->gain);
    }
    player->quiet();
}

void ALPlayerDestroy(ALPlayer* player) {
    if (!player) return;
    if (player->context) {
        // Names are per context: ours must be current while they go. Another player made
        // current since stays current afterwards.
        ALCcontext* previous = alcGetCurrentContext();
        if (previous != player->context) alcMakeContextCurrent(player->context);
        for (ALPlayerSource& entry : player->sources) {
            alDeleteSources(1, &entry.source);
            if (!entry.buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(entry.buffers.size()), entry.buffers.data());
        }
        alcMakeContextCurrent(previous != player->context ? previous : nullptr);
        alcDestroyContext(player->context);
    }
    if (player->device) alcCloseDevice(player->device);
    delete player;
}

int ALPlayerInitBuffers(ALPlayer* player, int index, int count) {
    ALPlayerSource* entry = player ? player->at(index) : nullptr;
    if (!entry || count < 0) return 0;
    if (player->context && !entry->buffers.empty()) {
        // A ring made before goes: detached from the source first, or it cannot be deleted.
        alSourceStop(entry->source);
        alSourcei(entry->source, AL_BUFFER, 0);
        alDeleteBuffers(static_cast<ALsizei>(entry->buffers.size()), entry->buffers.data());
        entry->playing = false;
    }
    entry->buffers.assign(static_cast<size_t>(count), 0);
    entry->freeCount = count;
    if (player->context && count > 0) alGenBuffers(count, entry->buffers.data());
    return 1;
}

int ALPlayerSetFormat(ALPlayer* player, int index, int rate, int channels, int bits) {
    ALPlayerSource* entry = player ? player->at(index) : nullptr;
    if (!entry) return 0;
    entry->rate = rate;
    if (bits == 16 || bits == 8) {
        if (channels == 2) entry->format = bits == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
        else if (channels == 1) entry->format = bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    }
    return 1;
}

void ALPlayerQueuePCM(ALPlayer* player, int index, const void* pcm, int size) {
    ALPlayerSource* entry = player ? player->at(index) : nullptr;
    if (!entry || !player->context || !pcm || size <= 0 || entry->buffers.empty()) return;
    const ALuint source = entry->source;
    const int bufferCount = static_cast<int>(entry->buffers.size());
    clearALErrors();

    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && entry->playing) {
        // Ran dry: every buffer comes back.
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        entry->playing = false;
        for (ALint i = 0; i < processed; ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
        }
        entry->freeCount = bufferCount;
    }

    ALint processed = 0, queued = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (processed >= 1 && queued >= kRecycleQueued) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        clearALErrors();
        alBufferData(buffer, entry->format, pcm, size, entry->rate);
        if (alGetError() == AL_NO_ERROR) alSourceQueueBuffers(source, 1, &buffer);
    } else {
        if (queued <= 0 && entry->freeCount == 0) entry->freeCount = bufferCount;
        if (entry->freeCount == 0) return;  // the ring is full: dropped
        const ALuint buffer = entry->buffers[static_cast<size_t>(--entry->freeCount)];
        clearALErrors();
        alBufferData(buffer, entry->format, pcm, size, entry->rate);
        if (alGetError() == AL_NO_ERROR) {
            alSourceQueueBuffers(source, 1, &buffer);
        } else {
            ++entry->freeCount;  // refused (a size that is no whole number of frames): still free
            return;
        }
    }

    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && queued >= kStartQueued) {
        entry->playing = true;
        player->wake();
        alSourcePlay(source);
    }
}
