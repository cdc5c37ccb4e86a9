// UTF-8, as every text inside is: which bytes form its characters. Names
// come from outside (a cabinet, a list, a command line) and need not be.
#ifndef TESSIVAL_CORE_UTF8_TEXT_H_
#define TESSIVAL_CORE_UTF8_TEXT_H_

#include <cstddef>
#include <string_view>

// The length of the well-formed character that starts at `at` of `text` (1
// for ASCII), or 0 when none does there: a stray continuation byte, a
// character cut off at the end, an overlong form, a surrogate, or a code
// point past U+10FFFF.
size_t Utf8CharacterLength(std::string_view text, size_t at);

// True when `text` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

#endif  // TESSIVAL_CORE_UTF8_TEXT_H_
