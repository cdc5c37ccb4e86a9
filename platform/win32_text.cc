/*
 * Converts text between UTF-8 and UTF-16, and UTF-8 paths into names for wide file calls. Both
 * conversions ask the system twice: first without a buffer, for the length, then to fill a string
 * of that size. WidePath starts from WideFromUtf8 and puts the long-path prefix on last, once the
 * slashes are turned and the name is resolved.
 */
#include "platform/win32_text.h"

#include <windows.h>

namespace platform {

namespace {

// The classic limit of a path, terminating NUL included, above which the
// system wants the "\\?\" prefix.
constexpr size_t kClassicPathLimit = MAX_PATH;

bool IsAbsoluteWide(std::wstring_view path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  const bool share = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return drive || share;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  // The system call fails on a length of zero, so empty text is answered here.
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
  return narrow;
}

std::wstring WidePath(std::string_view path) {
  std::wstring wide = WideFromUtf8(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // size() leaves out the terminating NUL: 259 characters still fit MAX_PATH (260), 260 do not.
  if (wide.size() < kClassicPathLimit || !IsAbsoluteWide(wide) || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  // The prefix turns off the system's own clean-up of the name: do it first.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed != 0) {
    std::wstring full(needed, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // `needed` counts the NUL, a successful `got` does not; otherwise the unresolved name is kept
    // and prefixed.
    if (got != 0 && got < needed) {
      full.resize(got);
      wide = std::move(full);
    }
  }
  // The share's own two backslashes go: \\server\share becomes \\?\UNC\server\share.
  if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return L"\\\\?\\" + wide;
}

}  // namespace platform
