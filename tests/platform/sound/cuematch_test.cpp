// The sound tests' judge of a recording: it lets by the cycles a loaded graph loses, and
// nothing that a player at fault would produce (a cue cut short, repeated, missing more
// than a few cycles, resampled or at another level).
#include "cuematch.h"
#include "testsounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// Returns a reference to one function-local static, built on first use. part() relies on that: it
// takes its two iterators from two separate calls, which must point into the same vector.
const Samples &cue()
{
    static const Samples samples = testSignal(1.0).samples;
    return samples;
}

// The parentheses pick the constructor for n zeros; braces would ask for a list of two elements.
Samples silence(std::size_t n) { return Samples(n, 0); }

// Half-open range of the cue's samples: part(0, 47872) holds samples 0 to 47871. Nothing checks
// the bounds, so `to` must not pass the cue's 48000 samples.
Samples part(std::size_t from, std::size_t to)
{
    return {cue().begin() + std::ptrdiff_t(from), cue().begin() + std::ptrdiff_t(to)};
}

Samples joined(std::initializer_list<Samples> parts)
{
    Samples all;
    for (const Samples &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One row of the table below. `make` is a function so that the samples are built when its test
// runs, not while the table is being registered.
struct Recording
{
    const char *name;
    std::function<Samples()> make;
    // Zero means that silence alone was heard; nullopt means that the recording must be refused.
    std::optional<int> cues; // what countCues must say
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Recording; without it a failure would print the object's raw bytes.
void PrintTo(const Recording &r, std::ostream *os) { *os << r.name; }

class Counted : public testing::TestWithParam<Recording> {};

TEST_P(Counted, AsTheServerPlayedThem)
{
    // Leaves out the third argument, so the whole table is judged by Losses::AFewCycles.
    EXPECT_EQ(countCues(GetParam().make(), cue()), GetParam().cues);
}

// The cue is 187 cycles and a half: 187 * 256 = 47872, which is why the rows that lose the last
// cycle cut there and lose 128 samples.
constexpr std::size_t kCycle = 256;

// A row whose next part resumes after the gap has lost samples; one that resumes where it stopped
// is merely late, so its recording grows by 256. The refused gaps of 6000 and 5880 samples exceed
// a tenth of the cue, 4800. The names become test names through the lambda at the end, so they
// must be unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CueMatch, Counted, testing::Values(
    Recording{"whole_after_silence", [] { return joined({silence(3000), cue(), silence(500)}); }, 1},
    Recording{"two_back_to_back", [] { return joined({silence(10), cue(), cue()}); }, 2},
    Recording{"nothing", [] { return silence(9000); }, 0},
    Recording{"first_cycles_lost", [] { return joined({silence(700), part(2 * kCycle, 48000)}); }, 1},
    Recording{"cycle_lost_in_place", [] { return joined({part(0, 10000), silence(kCycle), part(10000 + kCycle, 48000)}); }, 1},
    Recording{"cycle_late", [] { return joined({part(0, 10000), silence(kCycle), part(10000, 48000)}); }, 1},
    Recording{"cycle_lost_then_one_late", [] {
        // Two cycles of silence for one lost: the first stands in for samples 10000 to 10255, the
        // second delays what follows.
        return joined({part(0, 10000), silence(2 * kCycle), part(10000 + kCycle, 48000)});
    }, 1},
    Recording{"several_cycles_lost", [] {
        // Four cycles are lost, 1024 samples in all, and the double silence after 14848 also makes
        // the rest a cycle late.
        return joined({part(0, 2816), silence(kCycle), part(3072, 14848), silence(2 * kCycle), part(15104, 15872),
                       silence(kCycle), part(16128, 19456), silence(kCycle), part(19712, 48000)});
    }, 1},
    Recording{"last_cycle_lost_before_the_next", [] {
        // The silence is as long as what was lost, so the second cue still begins at sample 48000.
        return joined({part(0, 48000 - kCycle), silence(kCycle), cue()});
    }, 2},
    Recording{"begun_too_far_in", [] { return joined({silence(700), part(6000, 48000)}); }, std::nullopt},
    Recording{"last_cycle_lost_at_the_end", [] { return joined({part(0, 47872), silence(5000)}); }, 1},
    Recording{"last_cycle_lost_before_a_pause_and_the_next", [] {
        return joined({part(0, 47872), silence(6000), cue(), silence(700)});
    }, 2},
    Recording{"last_cycle_late", [] { return joined({part(0, 47744), silence(kCycle), part(47744, 48000)}); }, 1},
    Recording{"cut_short_before_a_pause_and_the_next", [] { return joined({part(0, 47000), silence(1500), cue()}); },
              std::nullopt},
    Recording{"cut_short", [] { return joined({part(0, 30000), silence(20000)}); }, std::nullopt},
    Recording{"cut_short_by_more_than_two_cycles", [] {
        // Keeps 47487 samples: 513 are lost, one more than the two cycles allowed at the end.
        return joined({part(0, 48000 - 2 * kCycle - 1), silence(5000)});
    }, std::nullopt},
    Recording{"too_much_silence", [] { return joined({part(0, 10000), silence(6000), part(16000, 48000)}); }, std::nullopt},
    Recording{"cycle_missing", [] { return joined({part(0, 5120), part(5120 + kCycle, 48000)}); }, 1},
    Recording{"cut_short_as_the_recording_ends", [] { return part(0, 30000); }, std::nullopt},
    Recording{"too_much_missing", [] { return joined({part(0, 5120), part(11000, 48000)}); }, std::nullopt},
    Recording{"block_repeated", [] { return joined({part(0, 20000), part(10000, 48000)}); }, std::nullopt},
    Recording{"at_another_rate", [] { return testSignal(1.0, 44100).samples; }, std::nullopt},
    Recording{"at_half_level", [] {
        // A copy, since the cue is shared by the other tests.
        Samples quieter = cue();
        for (std::int16_t &s : quieter)
            s = std::int16_t(s / 2);
        return quieter;
    }, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Where the server held the whole cue from the start, a recording may lose up to a
// quarter of it, its end included; two cues that overlap, or one cut short by more, are
// still not heard.
TEST(CueMatch, AQuarterLostIsLetByOnlyWhereAskedFor)
{
    const std::size_t n = cue().size();
    // The end loses 3000 samples, well past two cycles (512) but under a quarter (12000). The
    // silence covers those 3000 and adds a pause of 500, and the same recording is then judged
    // under both limits.
    const Samples endLost = joined({part(0, n - 3000), silence(3000 + 500), cue(), silence(500)});
    EXPECT_EQ(countCues(endLost, cue(), Losses::AQuarter), 2);
    EXPECT_EQ(countCues(endLost, cue()), std::nullopt);
    const Samples middleLost = joined({part(0, 4000), silence(4000), part(8000, n), silence(500)});
    EXPECT_EQ(countCues(middleLost, cue(), Losses::AQuarter), 1);
    const Samples halfLost = joined({part(0, n / 2), silence(n / 2 + 500)});
    EXPECT_EQ(countCues(halfLost, cue(), Losses::AQuarter), std::nullopt);
    // The next cue starts 256 samples before the first one ends: its first 256 are added onto that
    // end, and the rest goes in at n, ahead of the closing silence.
    Samples overlapped = joined({cue(), silence(500)});
    const Samples next = cue();
    for (std::size_t i = 0; i < 256; ++i)
        overlapped[n - 256 + i] = std::int16_t(overlapped[n - 256 + i] + next[i]);
    overlapped.insert(overlapped.begin() + std::ptrdiff_t(n), next.begin() + 256, next.end());
    EXPECT_EQ(countCues(overlapped, cue(), Losses::AQuarter), std::nullopt) << "the next cue over the last one's end";
}

// A tick, 2160 frames: PipeWire 0.3's pulse server drops what of it falls in its last
// cycle, 112 frames, and that is let by; the tick cut at half, or with two fifths of it
// lost, is not heard.
TEST(CueMatch, ATickLosesItsLastCycleOnlyOnPipeWire)
{
    const Samples tick = testSignal(0.045).samples;
    // Pads with zeros to 4160 samples whatever was kept, so a tick joined after it starts at the
    // same place.
    const auto cutTo = [&](std::size_t kept) {
        Samples heard(tick.begin(), tick.begin() + std::ptrdiff_t(kept));
        heard.resize(tick.size() + 2000, 0);
        return heard;
    };
    // Stops the test here if the length differs, because the cut points below are worked out for
    // 2160 and the iterators could pass the end of a shorter tick.
    ASSERT_EQ(tick.size(), 2160u);
    EXPECT_EQ(countCues(cutTo(2048), tick, Losses::AQuarter), 1);
    EXPECT_EQ(countCues(joined({cutTo(2048), tick}), tick, Losses::AQuarter), 2);
    // 2160 - 1296 = 864 frames lost, above the 540 that a quarter allows.
    EXPECT_EQ(countCues(cutTo(1296), tick, Losses::AQuarter), std::nullopt) << "two fifths lost";
    EXPECT_EQ(countCues(cutTo(1080), tick, Losses::AQuarter), std::nullopt) << "cut at half";
    // The limit has to hold for a loss at the front as well as at the end.
    const Samples firstHalfLost = joined({silence(1080), Samples(tick.begin() + 1080, tick.end()), silence(500)});
    EXPECT_EQ(countCues(firstHalfLost, tick, Losses::AQuarter), std::nullopt) << "its first half lost";
}

TEST(CueMatch, StartOfACueThenSilenceAndNothingAfter)
{
    // A quarter of the cue is enough to count as its start, where countCues would refuse it as cut
    // short.
    EXPECT_TRUE(startOfCue(joined({silence(100), part(0, 12000), silence(9000)}), cue()));
    EXPECT_TRUE(startOfCue(joined({part(0, 5000), silence(kCycle), part(5000 + kCycle, 12000), silence(100)}), cue()));
    EXPECT_FALSE(startOfCue(joined({part(0, 12000), silence(9000), part(0, 500)}), cue())) << "played again later";
    EXPECT_FALSE(startOfCue(silence(9000), cue()));
}

// Interleaves the channels, left first. The length comes from `left`, so `right` must be at least
// as long.
Samples stereo(const Samples &left, const Samples &right)
{
    Samples both;
    for (std::size_t i = 0; i < left.size(); ++i) {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    return both;
}

TEST(CueMatch, OneChannelOfARecording)
{
    const Samples played = part(0, 4000);
    EXPECT_EQ(monoOf(stereo(played, played)), played);

    // Frames 1000 to 1255 fall silent on one side; the result must be the full samples whichever
    // side lost them.
    Samples lostCycle = played;
    std::fill(lostCycle.begin() + 1000, lostCycle.begin() + 1000 + kCycle, 0);
    EXPECT_EQ(monoOf(stereo(played, lostCycle)), played) << "a cycle lost on one channel";
    EXPECT_EQ(monoOf(stereo(lostCycle, played)), played);

    const Samples later = joined({silence(500), played});
    const Samples both = stereo(later, later);
    // Without its first sample the recording opens on the right half of frame 0. Reading in step
    // again drops that half frame, so the result starts at frame 1.
    EXPECT_EQ(monoOf(Samples(both.begin() + 1, both.end())), Samples(later.begin() + 1, later.end()))
        << "a recorder a sample out of step";

    // Frames 1000 to 1255 of the right channel hold what belongs 256 later, then the channels
    // agree again; the left's samples are expected.
    Samples ahead = played;
    std::copy(played.begin() + 1000 + kCycle, played.begin() + 1000 + 2 * kCycle, ahead.begin() + 1000);
    EXPECT_EQ(monoOf(stereo(played, ahead)), played) << "one channel a cycle ahead for a cycle";

    EXPECT_THROW(monoOf(stereo(played, silence(played.size()))), std::runtime_error) << "one channel silent throughout";
    // A difference of a single level counts: it lasts 768 frames, past the two cycles (512) that
    // monoOf lets by.
    Samples other = played;
    for (std::size_t i = 1000; i < 1000 + 3 * kCycle; ++i)
        other[i] = std::int16_t(other[i] + 1);
    EXPECT_THROW(monoOf(stereo(played, other)), std::runtime_error) << "channels that play different samples";
}

} // namespace
