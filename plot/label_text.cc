#include "plot/label_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// What a cut label ends with, as Pango ends a text cut at its width.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
// A code page 936 character is at most two bytes, UTF-8 takes at most three
// for each of them.
constexpr size_t kMaxCp936Bytes = 2;
constexpr size_t kUtf8PerCp936Byte = 3;

// Bytes a UTF-8 sequence starting with `lead` has, or 0 for a byte that
// cannot lead one.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the first `maxCharacters` characters of the UTF-8 text
// `utf8` (all of it when it has no more).
size_t FirstCharacters(std::string_view utf8, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (IsContinuation(static_cast<uint8_t>(utf8[i]))) continue;
    if (characters++ == maxCharacters) return i;
  }
  return utf8.size();
}

// The control characters below the space, and DEL.
bool IsControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

std::string WithoutControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    if (IsControl(static_cast<uint8_t>(c))) {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

std::string FromCp936(std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", "CP936");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // No converter on this system: each byte outside ASCII stands for what
    // cannot be read.
    std::string out;
    for (const char c : bytes) out += static_cast<uint8_t>(c) < 0x80 ? std::string(1, c) : std::string(kReplacement);
    return out;
  }
  std::string out(bytes.size() * kUtf8PerCp936Byte, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t toLeft = out.size();
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1)) break;
    // A byte that does not decode (or a lead byte cut off at the end).
    const size_t used = static_cast<size_t>(to - out.data());
    out.resize(used);
    out += kReplacement;
    out.resize(out.size() + inLeft * kUtf8PerCp936Byte);
    to = out.data() + used + kReplacement.size();
    toLeft = out.size() - used - kReplacement.size();
    ++in;
    --inLeft;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  iconv_close(converter);
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const size_t length = SequenceLength(*p);
    if (length == 0 || static_cast<size_t>(end - p) < length) return false;
    for (size_t i = 1; i < length; ++i) {
      if (!IsContinuation(p[i])) return false;
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF.
    if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] > 0x9F) || (p[0] == 0xF0 && p[1] < 0x90) ||
        (p[0] == 0xF4 && p[1] > 0x8F)) {
      return false;
    }
    p += length;
  }
  return true;
}

std::string LabelText(std::string_view bytes) { return LabelText(bytes, std::numeric_limits<size_t>::max()); }

std::string LabelText(std::string_view bytes, size_t maxCharacters) {
  std::string decoded;
  std::string_view utf8 = bytes;
  bool cut = false;
  if (!IsValidUtf8(bytes)) {
    // These bytes give at least that many characters, and one that their
    // end cuts in two (U+FFFD) falls past them.
    const size_t enough = std::min(bytes.size(), maxCharacters) * kMaxCp936Bytes;
    cut = bytes.size() > enough;
    decoded = FromCp936(bytes.substr(0, enough));
    utf8 = decoded;
  }
  const size_t kept = FirstCharacters(utf8, maxCharacters);
  cut = cut || kept < utf8.size();
  std::string text = WithoutControls(utf8.substr(0, kept));
  if (cut) text += kEllipsis;
  return text;
}
