#include "cabinet/name_encoding.h"

#include <cstdio>

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;
// Room for "\xHH" and its NUL.
constexpr size_t kEscapeCapacity = 5;

// The bounds of UTF-8 sequences.
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr unsigned kContinuationBits = 6;
constexpr unsigned char kFirstMultiByte = 0x80;
// The lead byte of each longer sequence, and the smallest code point it
// may carry (anything smaller is an overlong form).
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

std::string Unreadable(std::string_view stored, const std::string& encoding) {
  return "the stored name \"" + EscapedBytes(stored) + "\" is not a text in " + encoding +
         " (--name-encoding chooses another code page, or bytes to keep the stored bytes)";
}

}  // namespace

bool StoredNameDecoder::Open(const std::string& encoding, std::string& why) {
  m_bKeepBytes = encoding == kNameEncodingBytes;
  if (m_bKeepBytes) return true;
  m_codePageName = encoding.empty() ? platform::DefaultCodePageName() : encoding;
  if (!m_codePage.Open(m_codePageName)) {
    why = UnknownNameEncodingText(m_codePageName);
    return false;
  }
  if (!m_codePage.KeepsAscii()) {
    m_codePage.Close();
    why = "unsafe name encoding '" + m_codePageName +
          "' (take a code page that keeps ASCII: 936, GBK, SHIFT_JIS, UTF-8..., or bytes)";
    return false;
  }
  return true;
}

std::string UnknownNameEncodingText(const std::string& encoding) {
  return "unknown name encoding '" + encoding + "' (a code page such as 936, or bytes)";
}

bool StoredNameDecoder::Decode(std::string_view stored, uint16_t attribs, std::string& name, std::string& why) {
  if (m_bKeepBytes) {
    name = std::string(stored);
    return true;
  }
  if ((attribs & kStoredNameIsUtf8) != 0) {
    if (!IsUtf8(stored)) {
      why = "the stored name \"" + EscapedBytes(stored) + "\" is flagged as UTF-8 but is not UTF-8";
      return false;
    }
    name = std::string(stored);
    return true;
  }
  if (!m_codePage.ToUtf8(stored, name)) {
    why = Unreadable(stored, "code page " + m_codePageName);
    return false;
  }
  return true;
}

std::string EscapedBytes(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte <= kLastPrintable && c != '\\') {
      text += c;
    } else {
      char escape[kEscapeCapacity];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    }
  }
  return text;
}

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < kFirstMultiByte) {
      ++i;
      continue;
    }
    const Utf8Form* form = nullptr;
    for (const Utf8Form& f : kUtf8Forms) {
      if ((lead & f.leadMask) == f.lead) form = &f;
    }
    if (form == nullptr || text.size() - i < form->length) return false;
    uint32_t codePoint = lead & static_cast<unsigned char>(~form->leadMask);
    for (size_t k = 1; k < form->length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & kContinuationMask) != kContinuation) return false;
      codePoint = (codePoint << kContinuationBits) | (next & static_cast<unsigned char>(~kContinuationMask));
    }
    if (codePoint < form->least || codePoint > kLastCodePoint ||
        (codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate)) {
      return false;
    }
    i += form->length;
  }
  return true;
}
