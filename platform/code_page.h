// Texts stored in a code page other than UTF-8 (names in a cabinet written
// on a system that knows no UTF-8), read into UTF-8.
#ifndef TESSIVAL_PLATFORM_CODE_PAGE_H_
#define TESSIVAL_PLATFORM_CODE_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The code page that such texts are read in when the user names none. On
// Windows: the system's default ANSI code page, the system locale's, which a
// program's UTF-8 manifest does not change, so every program of ours on the
// machine reads a text alike. Elsewhere: "936" (simplified Chinese, GBK), in
// which the systems whose files we read write their names.
std::string DefaultCodePageName();

// One code page, opened by name, turning its bytes into UTF-8. A decoder
// serves one thread at a time.
class CodePageDecoder {
 public:
  CodePageDecoder() = default;
  ~CodePageDecoder() { Close(); }
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // A code page number ("936", "cp932") on every system; on POSIX any name
  // iconv knows ("GBK", "SHIFT_JIS"), on Windows the common ones ("GBK",
  // "SHIFT_JIS", "BIG5", "UTF-8", "WINDOWS-1252"...), letters in any case.
  // SHIFT_JIS is code page 932 on both, as Windows writes it.
  // False when this system has no such code page.
  bool Open(const std::string& name);
  bool IsOpen() const { return m_handle != kNone; }
  void Close();

  // The UTF-8 of `bytes`. False when they are not a text of the code page
  // (a byte sequence it does not define, or a character cut off at the end).
  bool ToUtf8(std::string_view bytes, std::string& utf8);

  // Whether the open code page reads every byte 0x01 to 0x7F, alone, as that
  // same character, as the code pages that names are written in do (and
  // UTF-7, UTF-16, EBCDIC or ISO-2022-JP do not). Only in such a code page
  // do the bytes of '/', '\', '.' and ':' alone spell them, and no other
  // bytes spell them or a NUL.
  bool KeepsAscii();

 private:
  static constexpr intptr_t kNone = -1;
  // An iconv descriptor on POSIX, the code page's number on Windows.
  intptr_t m_handle = kNone;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_CODE_PAGE_H_
