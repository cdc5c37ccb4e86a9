#include "batch/list_text.h"

#include <cstdint>

#include "core/utf8_text.h"
#include "platform/code_page.h"

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

constexpr uint32_t kFirstHighSurrogate = 0xD800;
constexpr uint32_t kFirstLowSurrogate = 0xDC00;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr uint32_t kSurrogateBits = 10;
constexpr uint32_t kFirstSupplementary = 0x10000;

// The UTF-8 form's bounds: code points below each take one byte fewer.
constexpr uint32_t kOneByteEnd = 0x80;
constexpr uint32_t kTwoBytesEnd = 0x800;
constexpr uint32_t kThreeBytesEnd = 0x10000;

void AppendUtf8(uint32_t code, std::string& text) {
  if (code < kOneByteEnd) {
    text += static_cast<char>(code);
  } else if (code < kTwoBytesEnd) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < kThreeBytesEnd) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The UTF-16 LE code unit at `at` (two bytes there).
uint32_t UnitAt(std::string_view units, size_t at) {
  return static_cast<unsigned char>(units[at]) | static_cast<uint32_t>(static_cast<unsigned char>(units[at + 1])) << 8;
}

struct ListReading {
  char separator;
  size_t& badLine;
  std::string& why;

  bool Fail(size_t line, std::string what) {
    badLine = line;
    why = std::move(what);
    return false;
  }
};

// UTF-16 LE after its mark. A lone surrogate, or a last character cut off,
// names no file.
bool ReadUtf16Le(std::string_view units, ListReading& reading, std::string& text) {
  size_t line = 1;
  text.reserve(units.size());
  for (size_t at = 0; at < units.size(); at += 2) {
    if (units.size() - at < 2) return reading.Fail(line, "the list ends within a UTF-16 character");
    uint32_t code = UnitAt(units, at);
    if (code >= kFirstHighSurrogate && code <= kLastSurrogate) {
      uint32_t low = 0;
      if (code < kFirstLowSurrogate && units.size() - at >= 4) {
        low = UnitAt(units, at + 2);
      }
      if (low < kFirstLowSurrogate || low > kLastSurrogate) {
        return reading.Fail(line, "not UTF-16, though the list begins with its mark (a lone surrogate)");
      }
      code = kFirstSupplementary + ((code - kFirstHighSurrogate) << kSurrogateBits) + (low - kFirstLowSurrogate);
      at += 2;
    }
    AppendUtf8(code, text);
    if (code == static_cast<unsigned char>(reading.separator)) ++line;
  }
  return true;
}

// The line of `bytes` at which its first byte that is not UTF-8 stands.
size_t LineOfFirstNonUtf8(std::string_view bytes, char separator) {
  size_t line = 1;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = Utf8CharacterLength(bytes, at);
    if (length == 0) break;
    if (bytes[at] == separator) ++line;
    at += length;
  }
  return line;
}

// Text of a code page that keeps ASCII, as every code page of file names
// does: there the separator's byte is never part of another character, so
// each line is read alone and the one that fails is named.
bool ReadCodePage(std::string_view bytes, const std::string& codePage, ListReading& reading, std::string& text) {
  const std::string neither = "neither UTF-8 nor text of code page " + codePage;
  platform::CodePageDecoder decoder;
  if (!decoder.Open(codePage) || !decoder.KeepsAscii()) {
    return reading.Fail(LineOfFirstNonUtf8(bytes, reading.separator),
                        "not UTF-8, and code page " + codePage + " cannot be read here");
  }
  text.reserve(bytes.size());
  size_t line = 1;
  std::string read;
  for (size_t at = 0; at <= bytes.size(); ++line) {
    size_t end = bytes.find(reading.separator, at);
    if (end == std::string_view::npos) end = bytes.size();
    if (!decoder.ToUtf8(bytes.substr(at, end - at), read)) return reading.Fail(line, neither);
    text += read;
    if (end == bytes.size()) break;
    text += reading.separator;
    at = end + 1;
  }
  return true;
}

// Each CR LF a "\n", in place.
void WithoutCarriageReturns(std::string& text) {
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
}

}  // namespace

bool ReadListText(std::string_view bytes, bool nulSeparated, const std::string& codePage, std::string& text,
                  size_t& badLine, std::string& why) {
  ListReading reading{nulSeparated ? '\0' : '\n', badLine, why};
  std::string read;
  if (bytes.substr(0, kUtf16LeMark.size()) == kUtf16LeMark) {
    if (!ReadUtf16Le(bytes.substr(kUtf16LeMark.size()), reading, read)) return false;
  } else if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    bytes.remove_prefix(kUtf8Mark.size());
    if (!IsUtf8(bytes)) {
      return reading.Fail(LineOfFirstNonUtf8(bytes, reading.separator),
                          "not UTF-8, though the list begins with its mark");
    }
    read = bytes;
  } else if (IsUtf8(bytes)) {
    read = bytes;
  } else if (!ReadCodePage(bytes, codePage, reading, read)) {
    return false;
  }
  WithoutCarriageReturns(read);
  text = std::move(read);
  return true;
}
