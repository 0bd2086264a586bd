/*
 * Drives the OpenAL player through real mixing and judges it by the sound that comes out. Blocks
 * carry a numeric id as their sample level, so rendered output can be turned back into the list of
 * blocks heard; format and gain are read from the length and level of the sound instead. The queue
 * cases are tables of steps resting on two thresholds: a source starts at its fourth waiting
 * block, and a played buffer is reused once seven are queued. Later tests cover refused arguments,
 * a missing device, the mixer thread of a playback device, and the slot that owns the player.
 */
#include "LoopbackAudio.h"
#include "tests/support/ProcessCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace media_test;

namespace {

// Both ends are included: ids(1, 4) is 1, 2, 3, 4. The size last - first + 1 is cast to an
// unsigned type, so last may be no lower than first - 1, which gives an empty list.
std::vector<int> ids(int first, int last) {
    std::vector<int> out(static_cast<size_t>(last - first + 1));
    std::iota(out.begin(), out.end(), first);
    return out;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One thing done to the player. Rendered output of the whole case is joined and its block
// ids compared at the end; a Silent step also checks that nothing played meanwhile.
struct Step {
    enum Kind { Queue, Render, Silent, Reset, Reinit, Refused } kind;
    int first = 0;  // Queue: ids first..last; Render/Silent: frames in `first`
    int last = 0;
    int source = 0;
};

Step queue(int first, int last, int source = 0) { return {Step::Queue, first, last, source}; }
Step render(int frames) { return {Step::Render, frames}; }
Step silent(int frames) { return {Step::Silent, frames}; }
Step reset() { return {Step::Reset}; }
Step reinit() { return {Step::Reinit}; }
// A block OpenAL refuses: not a whole number of stereo 16-bit frames.
Step refused() { return {Step::Refused}; }

struct QueueCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<int> heard;
    int buffers = 18;
};

constexpr int kLong = kBlockFrames * 24;  // plays out anything a ring holds

TEST(ALPlayerQueue, BlocksPlayInOrderAsTheRingAllows) {
    // In the third row blocks 1 to 10 play out, then 11 to 29 offer nineteen blocks to eighteen
    // buffers, so 29 is lost and the list ends at 28. The rings of six and seven pin the refill
    // threshold from both sides: after 600 frames block 1 is done in both, but six queued is too
    // few to reuse its buffer, so block 7 is dropped there, while the ring of seven takes block 8.
    const std::vector<QueueCase> cases = {
        {"three blocks wait, the fourth starts the source",
         {queue(1, 3), silent(3000), queue(4, 4), render(kLong)},
         ids(1, 4)},
        {"a source that ran dry restarts only after four new blocks",
         {queue(1, 4), render(kLong), queue(5, 7), silent(3000), queue(8, 8), render(kLong)},
         ids(1, 8)},
        {"a source that ran dry has its whole ring again",
         {queue(1, 10), render(kLong), queue(11, 29), render(kLong)},
         ids(1, 28)},
        {"with eighteen buffers queued and none played the next block is dropped",
         {queue(1, 19), render(kLong)},
         ids(1, 18)},
        {"a played buffer is refilled once seven are queued",
         // After 600 frames block 1 is processed: block 8 takes its buffer, 9..19 the 11
         // fresh ones, and 20 finds none.
         {queue(1, 7), render(600), queue(8, 20), render(kLong)},
         ids(1, 19)},
        {"below seven queued a fresh buffer is taken even when some were played",
         // Three processed, six queued: block 7 is fresh, 8..10 refill the processed
         // ones, 11..21 take the last 11 fresh ones, 22 finds none.
         {queue(1, 6), render(3 * kBlockFrames + 100), queue(7, 22), render(kLong)},
         ids(1, 21)},
        {"a smaller ring drops sooner",
         {queue(1, 6), render(kLong)},
         ids(1, 5),
         5},
        {"a ring of six never reaches seven queued: a played buffer is not refilled",
         {queue(1, 6), render(600), queue(7, 7), render(kLong)},
         ids(1, 6),
         6},
        {"a ring of seven refills its played buffer",
         {queue(1, 7), render(600), queue(8, 8), render(kLong)},
         ids(1, 8),
         7},
        {"a refused block keeps its buffer free",
         {refused(), queue(1, 18), render(kLong)},
         ids(1, 18)},
        {"resetting the sources drops what was queued; four new blocks start again",
         {queue(1, 5), render(200), reset(), render(100), silent(3000), queue(6, 8), silent(3000), queue(9, 9), render(kLong)},
         join({1}, ids(6, 9))},
        {"a new ring stops the source and starts empty",
         {queue(1, 5), render(600), reinit(), render(100), silent(3000), queue(6, 9), render(kLong)},
         join({1, 2}, ids(6, 9))},
        {"sources fill and start on their own",
         {queue(1, 3, 0), queue(4, 7, 1), render(kLong)},
         ids(4, 7)},
        {"no source below 0 or past the last",
         {queue(1, 4, -1), queue(5, 8, 3), render(kLong)},
         {}},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no queue state carries over. With three sources, -1 and 3 in
        // the last row are the nearest numbers outside.
        LoopbackPlayer loop(3, c.buffers);
        ASSERT_NE(loop.device, nullptr);
        std::vector<int16_t> all;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Queue:
                for (int id = step.first; id <= step.last; ++id) loop.queue(step.source, idBlock(id));
                break;
            case Step::Render:
            case Step::Silent: {
                std::vector<int16_t> out = loop.render(step.first);
                if (step.kind == Step::Silent) {
                    EXPECT_EQ(loudFrames(out), 0);
                }
                all.insert(all.end(), out.begin(), out.end());
                break;
            }
            case Step::Reset:
                ALPlayerResetSources(loop.player);
                break;
            case Step::Reinit:
                EXPECT_EQ(ALPlayerInitBuffers(loop.player, 0, c.buffers), 1);
                break;
            case Step::Refused: {
                std::vector<uint8_t> odd = idBlock(30);
                // Dropping one byte leaves three over after the last four-byte frame. Id 30 is in
                // no expected list, so a block accepted by mistake would show.
                odd.pop_back();
                loop.queue(0, odd);
                break;
            }
            }
        }
        EXPECT_EQ(heardIds(all), c.heard);
    }
}

TEST(ALPlayerQueue, EmptyBlocksAreDropped) {
    LoopbackPlayer loop;
    const std::vector<uint8_t> block = idBlock(1);
    // Four rounds, since a source starts at its fourth block: if one of the three kinds of call
    // were accepted, it alone would be enough to start playback.
    for (int i = 0; i < 4; ++i) {
        ALPlayerQueuePCM(loop.player, 0, nullptr, kBlockBytes);
        ALPlayerQueuePCM(loop.player, 0, block.data(), 0);
        ALPlayerQueuePCM(loop.player, 0, block.data(), -4);
    }
    EXPECT_EQ(loudFrames(loop.render(kLong)), 0);
    // None of them took a buffer: a whole ring still fits.
    loop.queueIds(0, 1, 18);
    EXPECT_EQ(heardIds(loop.render(kLong)), ids(1, 18));
}

// The duration heard from four blocks of kBlockBytes tells the format OpenAL was given.
TEST(ALPlayerFormat, BitsChannelsAndRateSetHowBlocksAreRead) {
    struct Row {
        int rate, channels, bits;
        int framesPerBlock;  // as heard at 44.1 kHz
    };
    // The size of a frame decides the length: mono 16-bit takes 2 bytes a frame instead of 4, so
    // the same block lasts twice as long. At 22050 Hz a stereo 16-bit frame fills two output
    // frames, which also doubles the first row's length.
    const std::vector<Row> rows = {
        {44100, 2, 16, kBlockBytes / 4},
        {44100, 1, 16, kBlockBytes / 2},
        {44100, 2, 8, kBlockBytes / 2},
        {44100, 1, 8, kBlockBytes},
        {22050, 2, 16, kBlockBytes / 4 * 2},
        // Other bit or channel counts leave the format as it was (stereo 16-bit).
        {44100, 2, 24, kBlockBytes / 4},
        {44100, 6, 16, kBlockBytes / 4},
        {44100, 1, 32, kBlockBytes / 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, " + std::to_string(row.channels) + " channels, " +
                     std::to_string(row.bits) + " bits");
        LoopbackPlayer loop;
        ASSERT_EQ(ALPlayerSetFormat(loop.player, 0, row.rate, row.channels, row.bits), 1);
        // Loud in both sample sizes: 0x60 bytes are +96 unsigned 8-bit, 0x6060 16-bit.
        const std::vector<uint8_t> block(kBlockBytes, row.bits == 8 ? 0xE0 : 0x60);
        for (int i = 0; i < 4; ++i) loop.queue(0, block);
        // The 2000 spare frames let a block that lasts too long show up as extra sound; rendering
        // just the expected length would cap the count at the right answer.
        const int heard = loudFrames(loop.render(4 * row.framesPerBlock + 2000));
        EXPECT_NEAR(heard, 4 * row.framesPerBlock, 8);
    }
}

TEST(ALPlayerGain, ScalesEverySourceAndOutlivesAReset) {
    LoopbackPlayer loop;
    ALPlayerSetGain(loop.player, 0.25f);
    const int id = 40;  // level 20000
    loop.queue(1, idBlock(id));
    loop.queue(1, idBlock(id));
    loop.queue(1, idBlock(id));
    loop.queue(1, idBlock(id));
    std::vector<int16_t> out = loop.render(kBlockFrames * 3);
    // Output is interleaved stereo, so index 2 * kBlockFrames is the left sample of frame
    // kBlockFrames, one block into the sound. Level 20000 at gain 0.25 should read 5000, give or
    // take 40.
    EXPECT_NEAR(out[2 * kBlockFrames], id * kLevelStep / 4, 40);

    ALPlayerResetSources(loop.player);
    // Another source than before, and the gain is not set again: it must have survived the reset.
    for (int i = 0; i < 4; ++i) loop.queue(2, idBlock(id));
    out = loop.render(kBlockFrames * 3);
    EXPECT_NEAR(out[2 * kBlockFrames], id * kLevelStep / 4, 40);
    // Three of source 2's four blocks have been rendered; the last is played out here so that
    // source 0 is then heard alone.
    loop.render(kLong);

    ALPlayerSetGain(loop.player, 1.0f);
    for (int i = 0; i < 4; ++i) loop.queue(0, idBlock(id));
    out = loop.render(kBlockFrames * 3);
    EXPECT_NEAR(out[2 * kBlockFrames], id * kLevelStep, 40);
}

TEST(ALPlayerSetup, IndexesAndCountsOutOfRangeAreRefused) {
    LoopbackPlayer loop;
    // Success is 1 and refusal 0. The player has sources 0 to 2, so -1 and 3 are the first numbers
    // outside on either side; a null player is refused the same way.
    EXPECT_EQ(ALPlayerInitBuffers(loop.player, -1, 18), 0);
    EXPECT_EQ(ALPlayerInitBuffers(loop.player, 3, 18), 0);
    EXPECT_EQ(ALPlayerInitBuffers(loop.player, 0, -1), 0);
    EXPECT_EQ(ALPlayerSetFormat(loop.player, -1, 44100, 2, 16), 0);
    EXPECT_EQ(ALPlayerSetFormat(loop.player, 3, 44100, 2, 16), 0);
    EXPECT_EQ(ALPlayerInitBuffers(nullptr, 0, 18), 0);
    EXPECT_EQ(ALPlayerSetFormat(nullptr, 0, 44100, 2, 16), 0);
    // A ring of none drops every block.
    EXPECT_EQ(ALPlayerInitBuffers(loop.player, 0, 0), 1);
    loop.queueIds(0, 1, 4);
    EXPECT_EQ(loudFrames(loop.render(kLong)), 0);
    EXPECT_EQ(ALPlayerCreateWithDevice(openLoopbackDevice(), loopbackAttributes(), -1), nullptr);
}

// A device that cannot be opened still gives a player, not null, and its setup calls answer 1 as
// usual. Five blocks are queued to go one past the count that would start a source.
TEST(ALPlayerSetup, APlayerWithoutADeviceDoesNothing) {
    ALPlayer* player = ALPlayerCreate("no such device", 3);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(ALPlayerInitBuffers(player, 0, 18), 1);
    EXPECT_EQ(ALPlayerSetFormat(player, 0, 44100, 2, 16), 1);
    const std::vector<uint8_t> block = idBlock(1);
    for (int i = 0; i < 5; ++i) ALPlayerQueuePCM(player, 0, block.data(), kBlockBytes);
    ALPlayerSetGain(player, 0.5f);
    ALPlayerResetSources(player);
    ALPlayerDestroy(player);
    ALPlayerDestroy(nullptr);
}

// A playback device (OpenAL Soft's null output here) runs a mixer thread while it plays:
// a player keeps its device paused until a source starts and again after a reset.
TEST(ALPlayerSetup, APlaybackDeviceMixesOnlyWhileASourcePlays) {
    ALPlayer* player = ALPlayerCreate(nullptr, 2);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(ALPlayerInitBuffers(player, 0, 18), 1);
    ALPlayerSetFormat(player, 0, kRate, 2, 16);
    // Counted after the player is set up, so threads that opening the device brings along are part
    // of the baseline and the later difference of one is the mixer.
    const int paused = process_counts::threadCount();
    const std::vector<uint8_t> block = idBlock(1);
    for (int i = 0; i < 3; ++i) ALPlayerQueuePCM(player, 0, block.data(), kBlockBytes);
    EXPECT_EQ(process_counts::threadCount(), paused) << "three blocks wait: nothing plays yet";
    ALPlayerQueuePCM(player, 0, block.data(), kBlockBytes);
    EXPECT_EQ(process_counts::threadCountSettledAt(paused + 1), paused + 1) << "the mixer runs once a source plays";
    ALPlayerResetSources(player);
    EXPECT_EQ(process_counts::threadCountSettledAt(paused), paused) << "paused again after the reset";
    // The reset emptied the queue, so it takes four blocks again to start the source and with it
    // the mixer.
    for (int i = 0; i < 4; ++i) ALPlayerQueuePCM(player, 0, block.data(), kBlockBytes);
    EXPECT_EQ(process_counts::threadCountSettledAt(paused + 1), paused + 1);
    ALPlayerDestroy(player);
}

TEST(ALPlayerSetup, DestroyLeavesAnotherPlayersContextCurrent) {
    // Held by pointer because it has to go before second does; two locals would be destroyed in
    // reverse order. The current OpenAL context is shared by the whole process, so a destroy that
    // cleared it blindly would leave second without one.
    auto first = std::make_unique<LoopbackPlayer>();
    LoopbackPlayer second;  // now current
    first.reset();
    second.queueIds(0, 1, 4);
    EXPECT_EQ(heardIds(second.render(kLong)), ids(1, 4));
}

TEST(ALPlayerSlot, HoldsOnePlayerAndDestroysTheOneItReplaces) {
    ALPlayerSlot slot;
    int calls = 0;
    EXPECT_FALSE(slot.exists());
    // Nothing to set the gain on before a player exists.
    EXPECT_FALSE(slot.use([&](ALPlayer* player) {
        ++calls;
        ALPlayerSetGain(player, 0.1f);
    }));
    // With no player, use returns false without calling the function, so the function may rely on
    // a player being there.
    EXPECT_EQ(calls, 0);

    ALCdevice* device = openLoopbackDevice();
    ALPlayer* player = ALPlayerCreateWithDevice(device, loopbackAttributes(), 3);
    ALPlayerInitBuffers(player, 0, 18);
    slot.reset(player);
    slot.reset(player);  // the same player again: kept, not destroyed
    EXPECT_TRUE(slot.exists());
    EXPECT_TRUE(slot.use([&](ALPlayer* held) {
        ++calls;
        EXPECT_EQ(held, player);
        for (int id = 1; id <= 4; ++id) {
            const std::vector<uint8_t> block = idBlock(id);
            ALPlayerQueuePCM(held, 0, block.data(), kBlockBytes);
        }
    }));
    EXPECT_EQ(calls, 1);
    // The device is still open because the slot holds its player; this pointer must not be used
    // after the slot is given another one.
    EXPECT_EQ(heardIds(renderSamples(device, kLong)), ids(1, 4));

    // A second player replaces the first, which is destroyed (LeakSanitizer checks).
    slot.reset(ALPlayerCreateWithDevice(openLoopbackDevice(), loopbackAttributes(), 3));
    EXPECT_TRUE(slot.exists());
    slot.reset();
    EXPECT_FALSE(slot.exists());
    EXPECT_FALSE(slot.use([&](ALPlayer*) { ++calls; }));
    EXPECT_EQ(calls, 1);
}

}  // namespace
