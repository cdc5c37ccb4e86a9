/*
 * Turns a stored name's bytes into the text the program goes on with, and words the refusal when
 * they cannot be read. Open settles one of two modes, raw bytes or a code page, and has to succeed
 * before Decode is called. Decode then chooses for each name: the raw mode wins over the UTF-8
 * flag, and the flag wins over the code page.
 */
#include "cabinet/name_encoding.h"

#include <cstdio>

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;
// Room for "\xHH" and its NUL.
constexpr size_t kEscapeCapacity = 5;

std::string Unreadable(std::string_view stored, const std::string& encoding) {
  return "the stored name \"" + EscapedBytes(stored) + "\" is not a text in " + encoding +
         " (--name-encoding chooses another code page, or bytes to keep the stored bytes)";
}

}  // namespace

bool StoredNameDecoder::Open(const std::string& encoding, std::string& why) {
  m_bKeepBytes = encoding == kNameEncodingBytes;
  // No code page is opened in this mode, so Decode has to return before it reaches m_codePage.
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
    // The backslash is escaped too, so that a stored one is not taken for the start of an escape:
    // the bytes 41 5C 82 become A\x5C\x82.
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
