// The sound call end to end, on sound devices the tests set up for themselves: what
// reaches the device, how long each call blocks, how the stream names itself to the
// sound server, and what happens with no device or a sound server that stalls. Each
// test on a sound server runs on each server the machine has. Every test sets up its
// own devices, so they pass in one process in any order, and repeated.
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
#include <algorithm>
#include <functional>
#include <map>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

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

// Skips the test it is written in when the server can't be had here; under CI=true the
// test goes on and fails where the server does not start. A macro, since GTEST_SKIP()
// returns only from the function it is written in.
#define SKIP_WITHOUT(server)                                                                                           \
    do {                                                                                                               \
        if (const std::optional<std::string> why = unavailable(server))                                                \
            GTEST_SKIP() << *why;                                                                                      \
    } while (false)

std::string serverName(SoundServer server) { return name(server); }

class Heard : public testing::TestWithParam<std::tuple<SoundServer, HeardCase>> {};

TEST_P(Heard, EachCallPlaysTheWholeCueAndBlocksForIt)
{
    const auto &[server, heardCase] = GetParam();
    SKIP_WITHOUT(server);
    InScratchDir cwd;
    PrivateSoundServer sound(server);
    const std::string name = heardCase.prepare(cwd.dir().path());
    const Pcm expected = heardCase.expected();

    constexpr int calls = 3;
    for (int i = 0; i < calls; ++i) {
        const Timed call = timedCall(name);
        EXPECT_TRUE(call.heard) << "call " << i;
        EXPECT_GE(call.blocked, expected.length()) << "call " << i;
        EXPECT_LT(call.blocked, expected.length() + kLoadSlack) << "call " << i;
    }
    EXPECT_EQ(countCues(sound.recordedMono(), expected.samples, lossesOn(server)), calls);
}

const SoundServer kServers[] = {SoundServer::PulseAudio, SoundServer::PipeWire};

INSTANTIATE_TEST_SUITE_P(OnServer, Heard, testing::Combine(testing::ValuesIn(kServers), testing::Values(
    HeardCase{"shipped_tick_beside_program", [](const fs::path &) { return "tick.wav"; }, shippedTick},
    HeardCase{"longer_tick_in_current_dir",
              [](const fs::path &dir) {
                  writeWav(dir / "tick.wav", testSignal(0.4), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
                  return "tick.wav";
              },
              [] { return testSignal(0.4); }},
    HeardCase{"missing_file_plays_default_tone",
              [](const fs::path &dir) { return (dir / "absent" / "tick.wav").string(); },
              [] { return defaultTone(); }})),
    [](const auto &info) { return serverName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

class OnServer : public testing::TestWithParam<SoundServer> {};

// A desktop's volume control lists the stream under the program's name and icon, as an
// event sound.
TEST_P(OnServer, StreamIsNamedAsTheProgram)
{
    SKIP_WITHOUT(GetParam());
    InScratchDir cwd;
    PrivateSoundServer sound(GetParam());
    const Pcm cue = testSignal(3.0);
    writeWav(cwd.dir().path() / "tick.wav", cue, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto playing = std::async(std::launch::async, [] { return sndPlaySoundA("tick.wav", SND_SYNC); });
    SinkInputs listed;
    const auto ours = [&] {
        return std::find_if(listed.properties.begin(), listed.properties.end(),
                            [](const auto &stream) { return stream.count("application.name") != 0; });
    };
    for (int i = 0; i < 100 && ours() == listed.properties.end(); ++i) {
        std::this_thread::sleep_for(20ms);
        listed = sound.sinkInputs();
    }
    EXPECT_TRUE(playing.get());
    const auto found = ours();
    const std::map<std::string, std::string> stream =
        found == listed.properties.end() ? std::map<std::string, std::string>{} : *found;
    const auto property = [&](const std::string &key) {
        const auto found = stream.find(key);
        return found == stream.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(property("application.name"), "Quibrelle") << listed.said;
    EXPECT_EQ(property("application.id"), "io.github.quibrelle.Quibrelle");
    EXPECT_EQ(property("application.icon_name"), "io.github.quibrelle.Quibrelle");
    EXPECT_EQ(property("media.role"), "event");
    // PipeWire's pulse server names a sound played from its cache after the sample.
    if (GetParam() == SoundServer::PulseAudio)
        EXPECT_EQ(property("media.name"), "Quibrelle answer cue");
    else
        EXPECT_EQ(property("media.name").rfind("io.github.quibrelle.Quibrelle.", 0), 0u) << property("media.name");
}

struct StallCase
{
    const char *name;
    void (PrivateSoundServer::*stall)();
    void (PrivateSoundServer::*recover)();
};

void PrintTo(const StallCase &c, std::ostream *os) { *os << c.name; }

class Stall : public testing::TestWithParam<std::tuple<SoundServer, StallCase>> {};

// The server stops answering during a cue: that answer waits no more than the cue and a
// second, the next does not wait while the server is stuck, and once a server answers
// again the next cue is heard in full.
TEST_P(Stall, CostsOneAnswerThenTheCueComesBack)
{
    const auto &[server, stallCase] = GetParam();
    SKIP_WITHOUT(server);
    InScratchDir cwd;
    PrivateSoundServer sound(server);
    const Pcm cue = testSignal(1.0);
    writeWav(cwd.dir().path() / "tick.wav", cue, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_TRUE(sndPlaySoundA("tick.wav", SND_SYNC)) << "not heard before the stall";

    std::thread midCue([&] {
        std::this_thread::sleep_for(300ms);
        (sound.*stallCase.stall)();
    });
    const Timed during = timedCall("tick.wav");
    midCue.join();
    const Timed stuck = timedCall("tick.wav");
    (sound.*stallCase.recover)();
    std::this_thread::sleep_for(500ms);
    const std::size_t before = sound.recordedMono().size();
    const Timed after = timedCall("tick.wav");
    std::vector<std::int16_t> heard = sound.recordedMono();
    heard.erase(heard.begin(), heard.begin() + std::ptrdiff_t(std::min(before, heard.size())));
    const auto ms = [](Clock::duration d) { return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::printf("%s %s: during the stall %lld ms, stuck %lld ms, after %lld ms (%s)\n", name(server), stallCase.name,
                ms(during.blocked), ms(stuck.blocked), ms(after.blocked), after.heard ? "heard" : "silent");

    EXPECT_FALSE(during.heard);
    EXPECT_LT(during.blocked, cue.length() + 1s + kLoadSlack);
    EXPECT_FALSE(stuck.heard);
    EXPECT_LT(stuck.blocked, 500ms) << "an answer waited on a server known to be stuck";
    EXPECT_TRUE(after.heard);
    EXPECT_GE(after.blocked, cue.length());
    EXPECT_EQ(countCues(heard, cue.samples, lossesOn(server)), 1) << "the cue after the stall, in full";
}

INSTANTIATE_TEST_SUITE_P(OnServer, Stall, testing::Combine(testing::ValuesIn(kServers), testing::Values(
    StallCase{"pause_then_resume", &PrivateSoundServer::pause, &PrivateSoundServer::resume},
    StallCase{"pause_then_fresh_server", &PrivateSoundServer::pause, &PrivateSoundServer::restart},
    StallCase{"kill_then_fresh_server", &PrivateSoundServer::kill, &PrivateSoundServer::restart})),
    [](const auto &info) { return serverName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

INSTANTIATE_TEST_SUITE_P(, OnServer, testing::ValuesIn(kServers),
                         [](const auto &info) { return serverName(info.param); });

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
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        const Timed call = timedCall("tick.wav");
        EXPECT_FALSE(call.heard);
        EXPECT_LT(call.blocked, cue.length()) << "call " << i;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "ALSA's complaints reach the user's terminal";
}

INSTANTIATE_TEST_SUITE_P(Silent, NoDevice, testing::Values(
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
