// libFuzzer entry for the sound-file loader: arbitrary bytes reach decodeSound() as the
// bytes of a tick.wav read from disk do, and whatever comes back must be playable.
// Built only in the clang++ configuration that tests/fuzz/run-fuzz makes.
#include "soundfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto pcm = decodeSound(data, size);
    if (!pcm)
        return 0;
    // The player hands rate and channels straight to ALSA and waits for length().
    const bool playable = pcm->channels >= 1 && pcm->channels <= 2
        && pcm->rate >= 8000 && pcm->rate <= 192000
        && !pcm->samples.empty() && pcm->samples.size() % std::size_t(pcm->channels) == 0
        && pcm->frames() <= std::size_t(pcm->rate) * kMaxCueSeconds;
    if (!playable)
        std::abort();
    return 0;
}
