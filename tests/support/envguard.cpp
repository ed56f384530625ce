// Linked into every test program: setenv, unsetenv, putenv and clearenv stop the program
// with a report when it runs more than one thread. glibc's setenv may move the environment
// and free the old array while another thread's getenv, which takes no lock, walks it.
// Calls made while the program runs one thread (in main, before Qt or a sound call starts
// one) go through unchecked. The program's own definitions stand in front of the C
// library's for every caller, Qt's qputenv included; each then calls the C library's.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// The number of threads the process runs, from /proc/self/status; 0 if unreadable.
// Allocates nothing: it may run wherever a setenv is called.
int threadsRunning()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[4096];
    ssize_t length = 0;
    for (ssize_t got; length < ssize_t(sizeof buffer) - 1
         && (got = ::read(fd, buffer + length, sizeof buffer - 1 - std::size_t(length))) > 0;)
        length += got;
    ::close(fd);
    buffer[length > 0 ? length : 0] = '\0';
    const char *line = std::strstr(buffer, "\nThreads:");
    return line ? std::atoi(line + std::strlen("\nThreads:")) : 0;
}

void say(const char *text) { [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text)); }

// Qt Test marks its own process with this while its watchdog runs; the one call the
// suite does not make itself.
bool fromTheTestFramework(const char *name, std::size_t length)
{
    constexpr const char *qt = "QT_QTESTLIB_RUNNING";
    return length == std::strlen(qt) && std::strncmp(name, qt, length) == 0;
}

void refuseIfThreaded(const char *call, const char *name)
{
    const std::size_t length = name ? std::strcspn(name, "=") : 0;
    if (fromTheTestFramework(name ? name : "", length))
        return;
    const int threads = threadsRunning();
    if (threads <= 1)
        return;
    char count[16];
    int n = threads, i = sizeof count - 1;
    count[i] = '\0';
    do
        count[--i] = char('0' + n % 10);
    while ((n /= 10) && i > 0);
    say("\nA test changed its environment while other threads may read it: ");
    say(call);
    say("(");
    if (name)
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, name, length);
    say(") with ");
    say(count + i);
    say(" threads running. Hand a child its environment when it starts, or set it in main "
        "before any thread starts. Called from:\n");
    void *frames[32];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 32), STDERR_FILENO);
    std::abort();
}

template <class Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int setenv(const char *name, const char *value, int overwrite) noexcept
{
    static const auto real = next<int (*)(const char *, const char *, int)>("setenv");
    refuseIfThreaded("setenv", name);
    return real(name, value, overwrite);
}

int unsetenv(const char *name) noexcept
{
    static const auto real = next<int (*)(const char *)>("unsetenv");
    refuseIfThreaded("unsetenv", name);
    return real(name);
}

int putenv(char *string) noexcept
{
    static const auto real = next<int (*)(char *)>("putenv");
    refuseIfThreaded("putenv", string);
    return real(string);
}

int clearenv() noexcept
{
    static const auto real = next<int (*)()>("clearenv");
    refuseIfThreaded("clearenv", nullptr);
    return real();
}

} // extern "C"
