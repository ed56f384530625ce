// Measures the cue overhead: how long sndPlaySoundA blocks beyond the cue's own length.
// Plays the given file (default tick.wav) N times as the program does, back to back or a
// pause apart (third argument, in ms), and prints each call's
// overhead, then the median, spread and extremes. The player is prepared first, as the
// program prepares it at start-up. Starts no sound server: run it under bench/with-pulse.
#include "sndplaysound.h"
#include "soundfile.h"
#include "soundsearch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : "tick.wav";
    const int calls = argc > 2 ? std::atoi(argv[2]) : 20;
    // Back to back, each call starts where PipeWire's graph cycle left the last one; a
    // pause between calls, as a person's reading makes, starts each at any point of it.
    const auto pause = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 0);
    const auto path = resolveSoundName(name, soundFolders());
    const auto pcm = path ? loadSoundFile(*path) : std::nullopt;
    if (!pcm) {
        std::fprintf(stderr, "cue_overhead: %s is not a playable sound\n", name);
        return 2;
    }
    const double cueMs = pcm->seconds() * 1000.0;
    // As the program does at start-up; no one answers sooner than this after the window maps.
    prepareSound(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<double> overheadMs;
    int heard = 0;
    for (int i = 0; i < calls; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(pause);
        const auto start = std::chrono::steady_clock::now();
        heard += sndPlaySoundA(name, SND_SYNC) ? 1 : 0;
        const std::chrono::duration<double, std::milli> blocked = std::chrono::steady_clock::now() - start;
        overheadMs.push_back(blocked.count() - cueMs);
        std::printf("call %d: %.2f ms over the cue\n", i + 1, overheadMs.back());
    }
    const std::vector<double> firstCall(overheadMs.begin(), overheadMs.begin() + 1);
    std::sort(overheadMs.begin(), overheadMs.end());
    auto at = [&](double q) { return overheadMs[std::size_t(q * double(overheadMs.size() - 1) + 0.5)]; };
    std::printf("cue %.1f ms, %d calls, %d heard\n", cueMs, calls, heard);
    std::printf("overhead ms: first call %.1f, min %.1f, p25 %.1f, median %.1f, p75 %.1f, max %.1f\n",
                firstCall[0], overheadMs.front(), at(0.25), at(0.5), at(0.75), overheadMs.back());
    return heard == calls ? 0 : 1;
}
