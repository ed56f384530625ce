// Measures a window program's start-up and peak memory on the current X display: the time
// from starting the process to the X server mapping its first window, then the process's
// peak resident memory (VmHWM) a moment later. Usage: time_to_map RUNS PROGRAM [ARGS...]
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

#include <sys/wait.h>
#include <unistd.h>

namespace {

long peakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("usage: time_to_map RUNS PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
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
    std::vector<long> peaks;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execv(argv[2], argv + 2);
            _exit(127);
        }
        double ms = -1;
        while (xcb_generic_event_t *event = xcb_wait_for_event(x)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped) {
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long kib = peakKiB(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Drop what the closing window sent before the next run starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (xcb_generic_event_t *event = xcb_poll_for_event(x))
            std::free(event);
        std::printf("run %d: %.1f ms to map, peak %ld KiB\n", run + 1, ms, kib);
        times.push_back(ms);
        peaks.push_back(kib);
    }
    std::sort(times.begin(), times.end());
    std::sort(peaks.begin(), peaks.end());
    std::printf("median: %.1f ms to map, peak %ld KiB\n", times[times.size() / 2], peaks[peaks.size() / 2]);
    xcb_disconnect(x);
    return 0;
}
