// Times an answer's own work, without its cue: a click on the window where the button is
// drawn, the handler and the chart's move, and the repaint of the window that shows the
// new text, on Qt's offscreen platform with the cue replaced by nothing (Google Benchmark).
#include "answerwalk.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void clickToPaint(benchmark::State &state)
{
    AnswerWalk walk(true);
    for (auto _ : state)
        if (!walk.answer()) {
            state.SkipWithError("the answer did not repaint the question box with a new text");
            break;
        }
}
BENCHMARK(clickToPaint)->Unit(benchmark::kMicrosecond);

void handlerAlone(benchmark::State &state)
{
    AnswerWalk walk(true);
    for (auto _ : state) {
        walk.handlerOnly();
        state.PauseTiming();
        walk.paintPending();
        state.ResumeTiming();
    }
}
BENCHMARK(handlerAlone)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
