// The chart's two transition tables: for a step and an answer, the move it makes.
// Pure functions of the step number; they neither play the cue nor touch the window.
#pragma once

#include "tcolor.h"
#include "text.h"

#include <cstdint>
#include <optional>

enum class NoButton : std::uint8_t { Unchanged, Show, Hide };

struct Move {
    std::optional<text::Text> text; // empty only for the closing move
    NoButton noButton = NoButton::Unchanged;
    std::optional<TColor> color;
    std::int32_t nextStep = 0;
    bool closesWindow = false;
};

// Every step has a Yes move; steps outside 1..18 have none.
std::optional<Move> yesMove(std::int32_t step);
// Only question steps have a No move.
std::optional<Move> noMove(std::int32_t step);
