// How well a text colour reads on a background: the contrast ratio of their relative
// luminances (1 to 21, as accessibility guidelines measure it), and the colour a label
// draws its text in so that it always reads. No painting here.
#pragma once

#include <QColor>

// The ratio a text needs against its background to read for most users.
inline constexpr double kReadableContrast = 4.5;

double contrastRatio(const QColor &a, const QColor &b);

// The text colour itself where it reads on the background; otherwise black or white,
// whichever stands out more.
QColor readableTextColor(const QColor &text, const QColor &background);
