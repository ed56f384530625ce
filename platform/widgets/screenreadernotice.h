// Tells screen readers, over AT-SPI, that a control's description now reads a given text,
// so that one following the focused control speaks the text; and hears from them which
// control they have just presented. Only the event is sent: the control's description
// itself is left as it is. Nothing goes out while the toolkit has no accessibility bus.
#pragma once

#include <QString>

#include <functional>

class QWidget;

void announceDescription(QWidget *control, const QString &text);

// Tells screen readers that a control was shown or hidden. Qt says "showing" alone, and a
// reader that had taken the control in while it was hidden would go on taking it for
// invisible (Orca's flat review then leaves it out).
void announceShown(QWidget *control, bool shown);

// Calls `presented` each time a screen reader says it has presented the control, as Orca
// does with its region of interest once it has read the control it came to.
void watchPresentation(QWidget *control, std::function<void()> presented);
// Whether any screen reader has said so since the program started.
bool readersTellWhatTheyPresent();
