// Walks the chart through its own two answers from every step, with a window that only
// records what it is told, and writes what it saw as a Graphviz graph (DOT text).
// It reads the chart only through answerYes/answerNo; rendering is left to Graphviz.
#pragma once

#include "tcolor.h"
#include "text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chartdiagram {

enum class Answer : std::uint8_t { Yes, No };

// What one answer given at one step did to the window.
struct Edge {
    std::int32_t from = 0;
    Answer answer = Answer::Yes;
    std::optional<std::string> text; // Windows-1252 bytes, as the chart set them
    std::optional<bool> noVisible;
    std::optional<TColor> color;
    bool closes = false;
    std::int32_t to = 0; // the step after the answer; meaningless when it closes
};

struct Step {
    std::int32_t number = 0;
    bool question = false;          // the No answer does something here
    std::optional<std::string> text; // set by the answers that lead here
    std::optional<TColor> color;     // the box's colour here, on any path from the start
};

struct Diagram {
    std::vector<Step> steps; // 1..18 in order
    std::vector<Edge> edges; // by step, Yes before No; answers that change nothing are left out
};

// Throws std::runtime_error if the chart contradicts itself: a step entered with two
// different texts, or reached with the box in two different colours.
Diagram exploreChart();

// A DOT quoted string: the Windows-1252 bytes as UTF-8, line feeds as centred line breaks.
std::string dotString(text::Text cp1252);

std::string toDot(const Diagram &diagram);

} // namespace chartdiagram
