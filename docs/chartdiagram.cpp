#include "chartdiagram.h"

#include "answer.h"

#include <cstdio>
#include <deque>
#include <stdexcept>

namespace chartdiagram {

namespace {

constexpr std::int32_t kFirstStep = 1;
constexpr std::int32_t kLastStep = 18;
// The question box as the window opens, before the chart has touched it.
constexpr TColor kOpeningColor = clYellow;

// Each effect is optional so that a call never made differs from one made with false or with the
// present colour.
struct RecordingWindow final : ChartWindow {
    std::optional<std::string> text;
    std::optional<bool> noVisible;
    std::optional<TColor> color;
    bool closed = false;

    void setQuestionText(text::Text t) override { text.emplace(t); }
    void setNoButtonVisible(bool visible) override { noVisible = visible; }
    void setQuestionColor(TColor c) override { color = c; }
    void closeWindow() override { closed = true; }
};

// Places the chart at the step, answers once and reads back where it went. No at step 3 gives an
// edge with closed set and a target of 3, because closing does not advance the step.
std::optional<Edge> answerAt(std::int32_t step, Answer answer)
{
    RecordingWindow window;
    CurrentStep = step;
    const Cue silent = [] {};
    answer == Answer::Yes ? answerYes(window, silent) : answerNo(window, silent);
    const std::int32_t after = CurrentStep;
    CurrentStep = kFirstStep;

    // No effect and no step change means the answer does not exist there, as with No at step 2. A
    // move back to its own step that did touch the window would still count as an edge.
    if (!window.text && !window.noVisible && !window.color && !window.closed && after == step)
        return std::nullopt;
    return Edge{step, answer, window.text, window.noVisible, window.color, window.closed, after};
}

std::string stepName(std::int32_t step)
{
    return "step" + std::to_string(step);
}

// Handles one to three bytes, enough for code points below 0x10000, which covers what decodeByte
// returns. For example, 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<std::string> fillOf(const std::optional<TColor> &color)
{
    // The desktop's own palette colours have no fixed value to draw with.
    if (!color || color->system != SystemColor::None)
        return std::nullopt;
    // Seven characters and the terminating zero: clYellow gives #ffff00.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", color->red, color->green, color->blue);
    return hex;
}

} // namespace

// Collects the edges first, then makes two passes over them, one for texts and question marks and
// one for colours. It throws std::runtime_error if two paths disagree about a step's text or
// colour, since one node could not show both.
Diagram exploreChart()
{
    Diagram diagram;
    for (std::int32_t step = kFirstStep; step <= kLastStep; ++step) {
        diagram.steps.push_back(Step{step, false, std::nullopt, std::nullopt});
        for (Answer answer : {Answer::Yes, Answer::No})
            if (std::optional<Edge> edge = answerAt(step, answer))
                diagram.edges.push_back(*edge);
    }
    // Indexes without a range check, so edge targets go through known() first.
    auto at = [&](std::int32_t step) -> Step & { return diagram.steps[step - kFirstStep]; };
    auto known = [](std::int32_t step) { return step >= kFirstStep && step <= kLastStep; };

    for (const Edge &edge : diagram.edges) {
        if (edge.answer == Answer::No)
            at(edge.from).question = true;
        if (edge.closes || !edge.text || !known(edge.to))
            continue;
        // A step's text is what the answers leading into it display. Step 15 is entered from 14
        // and 17, which must agree, and step 1 takes its text from Yes at step 3.
        Step &target = at(edge.to);
        if (target.text && *target.text != *edge.text)
            throw std::runtime_error("step " + std::to_string(edge.to) + " is entered with two texts");
        target.text = edge.text;
    }

    // Colours are set only by some answers and kept by the others, so the colour at a step
    // is what the paths from the opening window leave there.
    at(kFirstStep).color = kOpeningColor;
    // A step is queued only when it first gets a colour, so the loop ends although the chart has
    // cycles.
    std::deque<std::int32_t> pending{kFirstStep};
    while (!pending.empty()) {
        const std::int32_t step = pending.front();
        pending.pop_front();
        for (const Edge &edge : diagram.edges) {
            if (edge.from != step || edge.closes || !known(edge.to))
                continue;
            // The fallback is evaluated even when the edge sets a colour, so a queued step must
            // already have one. From yellow step 1, Yes sets white at 2, step 3 inherits white,
            // and its Yes sets yellow, matching step 1.
            const TColor color = edge.color.value_or(*at(step).color);
            Step &target = at(edge.to);
            if (!target.color) {
                target.color = color;
                pending.push_back(edge.to);
            } else if (*target.color != color) {
                throw std::runtime_error("step " + std::to_string(edge.to) + " is reached in two colours");
            }
        }
    }
    return diagram;
}

// Returns a quoted DOT string in UTF-8, with line breaks, quotes and backslashes escaped.
std::string dotString(text::Text cp1252)
{
    std::string out = "\"";
    for (const char byte : cp1252) {
        const char32_t c = text::decodeByte(static_cast<unsigned char>(byte));
        switch (c) {
        case U'\n': out += "\\n"; break;
        case U'"': out += "\\\""; break;
        // Graphviz reads \N, \G, \l ... inside labels, so a backslash must be doubled.
        case U'\\': out += "\\\\"; break;
        case 0: appendUtf8(out, U'\uFFFD'); break; // a byte Windows-1252 leaves unused
        default: appendUtf8(out, c);
        }
    }
    return out + "\"";
}

// Writes nodes in step order and edges in exploration order, Yes before No, so an unchanged chart
// yields identical text.
std::string toDot(const Diagram &diagram)
{
    std::string dot;
    dot += "// The chart as its own two answers walk it, from every step. Made by chartgraph;\n"
           "// regenerate with docs/make-chart-diagram rather than editing it.\n"
           "digraph chart {\n"
           "    graph [fontname=\"Liberation Sans\", nodesep=0.35, ranksep=0.45];\n"
           "    node [fontname=\"Liberation Sans\", fontsize=11, style=filled, fillcolor=\"#ffffff\","
           " margin=\"0.15,0.07\"];\n"
           "    edge [fontname=\"Liberation Sans\", fontsize=10];\n"
           "\n"
           "    start [label=\"Lancement\", shape=oval, fillcolor=\"#dddddd\"];\n"
           "    end [label=\"Fermeture\", shape=oval, fillcolor=\"#dddddd\"];\n";
    for (const Step &step : diagram.steps) {
        dot += "    " + stepName(step.number) + " [label=";
        // A step that no answer enters with a text is labelled with its number.
        dot += step.text ? dotString(*step.text) : "\"" + std::to_string(step.number) + "\"";
        // Questions offer both buttons and look like the question box; notices only say something.
        dot += step.question ? ", shape=box" : ", shape=note";
        // Without a fixed colour the node falls back to the white fill set in the header.
        if (std::optional<std::string> fill = fillOf(step.color))
            dot += ", fillcolor=\"" + *fill + "\"";
        dot += "];\n";
    }
    dot += "\n    start -> " + stepName(kFirstStep) + ";\n";
    for (const Edge &edge : diagram.edges) {
        const bool yes = edge.answer == Answer::Yes;
        // A closing edge is drawn to the end node, whatever step it recorded.
        dot += "    " + stepName(edge.from) + " -> " + (edge.closes ? std::string("end") : stepName(edge.to));
        dot += yes ? " [label=\"Oui\", color=\"#2e7d32\", fontcolor=\"#2e7d32\"];\n"
                   : " [label=\"Non\", color=\"#c62828\", fontcolor=\"#c62828\"];\n";
    }
    dot += "}\n";
    return dot;
}

} // namespace chartdiagram
