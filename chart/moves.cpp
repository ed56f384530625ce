/*
 * Holds the chart as two switch tables, each row giving the text, No button, colour and number of
 * the step being entered. Rows that lead to the same step must therefore carry the same text,
 * which exploreChart checks by throwing. The button and colour entries are relative to what
 * earlier moves left behind, so a changed row can affect steps further along.
 */
#include "moves.h"

namespace {

constexpr text::Text kRestart = u8"Début.\nEst-ce que ce foutu machin fonctionne ?"_cp1252;
constexpr text::Text kDontTouch = u8"Surtout n'y touchez plus !"_cp1252;
constexpr text::Text kAnotherTry = u8"Fin. \nUn autre essai ?"_cp1252;
constexpr text::Text kFiddled = u8"L'avez vous tripoté ?"_cp1252;
constexpr text::Text kPoorFool =
    u8"Pauvre con !\nEst-ce que quelqu'un sait\nque vous l'avez tripoté ?"_cp1252;
constexpr text::Text kDumber = u8"Vous êtes encore plus con \nque je ne le pensais !"_cp1252;
constexpr text::Text kFixBeforeBoss =
    u8"Est-ce que ça peut être réparé\navant que le boss ne s'en aperçoive ?"_cp1252;
constexpr text::Text kLucky = u8"Vous avez de la chance.\nFaites vite !"_cp1252;
constexpr text::Text kKeepQuiet = u8"Surtout : Fermez là !"_cp1252;
constexpr text::Text kInTrouble = u8"Vous êtes vraiment dans la merde..."_cp1252;
constexpr text::Text kResign = u8"Voulez-vous démissionner ?"_cp1252;
constexpr text::Text kResignNow = u8"Démissionnez !"_cp1252;
constexpr text::Text kFired = u8"Vous êtes viré !"_cp1252;
constexpr text::Text kSubordinate = u8"Est-ce que l'un de vos subordonnés\n l'a tripoté ?"_cp1252;
constexpr text::Text kScapegoat = u8"Faites plonger le connard !"_cp1252;
constexpr text::Text kTemptFate = u8"Voulez-vous vraiment\ntenter le diable ?"_cp1252;
constexpr text::Text kNameCulprit = u8"Pouvez-vous sans risque \ndénoncer un coupable ?"_cp1252;
constexpr text::Text kBin = u8"Foutez le à la poubelle"_cp1252;

constexpr NoButton keep = NoButton::Unchanged;
constexpr NoButton show = NoButton::Show;
constexpr NoButton hide = NoButton::Hide;
// Empty, so the box keeps its colour: white from either answer at step 1 until Yes at step 3 turns
// it yellow.
constexpr std::optional<TColor> sameColor;

// Builds the ordinary moves; closesWindow is fixed at false, so the closing move is written out in
// noMove.
Move to(text::Text text, NoButton noButton, std::optional<TColor> color, std::int32_t next)
{
    return Move{text, noButton, color, next, false};
}

} // namespace

// Yes rows also keep the No button in line with noMove. Yes at step 1 hides it for step 2, which
// has no No row, and Yes at step 2 shows it again for step 3.
std::optional<Move> yesMove(std::int32_t step)
{
    switch (step) {
    case 1: return to(kDontTouch, hide, clWhite, 2);
    case 2: return to(kAnotherTry, show, sameColor, 3);
    case 3: return to(kRestart, keep, clYellow, 1);
    case 4: return to(kPoorFool, keep, sameColor, 5);
    case 5: return to(kDumber, hide, sameColor, 6);
    case 6: return to(kFixBeforeBoss, show, sameColor, 7);
    case 7: return to(kLucky, hide, sameColor, 8);
    case 8: return to(kAnotherTry, show, sameColor, 3);
    case 9: return to(kAnotherTry, show, sameColor, 3);
    case 10: return to(kResign, show, sameColor, 11);
    case 11: return to(kResignNow, hide, sameColor, 12);
    case 12: return to(kAnotherTry, show, sameColor, 3);
    case 13: return to(kAnotherTry, show, sameColor, 3);
    case 14: return to(kScapegoat, hide, sameColor, 15);
    case 15: return to(kAnotherTry, show, sameColor, 3);
    case 16: return to(kNameCulprit, keep, sameColor, 17);
    case 17: return to(kScapegoat, hide, sameColor, 15);
    case 18: return to(kAnotherTry, show, sameColor, 3);
    default: return std::nullopt;
    }
}

// The steps left out are those entered with the No button hidden. For them the empty result makes
// the answer end after its cue, with the window and step unchanged.
std::optional<Move> noMove(std::int32_t step)
{
    switch (step) {
    case 1: return to(kFiddled, keep, clWhite, 4);
    // The 3 is not applied, since the answer returns right after closing the window.
    case 3: return Move{std::nullopt, keep, sameColor, 3, true};
    case 4: return to(kSubordinate, keep, sameColor, 14);
    case 5: return to(kKeepQuiet, hide, sameColor, 9);
    case 7: return to(kInTrouble, hide, sameColor, 10);
    case 11: return to(kFired, hide, sameColor, 13);
    case 14: return to(kTemptFate, keep, sameColor, 16);
    case 16: return to(kBin, hide, sameColor, 18);
    // Step 7 is also entered from step 6, where No is hidden and must be shown; at step 17 it is
    // already visible, so it is kept.
    case 17: return to(kFixBeforeBoss, keep, sameColor, 7);
    default: return std::nullopt;
    }
}
