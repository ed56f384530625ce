// The synchronous sound call: plays a WAV file by name and returns once it has been heard.
// Falls back to a short built-in tone when the file can't be played, and to silence when
// there is no sound device. Never throws. The file is found and read on the caller's
// thread (a local file: FIFOs and devices are refused without waiting); the playing is
// bounded by the sound's length and a margin, however the sound device behaves.
#pragma once

inline constexpr unsigned SND_SYNC = 0x0000;

// Returns whether something was heard; callers may ignore it.
bool sndPlaySoundA(const char *name, unsigned flags) noexcept;
