#include "plot/label_direction.h"

namespace {

struct Block {
  char32_t first;
  char32_t last;
};

// The blocks of right-to-left scripts (Hebrew, Arabic, Syriac, Thaana, NKo,
// Samaritan, Mandaic and their supplements and presentation forms, and the
// historic scripts of the planes above), the marks RLM and ALM, and the
// explicit formatting characters.
constexpr Block kTurning[] = {
    {0x0590, 0x08FF},   {0x200F, 0x200F},   {0x202A, 0x202E},   {0x2066, 0x2069},
    {0xFB1D, 0xFDFF},   {0xFE70, 0xFEFE},   {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};

}  // namespace

bool MayTurnDirection(char32_t c) {
  // Arabic-Indic digits are numbers, not letters: they turn nothing.
  if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return false;
  for (const Block& block : kTurning) {
    if (c >= block.first && c <= block.last) return true;
  }
  return false;
}
