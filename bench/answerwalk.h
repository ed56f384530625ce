// Drives the main window through one whole pass of the chart, an answer at a time, the
// way a user does: a mouse click where the button is drawn, then the event loop's
// repaint. Counts the question box's paints so a caller can check each answer was drawn.
#pragma once

#include "tform1.h"

#include <memory>

class AnswerWalk
{
public:
    // A new window at step 1, shown; the cue is whatever the window was given, unless
    // silent, which replaces it by nothing.
    explicit AnswerWalk(bool silent);
    ~AnswerWalk();

    // The next answer of the pass (No at step 1, then Yes back to step 1), clicked and
    // painted. Returns false if the question box was not repainted with a new text.
    bool answer();
    // The handler alone, without the click or the paint (those are left pending).
    void handlerOnly();
    void paintPending();

    TForm1 &form() { return *m_form; }

private:
    QAbstractButton *nextButton() const;

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QObject> m_paintCounter;
    long m_paints = 0;
};
