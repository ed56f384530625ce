/*
 * Checks which steps have a move at all: none outside 1 to 18, a Yes at each step inside.
 */
#include "expected_chart.h"
#include "moves.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Moves, StepsOutsideTheChartHaveNoMove)
{
    for (std::int32_t step : {0, -1, 19, 100, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_FALSE(yesMove(step)) << step;
        EXPECT_FALSE(noMove(step)) << step;
    }
}

TEST(Moves, EveryStepHasYesAndOnlyQuestionStepsHaveNo)
{
    for (std::int32_t step = 1; step <= 18; ++step) {
        EXPECT_TRUE(yesMove(step)) << step;
        // Step 3 counts too: its No closes the window, yet noMove must return a value.
        EXPECT_EQ(noMove(step).has_value(), expected::isQuestionStep(step)) << step;
    }
}
