// The synchronous sound call: plays a WAV file by name on the desktop's sound server, or
// else ALSA, and returns once it has been heard. A short built-in tone stands in for a
// file that can't be played; without a sound device it is silent. Never throws. The file
// is found and read on the caller's thread (FIFOs and devices refused without waiting);
// the playing is bounded by the sound's length and a margin, however the device behaves.
#pragma once

inline constexpr unsigned SND_SYNC = 0x0000;

// Returns whether something was heard; callers may ignore it.
bool sndPlaySoundA(const char *name, unsigned flags) noexcept;

// Gets the sound server ready for the sound by that name in the background, and returns
// at once: the first call of sndPlaySoundA then waits no longer than the later ones.
void prepareSound(const char *name) noexcept;
