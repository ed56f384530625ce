// What the window tests share: a fresh main window at step 1 with a recording cue, and
// the user's ways of acting on it (clicks and keys through the window, the menu) and of
// reading it (the client area, the question box's text and colour).
#pragma once

#include "quiettests.h"
#include "tapplication.h"
#include "tform1.h"

#include <QTest>

#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;

struct OpenWindow {
    std::unique_ptr<TForm1> form;
    QStringList cues; // the question box's text each time this window's cue played

    // Shows a new window at step 1 and waits until it takes keys (waitUntilActive); false
    // if it never does.
    bool open();

    QSize clientSize() const;
    QString question() const;
    QColor questionColor() const; // sampled from the painted box, left of the buttons

    void click(QAbstractButton *button); // a mouse click where the button is drawn
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void chooseMenuItem(QAction *item); // opens "Menu" with the mouse and picks item
};

// Waits until a shown window is the active one. On X, as its user sees it: the window
// manager is up, has framed and mapped the window (and Qt has the window where the X
// server has it, so a click aimed by Qt lands on it), and names it the active window;
// where the window manager leaves the focus elsewhere, the window is activated as a
// taskbar does it. Elsewhere, until Qt has it active. Each step ends as soon as it is
// there, within one wide bound for all; false if that passes.
bool waitUntilActive(QWidget *window);

// One field of xwininfo's report on a window ("Height", "Map State"...): the window as
// the X server has it, which may lag behind what Qt has asked for.
QString xWindowField(const QWidget *window, const QString &field);

// On X, true once the window manager has handled every event the X server sent it before
// the call (a change of keyboard, a key), within the wide bound of waitUntilActive: it is
// asked to take off the window a state the window doesn't have, and answers by writing
// the window's states back, which it does only once it has read what came before.
bool windowManagerCaughtUp(QWidget *window);

// Runs the message loop until the program ends (or guardMs pass); returns whether it ended.
bool loopEndsAfter(const std::function<void()> &action, int guardMs = 10000);

// The main of a window test: the program's own application object, titled as the
// program titles it, running one test class.
template <class Test>
int runWindowTests(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.initialize();
    application.setTitle(QStringLiteral("quibrelle11"));
    Test test;
    return execQuietly(&test, argc, argv);
}
