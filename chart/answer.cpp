/*
 * Runs an answer as a fixed sequence of cue, table lookup, window effects and step change;
 * answerYes and answerNo differ only in the table they pass.
 */
#include "answer.h"

#include "moves.h"

std::int32_t CurrentStep = 1;

namespace {

void answer(std::optional<Move> (*table)(std::int32_t), ChartWindow &window, const Cue &cue)
{
    // Copied before the cue runs, so nothing the cue does to CurrentStep can alter which move is
    // looked up.
    const std::int32_t step = CurrentStep;
    // The cue comes first and is heard even when the answer then changes nothing.
    if (cue)
        cue();
    const std::optional<Move> move = table(step);
    if (!move)
        return;
    // Closing returns early, so CurrentStep keeps its value.
    if (move->closesWindow) {
        window.closeWindow();
        return;
    }
    if (move->text)
        window.setQuestionText(*move->text);
    if (move->noButton != NoButton::Unchanged)
        window.setNoButtonVisible(move->noButton == NoButton::Show);
    if (move->color)
        window.setQuestionColor(*move->color);
    CurrentStep = move->nextStep;
}

} // namespace

void answerYes(ChartWindow &window, const Cue &cue)
{
    answer(yesMove, window, cue);
}

void answerNo(ChartWindow &window, const Cue &cue)
{
    answer(noMove, window, cue);
}
