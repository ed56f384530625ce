/*
 * Drives the chart through answerYes and answerNo against a RecordingWindow, then compares the
 * logged effects, the visible state and CurrentStep with the tables in expected_chart.h. Table
 * tests put CurrentStep straight on one step and give one answer; path tests start at step 1 and
 * chain answers, so effects left by earlier steps count too. A last test feeds random answers and
 * checks what must hold at each step reached. Window and CurrentStep have to be set together,
 * since the window doesn't know the step.
 */
#include "answer.h"
#include "expected_chart.h"
#include "recording_window.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct AnswerTest : ::testing::Test {
    RecordingWindow window;
    // CurrentStep lives outside the fixture and would carry over from the test before. Step 1 fits
    // the fresh window, which starts yellow with the No button shown.
    void SetUp() override { CurrentStep = 1; }
    void yes() { answerYes(window, window.cue()); }
    void no() { answerNo(window, window.cue()); }
    void play(std::string_view answers)
    {
        for (char a : answers)
            a == 'Y' ? yes() : no();
    }
};

// The log must match in order as well as content: yes_1_to_2 gives cue, text, no, color, while
// yes_4_to_5 keeps the button and colour and gives just cue, text.
std::vector<std::string> effectsOf(const expected::Row &row)
{
    std::vector<std::string> log{"cue", "text"};
    if (row.noButton != expected::No::Keep)
        log.emplace_back("no");
    if (row.color)
        log.emplace_back("color");
    return log;
}

struct TableRow : AnswerTest, ::testing::WithParamInterface<std::pair<bool, expected::Row>> {};

TEST_P(TableRow, AppliesItsEffectsInOrderAndStoresTheNextStep)
{
    const auto [isYes, row] = GetParam();
    CurrentStep = row.step;
    // Start from the opposite of what the row asks, so that the button has to change: hidden
    // before Show, shown before Hide. Keep rows start shown and must stay so.
    window.noVisible = !(row.noButton == expected::No::Show);
    const bool noBefore = window.noVisible;
    // A colour that no row sets, so a row without a colour fails if anything is painted.
    window.color = TColor{1, 2, 3};

    isYes ? yes() : no();

    EXPECT_EQ(window.log, effectsOf(row));
    EXPECT_EQ(window.text, expected::kStepText[row.next]);
    EXPECT_EQ(window.noVisible, row.noButton == expected::No::Keep ? noBefore
                                                                   : row.noButton == expected::No::Show);
    EXPECT_EQ(window.color, row.color.value_or(TColor{1, 2, 3}));
    EXPECT_EQ(CurrentStep, row.next);
    EXPECT_FALSE(window.closed);
}

std::vector<std::pair<bool, expected::Row>> allRows()
{
    std::vector<std::pair<bool, expected::Row>> rows;
    for (const auto &r : expected::kYes)
        rows.emplace_back(true, r);
    for (const auto &r : expected::kNo)
        rows.emplace_back(false, r);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(BothTables, TableRow, ::testing::ValuesIn(allRows()),
                         [](const auto &info) { return std::string(info.param.second.name); });

TEST_F(AnswerTest, NoAtANoticeStepPlaysTheCueAndChangesNothing)
{
    // The steps from 1 to 18 that isQuestionStep rejects. The window is shared by the whole loop,
    // hence the cleared log on each round.
    for (std::int32_t step : {2, 6, 8, 9, 10, 12, 13, 15, 18}) {
        window.log.clear();
        CurrentStep = step;
        no();
        EXPECT_EQ(window.log, std::vector<std::string>{"cue"}) << step;
        EXPECT_EQ(CurrentStep, step);
    }
}

TEST_F(AnswerTest, AnswersOutsideTheChartPlayTheCueOnly)
{
    // 0 and 19 lie just outside the chart's ends at 1 and 18; -7 covers negative steps.
    for (std::int32_t step : {0, 19, -7}) {
        window.log.clear();
        CurrentStep = step;
        yes();
        no();
        EXPECT_EQ(window.log, (std::vector<std::string>{"cue", "cue"})) << step;
        EXPECT_EQ(CurrentStep, step);
    }
}

TEST_F(AnswerTest, NoAtTheLastStepClosesAfterTheCueAndStaysAtThree)
{
    play("YY");
    // Drops the effects of the two Yes answers (1 to 2 to 3), leaving those of the closing No.
    window.log.clear();
    no();
    EXPECT_EQ(window.log, (std::vector<std::string>{"cue", "close"}));
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(CurrentStep, 3);
    EXPECT_EQ(window.text, expected::kStepText[3]);
}

TEST_F(AnswerTest, RestartShowsStartTextOnYellowAndNextAnswerTurnsWhite)
{
    // The second Yes (2 to 3) shows the No button and the third keeps it, so it is still there at
    // step 1.
    play("YYY");
    EXPECT_EQ(CurrentStep, 1);
    EXPECT_EQ(window.text, expected::kStepText[1]);
    EXPECT_EQ(window.color, clYellow);
    EXPECT_TRUE(window.noVisible) << "Yes at 3 leaves the No button as it was: shown";
    no();
    EXPECT_EQ(window.color, clWhite);
}

TEST_F(AnswerTest, StepSevenFromSeventeenKeepsNoVisible)
{
    // Each move on this route, and the No that follows, keeps the button. Step 7 needs it, so it
    // must still be shown from the start.
    play("NNNY"); // 1 -> 4 -> 14 -> 16 -> 17
    ASSERT_EQ(CurrentStep, 17);
    no();
    EXPECT_EQ(CurrentStep, 7);
    EXPECT_TRUE(window.noVisible);
    EXPECT_EQ(window.text, expected::kStepText[7]);
}

struct Pass {
    const char *name;
    const char *answers;
    std::vector<std::int32_t> steps; // the step after each answer
};

struct OnePass : AnswerTest, ::testing::WithParamInterface<Pass> {};

TEST_P(OnePass, VisitsTheStepsInOrderAndEndsAtAnotherTry)
{
    const Pass &pass = GetParam();
    std::vector<std::int32_t> visited;
    for (const char *a = pass.answers; *a; ++a) {
        *a == 'Y' ? yes() : no();
        visited.push_back(CurrentStep);
        EXPECT_EQ(window.text, expected::kStepText[CurrentStep]);
        // A pass mixes Keep, Show and Hide moves, so this catches a Keep whose step was reached
        // with the button in the wrong state.
        EXPECT_EQ(window.noVisible, expected::isQuestionStep(CurrentStep));
    }
    EXPECT_EQ(visited, pass.steps);
    EXPECT_EQ(CurrentStep, 3);
    // White comes from the first answer, as both moves out of step 1 set it; no pass goes back to
    // step 1.
    EXPECT_EQ(window.color, clWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OnePass,
    ::testing::Values(Pass{"all_well", "YY", {2, 3}},
                      Pass{"fiddled_nobody_knows_fixable", "NYYYYY", {4, 5, 6, 7, 8, 3}},
                      Pass{"fiddled_nobody_knows", "NYNY", {4, 5, 9, 3}},
                      Pass{"unfixable_resign", "NYYYNYYY", {4, 5, 6, 7, 10, 11, 12, 3}},
                      Pass{"unfixable_fired", "NYYYNYNY", {4, 5, 6, 7, 10, 11, 13, 3}},
                      Pass{"subordinate", "NNYY", {4, 14, 15, 3}},
                      Pass{"tempt_fate_culprit", "NNNYYY", {4, 14, 16, 17, 15, 3}},
                      Pass{"longest", "NNNYNNYYY", {4, 14, 16, 17, 7, 10, 11, 12, 3}},
                      Pass{"bin", "NNNNY", {4, 14, 16, 18, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AnswerTest, InvariantsHoldOverLongRandomSequences)
{
    // A fixed seed repeats the same run under the same standard library; the failure message adds
    // the index of the answer.
    const unsigned seed = 20061;
    std::mt19937 random(seed);
    std::bernoulli_distribution pickYes(0.5);
    for (int i = 0; i < 100000; ++i) {
        const bool isYes = pickYes(random);
        isYes ? yes() : no();
        window.closed = false; // the window would end the run here; keep answering instead
        // Checked after the answer, not before: a fresh window has no text until the first move,
        // which always leaves step 1 for 2 or 4. Answers that move nothing, such as No at step 2
        // or 3, must leave all of this true as well.
        ASSERT_EQ(window.noVisible, expected::isQuestionStep(CurrentStep)) << "seed " << seed << " #" << i;
        ASSERT_EQ(window.color == clYellow, CurrentStep == 1) << "seed " << seed << " #" << i;
        ASSERT_EQ(window.text, expected::kStepText[CurrentStep]) << "seed " << seed << " #" << i;
        ASSERT_GE(CurrentStep, 1);
        ASSERT_LE(CurrentStep, 18);
    }
}

} // namespace
