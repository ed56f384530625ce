// Tells screen readers, over AT-SPI, that a control's description now reads a given text,
// so that one listening on the focused control speaks it. It sends nothing while no
// AT-SPI client has switched the toolkit's accessibility on; it changes no property.
#pragma once

#include <QString>

class QWidget;

void announceDescription(QWidget *control, const QString &text);
