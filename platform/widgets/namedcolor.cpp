/*
 * Turns a TColor into a paintable QColor; system colours use the palette's Active group, so an
 * inactive window looks the same.
 */
#include "namedcolor.h"

QColor toQColor(TColor color, const QPalette &palette)
{
    switch (color.system) {
    case SystemColor::BtnFace:
        return palette.color(QPalette::Active, QPalette::Button);
    case SystemColor::WindowText:
        return palette.color(QPalette::Active, QPalette::WindowText);
    case SystemColor::None:
        break;
    }
    return QColor(color.red, color.green, color.blue);
}
