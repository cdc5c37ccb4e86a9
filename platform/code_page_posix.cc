#include "platform/code_page.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>

namespace platform {

namespace {

constexpr const char kDefaultCodePage[] = "936";
constexpr const char kUtf8[] = "UTF-8";
// iconv names a code page given by its number alone "CP" followed by it.
constexpr const char kNumberedPrefix[] = "CP";
// Room for the UTF-8 of a name in one step: a byte of the code page never
// takes more than 4 bytes of UTF-8; longer texts take several steps.
constexpr size_t kOutputChunk = 1024;

// Shift JIS as Windows writes it, code page 932, as the Windows build reads
// these names too: iconv's own SHIFT_JIS reads 0x5C as the yen sign and
// 0x7E as an overline, which would make every '\\' of a stored name part of
// a file's name.
constexpr const char* kShiftJisNames[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS"};
constexpr const char kWindowsShiftJis[] = "CP932";

bool IsNumber(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

iconv_t DescriptorOf(intptr_t handle) { return reinterpret_cast<iconv_t>(handle); }

}  // namespace

std::string DefaultCodePageName() { return kDefaultCodePage; }

bool CodePageDecoder::Open(const std::string& name) {
  Close();
  if (name.empty()) return false;
  std::string iconvName = IsNumber(name) ? kNumberedPrefix + name : name;
  for (const char* shiftJis : kShiftJisNames) {
    if (::strcasecmp(name.c_str(), shiftJis) == 0) iconvName = kWindowsShiftJis;
  }
  const iconv_t cd = iconv_open(kUtf8, iconvName.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  m_handle = reinterpret_cast<intptr_t>(cd);
  return true;
}

void CodePageDecoder::Close() {
  if (m_handle == kNone) return;
  iconv_close(DescriptorOf(m_handle));
  m_handle = kNone;
}

bool CodePageDecoder::ToUtf8(std::string_view bytes, std::string& utf8) {
  if (m_handle == kNone) return false;
  const iconv_t cd = DescriptorOf(m_handle);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start, whatever came before
  std::string result;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char chunk[kOutputChunk];
  while (inLeft > 0) {
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    result.append(chunk, static_cast<size_t>(out - chunk));
    // EILSEQ: not of the code page; EINVAL: a character cut off at the end.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  // What a stateful code page still holds back.
  char* out = chunk;
  size_t outLeft = sizeof chunk;
  if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return false;
  result.append(chunk, static_cast<size_t>(out - chunk));
  utf8 = std::move(result);
  return true;
}

}  // namespace platform
