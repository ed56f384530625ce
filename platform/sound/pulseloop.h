// libpulse's main loop on a thread of its own, under a lock its callers can give up
// waiting for. libpulse 16.1 can spin for ever on the loop's thread with the lock held:
// when a server goes away just as it hands a new connection its shared ring buffer,
// tearing that connection down never ends. A caller that waited on the lock then would
// hold the window up for good; this one is told, and the loop is taken for stuck.
#pragma once

#include <chrono>
#include <memory>

struct pa_mainloop_api;
struct pollfd;

class PulseLoop
{
public:
    using Clock = std::chrono::steady_clock;
    // How long the loop's thread may keep the lock before it is taken for stuck; it
    // keeps it only while it runs callbacks, which take microseconds.
    static constexpr std::chrono::seconds kMostHeld{1};

    PulseLoop();
    // Stops the loop's thread, unless it is stuck: it is then left to end on its own,
    // if it ever comes back, and whatever its callbacks reach must be left to it too.
    ~PulseLoop();
    PulseLoop(const PulseLoop &) = delete;
    PulseLoop &operator=(const PulseLoop &) = delete;

    bool started() const;
    pa_mainloop_api *api() const;

    // Takes the lock for the caller; false, and stuck from then on, once the loop's thread
    // has held it for kMostHeld: at once where it has held it that long already.
    bool lock();
    void unlock();
    // With the lock held: lets the loop's thread run until signal() or `until`, then
    // takes the lock back, as lock() does. False if it could not: the caller then does
    // not hold it.
    bool wait(Clock::time_point until);
    // On the loop's thread, in a callback: wakes the caller in wait().
    void signal();
    bool stuck() const;

    // The lock for a scope, as far as the loop gives it.
    class Held
    {
    public:
        explicit Held(PulseLoop &loop) : loop_(loop), held_(loop.lock()) {}
        ~Held()
        {
            if (held_ && !loop_.stuck())
                loop_.unlock();
        }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;
        explicit operator bool() const { return held_; }

    private:
        PulseLoop &loop_;
        bool held_;
    };

private:
    struct State;
    static void run(std::shared_ptr<State> state);
    static int pollUnlocked(pollfd *fds, unsigned long count, int timeoutMs, void *state);
    std::shared_ptr<State> state_;
};
