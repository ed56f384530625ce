// Plays decoded sound on the desktop's sound server (PulseAudio, or PipeWire's pulse
// server) as an event sound named after the program, over one kept connection, with the
// next cue's stream set up while one plays. Every wait on the server has a deadline; a
// stall holds up one answer at most. Knows nothing of files, ALSA or what a sound means.
#pragma once

#include "pcm.h"

#include <chrono>
#include <memory>
#include <string>

// How the stream presents itself to the desktop's volume control.
struct StreamIdentity
{
    std::string applicationName;
    std::string applicationId; // also the icon's name
    std::string mediaName;
};

class PulsePlayer
{
public:
    enum class Result {
        Heard,
        NotHeard, // the server is there but did not play the sound (stuck, gone mid-cue, refused it)
        NoServer, // no sound server answers at all: another route may play it
    };

    explicit PulsePlayer(StreamIdentity identity, std::chrono::milliseconds margin = std::chrono::seconds(1));
    // Leaves the connection to the server's own thread: destroying never waits on it.
    ~PulsePlayer();
    PulsePlayer(const PulsePlayer &) = delete;
    PulsePlayer &operator=(const PulsePlayer &) = delete;

    // Plays the sound until it has come out of the sink. Waits at most the sound's length
    // plus the margin, a connection still being made included; while the server is known
    // to be stuck (it missed a deadline and has not answered since), returns NotHeard at
    // once. A sound given up on is withdrawn from the server.
    Result play(const Pcm &pcm) noexcept;
    // Connects and sets up a stream for a cue like this one, without waiting for the
    // server, so that the first answer plays as promptly as the later ones.
    void prepare(const Pcm &pcm) noexcept;

private:
    struct Impl;
    bool startLoop() noexcept;
    // Where the loop's thread got stuck in the client library, the next call starts over
    // with a loop of its own; the stuck one is kept, since its thread may still call back.
    void leaveIfStuck() noexcept;
    static void keep(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};
