/*
 * Tests a character's FriBidi type bits; Arabic-Indic digits, typed as numbers, give false.
 */
#include <fribidi.h>

#include "plot/label_direction.h"

bool MayTurnDirection(char32_t c) {
  const FriBidiCharType type = fribidi_get_bidi_type(c);
  return FRIBIDI_IS_RTL(type) || FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type);
}
