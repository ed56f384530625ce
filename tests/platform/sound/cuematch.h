// What a recorded sound server played, held against the cue it was given. PipeWire's
// graph, on a loaded machine or one it has just started on, now and then loses a cycle
// (256 samples) of a stream: a null sink plays silence in place of those samples, or
// before them, or leaves one channel silent or a cycle ahead for it; a pipe sink, or a
// recorder that lost the cycle itself, never gets them.
// Such cycles are let by, within bounds, a cue's last two too; anything else heard, or a
// cue cut shorter, is not.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The left channel of a stereo recording of a mono cue, where the right must be the
// same; where one channel lost a cycle or two as silence, the other's samples; read in
// step again where the recorder came in a sample out of step. Throws where the two
// channels differ for longer than two cycles.
std::vector<std::int16_t> monoOf(const std::vector<std::int16_t> &stereo);

// What a recording may have lost of a cue: a few cycles (a tenth of it at most, and two
// of its last ones), or, where the server held the whole cue from the start and so only
// its graph or the recorder can have lost any, up to a quarter of it, its end included:
// of a 45 ms tick, 540 of its 2160 frames, where PipeWire 0.3's pulse server drops the
// 112 of its last cycle, which it plays only in part (1.4's drops none), and a tick cut
// at half is not heard.
enum class Losses { AFewCycles, AQuarter };

// How many times `cue` was recorded back to back in `recording`, each whole but for the
// cycles the server may have lost of it; nothing if anything else was heard.
std::optional<int> countCues(const std::vector<std::int16_t> &recording, const std::vector<std::int16_t> &cue,
                             Losses losses = Losses::AFewCycles);

// Whether `recording` holds the start of `cue`, as far as it goes (as above), then silence.
bool startOfCue(const std::vector<std::int16_t> &recording, const std::vector<std::int16_t> &cue);
