#include "cuematch.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// One cycle of PipeWire's graph, in frames.
constexpr std::size_t kCycle = 256;

// The most frames one channel may be silent while the other plays: two graph cycles.
constexpr std::size_t kMostOneSided = 2 * kCycle;

// How much of a cue may be lost or late in all, as silence or missing, as long as the rest
// of it is there in order, and how much of its end: by default a tenth of it, a thousand
// samples at least, and its last two cycles; or a quarter of it, its end included.
struct Bound
{
    std::ptrdiff_t lost;
    std::ptrdiff_t last;
};

Bound boundFor(const std::vector<std::int16_t> &cue, Losses losses)
{
    if (losses == Losses::AQuarter)
        return {std::ptrdiff_t(cue.size() / 4), std::ptrdiff_t(cue.size() / 4)};
    return {std::max<std::ptrdiff_t>(1024, std::ptrdiff_t(cue.size() / 10)), std::ptrdiff_t(2 * kCycle)};
}

using Samples = std::vector<std::int16_t>::const_iterator;

bool loud(std::int16_t s) { return s != 0; }

struct CueHeard
{
    Samples end;      // where in the recording the cue's samples stop
    std::size_t upTo; // how many of the cue's samples were heard
    bool other;       // something else than the cue, or silence, was heard there
};

// Whether the recording at `heard` goes on as the cue does from its sample `at`.
bool goesOn(Samples heard, Samples end, const std::vector<std::int16_t> &cue, std::size_t at)
{
    const std::size_t n = std::min<std::size_t>(32, cue.size() - at);
    return end - heard >= std::ptrdiff_t(n)
        && std::equal(cue.begin() + std::ptrdiff_t(at), cue.begin() + std::ptrdiff_t(at + n), heard);
}

// How many of the cue's samples, fewest first and from `least` to `most`, the recording
// at `heard` leaves out before it goes on as the cue does from its sample `at`; nothing
// if it does not go on so within that many.
std::optional<std::size_t> leftOut(Samples heard, Samples end, const std::vector<std::int16_t> &cue, std::size_t at,
                                   std::ptrdiff_t least, std::ptrdiff_t most)
{
    for (std::ptrdiff_t n = least; n <= most && at + std::size_t(n) <= cue.size(); ++n)
        if (goesOn(heard, end, cue, at + std::size_t(n)))
            return std::size_t(n);
    return std::nullopt;
}

// Whether the `left` last samples of the cue, played as silence, are part of its last two
// cycles, which the graph may lose as it loses any others; a cue cut shorter is not heard.
bool lastCycleLost(std::ptrdiff_t left, std::ptrdiff_t lostSoFar, const Bound &bound)
{
    return left <= bound.last && lostSoFar + left <= bound.lost;
}

// Follows the cue through the recording from `heard`, where its sample `at` should be,
// with `lostSoFar` of its samples already lost or late.
CueHeard followCue(Samples heard, Samples end, const std::vector<std::int16_t> &cue, std::size_t at,
                   std::ptrdiff_t lostSoFar, const Bound &bound)
{
    while (at < cue.size() && heard != end) {
        if (*heard == cue[at]) {
            ++heard;
            ++at;
            continue;
        }
        const Samples quiet = std::find_if(heard, end, loud);
        const std::ptrdiff_t run = quiet - heard;
        const std::ptrdiff_t left = std::ptrdiff_t(cue.size() - at);
        if (quiet == end) {
            // Silence to the end: the cue cut short, but where only its last cycles were
            // played as silence (below).
            if (run >= left && lastCycleLost(left, lostSoFar, bound))
                return {heard + left, cue.size(), false};
            return {heard, at, false};
        }
        if (run == 0) {
            // The cue goes on from further in, the samples between never recorded; some of
            // it is left after them.
            const std::ptrdiff_t most = std::min(bound.lost - lostSoFar, std::ptrdiff_t(cue.size() - at) - 1);
            const std::optional<std::size_t> missing = leftOut(heard, end, cue, at, 1, most);
            if (!missing)
                return {heard, at, true};
            lostSoFar += std::ptrdiff_t(*missing);
            at += *missing;
            continue;
        }
        // The silence came before the samples, in place of them, or in place of some and
        // before the rest (a lost cycle beside a late one): the cue goes on after it from
        // somewhere within that many samples.
        const std::optional<std::size_t> skipped = leftOut(quiet, end, cue, at, 0, run);
        if (!skipped)
            return {heard, at, true};
        if (std::ptrdiff_t(*skipped) == left) {
            // In place of the cue's last samples; what silence follows them, up to the
            // next cue, is no part of this one.
            if (!lastCycleLost(left, lostSoFar, bound))
                return {heard, at, false};
            return {heard + left, cue.size(), false};
        }
        if ((lostSoFar += run) > bound.lost)
            return {heard, at, true};
        heard = quiet;
        at += *skipped;
    }
    return {heard, at, false};
}

// Follows the cue from `first`, the first loud sample heard of it: the cue's own first
// loud sample, or a later one where the graph lost the stream's first cycles.
CueHeard cueFrom(Samples first, Samples end, const std::vector<std::int16_t> &cue, const Bound &bound)
{
    const std::size_t lead = std::size_t(std::find_if(cue.begin(), cue.end(), loud) - cue.begin());
    const std::ptrdiff_t most = std::min(bound.lost, std::ptrdiff_t(cue.size() - lead) - 1);
    const std::optional<std::size_t> lost = leftOut(first, end, cue, lead, 0, most);
    if (!lost)
        return {first, 0, true};
    return followCue(first, end, cue, lead + *lost, std::ptrdiff_t(*lost), bound);
}

bool silentFrom(Samples from, Samples end)
{
    return std::none_of(from, end, loud);
}

// A recorder started on a server just woken may come in a sample out of step, reading
// each frame's right sample with the next one's left: whether the frames read from `at`
// on are in step, two equal samples each, some of them loud.
bool inStepFrom(const std::vector<std::int16_t> &stereo, std::size_t at)
{
    constexpr std::size_t frames = 64;
    if (at + 2 * frames > stereo.size())
        return false;
    bool heard = false;
    for (std::size_t i = at; i < at + 2 * frames; i += 2) {
        if (stereo[i] != stereo[i + 1])
            return false;
        heard = heard || loud(stereo[i]);
    }
    return heard;
}

} // namespace

std::vector<std::int16_t> monoOf(const std::vector<std::int16_t> &stereo)
{
    std::vector<std::int16_t> mono;
    mono.reserve(stereo.size() / 2);
    std::size_t apart = 0; // frames in a row where the channels differ
    std::size_t at = 0;    // where the frame being read starts
    while (at + 1 < stereo.size()) {
        const std::int16_t left = stereo[at];
        const std::int16_t right = stereo[at + 1];
        if (left != right && loud(left) && loud(right) && inStepFrom(stereo, at + 1)) {
            ++at;
            continue;
        }
        apart = left == right ? 0 : apart + 1;
        if (apart > kMostOneSided)
            throw std::runtime_error("the two recorded channels differ from frame "
                                     + std::to_string(mono.size() - kMostOneSided) + " on");
        // Where one channel lost a cycle, as silence or by running a cycle ahead of the
        // other, the left is kept unless it is the silent one: the cue's match judges it.
        mono.push_back(loud(left) ? left : right);
        at += 2;
    }
    return mono;
}

std::optional<int> countCues(const std::vector<std::int16_t> &recording, const std::vector<std::int16_t> &cue,
                             Losses losses)
{
    const Bound bound = boundFor(cue, losses);
    if (std::none_of(cue.begin(), cue.end(), loud))
        return std::nullopt;
    int count = 0;
    auto at = recording.begin();
    for (;;) {
        at = std::find_if(at, recording.end(), loud);
        if (at == recording.end())
            return count;
        const CueHeard heard = cueFrom(at, recording.end(), cue, bound);
        if (heard.other || heard.upTo < cue.size()) {
            // Where the recording parts from the cue, for the log of a test that fails.
            const auto where = heard.end - recording.begin();
            std::fprintf(stderr, "countCues: cue %d parts from the recording at its sample %zu of %zu (recording sample %td: %d)\n",
                         count + 1, heard.upTo, cue.size(), where,
                         heard.end == recording.end() ? 0 : int(*heard.end));
            return std::nullopt;
        }
        ++count;
        at = heard.end;
    }
}

bool startOfCue(const std::vector<std::int16_t> &recording, const std::vector<std::int16_t> &cue)
{
    const auto first = std::find_if(recording.begin(), recording.end(), loud);
    if (first == recording.end())
        return false;
    const CueHeard heard = cueFrom(first, recording.end(), cue, boundFor(cue, Losses::AFewCycles));
    return !heard.other && silentFrom(heard.end, recording.end());
}
