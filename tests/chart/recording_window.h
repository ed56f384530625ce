// A ChartWindow that records every effect in order, plus the state a player would see.
#pragma once

#include "chartwindow.h"

#include <string>
#include <vector>

struct RecordingWindow final : ChartWindow {
    std::vector<std::string> log; // "cue", "text", "no", "color", "close", in call order
    std::string text;
    bool noVisible = true;
    TColor color = clYellow;
    bool closed = false;

    void setQuestionText(text::Text t) override
    {
        log.emplace_back("text");
        text.assign(t);
    }
    void setNoButtonVisible(bool visible) override
    {
        log.emplace_back("no");
        noVisible = visible;
    }
    void setQuestionColor(TColor c) override
    {
        log.emplace_back("color");
        color = c;
    }
    void closeWindow() override
    {
        log.emplace_back("close");
        closed = true;
    }
    auto cue()
    {
        return [this] { log.emplace_back("cue"); };
    }
};
