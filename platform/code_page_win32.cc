#include "platform/code_page.h"

#include <windows.h>

#include <cctype>
#include <string_view>

#include "platform/win32_text.h"

namespace platform {

namespace {

// What a system without an ANSI code page (a locale of Unicode only) reads
// its texts in.
constexpr UINT kUtf8CodePage = CP_UTF8;
// The most digits a code page number has (they go up to 65001).
constexpr size_t kMaxCodePageDigits = 5;

// The common names of code pages, as iconv spells them, beside numbers.
struct NamedCodePage {
  const char* name;
  UINT codePage;
};
constexpr NamedCodePage kNamedCodePages[] = {
    {"UTF-8", CP_UTF8},       {"UTF8", CP_UTF8},        {"GBK", 936},         {"GB2312", 936},
    {"EUC-CN", 936},          {"GB18030", 54936},       {"BIG5", 950},        {"SHIFT_JIS", 932},
    {"SHIFT-JIS", 932},       {"SJIS", 932},            {"EUC-JP", 20932},    {"EUC-KR", 949},
    {"UHC", 949},             {"ISO-8859-1", 28591},    {"LATIN1", 28591},    {"KOI8-R", 20866},
};
constexpr std::string_view kCodePagePrefix = "CP";
constexpr std::string_view kWindowsPrefix = "WINDOWS-";

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool ParseNumber(std::string_view digits, UINT& number) {
  if (digits.empty() || digits.size() > kMaxCodePageDigits) return false;
  number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<UINT>(c - '0');
  }
  return true;
}

bool CodePageNamed(const std::string& name, UINT& codePage) {
  const std::string upper = Upper(name);
  std::string_view digits = upper;
  if (digits.substr(0, kWindowsPrefix.size()) == kWindowsPrefix) {
    digits.remove_prefix(kWindowsPrefix.size());
  } else if (digits.substr(0, kCodePagePrefix.size()) == kCodePagePrefix) {
    digits.remove_prefix(kCodePagePrefix.size());
  }
  if (ParseNumber(digits, codePage)) return true;
  for (const NamedCodePage& named : kNamedCodePages) {
    if (upper == named.name) {
      codePage = named.codePage;
      return true;
    }
  }
  return false;
}


// The default ANSI code page of the locale named `locale`; 0 when the
// system cannot tell, or the locale has none (it is of Unicode only).
UINT AnsiCodePageOf(LPCWSTR locale) {
  DWORD codePage = 0;
  if (GetLocaleInfoEx(locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&codePage),
                      sizeof codePage / sizeof(WCHAR)) == 0) {
    return CP_ACP;
  }
  return codePage;
}

}  // namespace

std::string DefaultCodePageName() {
  // The system locale's, not GetACP(): a UTF-8 manifest turns the process's
  // ANSI code page into UTF-8. Wine knows the system locale only by its
  // name, not by the name that stands for it.
  UINT codePage = AnsiCodePageOf(LOCALE_NAME_SYSTEM_DEFAULT);
  if (codePage == CP_ACP) {
    WCHAR name[LOCALE_NAME_MAX_LENGTH];
    if (GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) != 0) codePage = AnsiCodePageOf(name);
  }
  if (codePage == CP_ACP) codePage = kUtf8CodePage;
  return std::to_string(codePage);
}

bool CodePageDecoder::Open(const std::string& name) {
  Close();
  UINT codePage = 0;
  // CP_ACP and its kin (0 to 3) follow the process, not a named code page.
  if (!CodePageNamed(name, codePage) || codePage <= CP_THREAD_ACP || !IsValidCodePage(codePage)) return false;
  m_handle = static_cast<intptr_t>(codePage);
  return true;
}

void CodePageDecoder::Close() { m_handle = kNone; }

bool CodePageDecoder::ToUtf8(std::string_view bytes, std::string& utf8) {
  if (m_handle == kNone) return false;
  if (bytes.empty()) {
    utf8.clear();
    return true;
  }
  const UINT codePage = static_cast<UINT>(m_handle);
  const int length = static_cast<int>(bytes.size());
  DWORD flags = MB_ERR_INVALID_CHARS;
  int wideLength = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  if (wideLength == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    // Some code pages (the ISO-2022 ones, UTF-7) take no flags.
    flags = 0;
    wideLength = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  }
  if (wideLength == 0) return false;
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(codePage, flags, bytes.data(), length, wide.data(), wideLength) != wideLength) return false;
  utf8 = Utf8FromWide(wide);
  return true;
}

}  // namespace platform
