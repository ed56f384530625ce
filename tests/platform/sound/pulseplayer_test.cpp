// The sound server's player on its own, against a private server of each kind: an answer
// made while the connection is still being made, a change of the cue's format, a sink
// that plays at a sound card's pace, one that rewinds, another program's music, the
// desktop's event-sound volume, a server that stalls mid-cue, the player's own loop held
// up; and, with no server at all, the answers that go to ALSA instead.
#include "eventsounds.h"
#include "hangupproxy.h"
#include "privatesound.h"
#include "pulseloop.h"
#include "pulseplayer.h"
#include "sndplaysound.h"
#include "testsounds.h"

#include <gtest/gtest.h>
#include <pulse/mainloop-api.h>
#include <sndfile.h>

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#define SKIP_WITHOUT_SERVER(server)                                                                                    \
    do {                                                                                                               \
        if (const std::optional<std::string> why = unavailable(server))                                                \
            GTEST_SKIP() << *why;                                                                                      \
    } while (false)

StreamIdentity identity() { return {"Quibrelle", "io.github.quibrelle.Quibrelle", "Quibrelle answer cue"}; }

std::string serverName(SoundServer server) { return name(server); }

const SoundServer kServers[] = {SoundServer::PulseAudio, SoundServer::PipeWire};

// Waits, with room for a loaded machine, until the server lists `wanted` streams; returns
// how many it listed last.
std::size_t streamsListed(const PrivateSoundServer &sound, std::size_t wanted)
{
    std::size_t listed = 0;
    for (int i = 0; i < 100; ++i) {
        listed = sound.sinkInputs().properties.size();
        if (listed == wanted)
            break;
        std::this_thread::sleep_for(50ms);
    }
    return listed;
}

std::size_t loudSamples(const std::vector<std::int16_t> &samples, std::size_t from = 0)
{
    return std::size_t(std::count_if(samples.begin() + std::ptrdiff_t(std::min(from, samples.size())), samples.end(),
                                     [](std::int16_t s) { return s != 0; }));
}

int peak(const std::vector<std::int16_t> &samples, std::size_t from = 0)
{
    int highest = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        highest = std::max(highest, std::abs(int(samples[i])));
    return highest;
}

// A sink that takes samples at a sound card's pace: the server's pipe sink, emptied by
// a thread that takes 10 ms worth every 10 ms, as a device would. The pipe holds about a
// third of a second, so the sink reports a latency like a Bluetooth or HDMI sink's.
class RealTimePipeSink
{
public:
    static constexpr int kRate = 48000;

    explicit RealTimePipeSink(const fs::path &dir) : fifo_(dir / "pipe-sink")
    {
        const std::string load = "LC_ALL=C pactl load-module module-pipe-sink file=" + fifo_.string()
            + " sink_name=pipe rate=48000 channels=2 format=s16le >/dev/null 2>&1 && LC_ALL=C pactl set-default-sink pipe";
        if (std::system(load.c_str()) != 0)
            return;
        for (int i = 0; i < 100 && fd_ < 0; ++i) {
            fd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd_ < 0)
                std::this_thread::sleep_for(20ms);
        }
        if (fd_ >= 0)
            reader_ = std::thread([this] { read(); });
    }
    ~RealTimePipeSink()
    {
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool running() const { return fd_ >= 0; }
    std::size_t framesTaken() const { return taken_; }
    std::vector<std::int16_t> takenMono() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::int16_t> mono(stereo_.size() / 2);
        for (std::size_t i = 0; i < mono.size(); ++i)
            mono[i] = stereo_[2 * i];
        return mono;
    }

private:
    void read()
    {
        // Ten milliseconds a step, and never more: a card that falls behind does not catch up.
        constexpr std::size_t step = kRate / 100;
        std::vector<std::int16_t> block(step * 2);
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            next += 10ms;
            std::this_thread::sleep_until(next);
            const ssize_t got = ::read(fd_, block.data(), block.size() * sizeof(std::int16_t));
            if (got <= 0)
                continue;
            const std::size_t frames = std::size_t(got) / 4; // the sink writes whole frames
            {
                std::lock_guard lock(mutex_);
                stereo_.insert(stereo_.end(), block.begin(), block.begin() + std::ptrdiff_t(frames * 2));
            }
            taken_ += frames;
        }
    }

    fs::path fifo_;
    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> taken_{0};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> stereo_;
};

class Player : public testing::TestWithParam<SoundServer> {};

// The program prepares the cue while its window maps; a person who answers before the
// connection is up hears the cue all the same.
TEST_P(Player, AnswerWhileTheConnectionIsBeingMadeIsHeard)
{
    SKIP_WITHOUT_SERVER(GetParam());
    PrivateSoundServer sound(GetParam());
    const Pcm cue = testSignal(0.2);
    PulsePlayer player(identity());
    player.prepare(cue);
    EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard);
    EXPECT_EQ(countCues(sound.recordedMono(), cue.samples, lossesOn(GetParam())), 1);
}

class PipeSink : public testing::TestWithParam<std::tuple<SoundServer, bool>> {};

// The sink plays at a card's pace, a third of a second behind what the server has
// taken, as a Bluetooth speaker does, with nothing else playing or beside another
// program's stream: the answer returns once the cue has come out of it, and not a
// sink's length of silence later.
TEST_P(PipeSink, AnswerEndsAsTheCueComesOut)
{
    const auto &[server, busy] = GetParam();
    SKIP_WITHOUT_SERVER(server);
    PrivateSoundServer sound(server);
    ScratchDir dir;
    RealTimePipeSink sink(dir.path());
    ASSERT_TRUE(sink.running()) << "no pipe sink";
    std::optional<MusicPlaying> music;
    if (busy) {
        music.emplace();
        ASSERT_TRUE(music->playing()) << "no music";
    }
    std::this_thread::sleep_for(1s); // the pipe fills, as a device's buffer does
    const Pcm cue = testSignal(0.4);
    PulsePlayer player(identity());
    ASSERT_EQ(player.play(cue), PulsePlayer::Result::Heard);
    const auto takenAtReturn = std::ptrdiff_t(sink.framesTaken());
    std::this_thread::sleep_for(1500ms); // the rest of the pipe played out
    const std::vector<std::int16_t> taken = sink.takenMono();
    // The music is far quieter than any sample of the cue's.
    const auto last = std::find_if(taken.rbegin(), taken.rend(),
                                   [](std::int16_t s) { return std::abs(int(s)) > 4 * MusicPlaying::kAmplitude; });
    const auto cueEnd = std::ptrdiff_t(taken.rend() - last);
    std::printf("%s%s: the answer returned %td frames after the cue came out of the sink\n", name(server),
                busy ? " beside music" : "", takenAtReturn - cueEnd);
    if (!busy) {
        EXPECT_EQ(countCues(taken, cue.samples, lossesOn(server)), 1);
    }
    // A tenth of a second of room for the reader's own steps; waiting while the cue
    // plays on leaves most of it, and waiting out the sink's silence a third of a second.
    EXPECT_LT(cueEnd - takenAtReturn, RealTimePipeSink::kRate / 10) << "the answer returned while the cue played on";
    EXPECT_LT(takenAtReturn - cueEnd, RealTimePipeSink::kRate / 5) << "the answer waited out the sink's silence";
}

INSTANTIATE_TEST_SUITE_P(OnServer, PipeSink, testing::Combine(testing::ValuesIn(kServers), testing::Bool()),
    [](const auto &info) {
        return serverName(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_busy" : "_idle");
    });

struct CardCase
{
    const char *name;
    double seconds; // the cue's
    bool music;     // another program plays, with a second's buffer
};

void PrintTo(const CardCase &c, std::ostream *os) { *os << c.name; }

class CardLikeSink : public testing::TestWithParam<std::tuple<SoundServer, CardCase>> {};

// How many samples stand out of another program's quiet music.
std::size_t aboveTheMusic(const std::vector<std::int16_t> &samples)
{
    return std::size_t(std::count_if(samples.begin(), samples.end(),
                                     [](std::int16_t s) { return std::abs(int(s)) > 4 * MusicPlaying::kAmplitude; }));
}

// On a card's sink the server is done with a cue long after it has been heard: on
// PulseAudio's, which rewinds and holds up to a second when nothing asks it for less; on
// PipeWire's, which plays a period at a time. Each answer ends with its cue, not with
// the server's bookkeeping, and on PipeWire the cue was heard, whole and once. (The
// monitor of PulseAudio's rewinding null sink, recorded at a second's latency, misses
// what a rewind mixed in: a cue heard may never reach it.) The margin is long, so that
// waiting for the server shows rather than being cut short.
TEST_P(CardLikeSink, AnswerEndsWithTheCue)
{
    const auto &[server, card] = GetParam();
    SKIP_WITHOUT_SERVER(server);
    PrivateSoundServer sound(server, NullSink::CardLike);
    std::optional<MusicPlaying> music;
    if (card.music) {
        music.emplace();
        ASSERT_TRUE(music->playing()) << "no music";
    }
    const Pcm cue = testSignal(card.seconds);
    PulsePlayer player(identity(), 3s);
    player.prepare(cue);
    const bool recorded = server == SoundServer::PipeWire;
    for (int i = 0; i < 3; ++i) {
        const std::size_t before = recorded ? sound.recordedMono().size() : 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "answer " << i;
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%s %s: answer %d took %lld ms\n", name(server), card.name, i,
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        EXPECT_GE(took, cue.length()) << "answer " << i;
        EXPECT_LT(took, cue.length() + 600ms) << "answer " << i << " waited for the server to be done with it";
        if (!recorded)
            continue;
        std::vector<std::int16_t> heard = sound.recordedMono();
        heard.erase(heard.begin(), heard.begin() + std::ptrdiff_t(std::min(before, heard.size())));
        if (!card.music) {
            EXPECT_EQ(countCues(heard, cue.samples, lossesOn(server)), 1) << "answer " << i;
            continue;
        }
        // Mixed with the music, the cue's samples are no longer its own, but as many of
        // them stand out of it, but for the quarter the recording may lose.
        const double share = double(aboveTheMusic(heard)) / double(aboveTheMusic(cue.samples));
        std::printf("  %.3f of the cue's samples above the music heard\n", share);
        EXPECT_GT(share, 0.75) << "answer " << i << ": too little of the cue heard";
        EXPECT_LT(share, 1.2) << "answer " << i << ": more than the cue heard";
    }
}

INSTANTIATE_TEST_SUITE_P(OnServer, CardLikeSink, testing::Combine(testing::ValuesIn(kServers), testing::Values(
    CardCase{"tick", 0.045, false},
    CardCase{"one_second", 1.0, false},
    CardCase{"tick_beside_music", 0.045, true},
    CardCase{"one_second_beside_music", 1.0, true})),
    [](const auto &info) { return serverName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

struct FilterCase
{
    const char *name;
    const char *load; // the module and its arguments, over the card-like sink, named last
};

void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

class OverTheSink : public testing::TestWithParam<std::tuple<SoundServer, FilterCase>> {};

// A desktop's default sink is often one made over the card's: an equaliser or a remap,
// or the "simultaneous output" over it, the card's sink holding up to a second as nothing
// asks it for less. Every answer is heard, and each ends with its cue rather than waiting
// for what the sinks below hold.
TEST_P(OverTheSink, EveryAnswerIsHeard)
{
    const auto &[server, filter] = GetParam();
    SKIP_WITHOUT_SERVER(server);
    PrivateSoundServer sound(server, NullSink::CardLike);
    const std::string load = std::string("LC_ALL=C pactl load-module ") + filter.load + sound.sink()
        + " >/dev/null 2>&1 && LC_ALL=C pactl set-default-sink over";
    if (std::system(load.c_str()) != 0)
        GTEST_SKIP() << "this server has no " << filter.name;
    std::this_thread::sleep_for(500ms);
    const Pcm cue = testSignal(0.1);
    PulsePlayer player(identity(), 3s);
    player.prepare(cue);
    // The server's word that it played each cue, and the time each answer took: this
    // server's recorder, a second behind, is not read.
    for (int i = 0; i < 4; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "answer " << i;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, cue.length()) << "answer " << i;
        EXPECT_LT(took, cue.length() + 600ms) << "answer " << i << " waited for the sinks below";
        std::this_thread::sleep_for(300ms);
    }
}

INSTANTIATE_TEST_SUITE_P(OnServer, OverTheSink, testing::Combine(testing::ValuesIn(kServers), testing::Values(
    FilterCase{"remap_sink", "module-remap-sink sink_name=over master="},
    FilterCase{"virtual_sink", "module-virtual-sink sink_name=over master="},
    FilterCase{"combine_sink", "module-combine-sink sink_name=over slaves="})),
    [](const auto &info) { return serverName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

struct StallCase
{
    const char *name;
    std::chrono::milliseconds intoTheAnswer; // when the server stops; negative: before it
    // What may still be heard, on PipeWire and on PulseAudio: what the server plays
    // before it reads that the cue was withdrawn.
    double lateSeconds[2];
};

void PrintTo(const StallCase &c, std::ostream *os) { *os << c.name; }

class Stall : public testing::TestWithParam<std::tuple<SoundServer, StallCase>> {};

// The server stops answering for two seconds, mid-cue or just before an answer: the
// answer gives up on its cue, and the server, once it wakes, plays none of it. (Before
// the answer, the cue's stream was already made and the cue would sit queued for it.)
TEST_P(Stall, CueGivenUpOnIsNotPlayedWhenTheServerWakes)
{
    const auto &[server, stall] = GetParam();
    SKIP_WITHOUT_SERVER(server);
    PrivateSoundServer sound(server);
    const Pcm cue = testSignal(1.0);
    PulsePlayer player(identity(), 500ms);
    ASSERT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "not heard before the stall";
    // That cue's last cycles reach the recording once the sink has gone on a while: before
    // the stall, so that they are not counted as played late.
    sound.recordedMono();
    const bool before = stall.intoTheAnswer < 0ms;
    std::promise<void> paused;
    std::future<void> pausedNow = paused.get_future();
    const auto stopped = std::chrono::steady_clock::now() + (before ? 0ms : stall.intoTheAnswer);
    std::thread stopper([&] {
        std::this_thread::sleep_until(stopped);
        sound.pause();
        paused.set_value();
        std::this_thread::sleep_until(stopped + 2s);
        sound.resumeRecorded();
    });
    if (before) { // the answer comes a while after the server stopped
        pausedNow.wait();
        std::this_thread::sleep_for(-stall.intoTheAnswer);
    }
    const PulsePlayer::Result during = player.play(cue);
    // The server is still stopped: what is recorded so far was played before the stall.
    const std::size_t gaveUpAt = sound.recordedStereo().size();
    stopper.join();
    std::this_thread::sleep_for(1s);
    const std::size_t late = loudSamples(sound.recordedStereo(), gaveUpAt) / 2;
    std::printf("%s %s: %zu frames of the abandoned cue recorded after the answer gave up on it\n", name(server),
                stall.name, late);
    EXPECT_EQ(during, PulsePlayer::Result::NotHeard);
    EXPECT_LE(late, std::size_t(stall.lateSeconds[server == SoundServer::PulseAudio] * cue.rate)) << "the abandoned cue was played once the server woke";
    EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "not heard after the stall";
}

INSTANTIATE_TEST_SUITE_P(OnServer, Stall, testing::Combine(testing::ValuesIn(kServers), testing::Values(
    // Mid-cue, the server may play on when it wakes, before it reads that the cue was
    // withdrawn: PipeWire's pulse server a few cycles of it (up to 400 ms under three
    // suites at once), less than the rest of the cue, 0.7 s, so a cue never withdrawn is
    // heard to its end. PulseAudio's null sink first renders all the time it was stopped
    // at once, which a card, stopped, does not: where its render thread wakes before the
    // thread that reads the withdrawal (on a loaded machine), that is the whole rest of the
    // cue, withdrawn or not, and only the answer's bound and the next cue are checked there.
    StallCase{"stopped_mid_cue", 300ms, {0.55, 0.75}},
    // Before the answer: the request to play it waits in the server's socket, and on
    // waking PipeWire's pulse server reads the withdrawal before its graph plays it.
    // PulseAudio makes the cue's stream first, and its null sink may render the whole
    // time it was stopped at once, the cue with it, before the withdrawal is read.
    StallCase{"stopped_before_the_answer", -100ms, {0.0, 1.05}})),
    [](const auto &info) { return serverName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

struct LevelCase
{
    const char *name;
    double volume;
    bool muted;
    double atMost; // of the cue's own peak
};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << c.name; }

class EventLevel : public testing::TestWithParam<std::tuple<SoundServer, LevelCase>> {};

// The desktop's "System Sounds" slider moved between two answers reaches the very next cue.
TEST_P(EventLevel, ReachesTheNextCue)
{
    const auto &[server, level] = GetParam();
    SKIP_WITHOUT_SERVER(server);
    PrivateSoundServer sound(server);
    const Pcm cue = testSignal(0.3);
    PulsePlayer player(identity());
    ASSERT_EQ(player.play(cue), PulsePlayer::Result::Heard);
    const std::optional<std::string> refused = setEventSounds(level.volume, level.muted);
    ASSERT_FALSE(refused) << *refused;
    std::this_thread::sleep_for(500ms); // a person's next answer comes later still
    const std::size_t before = sound.recordedMono().size();
    EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "the server did not play the cue";
    const std::vector<std::int16_t> recorded = sound.recordedMono();
    std::printf("%s %s: first cue after the change peaks at %d, the cue itself at %d\n", name(server), level.name,
                peak(recorded, before), peak(cue.samples));
    EXPECT_LE(peak(recorded, before), int(level.atMost * peak(cue.samples))) << "the cue kept the old level";
    if (!level.muted) {
        EXPECT_GT(peak(recorded, before), 0) << "nothing was played";
    }
    // The slider back up: the next cue is heard in full, so the row above saw a cue played.
    ASSERT_FALSE(setEventSounds(1.0, false));
    std::this_thread::sleep_for(500ms);
    const std::size_t restored = sound.recordedMono().size();
    EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard);
    std::vector<std::int16_t> after = sound.recordedMono();
    after.erase(after.begin(), after.begin() + std::ptrdiff_t(std::min(restored, after.size())));
    EXPECT_EQ(countCues(after, cue.samples, lossesOn(server)), 1) << "the cue at full level";
}

INSTANTIATE_TEST_SUITE_P(OnServer, EventLevel, testing::Combine(testing::ValuesIn(kServers), testing::Values(
    LevelCase{"muted", 1.0, true, 0.0},
    // The slider's 10 % is a thousandth of the amplitude (the volume scale is cubic).
    LevelCase{"ten_percent", 0.1, false, 0.05})),
    [](const auto &info) { return serverName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

struct FormatCase
{
    const char *name;
    bool cachedFirst;   // the first format's cue is in the server's cache before the format changes
    bool preparedAgain; // prepared for the new format too, before playing it
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class FormatChange : public testing::TestWithParam<std::tuple<SoundServer, FormatCase>> {};

// A cue of another rate and channel count plays at its own pace, and the mixer lists
// nothing of the program's between answers, nor once the player is gone.
TEST_P(FormatChange, PlaysAtItsOwnRateAndLeavesNoStream)
{
    const auto &[server, change] = GetParam();
    SKIP_WITHOUT_SERVER(server);
    PrivateSoundServer sound(server);
    const Pcm first = testSignal(0.3, 48000, 2);
    const Pcm cue = testSignal(0.5, 8000, 1);
    {
        PulsePlayer player(identity());
        player.prepare(first);
        if (change.cachedFirst) {
            ASSERT_EQ(player.play(first), PulsePlayer::Result::Heard);
        }
        if (change.preparedAgain)
            player.prepare(cue);
        // Both channels: the first cue's differ.
        const std::size_t before = sound.recordedStereo().size();
        EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard);
        EXPECT_EQ(streamsListed(sound, 0), 0u) << "between answers: " << sound.sinkInputs().said;
        EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard);
        // Each cue lasts half a second at the recorder's 48 kHz; played at the wrong rate
        // it would be over six times as fast.
        std::this_thread::sleep_for(500ms); // the recorder trails the sink
        const double heard = double(loudSamples(sound.recordedStereo(), before)) / 2 / 48000.0;
        EXPECT_GT(heard, 2 * 0.5 * 0.8) << "seconds of cue heard";
        EXPECT_LT(heard, 2 * 0.5 * 1.2) << "seconds of cue heard";
    }
    EXPECT_EQ(streamsListed(sound, 0), 0u) << sound.sinkInputs().said;
}

INSTANTIATE_TEST_SUITE_P(OnServer, FormatChange, testing::Combine(testing::ValuesIn(kServers), testing::Values(
    FormatCase{"prepared_again_once_the_first_is_cached", true, true},
    // The first format's upload is still on its way when the other cue is played.
    FormatCase{"played_at_once", false, false})),
    [](const auto &info) { return serverName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

// The player's own loop held up for a second and a half mid-cue, as swapping or a
// debugger can: the answer ends at its deadline, whatever the loop's callbacks do once
// they run, and the next answer is heard.
TEST_P(Player, ALoopHeldUpMidCueCostsOneAnswer)
{
    SKIP_WITHOUT_SERVER(GetParam());
    PrivateSoundServer sound(GetParam());
    const Pcm cue = testSignal(0.3);
    auto loop = std::make_shared<PulseLoop>();
    ASSERT_TRUE(loop->started());
    {
        PulsePlayer player(identity(), 500ms, loop);
        ASSERT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "not heard before the hold";
        std::thread holder([&] {
            std::this_thread::sleep_for(50ms);
            ASSERT_TRUE(loop->lock(std::chrono::steady_clock::now() + 60s));
            pa_mainloop_api_once(loop->api(), [](pa_mainloop_api *, void *) { std::this_thread::sleep_for(1500ms); },
                                 nullptr);
            loop->unlock();
        });
        const auto start = std::chrono::steady_clock::now();
        const PulsePlayer::Result held = player.play(cue);
        const auto took = std::chrono::steady_clock::now() - start;
        holder.join();
        EXPECT_LT(took, cue.length() + 500ms + kLoadSlack) << "the answer waited on the held loop";
        std::this_thread::sleep_for(1500ms); // the hold ends, and the loop's callbacks run
        const std::size_t before = sound.recordedMono().size();
        EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "after the hold (during it: " << int(held) << ")";
        std::vector<std::int16_t> after = sound.recordedMono();
        after.erase(after.begin(), after.begin() + std::ptrdiff_t(std::min(before, after.size())));
        EXPECT_EQ(countCues(after, cue.samples, lossesOn(GetParam())), 1) << "the cue after the hold";
    }
    EXPECT_EQ(streamsListed(sound, 0), 0u) << sound.sinkInputs().said;
}

// Holds the player's loop, once it next runs, until `until`: the program stopped by the
// machine (swapping, a debugger) while a cue plays.
void holdLoopUntil(PulseLoop &loop, std::chrono::steady_clock::time_point until)
{
    ASSERT_TRUE(loop.lock(std::chrono::steady_clock::now() + 60s));
    auto *end = new std::chrono::steady_clock::time_point(until);
    pa_mainloop_api_once(
        loop.api(),
        [](pa_mainloop_api *, void *e) {
            auto *end = static_cast<std::chrono::steady_clock::time_point *>(e);
            std::this_thread::sleep_until(*end);
            delete end;
        },
        end);
    loop.unlock();
}

// The player's loop held up for three seconds just as an answer begins, so that its
// four-second cue starts only then and would play on well past the answer's deadline:
// the answer gives up at its deadline, and the cue stops there rather than playing to its
// end.
TEST_P(Player, ALongCueGivenUpAtItsDeadlineStops)
{
    SKIP_WITHOUT_SERVER(GetParam());
    PrivateSoundServer sound(GetParam());
    const Pcm cue = testSignal(4.0);
    auto loop = std::make_shared<PulseLoop>();
    ASSERT_TRUE(loop->started());
    PulsePlayer player(identity(), 500ms, loop);
    player.prepare(cue);
    ASSERT_TRUE(loop->lock(std::chrono::steady_clock::now() + 60s));
    pa_mainloop_api_once(loop->api(), [](pa_mainloop_api *, void *) { std::this_thread::sleep_for(3s); }, nullptr);
    loop->unlock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(player.play(cue), PulsePlayer::Result::NotHeard);
    EXPECT_LT(std::chrono::steady_clock::now() - start, cue.length() + 500ms + kLoadSlack) << "past the deadline";
    // Had it played on, the cue would still sound for a second and a half after this
    // second has gone.
    std::this_thread::sleep_for(500ms);
    const std::size_t from = sound.recordedMono().size();
    std::this_thread::sleep_for(1s);
    const std::vector<std::int16_t> recorded = sound.recordedMono();
    EXPECT_GT(recorded.size(), from) << "nothing recorded";
    EXPECT_EQ(loudSamples(recorded, from), 0u) << "the cue played on after the answer gave it up";
    EXPECT_EQ(streamsListed(sound, 0), 0u) << sound.sinkInputs().said;
}

// As above, with the loop held up again once the cue plays, across the answer's deadline:
// the answer gives up without the loop, and the next answer, once it has the loop, stops
// the cue, whatever it answers itself.
TEST_P(Player, ALongCueGivenUpWithoutTheLoopStopsAtTheNextAnswer)
{
    SKIP_WITHOUT_SERVER(GetParam());
    PrivateSoundServer sound(GetParam());
    const Pcm cue = testSignal(5.0);
    const Pcm next = testSignal(0.2);
    auto loop = std::make_shared<PulseLoop>();
    ASSERT_TRUE(loop->started());
    PulsePlayer player(identity(), 500ms, loop);
    player.prepare(cue);
    const auto hold = [&](std::chrono::steady_clock::time_point until) { holdLoopUntil(*loop, until); };
    // The cue starts at 3 s, and would end at 8 s; the answer's deadline is at 5.5 s.
    const auto start = std::chrono::steady_clock::now();
    hold(start + 3s);
    std::thread holder([&] {
        std::this_thread::sleep_until(start + 3300ms);
        hold(start + 6s);
    });
    EXPECT_EQ(player.play(cue), PulsePlayer::Result::NotHeard);
    player.play(next);
    holder.join();
    std::this_thread::sleep_for(200ms);
    const std::size_t from = sound.recordedMono().size();
    std::this_thread::sleep_for(1s);
    const std::vector<std::int16_t> recorded = sound.recordedMono();
    EXPECT_GT(recorded.size(), from) << "nothing recorded";
    EXPECT_EQ(loudSamples(recorded, from), 0u) << "the cue given up played on past the next answer";
}

// A long cue given up without the loop, which stops it only at the next answer: that
// answer, made once the loop runs again, is heard, and so is the one after it, with
// nothing else happening on the server in between. The late answer costs itself alone.
TEST_P(Player, ALongCueGivenUpWithoutTheLoopCostsThatAnswerAlone)
{
    SKIP_WITHOUT_SERVER(GetParam());
    PrivateSoundServer sound(GetParam());
    // Silent, so that what the recording shows after it is the next answers' cues alone.
    Pcm cue = testSignal(5.0);
    std::fill(cue.samples.begin(), cue.samples.end(), std::int16_t(0));
    const Pcm next = testSignal(0.2);
    auto loop = std::make_shared<PulseLoop>();
    ASSERT_TRUE(loop->started());
    PulsePlayer player(identity(), 500ms, loop);
    ASSERT_EQ(player.play(next), PulsePlayer::Result::Heard) << "not heard before the holds";
    player.prepare(cue);
    const auto hold = [&](std::chrono::steady_clock::time_point until) { holdLoopUntil(*loop, until); };
    // The long cue starts at 3 s and would sound until 8 s; its answer's deadline is at
    // 5.5 s, and the loop is held from 3.3 s to 6 s.
    const auto start = std::chrono::steady_clock::now();
    hold(start + 3s);
    std::thread holder([&] {
        std::this_thread::sleep_until(start + 3300ms);
        hold(start + 6s);
    });
    EXPECT_EQ(player.play(cue), PulsePlayer::Result::NotHeard);
    holder.join();
    std::this_thread::sleep_until(start + 6200ms); // the loop has run a while, the long cue still sounds
    for (int i = 0; i < 2; ++i) {
        const std::size_t before = sound.recordedMono().size();
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(player.play(next), PulsePlayer::Result::Heard) << "answer " << i << " after the late one";
        EXPECT_LT(std::chrono::steady_clock::now() - asked, next.length() + 500ms + kLoadSlack) << "answer " << i;
        std::this_thread::sleep_for(300ms); // what the recorder still has to take
        std::vector<std::int16_t> after = sound.recordedMono();
        after.erase(after.begin(), after.begin() + std::ptrdiff_t(std::min(before, after.size())));
        EXPECT_EQ(countCues(after, next.samples, lossesOn(GetParam())), 1) << "answer " << i << " after the late one";
    }
    EXPECT_EQ(streamsListed(sound, 0), 0u) << sound.sinkInputs().said;
}

// Someone takes the cue out of the server's cache between two answers: the next answer
// puts it back and is heard, and the one after it too.
TEST_P(Player, ACueTakenOutOfTheCacheIsPutBack)
{
    SKIP_WITHOUT_SERVER(GetParam());
    PrivateSoundServer sound(GetParam());
    const Pcm cue = testSignal(0.2);
    PulsePlayer player(identity());
    ASSERT_EQ(player.play(cue), PulsePlayer::Result::Heard);
    const std::string removeAll = "for s in $(LC_ALL=C pactl list short samples | cut -f2); do pactl remove-sample \"$s\"; done;"
                                  " test -z \"$(LC_ALL=C pactl list short samples)\"";
    ASSERT_EQ(std::system(removeAll.c_str()), 0) << "the cache was not emptied";
    for (int i = 0; i < 2; ++i) {
        const std::size_t before = sound.recordedMono().size();
        EXPECT_EQ(player.play(cue), PulsePlayer::Result::Heard) << "answer " << i;
        std::vector<std::int16_t> after = sound.recordedMono();
        after.erase(after.begin(), after.begin() + std::ptrdiff_t(std::min(before, after.size())));
        EXPECT_EQ(countCues(after, cue.samples, lossesOn(GetParam())), 1) << "answer " << i;
    }
}

std::size_t threadsOfThisProcess()
{
    std::size_t threads = 0;
    if (DIR *tasks = ::opendir("/proc/self/task")) {
        while (const dirent *task = ::readdir(tasks))
            threads += task->d_name[0] != '.';
        ::closedir(tasks);
    }
    return threads;
}

std::chrono::nanoseconds cpuOfThisProcess()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// A server that goes away just as it hands a client its shared-memory ring buffer, at
// every connection, on every route the sound call has: its own connection, which takes
// no shared memory, and ALSA's default device, whose plugin for the server takes it. Each
// answer ends within its bound, and afterwards the program spins no core and has no
// more threads than before.
TEST(PulseAudio, AServerThatHangsUpAtTheRingBufferLeavesNothingSpinning)
{
    SKIP_WITHOUT_SERVER(SoundServer::PulseAudio);
    PrivateSoundServer sound(SoundServer::PulseAudio);
    ScratchDir dir;
    HangUpProxy proxy(dir / "proxy", sound.socket());
    ASSERT_TRUE(proxy.listening());
    sound.routeClientsTo(dir / "proxy");
    const Pcm cue = testSignal(0.2);
    writeWav(dir / "cue.wav", cue, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string file = (dir / "cue.wav").string();
    sndPlaySoundA(file.c_str(), SND_SYNC);
    const std::size_t threads = threadsOfThisProcess();
    for (int i = 0; i < 4; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sndPlaySoundA(file.c_str(), SND_SYNC)) << "answer " << i;
        EXPECT_LT(std::chrono::steady_clock::now() - start, cue.length() + 1s + kLoadSlack) << "answer " << i;
        std::this_thread::sleep_for(300ms); // past the "no server" hold
    }
    EXPECT_GE(proxy.hungUp(), 4);
    const auto cpuBefore = cpuOfThisProcess();
    std::this_thread::sleep_for(1s);
    const auto cpu = cpuOfThisProcess() - cpuBefore;
    std::printf("after 4 answers: %lld ms of CPU in a second, %zu threads (%zu before)\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(cpu).count(), threadsOfThisProcess(), threads);
    EXPECT_LT(cpu, 300ms) << "CPU time used in a second with nothing to do";
    EXPECT_LE(threadsOfThisProcess(), threads) << "threads left behind";
}

INSTANTIATE_TEST_SUITE_P(, Player, testing::ValuesIn(kServers), [](const auto &info) { return serverName(info.param); });

// With no sound server, answers in quick succession, within the time the player keeps
// "no server" in mind, are each played through ALSA.
TEST(NoServer, QuickAnswersArePlayedThroughAlsa)
{
    ScratchDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    {
        CapturedDevice device; // written afresh by each answer
        for (int i = 0; i < 4; ++i) {
            // A cue of its own for each answer, so that one not played shows.
            const Pcm cue = testSignal(0.02 + 0.005 * i);
            const std::string file = "answer" + std::to_string(i) + ".wav";
            writeWav(dir.path() / file, cue, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            EXPECT_TRUE(sndPlaySoundA(file.c_str(), SND_SYNC)) << "answer " << i;
            EXPECT_EQ(device.captured(), cue.samples) << "answer " << i;
        }
    }
    fs::current_path(previous);
}

} // namespace
