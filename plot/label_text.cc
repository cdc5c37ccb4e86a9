#include "plot/label_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/utf8_text.h"
#include "platform/code_page.h"
#include "plot/label_direction.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// What a cut label ends with, as Pango ends a text cut at its width.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
// The isolates of the bidirectional algorithm: the three that open one,
// and the one that closes it.
constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";  // U+2068
constexpr std::string_view kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069
constexpr std::string_view kIsolateInitiators[] = {
    "\xE2\x81\xA6",  // U+2066 LEFT-TO-RIGHT ISOLATE
    "\xE2\x81\xA7",  // U+2067 RIGHT-TO-LEFT ISOLATE
    kFirstStrongIsolate,
};
// A code page 936 character is at most two bytes, UTF-8 takes at most three
// for each of them.
constexpr size_t kMaxCp936Bytes = 2;
constexpr size_t kUtf8PerCp936Byte = 3;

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

// The bytes of the character at the start of `utf8` that would break a
// row, or 0: the C1 controls (U+0085 NEXT LINE among them), U+2028 LINE
// SEPARATOR and U+2029 PARAGRAPH SEPARATOR. A paragraph would also end the
// isolate of a label's direction (IsolatedDirection).
size_t RowBreakLength(std::string_view utf8) {
  const auto byte = [&](size_t i) { return i < utf8.size() ? static_cast<uint8_t>(utf8[i]) : 0; };
  if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
  if (byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return 3;
  return 0;
}

std::string WithoutControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const size_t rowBreak = RowBreakLength(utf8.substr(i));
    if (IsControl(static_cast<uint8_t>(utf8[i])) || rowBreak > 0) {
      out += kReplacement;
      i += rowBreak > 0 ? rowBreak - 1 : 0;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

std::string FromCp936(std::string_view bytes) {
  platform::CodePageDecoder decoder;
  std::string out;
  if (!decoder.Open("936")) {
    // No converter on this system: each byte outside ASCII stands for what
    // cannot be read.
    for (const char c : bytes) out += static_cast<uint8_t>(c) < 0x80 ? std::string(1, c) : std::string(kReplacement);
    return out;
  }
  if (decoder.ToUtf8(bytes, out)) return out;
  // A byte that does not decode (or a lead byte cut off at the end) shows
  // as U+FFFD, and the bytes after it are read on from the next.
  out.clear();
  out.reserve(bytes.size() * kUtf8PerCp936Byte);
  std::string character;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      out += bytes[i++];
      continue;
    }
    size_t used = 0;
    for (size_t length = std::min(kMaxCp936Bytes, bytes.size() - i); length > 0 && used == 0; --length) {
      if (decoder.ToUtf8(bytes.substr(i, length), character)) {
        out += character;
        used = length;
      }
    }
    if (used == 0) {
      out += kReplacement;
      used = 1;
    }
    i += used;
  }
  return out;
}

// The character that the valid UTF-8 text `utf8` starts with, and its
// bytes.
char32_t FirstCharacter(std::string_view utf8, size_t& length) {
  const auto lead = static_cast<uint8_t>(utf8[0]);
  length = Utf8CharacterLength(utf8, 0);
  if (length <= 1) {
    length = 1;
    return lead;
  }
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length && i < utf8.size(); ++i) c = (c << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
  return c;
}

// Whether the UTF-8 text `utf8` holds a character whose direction could
// reach the text after it: a right-to-left letter, an embedding, override
// or isolate, or the end of one.
bool HasDirectionToIsolate(std::string_view utf8) {
  for (size_t length = 0; !utf8.empty(); utf8.remove_prefix(length)) {
    if (static_cast<uint8_t>(utf8[0]) < 0x80) {
      length = 1;  // ASCII is left to right, or neutral
      continue;
    }
    if (MayTurnDirection(FirstCharacter(utf8, length))) return true;
  }
  return false;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) { return IsUtf8(bytes); }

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

std::string IsolatedDirection(std::string_view utf8) {
  if (!HasDirectionToIsolate(utf8)) return std::string(utf8);
  std::string out(kFirstStrongIsolate);
  out.reserve(utf8.size() + 2 * kFirstStrongIsolate.size());
  size_t open = 0;  // isolates the text opened and has not closed
  while (!utf8.empty()) {
    if (utf8.starts_with(kPopDirectionalIsolate)) {
      if (open > 0) {
        --open;
        out += kPopDirectionalIsolate;
      }
      utf8.remove_prefix(kPopDirectionalIsolate.size());
      continue;
    }
    if (std::any_of(std::begin(kIsolateInitiators), std::end(kIsolateInitiators),
                    [&](std::string_view initiator) { return utf8.starts_with(initiator); })) {
      ++open;
    }
    out += utf8[0];
    utf8.remove_prefix(1);
  }
  // What the text left open is closed, then the isolate around it; the
  // embeddings and overrides it opened end with that.
  for (; open > 0; --open) out += kPopDirectionalIsolate;
  out += kPopDirectionalIsolate;
  return out;
}
