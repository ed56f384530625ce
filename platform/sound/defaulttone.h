// The program's own default sound: a short tone built in code, heard in place of a cue
// that can't be found or played. Makes no sound itself.
#pragma once

#include "pcm.h"

// 150 ms of 880 Hz at 48 kHz, mono, with short fades; built on first use.
const Pcm &defaultTone();
