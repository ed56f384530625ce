// Tells screen readers, over AT-SPI, that a control's description now reads a given text,
// so that one following the focused control speaks the text. Only the event is sent: the
// control's description itself is left as it is. Nothing goes out while the toolkit has
// no accessibility bus.
#pragma once

#include <QString>

class QWidget;

void announceDescription(QWidget *control, const QString &text);
