// The table of sound files that must not be played: each row makes one bad "tick.wav"
// in a folder. Shared by the loader's tests and the tests of the whole call, so a new
// bad case added here is tried at both levels.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

struct BadSoundFile
{
    const char *name; // unique, usable as a test name
    // Creates the bad file (or nothing, for the missing one) and returns its path.
    std::filesystem::path (*make)(const std::filesystem::path &dir);
};

inline void PrintTo(const BadSoundFile &file, std::ostream *os) { *os << file.name; }

const std::vector<BadSoundFile> &badSoundFiles();

// A valid WAV an hour long: 8 kHz, mono, 16-bit; one second of testSignal, then silence.
std::filesystem::path makeHourLongWav(const std::filesystem::path &dir);
inline constexpr int kHourLongRate = 8000;
