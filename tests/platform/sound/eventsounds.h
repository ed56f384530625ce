// The desktop's "System Sounds" slider, as a test works it: the event role's volume and
// mute written to the sound server's stream-restore entry, which both PulseAudio and
// PipeWire's pulse server keep. Reaches whichever server PULSE_SERVER names.
#pragma once

#include <optional>
#include <string>

// `volume` as the slider shows it (1.0 is 100 %). Returns why it could not be set, or
// nothing once the server has taken it.
std::optional<std::string> setEventSounds(double volume, bool muted);
