// The environment guard that every test program carries: a change to the environment
// while a second thread runs stops the program, whether the test calls the C library or a
// library calls it (Qt's qputenv). Each case runs in a child of its own, where a second
// thread is started only for it.
#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

struct ChangeCase
{
    const char *name;
    std::function<void()> change;
};

void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.name; }

char putString[] = "QUIBRELLE_GUARDED=put";

const ChangeCase kChanges[] = {
    {"setenv", [] { ::setenv("QUIBRELLE_GUARDED", "1", 1); }},
    {"unsetenv", [] { ::unsetenv("QUIBRELLE_GUARDED"); }},
    {"putenv", [] { ::putenv(putString); }},
    {"clearenv", [] { ::clearenv(); }},
    {"qputenv", [] { qputenv("QUIBRELLE_GUARDED", QByteArray("1")); }},
    {"qunsetenv", [] { qunsetenv("QUIBRELLE_GUARDED"); }},
};

// Runs `change` while a second thread waits beside it, and ends that thread afterwards.
void withASecondThread(const std::function<void()> &change)
{
    std::mutex lock;
    std::condition_variable woken;
    bool done = false;
    std::thread beside([&] {
        std::unique_lock held(lock);
        woken.wait(held, [&] { return done; });
    });
    change();
    {
        std::lock_guard held(lock);
        done = true;
    }
    woken.notify_one();
    beside.join();
}

class Change : public testing::TestWithParam<ChangeCase> {};

TEST_P(Change, StopsTheProgramWhileASecondThreadRuns)
{
    EXPECT_DEATH(withASecondThread(GetParam().change), "changed its environment while other threads may read it");
}

INSTANTIATE_TEST_SUITE_P(Guard, Change, testing::ValuesIn(kChanges),
                         [](const auto &info) { return std::string(info.param.name); });

// Qt Test's own mark, set while its watchdog runs, is the one change let through.
TEST(Guard, LetsTheTestFrameworksOwnMarkThrough)
{
    EXPECT_EXIT(
        {
            withASecondThread([] { qputenv("QT_QTESTLIB_RUNNING", QByteArray("1")); });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
