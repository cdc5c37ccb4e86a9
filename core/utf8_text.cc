/*
 * Checks a character by matching its lead byte to a table of sequence forms and rebuilding its
 * code point, and a whole text by stepping from character to character until one has no valid
 * length.
 */
#include "core/utf8_text.h"

#include <cstdint>

namespace {

constexpr unsigned char kFirstMultiByte = 0x80;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr unsigned kContinuationBits = 6;
// The lead byte of each longer sequence, and the smallest code point it may
// carry (anything smaller is an overlong form).
struct Utf8Form {
  unsigned char leadMask;
  unsigned char lead;
  size_t length;
  uint32_t least;
};
constexpr Utf8Form kUtf8Forms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

}  // namespace

size_t Utf8CharacterLength(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII below.
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < kFirstMultiByte) return 1;
  for (const Utf8Form& form : kUtf8Forms) {
    if ((lead & form.leadMask) != form.lead) continue;
    // The subtraction cannot wrap, as `at` is below the size here.
    if (text.size() - at < form.length) return 0;
    uint32_t code = lead & static_cast<unsigned char>(~form.leadMask);
    for (size_t i = 1; i < form.length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & kContinuationMask) != kContinuation) return 0;
      // For E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
      code = (code << kContinuationBits) | (next & static_cast<unsigned char>(~kContinuationMask));
    }
    if (code < form.least || code > kLastCodePoint || (code >= kFirstSurrogate && code <= kLastSurrogate)) return 0;
    return form.length;
  }
  // Leads 0x80 to 0xBF and 0xF8 to 0xFF match no form.
  return 0;
}

bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8CharacterLength(text, at);
    // A zero length would also never advance `at`.
    if (length == 0) return false;
    at += length;
  }
  return true;
}
