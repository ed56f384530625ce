#include "privatesound.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ScopedEnv::~ScopedEnv()
{
    for (const auto &[name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnv::set(const std::string &name, const std::string &value)
{
    if (!saved_.count(name)) {
        const char *old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

PrivateAlsa::PrivateAlsa()
{
    env_.set("ALSA_CONFIG_PATH", (dir_ / "asound.conf").string());
    // The sound call tries the desktop's sound server before ALSA: none answers here
    // unless a private one is started.
    env_.set("PULSE_SERVER", "unix:" + (dir_ / "no-server").string());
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

bool exited(pid_t pid)
{
    int status;
    return ::waitpid(pid, &status, WNOHANG) == pid;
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

PrivatePulse::PrivatePulse()
{
    alsa_.configure("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
    const ScratchDir &dir = alsa_.dir();
    fs::create_directory(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    fs::create_directory(dir / "home");
    env_.set("HOME", (dir / "home").string());
    env_.set("XDG_RUNTIME_DIR", (dir / "run").string());
    env_.set("XDG_CONFIG_HOME", (dir / "home/.config").string());
    env_.set("PULSE_SERVER", "unix:" + (dir / "run/pulse/native").string());

    server_ = spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--log-target=stderr",
                     "--load=module-native-protocol-unix",
                     // Without rewinds the monitor hears each cue from its first sample.
                     "--load=module-null-sink sink_name=ci rate=48000 channels=2 norewinds=1"},
                    "/dev/null", dir / "pulse.log");
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::system("pactl list short sinks 2>/dev/null | grep -q '\\bci\\b'") != 0) {
        if (exited(server_) || std::chrono::steady_clock::now() > give_up) {
            if (!exited(server_))
                stop(server_);
            server_ = -1;
            throw std::runtime_error("private pulseaudio did not start; see " + (dir / "pulse.log").string());
        }
        std::this_thread::sleep_for(20ms);
    }
    // The recorder's low latency is also what keeps the null sink from rendering in 2 s
    // blocks. Once it has recorded half a second, the sink runs at its pace and what it
    // records is contiguous.
    const fs::path recording = dir / "recording.raw";
    recorder_ = spawn({"parec", "-d", "ci.monitor", "--latency-msec=10", "--format=s16le", "--rate=48000",
                       "--channels=2"},
                      recording, dir / "parec.log");
    constexpr std::uintmax_t halfSecond = 48000 * 2 * 2 / 2;
    const auto recorder_give_up = std::chrono::steady_clock::now() + 20s;
    std::error_code ignored;
    while (fs::file_size(recording, ignored) < halfSecond || ignored) {
        if (exited(recorder_) || std::chrono::steady_clock::now() > recorder_give_up) {
            if (!exited(recorder_))
                stop(recorder_);
            recorder_ = -1;
            stop(server_);
            throw std::runtime_error("parec recorded nothing; see " + (dir / "parec.log").string());
        }
        std::this_thread::sleep_for(10ms);
    }
}

PrivatePulse::~PrivatePulse()
{
    stop(recorder_);
    stop(server_);
}

void PrivatePulse::pause() { ::kill(server_, SIGSTOP); }

void PrivatePulse::resume() { ::kill(server_, SIGCONT); }

void PrivatePulse::kill()
{
    if (server_ <= 0)
        return;
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
}

std::vector<std::int16_t> PrivatePulse::recordedMono() const
{
    std::this_thread::sleep_for(200ms); // the recorder trails the sink by its latency
    const std::vector<std::int16_t> stereo = readRawSamples(alsa_.dir() / "recording.raw");
    std::vector<std::int16_t> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (stereo[2 * i] != stereo[2 * i + 1])
            throw std::runtime_error("the two recorded channels differ");
        mono[i] = stereo[2 * i];
    }
    return mono;
}

std::optional<int> countCues(const std::vector<std::int16_t> &recording, const std::vector<std::int16_t> &cue)
{
    const auto loud = [](std::int16_t s) { return s != 0; };
    const auto cueStart = std::find_if(cue.begin(), cue.end(), loud);
    if (cueStart == cue.end())
        return std::nullopt;
    const std::size_t lead = std::size_t(cueStart - cue.begin());
    int count = 0;
    auto at = recording.begin();
    for (;;) {
        at = std::find_if(at, recording.end(), loud);
        if (at == recording.end())
            return count;
        const std::size_t offset = std::size_t(at - recording.begin());
        if (offset < lead || recording.size() - (offset - lead) < cue.size())
            return std::nullopt;
        const auto begin = recording.begin() + std::ptrdiff_t(offset - lead);
        if (!std::equal(cue.begin(), cue.end(), begin))
            return std::nullopt;
        ++count;
        at = begin + std::ptrdiff_t(cue.size());
    }
}
