// The engine's media callbacks into the media manager: pictures to the room screen (whole
// RGB24 pictures only), PCM of microphones 1 to 3 into the player on a loopback device, the
// player's opening, closing, gain, per-speaker format and reset.
#include "tests/services-media/MediaFixture.h"

#include "platform/foundation/Log.h"
#include "platform/kits/AudioSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace media_test;

namespace {

class MediaOutputTest : public MediaTest {
protected:
    // Queues blocks first..last of microphone `mic` (as its decimal text) the way the engine
    // hands them over.
    static void Deliver(const char* mic, int first, int last) {
        for (int id = first; id <= last; ++id) {
            const std::vector<uint8_t> block = idBlock(id);
            EXPECT_EQ(OnAvsAudioFrame(mic, block.data(), static_cast<int32_t>(block.size())), 0);
        }
    }
    static std::vector<int> Ids(int first, int last) {
        std::vector<int> ids(size_t(last - first + 1));
        std::iota(ids.begin(), ids.end(), first);
        return ids;
    }
    static constexpr int kLong = kBlockFrames * 24;  // plays out anything a ring holds
};

TEST_F(MediaOutputTest, OnlyWholePicturesReachTheScreen) {
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // 3 x 2
    const struct {
        const char* name;
        const char* user;
        bool frame;
        bool data;
        uint32_t size;
        int16_t width, height;
        bool shown;
    } rows[] = {
        {"a whole 3 x 2 picture", "2", true, true, 18, 3, 2, true},
        {"one byte short", "2", true, true, 17, 3, 2, false},
        {"one byte over", "2", true, true, 19, 3, 2, false},
        {"the size of the previous configuration's picture", "2", true, true, 18, 352, 288, false},
        {"no sides", "2", true, true, 0, 0, 0, false},
        {"a negative side", "2", true, true, 18, -3, -2, false},
        {"no frame", "2", false, true, 18, 3, 2, false},
        {"no pixels", "2", true, false, 18, 3, 2, false},
        {"no microphone text", nullptr, true, true, 18, 3, 2, false},
        {"a microphone text that is no number", "x1", true, true, 18, 3, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = screen.frames().size();
        AvsVideoFrame frame{};
        frame.data = row.data ? pixels.data() : nullptr;
        frame.size = row.size;
        frame.width = row.width;
        frame.height = row.height;
        EXPECT_EQ(OnAvsVideoFrame(row.user, row.frame ? &frame : nullptr), 0);
        const auto frames = screen.frames();
        ASSERT_EQ(frames.size(), before + (row.shown ? 1 : 0));
        if (row.shown) {
            EXPECT_EQ(frames.back().micIndex, 2);
            EXPECT_EQ(frames.back().width, 3);
            EXPECT_EQ(frames.back().height, 2);
            EXPECT_EQ(frames.back().pixels, pixels);
        }
    }
    // Without a screen a picture goes nowhere.
    manager().setDelegate(nullptr);
    AvsVideoFrame frame{};
    frame.data = pixels.data();
    frame.size = 18;
    frame.width = 3;
    frame.height = 2;
    EXPECT_EQ(OnAvsVideoFrame("1", &frame), 0);
    EXPECT_EQ(screen.frames().size(), 1u);
}

// Source i plays microphone i + 1; microphones 0 and 4 are not played; the fourth block of
// a microphone starts it.
TEST_F(MediaOutputTest, MicrophonesOneToThreePlayOnTheirOwnSources) {
    UseLoopbackPlayer();
    ASSERT_TRUE(device);
    std::vector<int16_t> all;
    auto render = [&](int frames, bool silent = false) {
        const std::vector<int16_t> out = Render(frames);
        if (silent) {
            EXPECT_EQ(loudFrames(out), 0);
        }
        all.insert(all.end(), out.begin(), out.end());
    };
    Deliver("1", 1, 3);
    render(3000, true);
    Deliver("1", 4, 4);
    render(kLong);
    Deliver("0", 5, 8);
    Deliver("4", 5, 8);
    Deliver("15", 5, 8);
    render(kLong, true);
    Deliver("3", 9, 12);
    render(kLong);
    Deliver("2", 13, 16);
    render(kLong);
    std::vector<int> heard = Ids(1, 4);
    for (int id : Ids(9, 16)) heard.push_back(id);
    EXPECT_EQ(heardIds(all), heard);
}

// A null block or one of no bytes is dropped before the player: it does not count towards
// the four that start a source.
TEST_F(MediaOutputTest, EmptyBlocksAreNotQueued) {
    UseLoopbackPlayer();
    const std::vector<uint8_t> block = idBlock(9);
    Deliver("1", 1, 3);
    EXPECT_EQ(OnAvsAudioFrame("1", nullptr, kBlockBytes), 0);
    EXPECT_EQ(OnAvsAudioFrame("1", block.data(), 0), 0);
    EXPECT_EQ(OnAvsAudioFrame("1", block.data(), -4), 0);
    EXPECT_EQ(OnAvsAudioFrame(nullptr, block.data(), kBlockBytes), 0);
    EXPECT_EQ(loudFrames(Render(3000)), 0);
    Deliver("1", 4, 4);
    EXPECT_EQ(heardIds(Render(kLong)), Ids(1, 4));
}

TEST_F(MediaOutputTest, WithoutAPlayerBlocksAreLoggedAndGainIsIgnored) {
    std::vector<std::string> lines;
    foundation::LogSink previous = foundation::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    manager().setGain(0.1f);
    Deliver("1", 1, 1);
    foundation::setLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("音频播放器没有创建"), std::string::npos);

    // The gain set before is not the new player's: it starts at 1.
    UseLoopbackPlayer();
    Deliver("1", 1, 4);
    EXPECT_EQ(heardIds(Render(kLong)), Ids(1, 4));
    manager().setGain(0.0f);
    Deliver("2", 5, 8);
    EXPECT_EQ(loudFrames(Render(kLong)), 0) << "a gain of 0 mutes every source";
}

TEST_F(MediaOutputTest, OpeningAndClosingThePlayer) {
    kits::AudioSession& session = kits::AudioSession::shared();
    session.setCategory(kits::AudioSession::Category::SoloAmbient);
    session.setActive(false);
    UseLoopbackPlayer();
    EXPECT_EQ(session.category(), kits::AudioSession::Category::Playback);
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(manager().playerExists());
    manager().closePlayer();
    EXPECT_TRUE(manager().playerExists()) << "closed on the main thread's next turn";
    RunPosted();
    EXPECT_FALSE(manager().playerExists());
    Deliver("1", 1, 1);  // logged, not played

    // Opening again while a player exists replaces it.
    UseLoopbackPlayer();
    UseLoopbackPlayer();
    Deliver("1", 1, 4);
    EXPECT_EQ(heardIds(Render(kLong)), Ids(1, 4));
}

TEST_F(MediaOutputTest, ClosingTheMediaDropsQueuedAudio) {
    UseLoopbackPlayer();
    Deliver("1", 1, 6);
    std::vector<int16_t> all = Render(200);
    manager().closeMedia();
    const std::vector<int16_t> after = Render(kLong);
    EXPECT_LT(loudFrames(after), kBlockFrames / 4) << "no more than the stopped block's fade-out";
    all.insert(all.end(), after.begin(), after.end());
    EXPECT_EQ(heardIds(all), std::vector<int>{1});
    Deliver("1", 7, 10);
    EXPECT_EQ(heardIds(Render(kLong)), Ids(7, 10)) << "four new blocks start it again";
}

// Opening a microphone sets its source to the speaker's announced format: blocks of the
// same size last four times as long at 22050 Hz mono as at 44100 Hz stereo. A speaker
// without an announced rate leaves the source as it was (a rate of 0 would make OpenAL
// refuse every block).
TEST_F(MediaOutputTest, ASpeakersAudioFormatSetsItsSource) {
    AddSpeaker(2, 1003, 22050, 1);
    AddSpeaker(3, 1004, 0, 1);
    UseLoopbackPlayer();
    LogIn();
    const struct {
        const char* mic;
        int frames;  // output frames the four blocks last
    } rows[] = {{"1", 4 * kBlockFrames}, {"2", 16 * kBlockFrames}, {"3", 4 * kBlockFrames}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mic);
        Deliver(row.mic, 1, 4);
        EXPECT_NEAR(loudFrames(Render(kLong)), row.frames, 16);
    }
}

}  // namespace
