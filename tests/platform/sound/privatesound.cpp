#include "privatesound.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

extern char **environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The link every routed variable names a path under, and the folder it names outside
// every PrivateAlsa; empty until routeSoundThroughFixtures().
struct Routing
{
    std::filesystem::path link;
    std::filesystem::path idle;
};

Routing &routing()
{
    static Routing r;
    return r;
}

// A home and a runtime folder, as a session has them.
void layOut(const fs::path &dir)
{
    fs::create_directories(dir / "home/.config");
    fs::create_directory(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
}

// Replaces `link` in one step, so that whoever follows it meets the old folder or the new.
void repoint(const fs::path &link, const fs::path &target)
{
    const fs::path fresh = link.string() + ".new";
    fs::remove(fresh);
    fs::create_directory_symlink(target, fresh);
    fs::rename(fresh, link);
}

} // namespace

void routeSoundThroughFixtures()
{
    Routing &r = routing();
    if (!r.link.empty())
        return;
    static const ScratchDir root; // goes at exit, with the link and the idle folder
    r.link = root / "current";
    r.idle = root / "none";
    layOut(r.idle);
    repoint(r.link, r.idle);
    const std::string at = r.link.string();
    const std::pair<const char *, std::string> routed[] = {
        {"ALSA_CONFIG_PATH", at + "/asound.conf"},
        {"PULSE_SERVER", "unix:" + at + "/pulse-server"},
        {"HOME", at + "/home"},
        {"XDG_CONFIG_HOME", at + "/home/.config"},
        {"XDG_STATE_HOME", at + "/home/.local/state"},
        {"XDG_RUNTIME_DIR", at + "/run"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + at + "/run/bus"},
        // A private PipeWire's data threads run real-time, as a desktop's do, when the test
        // may make them so itself, never through the machine's RTKit.
        {"DISABLE_RTKIT", "1"},
    };
    for (const auto &[name, value] : routed)
        ::setenv(name, value.c_str(), 1);
}

PrivateAlsa::PrivateAlsa()
{
    const Routing &r = routing();
    if (r.link.empty())
        throw std::logic_error("a private sound device needs routeSoundThroughFixtures() first in main");
    layOut(dir_.path());
    previous_ = fs::read_symlink(r.link);
    repoint(r.link, dir_.path());
}

PrivateAlsa::~PrivateAlsa()
{
    std::error_code ignored;
    if (fs::is_directory(previous_, ignored))
        repoint(routing().link, previous_);
    else
        repoint(routing().link, routing().idle);
}

void PrivateAlsa::routeClientsTo(const fs::path &socket)
{
    const fs::path link = dir_ / "pulse-server";
    if (socket.empty()) {
        fs::remove(link);
        return;
    }
    const fs::path fresh = dir_ / "pulse-server.new";
    fs::remove(fresh);
    fs::create_symlink(socket, fresh);
    fs::rename(fresh, link);
}

void PrivateAlsa::configure(const std::string &config)
{
    std::ofstream(dir_ / "asound.conf") << config;
}

CapturedDevice::CapturedDevice()
{
    alsa_.configure("pcm.!default { type file slave.pcm { type null } file \"" + (alsa_.dir() / "out.raw").string()
                    + "\" format \"raw\" }\n");
}

namespace {

pid_t spawn(const std::vector<std::string> &args, const fs::path &out, const fs::path &err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("can't start " + args[0]);
    return pid;
}

// Reaps it if it has ended; a pid already reaped counts as ended too.
bool exited(pid_t pid)
{
    int status;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || r < 0;
}

void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + 3s;
    while (!exited(pid)) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid = -1;
}

} // namespace

const char *name(SoundServer server)
{
    return server == SoundServer::PulseAudio ? "pulseaudio" : "pipewire";
}

namespace {

bool onPath(const std::string &program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool underCi()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Waits for `ready`, giving up when `alive` fails or after `limit`.
template <class Ready, class Alive>
bool waitFor(Ready ready, Alive alive, std::chrono::seconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (!alive() || std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct Said
{
    int status; // as waitpid gives it; -1 if it did not end in time
    std::string out;
};

// What pactl prints as JSON, in the C locale: pactl translates its words and, in its
// JSON too, some values ("is_local":"oui"). Given up on after `limit`, since a server
// that has stopped answering would hold pactl forever.
Said pactlJson(const std::vector<std::string> &args, const fs::path &scratch, std::chrono::seconds limit = 10s)
{
    std::vector<std::string> command{"env", "LC_ALL=C", "pactl", "--format=json"};
    command.insert(command.end(), args.begin(), args.end());
    const fs::path out = scratch / "pactl.json";
    fs::remove(scratch / "pactl.log"); // what this one says, not the ones before
    pid_t pid = spawn(command, out, scratch / "pactl.log");
    int status = -1;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(out);
    return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

QJsonDocument parsed(const Said &said)
{
    return said.status == 0 ? QJsonDocument::fromJson(QByteArray::fromStdString(said.out)) : QJsonDocument();
}

} // namespace

std::optional<std::string> unavailable(SoundServer server)
{
    if (underCi())
        return std::nullopt;
    const std::vector<std::string> needed = server == SoundServer::PulseAudio
        ? std::vector<std::string>{"pulseaudio", "parec", "pactl"}
        : std::vector<std::string>{"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "parec", "pactl"};
    std::string missing;
    for (const std::string &program : needed) {
        if (!onPath(program))
            missing += (missing.empty() ? "" : ", ") + program;
    }
    if (missing.empty())
        return std::nullopt;
    return std::string(name(server)) + " is not installed here (no " + missing + " on PATH)";
}

std::optional<SoundServer> someServer()
{
    for (const SoundServer server : {SoundServer::PulseAudio, SoundServer::PipeWire}) {
        if (!unavailable(server))
            return server;
    }
    return std::nullopt;
}

PrivateSoundServer::PrivateSoundServer(SoundServer server, NullSink sink) : server_(server), sink_(sink)
{
    alsa_.configure("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
    alsa_.routeClientsTo(socket());
    const ScratchDir &dir = alsa_.dir();
    if (server_ == SoundServer::PipeWire) {
        fs::copy(QUIBRELLE_PRIVATE_PIPEWIRE_DIR "/wireplumber", dir / "home/.config/wireplumber",
                 fs::copy_options::recursive);
        bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                      "--address=unix:path=" + (dir / "run/bus").string()},
                     "/dev/null", dir / "dbus.log");
        if (!waitFor([&] { return fs::exists(dir / "run/bus"); }, [&] { return !exited(bus_); }, 10s)) {
            stop(bus_);
            throw std::runtime_error("private dbus-daemon did not start; see " + (dir / "dbus.log").string());
        }
    }
    try {
        start();
    } catch (...) {
        stop(bus_);
        throw;
    }
}

void PrivateSoundServer::start()
{
    // On a loaded machine a client can reach a daemon's socket between its bind and its
    // listen, or a fresh sink before it runs, and give up: a server that did not come up
    // with its recorder is started again from scratch.
    for (int attempt = 1;; ++attempt) {
        try {
            startOnce();
            return;
        } catch (...) {
            if (attempt == 3)
                throw;
        }
    }
}

void PrivateSoundServer::startOnce()
{
    const ScratchDir &dir = alsa_.dir();
    const fs::path log = dir / "server.log";
    if (server_ == SoundServer::PulseAudio) {
        // Without rewinds the monitor hears each cue from its first sample.
        const std::string nullSink = std::string("--load=module-null-sink sink_name=ci rate=48000 channels=2")
            + (sink_ == NullSink::Recorded ? " norewinds=1" : "");
        processes_.push_back(spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--log-target=stderr",
                                    "--load=module-native-protocol-unix", nullSink,
                                    // The desktop's per-role volumes ("System Sounds"), as a session loads it.
                                    "--load=module-stream-restore"},
                                   "/dev/null", log));
    } else {
        const std::string conf = QUIBRELLE_PRIVATE_PIPEWIRE_DIR;
        processes_.push_back(spawn({"pipewire", "-c", conf + "/pipewire.conf"}, "/dev/null", log));
        if (!waitFor([&] { return fs::exists(dir / "run/pipewire-0"); }, [&] { return !exited(processes_[0]); }, 10s)) {
            stopAll();
            throw std::runtime_error("private pipewire did not start; see " + log.string());
        }
        processes_.push_back(spawn({"wireplumber"}, "/dev/null", log));
        processes_.push_back(spawn({"pipewire-pulse", "-c", conf + "/pipewire-pulse.conf"}, "/dev/null", log));
    }
    const auto alive = [&] {
        return std::none_of(processes_.begin(), processes_.end(), [](pid_t p) { return exited(p); });
    };
    // The sink is there, and on PipeWire the session manager has made it the default.
    const auto isDefault = [&](const char *sink) {
        return parsed(pactlJson({"info"}, dir.path()))[QLatin1String("default_sink_name")] == QLatin1String(sink);
    };
    const auto ready = [&] {
        if (server_ == SoundServer::PipeWire)
            return isDefault("ci");
        const QJsonArray sinks = parsed(pactlJson({"list", "sinks"}, dir.path())).array();
        return std::any_of(sinks.begin(), sinks.end(),
                           [](const QJsonValue &sink) { return sink[QLatin1String("name")] == QLatin1String("ci"); });
    };
    if (!waitFor(ready, alive, 15s)) {
        stopAll();
        throw std::runtime_error(std::string("private ") + name(server_) + " did not start; see " + log.string());
    }
    if (sink() == "card") {
        // A null sink that keeps the graph at 1024 frames a cycle while it runs, as a
        // card's sink keeps it at the card's period when no client asks for less.
        const bool made = pactlJson({"load-module", "module-null-sink", "sink_name=card", "rate=48000", "channels=2",
                                     "sink_properties=node.force-quantum=1024"},
                                    dir.path()).status == 0;
        if (!made || !waitFor([&] {
                pactlJson({"set-default-sink", "card"}, dir.path());
                return isDefault("card");
            }, alive, 15s)) {
            stopAll();
            throw std::runtime_error("private pipewire made no card-like sink; see " + log.string());
        }
    }
    startRecorder();
}

void PrivateSoundServer::startRecorder()
{
    // The recorder's low latency is also what keeps a null sink from rendering in large
    // blocks. Once it has recorded half a second, the sink runs at its pace and what it
    // records is contiguous.
    const ScratchDir &dir = alsa_.dir();
    constexpr std::uintmax_t halfSecond = 48000 * 2 * 2 / 2;
    // A recorder that reaches a sink still being linked (a server just started or woken
    // on a loaded machine) is refused with an I/O error: it is started again, each time
    // into a fresh recording.
    for (int attempt = 1;; ++attempt) {
        ++starts_;
        // PipeWire's card-like sink keeps its period whatever the recorder asks.
        const bool low = sink_ == NullSink::Recorded || server_ == SoundServer::PipeWire;
        recorder_ = spawn({"parec", "-d", sink() + ".monitor", low ? "--latency-msec=10" : "--latency-msec=1000",
                           "--format=s16le",
                           "--rate=48000",
                           "--channels=2"},
                          recording(), dir / "parec.log");
        std::error_code ignored;
        if (waitFor([&] { return fs::file_size(recording(), ignored) >= halfSecond && !ignored; },
                    [&] { return !exited(recorder_); }, 20s)) {
            answering_ = true;
            return;
        }
        stop(recorder_);
        if (attempt == 3)
            break;
        std::this_thread::sleep_for(200ms);
    }
    stopAll();
    std::ifstream log(dir / "parec.log");
    throw std::runtime_error("parec recorded nothing: " + std::string(std::istreambuf_iterator<char>(log), {}));
}

void PrivateSoundServer::stopAll()
{
    answering_ = false;
    stop(recorder_);
    // The last started first: the pulse server and session manager before their daemon.
    for (auto p = processes_.rbegin(); p != processes_.rend(); ++p)
        stop(*p);
    processes_.clear();
}

PrivateSoundServer::~PrivateSoundServer()
{
    stopAll();
    stop(bus_);
}

void PrivateSoundServer::pause()
{
    answering_ = false;
    for (pid_t p : processes_)
        ::kill(p, SIGSTOP);
    // A stop signal takes effect when the process is next scheduled: on a loaded machine,
    // later. Back only once every process is stopped, so what the test does next meets a
    // server that no longer answers.
    const auto stopped = [](pid_t p) {
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'T';
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (pid_t p : processes_)
        while (!stopped(p) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PrivateSoundServer::resume()
{
    for (pid_t p : processes_)
        ::kill(p, SIGCONT);
    // A recorder held up with its server may come back out of step with it (PipeWire's
    // can resume mid-frame): what is heard from here on goes to a fresh recording.
    stop(recorder_);
    startRecorder();
}

void PrivateSoundServer::resumeRecorded()
{
    for (pid_t p : processes_)
        ::kill(p, SIGCONT);
}

void PrivateSoundServer::kill()
{
    answering_ = false;
    for (pid_t p : processes_) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    }
    processes_.clear();
}

void PrivateSoundServer::restart()
{
    stopAll();
    start();
}

std::string PrivateSoundServer::sink() const
{
    return server_ == SoundServer::PipeWire && sink_ == NullSink::CardLike ? "card" : "ci";
}

fs::path PrivateSoundServer::socket() const
{
    return alsa_.dir() / "run/pulse/native";
}

fs::path PrivateSoundServer::recording() const
{
    return alsa_.dir() / ("recording-" + std::to_string(starts_) + ".raw");
}

std::vector<std::int16_t> PrivateSoundServer::recordedStereo() const
{
    std::this_thread::sleep_for(200ms); // the recorder trails the sink by its latency
    return readRawSamples(recording());
}

std::vector<std::int16_t> PrivateSoundServer::recordedMono() const
{
    // The recorder trails the sink by its latency, and more when it is slow to be woken:
    // what was played before this call is in the recording once the sink has gone on
    // for a while after it (beside two other suites, a fifth of a second was once too
    // little, on a server just restarted). A stopped server adds nothing; its recorder
    // may still write what it was sent.
    constexpr std::uintmax_t aWhile = 48000 * 2 * 2 / 2;
    std::error_code ignored;
    const std::uintmax_t asked = fs::file_size(recording(), ignored);
    if (answering_)
        waitFor([&] { return fs::file_size(recording(), ignored) >= asked + aWhile; }, [] { return true; }, 10s);
    else
        std::this_thread::sleep_for(200ms);
    return monoOf(readRawSamples(recording()));
}

SinkInputs PrivateSoundServer::sinkInputs() const
{
    const Said said = pactlJson({"list", "sink-inputs"}, alsa_.dir().path());
    SinkInputs inputs{{}, said.out};
    // What pactl said on failure is kept: it tells the test why no stream was listed.
    if (said.status != 0) {
        std::ifstream log(alsa_.dir() / "pactl.log");
        inputs.said += std::string(std::istreambuf_iterator<char>(log), {}) + "\n(pactl exited with status "
            + std::to_string(said.status) + ")";
    }
    for (const QJsonValue &input : parsed(said).array()) {
        std::map<std::string, std::string> &properties = inputs.properties.emplace_back();
        const QJsonObject listed = input[QLatin1String("properties")].toObject();
        for (auto p = listed.begin(); p != listed.end(); ++p)
            properties[p.key().toStdString()] = p.value().toString().toStdString();
    }
    return inputs;
}

MusicPlaying::MusicPlaying()
{
    std::vector<std::int16_t> tone(std::size_t(48000) * 60 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t((i / 2) % 96 < 48 ? kAmplitude : -kAmplitude);
    {
        std::ofstream out(dir_ / "music.raw", std::ios::binary);
        out.write(reinterpret_cast<const char *>(tone.data()), std::streamsize(tone.size() * sizeof(std::int16_t)));
    }
    player_ = spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                     "--latency-msec=1000", "--client-name=music", (dir_ / "music.raw").string()},
                    "/dev/null", dir_ / "pacat.log");
    // Playing once the server lists its stream.
    const Said listed = [&] {
        Said said{};
        for (int i = 0; i < 200; ++i) {
            said = pactlJson({"list", "sink-inputs"}, dir_.path());
            if (said.status == 0 && !parsed(said).array().isEmpty())
                break;
            std::this_thread::sleep_for(25ms);
        }
        return said;
    }();
    if (exited(player_) || parsed(listed).array().isEmpty())
        stop(player_);
}

MusicPlaying::~MusicPlaying() { stop(player_); }
