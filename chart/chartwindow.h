// The only ways the chart acts on the window: the question text, the question box's
// colour, the No button's visibility, and closing. The window implements this;
// tests implement it with a recorder. Nothing else of the window is visible here.
#pragma once

#include "tcolor.h"
#include "text.h"

class ChartWindow
{
public:
    virtual void setQuestionText(text::Text cp1252) = 0;
    virtual void setNoButtonVisible(bool visible) = 0;
    virtual void setQuestionColor(TColor color) = 0;
    virtual void closeWindow() = 0;

protected:
    ~ChartWindow() = default;
};
