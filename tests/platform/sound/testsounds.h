// Test helpers that make sound files: a recognisable signal, written as WAV in any of
// libsndfile's encodings, and a scratch folder that removes itself. No playback here.
#pragma once

#include "pcm.h"

#include <filesystem>
#include <string>

// A 440 Hz tone, quiet enough for lossy encodings, with a ramp so frames are distinct.
Pcm testSignal(double seconds, int rate = 48000, int channels = 1);

// Writes `pcm` with libsndfile; `format` is a full SF_FORMAT_* value.
void writeWav(const std::filesystem::path &path, const Pcm &pcm, int format);

// Reads `path` back as raw interleaved 16-bit samples (for captured device output).
std::vector<std::int16_t> readRawSamples(const std::filesystem::path &path);

class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};
