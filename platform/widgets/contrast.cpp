/*
 * Linearises sRGB channels, weights them into a luminance, and lets the ratio of two luminances
 * decide whether a text colour is kept.
 */
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double channel(double value)
{
    // sRGB is gamma-encoded: luminance is taken on the linear light the screen emits.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Larger over smaller makes the argument order irrelevant; white on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColor(const QColor &text, const QColor &background)
{
    if (contrastRatio(text, background) >= kReadableContrast)
        return text;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // The two ratios multiply to 21, so the larger is at least 4.58 and meets the threshold.
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}
