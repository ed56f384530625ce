// The sound server's loop under its lock: a caller is woken by the loop's thread or at
// its deadline, and gives up on a thread that keeps the lock past the caller's own
// deadline instead of waiting for it. Needs no server.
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
    ASSERT_TRUE(loop.lock(Clock::now() + 60s));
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

    ASSERT_TRUE(loop.lock(Clock::now() + 60s));
    const Clock::time_point giveUp = Clock::now() + 60s;
    while (!flag.set && Clock::now() < giveUp)
        ASSERT_TRUE(loop.wait(giveUp, giveUp));
    EXPECT_TRUE(flag.set);

    const Clock::time_point until = Clock::now() + 50ms;
    EXPECT_TRUE(loop.wait(until, until)) << "back with the lock after a wait no one ended";
    EXPECT_GE(Clock::now(), until);
    loop.unlock();
}

TEST(PulseLoop, ACallerGivesUpAtItsDeadlineOnAThreadThatKeepsTheLock)
{
    std::promise<void> release;
    struct Hold
    {
        std::promise<void> entered;
        std::shared_future<void> released;
    } hold{{}, release.get_future().share()};
    std::future<void> entered = hold.entered.get_future();

    PulseLoop loop;
    ASSERT_TRUE(loop.started());
    onLoopThread(loop, [](pa_mainloop_api *, void *h) {
        auto *hold = static_cast<Hold *>(h);
        hold->entered.set_value();
        hold->released.wait();
    }, &hold);
    entered.wait();

    const Clock::time_point until = Clock::now() + 100ms;
    EXPECT_FALSE(loop.lock(until));
    EXPECT_GE(Clock::now(), until) << "gave up before its deadline";
    // A thread that only kept it a while is not held against it: the next caller has it.
    release.set_value();
    EXPECT_TRUE(loop.lock(Clock::now() + 60s));
    loop.unlock();
}

} // namespace
