// Two helpers of bench/sink-table, on raw 48 kHz stereo s16le sound:
//   cue_heard count FILE CUE_MS   counts the cues in a recording: bursts of sound (gaps
//                                 under 15 ms joined) of at least 60 % of the cue's length
//                                 and at most its length and 60 ms; prints the count, then
//                                 every burst's start and length.
//   cue_heard drain FIFO OUT BYTES   empties a pipe sink's FIFO at a card's pace, 10 ms of
//                                 sound every 10 ms and never more, its pipe made BYTES
//                                 long, so that the sink holds what a Bluetooth or HDMI
//                                 sink holds; what it takes goes to OUT. Runs until killed.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;

int count(const char *file, double cueMs)
{
    std::FILE *in = std::fopen(file, "rb");
    if (!in)
        return 2;
    std::vector<std::int16_t> left;
    std::int16_t frame[2];
    while (std::fread(frame, sizeof frame, 1, in) == 1)
        left.push_back(frame[0]);
    std::fclose(in);
    struct Burst { std::size_t from, to; };
    std::vector<Burst> bursts;
    const std::size_t join = kRate * 15 / 1000;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::abs(int(left[i])) < 64)
            continue;
        if (!bursts.empty() && i - bursts.back().to <= join)
            bursts.back().to = i;
        else
            bursts.push_back({i, i});
    }
    int cues = 0;
    for (const Burst &b : bursts) {
        const double ms = double(b.to - b.from + 1) * 1000.0 / kRate;
        cues += ms >= 0.6 * cueMs && ms <= cueMs + 60.0;
    }
    std::printf("%d\n", cues);
    for (const Burst &b : bursts)
        std::printf("  at %.3f s: %.1f ms\n", double(b.from) / kRate, double(b.to - b.from + 1) * 1000.0 / kRate);
    return 0;
}

int drain(const char *fifo, const char *out, int bytes)
{
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        fd = ::open(fifo, O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0)
        return 2;
    if (::fcntl(fd, F_SETPIPE_SZ, bytes) < 0)
        std::perror("cue_heard: F_SETPIPE_SZ");
    std::FILE *to = std::fopen(out, "wb");
    if (!to)
        return 2;
    std::vector<char> block(kRate / 100 * 4);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got > 0) {
            std::fwrite(block.data(), 1, std::size_t(got), to);
            std::fflush(to);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "count") == 0)
        return count(argv[2], std::atof(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "drain") == 0)
        return drain(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: cue_heard count FILE CUE_MS | cue_heard drain FIFO OUT BYTES\n");
    return 2;
}
