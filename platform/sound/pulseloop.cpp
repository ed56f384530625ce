#include "pulseloop.h"

#include <pulse/mainloop.h>

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

using Clock = PulseLoop::Clock;

// Threads: the callers' and the loop's own. The loop's thread holds `mutex` at all times
// but while it polls, as libpulse's threaded loop does with its own; a caller holds it to
// touch anything of libpulse's. The state is shared with the loop's thread, so that a
// thread left to end on its own never reaches freed memory.
struct PulseLoop::State
{
    pa_mainloop *loop = nullptr;
    std::thread thread;
    std::timed_mutex mutex;
    std::mutex signalMutex; // guards `signals`; taken after `mutex`, never before
    std::condition_variable woken;
    std::uint64_t signals = 0;
    std::atomic<bool> abandoned{false}; // the owner has gone; the thread frees the loop
};

int PulseLoop::pollUnlocked(pollfd *fds, unsigned long count, int timeoutMs, void *state)
{
    auto &s = *static_cast<State *>(state);
    s.mutex.unlock();
    const int ready = ::poll(fds, nfds_t(count), timeoutMs);
    s.mutex.lock();
    return ready;
}

PulseLoop::PulseLoop() : state_(std::make_shared<State>())
{
    state_->loop = pa_mainloop_new();
    if (!state_->loop)
        return;
    pa_mainloop_set_poll_func(state_->loop, pollUnlocked, state_.get());
    try {
        state_->thread = std::thread(run, state_);
        pthread_setname_np(state_->thread.native_handle(), "pulse-loop");
    } catch (...) {
        pa_mainloop_free(state_->loop);
        state_->loop = nullptr;
    }
}

void PulseLoop::run(std::shared_ptr<State> state)
{
    {
        std::unique_lock held(state->mutex);
        while (!state->abandoned && pa_mainloop_iterate(state->loop, 1, nullptr) >= 0) {
        }
    }
    if (state->abandoned)
        pa_mainloop_free(state->loop);
}

PulseLoop::~PulseLoop()
{
    if (!started())
        return;
    State &s = *state_;
    if (lock(Clock::now() + std::chrono::seconds(1))) {
        pa_mainloop_quit(s.loop, 0);
        unlock();
        s.thread.join();
        pa_mainloop_free(s.loop);
        return;
    }
    s.abandoned = true;
    pa_mainloop_wakeup(s.loop);
    s.thread.detach();
}

bool PulseLoop::started() const { return state_->loop != nullptr; }

pa_mainloop_api *PulseLoop::api() const { return pa_mainloop_get_api(state_->loop); }

bool PulseLoop::lock(Clock::time_point until) { return state_->mutex.try_lock_until(until); }

void PulseLoop::unlock() { state_->mutex.unlock(); }

bool PulseLoop::wait(Clock::time_point until, Clock::time_point lockBy)
{
    State &s = *state_;
    {
        std::unique_lock signalled(s.signalMutex);
        const std::uint64_t seen = s.signals;
        s.mutex.unlock();
        s.woken.wait_until(signalled, until, [&] { return s.signals != seen; });
    }
    return lock(std::max(until, lockBy));
}

void PulseLoop::signal()
{
    State &s = *state_;
    {
        std::lock_guard signalled(s.signalMutex);
        ++s.signals;
    }
    s.woken.notify_all();
}
