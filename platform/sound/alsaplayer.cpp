#include "alsaplayer.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>

struct AlsaPlayer::Shared
{
    std::mutex m;
    std::condition_variable wake; // the worker waits here for a job or for quit
    std::condition_variable done; // the caller waits here for its job
    std::shared_ptr<const Pcm> job;
    std::uint64_t posted = 0;
    std::uint64_t finished = 0;
    bool heard = false;
    bool quit = false;
};

namespace {

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

bool playOnDevice(const std::string &device, const Pcm &pcm)
{
    snd_pcm_t *h = nullptr;
    // Non-blocking open: a device held by someone else fails here at once.
    if (snd_pcm_open(&h, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    struct Closer { snd_pcm_t *h; ~Closer() { snd_pcm_close(h); } } closer{h};

    // Blocking writes and drain from here: the caller's deadline bounds the wait.
    if (snd_pcm_nonblock(h, 0) < 0)
        return false;
    if (snd_pcm_set_params(h, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           unsigned(pcm.channels), unsigned(pcm.rate), 1, 100000) < 0)
        return false;

    const auto started = std::chrono::steady_clock::now();
    const std::int16_t *at = pcm.samples.data();
    snd_pcm_uframes_t left = pcm.frames();
    int recoveries = 0;
    while (left > 0) {
        const snd_pcm_sframes_t n = snd_pcm_writei(h, at, left);
        if (n < 0) {
            if (++recoveries > 3 || snd_pcm_recover(h, int(n), 1) < 0)
                return false;
            continue;
        }
        at += std::size_t(n) * std::size_t(pcm.channels);
        left -= snd_pcm_uframes_t(n);
    }
    if (snd_pcm_drain(h) != 0)
        return false;
    // A sound server may report the drain done while the last block still sits in its
    // own buffer; the cue can't have been heard before its length has passed.
    std::this_thread::sleep_until(started + pcm.length());
    return true;
}

} // namespace

// The worker only ever touches Shared, which it co-owns, so it may outlive the player.
void AlsaPlayer::work(std::shared_ptr<AlsaPlayer::Shared> s, std::string device)
{
    snd_lib_error_set_handler(quietAlsa);
    std::unique_lock lock(s->m);
    for (;;) {
        s->wake.wait(lock, [&] { return s->job || s->quit; });
        if (!s->job)
            return;
        std::shared_ptr<const Pcm> pcm = std::move(s->job);
        const std::uint64_t id = s->posted;
        lock.unlock();
        bool heard = false;
        try {
            heard = playOnDevice(device, *pcm);
        } catch (...) {
        }
        lock.lock();
        s->finished = id;
        s->heard = heard;
        s->done.notify_all();
    }
}

AlsaPlayer::AlsaPlayer(std::string device, std::chrono::milliseconds margin)
    : device_(std::move(device)), margin_(margin)
{
}

AlsaPlayer::~AlsaPlayer()
{
    if (!shared_)
        return;
    std::lock_guard lock(shared_->m);
    shared_->quit = true;
    shared_->wake.notify_all();
}

bool AlsaPlayer::play(std::shared_ptr<const Pcm> pcm) noexcept
{
    try {
        if (!pcm || pcm->frames() == 0)
            return false;
        std::lock_guard serial(callMutex_);
        if (!available_ && shared_) {
            // The worker has come back from the device that held it: try it again.
            std::lock_guard lock(shared_->m);
            if (shared_->finished == shared_->posted)
                available_ = true;
        }
        if (!available_)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + pcm->length() + margin_;
        if (!shared_) {
            auto s = std::make_shared<Shared>();
            std::thread(work, s, device_).detach();
            shared_ = std::move(s);
        }
        std::unique_lock lock(shared_->m);
        shared_->job = std::move(pcm);
        const std::uint64_t id = ++shared_->posted;
        shared_->wake.notify_one();
        // A plain wait, no event loop: input that arrives meanwhile stays queued.
        if (!shared_->done.wait_until(lock, deadline, [&] { return shared_->finished == id; })) {
            available_ = false;
            return false;
        }
        return shared_->heard;
    } catch (...) {
        available_ = false;
        return false;
    }
}
