// Resident memory after 100 answers and after 100,000 (or the counts given), each answer
// a click and its repaint on Qt's offscreen platform. With --silent the cue is replaced by
// nothing; otherwise each answer makes the real sound call (run it on a quick device).
// Usage: answer_memory [--silent] [FIRST [LAST]]
#include "answerwalk.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int arg = 1;
    const bool silent = argc > arg && std::strcmp(argv[arg], "--silent") == 0;
    arg += silent ? 1 : 0;
    const long first = argc > arg ? std::atol(argv[arg]) : 100;
    const long last = argc > arg + 1 ? std::atol(argv[arg + 1]) : 100000;

    AnswerWalk walk(silent);
    long answers = 0;
    const auto answerUpTo = [&](long count) {
        for (; answers < count; ++answers)
            if (!walk.answer()) {
                std::fprintf(stderr, "answer_memory: answer %ld was not drawn\n", answers + 1);
                std::exit(1);
            }
    };
    answerUpTo(first);
    const long early = residentKiB();
    answerUpTo(last);
    const long late = residentKiB();
    std::printf("resident after %ld answers: %ld KiB\n", first, early);
    std::printf("resident after %ld answers: %ld KiB\n", last, late);
    std::printf("growth: %.2f %%\n", 100.0 * double(late - early) / double(early));
    return 0;
}
