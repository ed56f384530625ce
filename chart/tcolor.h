// A colour as the program names it: a fixed RGB value, or one of the desktop's own
// palette colours, which only the toolkit can resolve when it paints.
// Plain values shared by the chart and the platform layer; no toolkit code here.
#pragma once

#include <cstdint>

enum class SystemColor : std::uint8_t { None, BtnFace, WindowText };

struct TColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    SystemColor system = SystemColor::None;

    friend constexpr bool operator==(const TColor &, const TColor &) = default;
};

inline constexpr TColor clYellow{255, 255, 0};
inline constexpr TColor clWhite{255, 255, 255};
inline constexpr TColor clAqua{0, 255, 255};
inline constexpr TColor clBtnFace{0, 0, 0, SystemColor::BtnFace};
inline constexpr TColor clWindowText{0, 0, 0, SystemColor::WindowText};
