// One answer to the chart: read the current step, play the cue to its end, look up the
// move for that step, and apply its effects to the window in a fixed order.
// The cue is handed in, so the chart itself plays nothing and knows no sound API.
#pragma once

#include "chartwindow.h"

#include <cstdint>
#include <functional>

// The step the chart is at: 1 at start, changed only by answerYes and answerNo.
extern std::int32_t CurrentStep;

using Cue = std::function<void()>;

void answerYes(ChartWindow &window, const Cue &cue);
void answerNo(ChartWindow &window, const Cue &cue);
