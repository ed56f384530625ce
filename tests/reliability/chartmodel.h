// What the window should show after any sequence of user actions, worked out from the
// chart's two transition tables as tests/chart/expected_chart.h writes them down, and
// never from the program's own chart code: the question text, its colour, the No
// button, the About panel and the client size. No toolkit state is read here.
#pragma once

#include "expected_chart.h"

#include <QColor>
#include <QSize>
#include <QString>

struct Shown {
    QString text;
    QColor colour;
    bool noShown = true;
    bool panelShown = false;
    QSize client;

    friend bool operator==(const Shown &, const Shown &) = default;
};

QString describe(const Shown &shown);

class ChartModel
{
public:
    // A Yes or No that reaches the chart plays the cue first; answer() says whether it
    // did. No at "Fin" closes the window, which the storms keep for their last action.
    bool yes();
    bool no(); // only while the No button shows: a hidden button takes nothing
    void about() { m_panel = true; }
    void ok() { m_panel = false; } // only while the panel shows, where OK is drawn
    // Escape dismisses the About panel while it shows, as OK does; otherwise it is No.
    bool escape()
    {
        if (!m_panel)
            return no();
        ok();
        return false;
    }
    bool closesOnNo() const { return m_noShown && m_step == 3; }
    bool closesOnEscape() const { return !m_panel && closesOnNo(); }

    std::int32_t step() const { return m_step; }
    bool noShown() const { return m_noShown; }
    bool panelShown() const { return m_panel; }
    int cues() const { return m_cues; }
    Shown shown() const;

private:
    void apply(const expected::Row &row);

    std::int32_t m_step = 1;
    bool m_restarted = false; // step 1 shows "Début." once the chart has gone round
    QColor m_colour{255, 255, 0};
    bool m_noShown = true;
    bool m_panel = false;
    int m_cues = 0;
};
