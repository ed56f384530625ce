// Measures a window program's start-up and peak memory on the current X display: the time
// from starting the process to the X server mapping its first window, its peak resident
// memory (VmHWM) at that moment and half a second later. Usage: time_to_map RUNS PROGRAM [ARGS...]
// Prints one line per run and the medians. Ends each program it started.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long peakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Waits for the next window mapped anywhere on the screen; false when the program ends
// first or nothing is mapped within the time limit.
bool waitForMap(xcb_connection_t *x, pid_t pid, Clock::time_point limit)
{
    pollfd watch{xcb_get_file_descriptor(x), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped)
                return true;
        }
        if (xcb_connection_has_error(x) || Clock::now() > limit || waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        poll(&watch, 1, 20);
    }
}

long median(std::vector<long> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("usage: time_to_map RUNS PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fputs("time_to_map: no X display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    std::vector<double> times;
    std::vector<long> atMap, settled;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execv(argv[2], argv + 2);
            _exit(127);
        }
        if (!waitForMap(x, pid, start + std::chrono::seconds(20))) {
            std::fprintf(stderr, "time_to_map: %s mapped no window\n", argv[2]);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return 1;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const long kibAtMap = peakKiB(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long kibSettled = peakKiB(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Drop what the closing window sent before the next run starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (xcb_generic_event_t *event = xcb_poll_for_event(x))
            std::free(event);
        std::printf("run %d: %.1f ms to map, peak %ld KiB at map, %ld KiB 0.5 s later\n", run + 1, ms,
                    kibAtMap, kibSettled);
        times.push_back(ms);
        atMap.push_back(kibAtMap);
        settled.push_back(kibSettled);
    }
    std::sort(times.begin(), times.end());
    std::printf("median: %.1f ms to map, peak %ld KiB at map, %ld KiB 0.5 s later\n", times[times.size() / 2],
                median(atMap), median(settled));
    xcb_disconnect(x);
    return 0;
}
