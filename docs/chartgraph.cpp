// chartgraph: prints the chart as Graphviz DOT on standard output, for the README's diagram.
// Takes no arguments; docs/make-chart-diagram turns its output into the pictures.
#include "chartdiagram.h"

#include <cstdio>
#include <exception>
#include <iostream>

int main()
{
    try {
        std::cout << chartdiagram::toDot(chartdiagram::exploreChart());
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "chartgraph: %s\n", error.what());
        return 1;
    }
}
