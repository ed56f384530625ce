/*
 * Computes a faded sine wave once and lends every caller the same read-only buffer.
 */
#include "defaulttone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

Pcm makeTone()
{
    constexpr int rate = 48000;
    constexpr int frames = rate * 150 / 1000;
    constexpr int fade = rate * 5 / 1000; // no click at either end
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = 1;
    pcm.samples.resize(frames);
    for (int n = 0; n < frames; ++n) {
        // Climbs from 0 at frame 0 to 1 at frame 240, and is back to 0 at frame 7199.
        const double envelope = std::min({1.0, double(n) / fade, double(frames - 1 - n) / fade});
        const double phase = 2.0 * std::numbers::pi * 880.0 * n / rate;
        pcm.samples[std::size_t(n)] = std::int16_t(std::lround(0.4 * 32767.0 * envelope * std::sin(phase)));
    }
    return pcm;
}

} // namespace

const Pcm &defaultTone()
{
    // Threads racing through the first call still build it once.
    static const Pcm tone = makeTone();
    return tone;
}
