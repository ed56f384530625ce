// A decoded sound ready for the device: interleaved signed 16-bit samples at a rate.
// Plain data; knows nothing of files or of ALSA.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

struct Pcm
{
    int rate = 0;     // frames per second
    int channels = 0; // 1 or 2
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double seconds() const { return rate > 0 ? double(frames()) / rate : 0.0; }
    std::chrono::steady_clock::duration length() const
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds()));
    }
};
