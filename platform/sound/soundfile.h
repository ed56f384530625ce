// Loads a WAV file into memory and decodes it with libsndfile, refusing anything that
// could block, exhaust memory or reach a fragile decoder. Does not search for the file
// and does not play it.
#pragma once

#include "pcm.h"

#include <cstddef>
#include <filesystem>
#include <optional>

// Only this much of a file is read; a longer file is decoded from its head.
inline constexpr std::size_t kMaxSoundFileBytes = 16u << 20;
// A cue longer than this is cut: the window waits for the whole cue.
inline constexpr int kMaxCueSeconds = 5;

// The file's first kMaxCueSeconds of sound, or nothing if it is not a regular file,
// not a WAV in a plain encoding (PCM, float, A-law, mu-law), not mono or stereo, or
// holds no samples.
std::optional<Pcm> loadSoundFile(const std::filesystem::path &path);

// The same checks and decoding on bytes already in memory.
std::optional<Pcm> decodeSound(const unsigned char *data, std::size_t size);
