/*
 * Tests the chart diagram in three stages: quoting text for Graphviz, exploring the real chart
 * into steps and edges, and writing a Diagram out as DOT. The explored diagram is built once and
 * shared by the tests that read it. The DOT test uses a small hand-made Diagram instead, to reach
 * cases that the real chart doesn't produce.
 */
#include "chartdiagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using chartdiagram::Answer;
using chartdiagram::Diagram;
using chartdiagram::Edge;

struct Quoting {
    const char *name;
    std::string cp1252;
    std::string dot;
};

// GoogleTest finds this by argument type and prints the name in place of the raw bytes.
void PrintTo(const Quoting &quoting, std::ostream *out)
{
    *out << quoting.name;
}

struct DotString : ::testing::TestWithParam<Quoting> {};

TEST_P(DotString, QuotesForGraphviz)
{
    EXPECT_EQ(chartdiagram::dotString(GetParam().cp1252), GetParam().dot);
}

// Input is Windows-1252 and output is UTF-8 inside double quotes. A line feed becomes a backslash
// and an n, so "Fin. " keeps its space before the break; byte 0x80 becomes the three bytes of the
// euro sign, and 0x81, which has no character, becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Texts, DotString,
    ::testing::Values(
        Quoting{"Plain", "Fin.", "\"Fin.\""},
        Quoting{"Empty", "", "\"\""},
        Quoting{"LineFeedsBecomeCentredBreaksKeepingTheirSpaces", "Fin. \n l'a", "\"Fin. \\n l'a\""},
        Quoting{"QuoteIsEscaped", "dit \"non\"", "\"dit \\\"non\\\"\""},
        Quoting{"BackslashIsDoubledSoGraphvizReadsNoEscape", "a\\l\\N", "\"a\\\\l\\\\N\""},
        Quoting{"AccentedLettersAreUtf8", "D\xE9" "but \xE0 \xE7", "\"D\xC3\xA9" "but \xC3\xA0 \xC3\xA7\""},
        Quoting{"HighControlRangeByte", "\x80", "\"\xE2\x82\xAC\""},
        Quoting{"NoBreakSpace", "con\xA0!", "\"con\xC2\xA0!\""},
        Quoting{"UnusedByteBecomesReplacementCharacter", "\x81", "\"\xEF\xBF\xBD\""}),
    [](const auto &info) { return std::string(info.param.name); });

// The walk over the real chart, seen from the diagram's side: what a reader of the
// picture relies on, stated from the chart's description rather than from its tables.
struct ExploredChart : ::testing::Test {
    // Explored once, during static initialization, and const, so no test can alter it for the
    // next.
    static inline const Diagram diagram = chartdiagram::exploreChart();

    static std::vector<Edge> edgesFrom(std::int32_t step)
    {
        std::vector<Edge> out;
        std::copy_if(diagram.edges.begin(), diagram.edges.end(), std::back_inserter(out),
                     [&](const Edge &e) { return e.from == step; });
        return out;
    }
};

TEST_F(ExploredChart, HasEighteenLabelledStepsOfTheRightKind)
{
    const std::set<std::int32_t> questions{1, 3, 4, 5, 7, 11, 14, 16, 17};
    // Stops here on a wrong count, since the checks at the end index the vector.
    ASSERT_EQ(diagram.steps.size(), 18u);
    for (const auto &step : diagram.steps) {
        SCOPED_TRACE(step.number);
        EXPECT_EQ(step.question, questions.count(step.number) == 1);
        ASSERT_TRUE(step.text.has_value());
        EXPECT_FALSE(step.text->empty());
    }
    // Steps are stored in order from 1, so step n is at index n - 1: index 2 is step 3.
    EXPECT_EQ(*diagram.steps[0].text, u8"Début.\nEst-ce que ce foutu machin fonctionne ?"_cp1252);
    EXPECT_EQ(*diagram.steps[2].text, u8"Fin. \nUn autre essai ?"_cp1252);
}

TEST_F(ExploredChart, OnlyTheFirstStepIsYellow)
{
    for (const auto &step : diagram.steps) {
        SCOPED_TRACE(step.number);
        EXPECT_EQ(step.color, step.number == 1 ? clYellow : clWhite);
    }
}

TEST_F(ExploredChart, EveryStepHasOneYesAndQuestionsOneNo)
{
    // A No at a notice step only plays the cue; it must not show up as an edge.
    for (const auto &step : diagram.steps) {
        SCOPED_TRACE(step.number);
        const auto edges = edgesFrom(step.number);
        const auto yes = std::count_if(edges.begin(), edges.end(), [](const Edge &e) { return e.answer == Answer::Yes; });
        EXPECT_EQ(yes, 1);
        // What is left after the Yes edges are the No edges: step 4 has 2 - 1 = 1, step 2 has 1 -
        // 1 = 0. The cast keeps the subtraction signed.
        EXPECT_EQ(static_cast<long>(edges.size()) - yes, step.question ? 1 : 0);
    }
}

TEST_F(ExploredChart, OnlyNoAtTheLastStepCloses)
{
    for (const auto &edge : diagram.edges) {
        SCOPED_TRACE(edge.from);
        const bool last = edge.from == 3 && edge.answer == Answer::No;
        EXPECT_EQ(edge.closes, last);
        // The target is checked just for edges that lead to a step; a closing edge has none to
        // check.
        if (!edge.closes) {
            EXPECT_GE(edge.to, 1);
            EXPECT_LE(edge.to, 18);
        }
    }
}

TEST(ToDot, DrawsWhatTheWalkCouldNotName)
{
    // A step nobody enters keeps its number as label; a palette colour has no fill to draw.
    Diagram diagram;
    diagram.steps.push_back({1, true, std::string("Q"), clYellow});
    diagram.steps.push_back({2, false, std::nullopt, clBtnFace});
    diagram.edges.push_back({1, Answer::Yes, std::string("Q"), std::nullopt, std::nullopt, false, 1});
    // Ends in 1 like the edge above, but its closing flag is true, so it must be drawn to the end
    // node and not back to step1.
    diagram.edges.push_back({1, Answer::No, std::nullopt, std::nullopt, std::nullopt, true, 1});

    const std::string dot = chartdiagram::toDot(diagram);

    // The question is drawn as a box and the notice as a note. Searching for fragments leaves the
    // order of lines free, and the edge fragments stop after the label, so further attributes may
    // follow.
    EXPECT_NE(dot.find("step1 [label=\"Q\", shape=box, fillcolor=\"#ffff00\"];"), std::string::npos) << dot;
    EXPECT_NE(dot.find("step2 [label=\"2\", shape=note];"), std::string::npos) << dot;
    EXPECT_NE(dot.find("step1 -> step1 [label=\"Oui\""), std::string::npos) << dot;
    EXPECT_NE(dot.find("step1 -> end [label=\"Non\""), std::string::npos) << dot;
}

} // namespace
