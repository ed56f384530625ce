// Sound devices that a test sets up for itself and removes again: an ALSA configuration
// of its own (ALSA_CONFIG_PATH), and a private PulseAudio server on a null sink whose
// output is recorded. Never touches the machine's own sound setup.
#pragma once

#include "testsounds.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How much longer than the sound call's own bound a call may take before a test calls it
// stuck: a loaded machine may be slow to wake a thread, never by seconds.
inline constexpr std::chrono::milliseconds kLoadSlack{3000};

// Sets environment variables for the life of the object, then puts the old values back.
class ScopedEnv
{
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    void set(const std::string &name, const std::string &value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Points ALSA at a configuration of the test's own, in a scratch folder that also holds
// whatever the test's devices write, and the sound server's client at no server.
class PrivateAlsa
{
public:
    PrivateAlsa();
    void configure(const std::string &config);
    const ScratchDir &dir() const { return dir_; }

private:
    ScratchDir dir_;
    ScopedEnv env_;
};

// ALSA "default" writes what it is given, byte for byte, to a file, with no clock.
class CapturedDevice
{
public:
    CapturedDevice();
    std::vector<std::int16_t> captured() const { return readRawSamples(alsa_.dir() / "out.raw"); }

private:
    PrivateAlsa alsa_;
};

// A private PulseAudio server ("ci", a 48 kHz stereo null sink) with ALSA "default"
// routed to it and a recorder on its monitor.
class PrivatePulse
{
public:
    PrivatePulse();  // starts the server and the recorder, and lets them settle
    ~PrivatePulse(); // stops both, whatever state they are in
    PrivatePulse(const PrivatePulse &) = delete;
    PrivatePulse &operator=(const PrivatePulse &) = delete;

    void pause();  // SIGSTOP: the server keeps its socket but answers nothing
    void resume(); // SIGCONT
    void kill();   // SIGKILL, as a crash would: the socket stays behind, nobody answers on it
    // The left channel of everything recorded so far (the right must be identical).
    std::vector<std::int16_t> recordedMono() const;

private:
    PrivateAlsa alsa_;
    ScopedEnv env_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
};

// How many times `cue` was recorded back to back in `recording`; nothing if anything
// else that is not silence was heard.
std::optional<int> countCues(const std::vector<std::int16_t> &recording, const std::vector<std::int16_t> &cue);
