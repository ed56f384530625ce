// Plays decoded sound on the desktop's sound server (PulseAudio, or PipeWire's pulse
// server) the way the desktop plays its event sounds: the cue is kept in the server's
// sample cache, under the program's name, and each answer has the server play it on a
// sink input of its own. Nothing of the program's stays in the mixer between answers.
// Every wait has the answer's one deadline. Knows nothing of files, ALSA or what a sound means.
#pragma once

#include "pcm.h"

#include <chrono>
#include <memory>
#include <string>

class PulseLoop;

// How the cue presents itself to the desktop's volume control.
struct StreamIdentity
{
    std::string applicationName;
    std::string applicationId; // also the icon's name, and the start of the cached sample's
    std::string mediaName;
};

class PulsePlayer
{
public:
    enum class Result {
        Heard,
        NotHeard, // the server is there but did not play the sound (stalled, gone mid-cue, refused it)
        NoServer, // no sound server answers at all: another route may play it
    };

    // On a loop of its own, or on one it is given (shared with whoever gave it).
    explicit PulsePlayer(StreamIdentity identity, std::chrono::milliseconds margin = std::chrono::seconds(1),
                         std::shared_ptr<PulseLoop> loop = nullptr);
    // Lets go of the connection; a cue still playing plays out on the server.
    ~PulsePlayer();
    PulsePlayer(const PulsePlayer &) = delete;
    PulsePlayer &operator=(const PulsePlayer &) = delete;

    // Plays the sound until it has come out of the sink. Waits at most the sound's length
    // plus the margin, whatever the server or the loop does; while the server has left a
    // request unanswered past a deadline, returns NotHeard at once. A sound given up on
    // is withdrawn from the server.
    Result play(const Pcm &pcm) noexcept;
    // Connects and puts a cue like this one in the server's cache, without waiting for
    // the server, so that the first answer plays as promptly as the later ones.
    void prepare(const Pcm &pcm) noexcept;

private:
    struct Impl;
    std::shared_ptr<PulseLoop> loop_;
    std::unique_ptr<Impl> impl_;
};
