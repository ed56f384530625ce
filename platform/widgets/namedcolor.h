// Resolves the program's named colours to what the toolkit paints: fixed values as they
// are, clBtnFace and clWindowText from the palette in force when the control paints.
// It does not cache: a desktop palette change shows at the next repaint.
#pragma once

#include "tcolor.h"

#include <QColor>
#include <QPalette>

QColor toQColor(TColor color, const QPalette &palette);
