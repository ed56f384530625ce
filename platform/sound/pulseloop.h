// libpulse's main loop on a thread of its own, under a lock whose every caller says how
// long it may wait for it: an answer that can't have the lock by its deadline gives up on
// it and leaves everything in place, rather than hold the window up. Knows nothing of
// what runs on the loop.
#pragma once

#include <chrono>
#include <memory>

struct pa_mainloop_api;
struct pollfd;

class PulseLoop
{
public:
    using Clock = std::chrono::steady_clock;

    PulseLoop();
    // Stops the loop's thread. One that keeps the lock past a second is left to end on
    // its own: nothing of the loop is freed under it.
    ~PulseLoop();
    PulseLoop(const PulseLoop &) = delete;
    PulseLoop &operator=(const PulseLoop &) = delete;

    bool started() const;
    pa_mainloop_api *api() const;

    // Takes the lock for the caller by `until`; false if it could not.
    bool lock(Clock::time_point until);
    void unlock();
    // With the lock held: lets the loop's thread run until signal() or `until`, then
    // takes the lock back by `lockBy` (at least `until`). False if it could not: the
    // caller then does not hold it.
    bool wait(Clock::time_point until, Clock::time_point lockBy);
    // On the loop's thread, in a callback: wakes the caller in wait().
    void signal();

private:
    struct State;
    static void run(std::shared_ptr<State> state);
    static int pollUnlocked(pollfd *fds, unsigned long count, int timeoutMs, void *state);
    std::shared_ptr<State> state_;
};
