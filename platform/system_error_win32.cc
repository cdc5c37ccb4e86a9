#include <windows.h>

#include "platform/system_error.h"
#include "platform/system_error_primitives.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// Bit 29 marks an application's own error code; the system uses none of them.
constexpr DWORD kOwnCodeBase = 0x20000000;

}  // namespace

int LastErrorCode() { return static_cast<int>(::GetLastError()); }

void SetLastErrorCode(int code) { ::SetLastError(static_cast<DWORD>(code)); }

namespace os_error {

int OwnCodeBase() { return static_cast<int>(kOwnCodeBase); }

std::string MessageOf(int code) {
  // The wide text, in the user's language, becomes UTF-8 like every text
  // inside; the ANSI one could not spell every language's messages.
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  std::string result = length != 0 && text != nullptr ? Utf8FromWide(std::wstring_view(text, length))
                                                      : "error " + std::to_string(static_cast<DWORD>(code));
  if (text != nullptr) ::LocalFree(text);
  // The system's texts end with a line end; a diagnostic line adds its own.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

ErrorKind KindOf(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorKind::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return ErrorKind::kDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorKind::kInUse;
    case ERROR_DIRECTORY:
      return ErrorKind::kNotRegular;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ErrorKind::kNoMemory;
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace os_error

}  // namespace platform
