// The sound call end to end, on sound devices the tests set up for themselves: what
// reaches the device, how long each call blocks, and what happens with no device or a
// frozen sound server. ctest runs every test in a process of its own: once the call
// has given up on a frozen server it stays silent for the rest of the process.
#include "badsoundfiles.h"
#include "defaulttone.h"
#include "privatesound.h"
#include "sndplaysound.h"
#include "soundfile.h"
#include "testsounds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <chrono>
#include <functional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

Pcm shippedTick()
{
    auto pcm = loadSoundFile(QUIBRELLE_TICK_WAV);
    if (!pcm)
        throw std::runtime_error("the shipped tick.wav does not load");
    return *pcm;
}

// Runs the test from a scratch folder, so no tick.wav from where ctest started is found.
class InScratchDir
{
public:
    InScratchDir() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~InScratchDir() { fs::current_path(previous_); }
    const ScratchDir &dir() const { return dir_; }

private:
    ScratchDir dir_;
    fs::path previous_;
};

struct Timed
{
    bool heard;
    Clock::duration blocked;
};

Timed timedCall(const std::string &name)
{
    const auto start = Clock::now();
    const bool heard = sndPlaySoundA(name.c_str(), SND_SYNC);
    return {heard, Clock::now() - start};
}

struct HeardCase
{
    const char *name;
    std::function<std::string(const fs::path &dir)> prepare; // returns the name to play
    std::function<Pcm()> expected;
};

void PrintTo(const HeardCase &c, std::ostream *os) { *os << c.name; }

class Heard : public testing::TestWithParam<HeardCase> {};

TEST_P(Heard, EachCallPlaysTheWholeCueAndBlocksForIt)
{
    InScratchDir cwd;
    PrivatePulse pulse;
    const std::string name = GetParam().prepare(cwd.dir().path());
    const Pcm expected = GetParam().expected();

    constexpr int calls = 3;
    for (int i = 0; i < calls; ++i) {
        const Timed call = timedCall(name);
        EXPECT_TRUE(call.heard) << "call " << i;
        EXPECT_GE(call.blocked, expected.length()) << "call " << i;
        EXPECT_LT(call.blocked, expected.length() + kLoadSlack) << "call " << i;
    }
    EXPECT_EQ(countCues(pulse.recordedMono(), expected.samples), calls);
}

INSTANTIATE_TEST_SUITE_P(PulseSound, Heard, testing::Values(
    HeardCase{"shipped_tick_beside_program", [](const fs::path &) { return "tick.wav"; }, shippedTick},
    HeardCase{"longer_tick_in_current_dir",
              [](const fs::path &dir) {
                  writeWav(dir / "tick.wav", testSignal(0.4), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
                  return "tick.wav";
              },
              [] { return testSignal(0.4); }},
    HeardCase{"missing_file_plays_default_tone",
              [](const fs::path &dir) { return (dir / "absent" / "tick.wav").string(); },
              [] { return defaultTone(); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PulseSound, FrozenServerBoundsTheWaitThenSoundIsGivenUp)
{
    InScratchDir cwd;
    PrivatePulse pulse;
    pulse.pause();

    const Timed first = timedCall("tick.wav");
    EXPECT_FALSE(first.heard);
    EXPECT_GE(first.blocked, 1s);                                      // it did give the server its margin
    EXPECT_LT(first.blocked, shippedTick().length() + 1s + kLoadSlack);    // and no more

    for (int i = 0; i < 3; ++i) {
        const Timed later = timedCall("tick.wav");
        EXPECT_FALSE(later.heard);
        EXPECT_LT(later.blocked, 1s) << "later call " << i; // no second wait for the margin
    }
    pulse.resume();
}

struct NoDeviceCase
{
    const char *name;
    const char *alsaConfig;
};

void PrintTo(const NoDeviceCase &c, std::ostream *os) { *os << c.name; }

class NoDevice : public testing::TestWithParam<NoDeviceCase> {};

TEST_P(NoDevice, IsSilentAndQuick)
{
    InScratchDir cwd;
    // A cue long enough that returning before its end shows it was not waited for.
    const Pcm cue = testSignal(4.0);
    writeWav(cwd.dir().path() / "tick.wav", cue, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    PrivateAlsa alsa;
    alsa.configure(GetParam().alsaConfig);
    ScopedEnv env;
    env.set("PULSE_SERVER", "unix:" + (alsa.dir() / "no-server").string());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        const Timed call = timedCall("tick.wav");
        EXPECT_FALSE(call.heard);
        EXPECT_LT(call.blocked, cue.length()) << "call " << i;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "ALSA's complaints reach the user's terminal";
}

INSTANTIATE_TEST_SUITE_P(PulseSound, NoDevice, testing::Values(
    NoDeviceCase{"no_sound_server", "pcm.!default { type pulse }\n"},
    NoDeviceCase{"no_sound_card", "pcm.!default { type hw card 99 }\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CapturedSound, ShippedTickReachesTheDeviceUnchanged)
{
    InScratchDir cwd;
    CapturedDevice device;
    EXPECT_TRUE(sndPlaySoundA("tick.wav", SND_SYNC));
    EXPECT_EQ(device.captured(), shippedTick().samples);
}

class BadFile : public testing::TestWithParam<BadSoundFile> {};

TEST_P(BadFile, PlaysTheDefaultToneInstead)
{
    InScratchDir cwd;
    CapturedDevice device;
    const fs::path path = GetParam().make(cwd.dir().path());
    const Timed call = timedCall(path.string());
    EXPECT_TRUE(call.heard);
    EXPECT_LT(call.blocked, defaultTone().length() + kLoadSlack);
    EXPECT_EQ(device.captured(), defaultTone().samples);
}

INSTANTIATE_TEST_SUITE_P(CapturedSound, BadFile, testing::ValuesIn(badSoundFiles()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CapturedSound, HourLongFilePlaysOnlyItsFirstSeconds)
{
    InScratchDir cwd;
    CapturedDevice device;
    const fs::path path = makeHourLongWav(cwd.dir().path());
    const Timed call = timedCall(path.string());
    EXPECT_TRUE(call.heard);
    EXPECT_GE(call.blocked, std::chrono::seconds(kMaxCueSeconds));
    EXPECT_LT(call.blocked, std::chrono::seconds(kMaxCueSeconds) + kLoadSlack);
    std::vector<std::int16_t> expected = testSignal(1.0, kHourLongRate).samples;
    expected.resize(std::size_t(kHourLongRate) * kMaxCueSeconds, 0);
    EXPECT_EQ(device.captured(), expected);
}

} // namespace
