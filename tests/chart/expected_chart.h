// The chart as a player reads it: each step's text as raw Windows-1252 bytes (written
// with escapes, independently of the compile-time converter) and both transition tables.
// Hex escapes are split where a hex digit follows ("\xE7" "a").
#pragma once

#include "tcolor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace expected {

inline constexpr std::string_view kInitial = "Est-ce que ce foutu machin fonctionne ?";

// Indexed by step; [0] is unused. Step 1 holds the text shown after a restart.
inline constexpr std::array<std::string_view, 19> kStepText = {
    "",
    "D\xE9" "but.\nEst-ce que ce foutu machin fonctionne ?",
    "Surtout n'y touchez plus !",
    "Fin. \nUn autre essai ?",
    "L'avez vous tripot\xE9 ?",
    "Pauvre con !\nEst-ce que quelqu'un sait\nque vous l'avez tripot\xE9 ?",
    "Vous \xEAtes encore plus con \nque je ne le pensais !",
    "Est-ce que \xE7" "a peut \xEAtre r\xE9par\xE9\navant que le boss ne s'en aper\xE7oive ?",
    "Vous avez de la chance.\nFaites vite !",
    "Surtout : Fermez l\xE0 !",
    "Vous \xEAtes vraiment dans la merde...",
    "Voulez-vous d\xE9missionner ?",
    "D\xE9missionnez !",
    "Vous \xEAtes vir\xE9 !",
    "Est-ce que l'un de vos subordonn\xE9s\n l'a tripot\xE9 ?",
    "Faites plonger le connard !",
    "Voulez-vous vraiment\ntenter le diable ?",
    "Pouvez-vous sans risque \nd\xE9noncer un coupable ?",
    "Foutez le \xE0 la poubelle",
};

inline constexpr bool isQuestionStep(std::int32_t step)
{
    switch (step) {
    case 1: case 3: case 4: case 5: case 7: case 11: case 14: case 16: case 17: return true;
    default: return false;
    }
}

enum class No { Keep, Show, Hide };

struct Row {
    const char *name;
    std::int32_t step;
    No noButton;
    std::optional<TColor> color;
    std::int32_t next; // the new text is kStepText[next]
};

inline constexpr std::array<Row, 18> kYes = {{
    {"yes_1_to_2", 1, No::Hide, clWhite, 2},
    {"yes_2_to_3", 2, No::Show, {}, 3},
    {"yes_3_restarts", 3, No::Keep, clYellow, 1},
    {"yes_4_to_5", 4, No::Keep, {}, 5},
    {"yes_5_to_6", 5, No::Hide, {}, 6},
    {"yes_6_to_7", 6, No::Show, {}, 7},
    {"yes_7_to_8", 7, No::Hide, {}, 8},
    {"yes_8_to_3", 8, No::Show, {}, 3},
    {"yes_9_to_3", 9, No::Show, {}, 3},
    {"yes_10_to_11", 10, No::Show, {}, 11},
    {"yes_11_to_12", 11, No::Hide, {}, 12},
    {"yes_12_to_3", 12, No::Show, {}, 3},
    {"yes_13_to_3", 13, No::Show, {}, 3},
    {"yes_14_to_15", 14, No::Hide, {}, 15},
    {"yes_15_to_3", 15, No::Show, {}, 3},
    {"yes_16_to_17", 16, No::Keep, {}, 17},
    {"yes_17_to_15", 17, No::Hide, {}, 15},
    {"yes_18_to_3", 18, No::Show, {}, 3},
}};

// No at step 3 closes the window instead; it is tested on its own.
inline constexpr std::array<Row, 8> kNo = {{
    {"no_1_to_4", 1, No::Keep, clWhite, 4},
    {"no_4_to_14", 4, No::Keep, {}, 14},
    {"no_5_to_9", 5, No::Hide, {}, 9},
    {"no_7_to_10", 7, No::Hide, {}, 10},
    {"no_11_to_13", 11, No::Hide, {}, 13},
    {"no_14_to_16", 14, No::Keep, {}, 16},
    {"no_16_to_18", 16, No::Hide, {}, 18},
    {"no_17_to_7", 17, No::Keep, {}, 7},
}};

} // namespace expected
