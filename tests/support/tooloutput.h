// Runs a tool whose output a test reads (xdotool, xprop, wmctrl, xwininfo, locale) and
// hands back what it printed. The tool alone gets LC_ALL=C, so its words and numbers read
// the same in every language; the program under test keeps the environment it was given.
#pragma once

#include <QString>
#include <QStringList>

// The command's standard output, trimmed; empty if it could not start or took over 30 s.
QString toolOutput(const QStringList &command);
