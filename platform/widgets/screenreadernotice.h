// Tells screen readers, over AT-SPI, what changed in a control that the toolkit does not
// tell them itself: a description that now reads another text, a control shown or hidden,
// and a text to be said once, as an announcement. Nothing is kept: each call sends its
// events at once, or nothing while the toolkit has no accessibility bus.
#pragma once

#include <QString>

class QWidget;

// The control's description now reads `text`. A screen reader keeps what it read of a
// control, and this is what it then keeps; one that follows the control with the focus
// says nothing for it (Orca says a description change only on the focused control, and
// the form tells the focused one's text by announce()).
void tellDescription(QWidget *control, const QString &text);

// Says `text` once, from the control. On Qt 6.8 and later this is Qt's own announcement
// (AT-SPI's object:announcement, which Orca 45 and later speak). Orca 43, on Debian 12's
// Qt 6.4, has no handler for that event, and speaks a description change of the focused
// control instead: there it goes as that, and the reader is then told to read the
// description afresh, so that what it keeps of the control is again what it shows.
void announce(QWidget *control, const QString &text);

// Tells screen readers that a control was shown or hidden. Qt says "showing" alone, and a
// reader that had taken the control in while it was hidden would go on taking it for
// invisible (Orca's flat review then leaves it out).
void announceShown(QWidget *control, bool shown);
