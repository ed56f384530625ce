// The sound server's loop under its lock: a caller is woken by the loop's thread or at
// its deadline, and gives up on a thread that keeps the lock instead of waiting for good
// (libpulse can spin so when a server goes away mid-handshake). Needs no server.
#include "pulseloop.h"

#include <pulse/mainloop-api.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace std::chrono_literals;
using Clock = PulseLoop::Clock;

namespace {

// Runs `callback(data)` once on the loop's thread, with the lock held there.
void onLoopThread(PulseLoop &loop, void (*callback)(pa_mainloop_api *, void *), void *data)
{
    ASSERT_TRUE(loop.lock());
    pa_mainloop_api_once(loop.api(), callback, data);
    loop.unlock();
}

TEST(PulseLoop, WaitEndsOnASignalFromTheLoopsThreadOrAtItsDeadline)
{
    PulseLoop loop;
    ASSERT_TRUE(loop.started());
    struct Flag
    {
        PulseLoop *loop;
        bool set = false;
    } flag{&loop};
    onLoopThread(loop, [](pa_mainloop_api *, void *f) {
        auto *flag = static_cast<Flag *>(f);
        flag->set = true;
        flag->loop->signal();
    }, &flag);

    ASSERT_TRUE(loop.lock());
    const Clock::time_point giveUp = Clock::now() + 60s;
    while (!flag.set && Clock::now() < giveUp)
        ASSERT_TRUE(loop.wait(giveUp));
    EXPECT_TRUE(flag.set);

    const Clock::time_point until = Clock::now() + 50ms;
    EXPECT_TRUE(loop.wait(until)) << "back with the lock after a wait no one ended";
    EXPECT_GE(Clock::now(), until);
    EXPECT_FALSE(loop.stuck());
    loop.unlock();
}

TEST(PulseLoop, ACallerGivesUpOnAThreadThatKeepsTheLock)
{
    // Owned by the callback, which may end after the test: the loop's thread is let go.
    struct Hold
    {
        std::promise<void> entered;
        std::shared_future<void> released;
    };
    std::promise<void> release;
    auto hold = std::make_unique<Hold>();
    hold->released = release.get_future().share();
    std::future<void> entered = hold->entered.get_future();

    auto loop = std::make_unique<PulseLoop>();
    ASSERT_TRUE(loop->started());
    const Clock::time_point before = Clock::now();
    onLoopThread(*loop, [](pa_mainloop_api *, void *h) {
        const std::unique_ptr<Hold> hold(static_cast<Hold *>(h));
        hold->entered.set_value();
        hold->released.wait();
    }, hold.release());
    entered.wait();

    EXPECT_FALSE(loop->lock());
    EXPECT_GE(Clock::now() - before, PulseLoop::kMostHeld) << "gave up before the thread had held it that long";
    EXPECT_TRUE(loop->stuck());
    EXPECT_FALSE(loop->lock()) << "a loop found stuck is not waited for again";

    // Destroying it does not wait for the thread, which ends once it comes back.
    loop.reset();
    release.set_value();
}

} // namespace
