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

// The named colours. A control that has a Color derives from TColors too, so that it
// knows them as its own (TLabel::clYellow): that is where a form description's bare
// <enum>clYellow</enum> lands, since uic qualifies an unqualified value with the
// control's class, as it does for <enum>bkYes</enum>.
struct TColors {
    static constexpr TColor clYellow{255, 255, 0};
    static constexpr TColor clWhite{255, 255, 255};
    static constexpr TColor clAqua{0, 255, 255};
    static constexpr TColor clBtnFace{0, 0, 0, SystemColor::BtnFace};
    static constexpr TColor clWindowText{0, 0, 0, SystemColor::WindowText};
};

// The same names for code that is no control (the chart).
inline constexpr TColor clYellow = TColors::clYellow;
inline constexpr TColor clWhite = TColors::clWhite;
inline constexpr TColor clAqua = TColors::clAqua;
inline constexpr TColor clBtnFace = TColors::clBtnFace;
inline constexpr TColor clWindowText = TColors::clWindowText;
