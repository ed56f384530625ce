// Sound devices that a test sets up for itself and removes again: an ALSA configuration
// of its own (ALSA_CONFIG_PATH), and a private PulseAudio or PipeWire server on a null
// sink whose output is recorded. Never touches the machine's own sound setup.
#pragma once

#include "cuematch.h"
#include "testsounds.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How much longer than the sound call's own bound a call may take before a test calls it
// stuck: a loaded machine may be slow to wake a thread, never by seconds.
inline constexpr std::chrono::milliseconds kLoadSlack{3000};

// Where this test program's sound goes, fixed once, first thing in main, before any thread
// starts: another thread may read the environment at any time (a sound call's, the test
// framework's watchdog, the toolkit's event reader), so nothing changes it afterwards.
// Every variable that the sound server's client, ALSA and the private servers read names
// a path under one link, which each PrivateAlsa below turns to its own scratch folder
// while it lives: ALSA_CONFIG_PATH, PULSE_SERVER, HOME, XDG_CONFIG_HOME, XDG_STATE_HOME,
// XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS. Outside every PrivateAlsa the link names an
// empty folder: no ALSA configuration and no server, never the machine's own.
void routeSoundThroughFixtures();

// Turns the link to a scratch folder of its own, laid out as a home and a runtime folder,
// where ALSA reads the test's configuration and whatever the test's devices write goes;
// its sound server's client finds no server there. Turns the link back when it goes.
// One at a time: a PrivateSoundServer holds one of its own.
class PrivateAlsa
{
public:
    PrivateAlsa();
    ~PrivateAlsa();
    PrivateAlsa(const PrivateAlsa &) = delete;
    PrivateAlsa &operator=(const PrivateAlsa &) = delete;
    void configure(const std::string &config);
    // Where the sound server's client, this process's and every child's, connects: a
    // socket, or nothing for no server.
    void routeClientsTo(const std::filesystem::path &socket);
    const ScratchDir &dir() const { return dir_; }

private:
    ScratchDir dir_;
    std::filesystem::path previous_;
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

// The two sound servers a desktop runs, each started privately below.
enum class SoundServer { PulseAudio, PipeWire };
const char *name(SoundServer server);
// What a recording of this server may have lost of a cue played from its cache, which the
// program can lose none of: PipeWire's graph, beside other suites, loses whole runs of a
// stream's cycles, and 0.3's pulse server the cue's last cycle where the cue fills it
// only in part.
inline Losses lossesOn(SoundServer server)
{
    return server == SoundServer::PipeWire ? Losses::AQuarter : Losses::AFewCycles;
}

// Why a test can't have this server here (a program it needs is not installed), or
// nothing when it may start it. Under CI=true always nothing: there a server that can't
// start fails the test rather than skip it. The test body itself skips on the reason:
// a skip taken inside a helper returns only from the helper.
std::optional<std::string> unavailable(SoundServer server);
// For a test that needs a sound server, whichever: PulseAudio, else PipeWire, else
// nothing (unavailable() says why for each).
std::optional<SoundServer> someServer();

// The streams playing on a server, as pactl lists them.
struct SinkInputs
{
    std::vector<std::map<std::string, std::string>> properties; // each stream's
    std::string said; // what pactl printed, and its exit status if it failed
};

// What the null sink is like. Recorded: it never rewinds, and its recorder keeps it at a
// low latency, so that every cue is recorded from its first sample. A card's: on
// PulseAudio it rewinds to mix a new sound in at once, and nothing asks it for a low
// latency (the recorder asks for a second), so it holds up to a second of what it has
// rendered, mostly silence; on PipeWire it drives the graph at a card's period, the
// desktop's 1024 frames, which no client takes lower, the recorder included.
enum class NullSink { Recorded, CardLike };

// A private sound server with a 48 kHz stereo null sink, the default one, ALSA "default"
// routed to it, and a recorder on its monitor, all in a runtime folder, home and D-Bus
// session of their own: PulseAudio, or PipeWire's daemon, session manager and pulse
// server. The sink is "ci", but for PipeWire's card-like one, "card", which its pulse
// server makes beside "ci".
class PrivateSoundServer
{
public:
    explicit PrivateSoundServer(SoundServer server, NullSink sink = NullSink::Recorded); // starts it and lets it settle
    ~PrivateSoundServer();                           // stops everything, whatever its state
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    void pause();   // SIGSTOP to every server process, once stopped: the sockets stay, nobody answers
    void resume();  // SIGCONT; the recording starts afresh
    void resumeRecorded(); // SIGCONT; the recording goes on, so what the server plays on waking is in it
    void kill();    // SIGKILL, as a crash would: the sockets stay behind, nobody answers on them
    void restart(); // a fresh server in the same place, after whatever state the last was in

    // Everything the current server's recorder has heard so far, as one channel
    // (monoOf), once what was played before the call has reached the recording.
    std::vector<std::int16_t> recordedMono() const;
    // Both channels as recorded, even where a recorder stopped with its server came back
    // out of step (resumeRecorded).
    std::vector<std::int16_t> recordedStereo() const;
    // The streams playing now.
    SinkInputs sinkInputs() const;
    // The server's own socket, and where its clients connect: there, unless turned to
    // something in front of it (a proxy).
    std::filesystem::path socket() const;
    void routeClientsTo(const std::filesystem::path &socket) { alsa_.routeClientsTo(socket); }
    // The default sink's name, for a module loaded over it.
    std::string sink() const;

private:
    void start(); // startOnce, tried again when the server or its recorder fails to come up
    void startOnce();
    void startRecorder();
    void stopAll();
    std::filesystem::path recording() const;

    SoundServer server_;
    NullSink sink_;
    PrivateAlsa alsa_;
    pid_t bus_ = -1;
    std::vector<pid_t> processes_; // the server's, in the order they were started
    pid_t recorder_ = -1;
    int starts_ = 0;
    bool answering_ = false; // the server runs: its recording grows
};

// Another program's stream playing on the server the environment names, as music would:
// a quiet tone for a minute, with a second's buffer, as a player asks for.
class MusicPlaying
{
public:
    static constexpr int kAmplitude = 64;
    MusicPlaying();
    ~MusicPlaying();
    MusicPlaying(const MusicPlaying &) = delete;
    MusicPlaying &operator=(const MusicPlaying &) = delete;
    bool playing() const { return player_ > 0; }

private:
    ScratchDir dir_;
    pid_t player_ = -1;
};
