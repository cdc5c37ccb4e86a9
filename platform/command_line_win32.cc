#include <windows.h>

#include <string_view>

#include "platform/code_page.h"
#include "platform/command_line.h"
#include "platform/command_line_primitives.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// Read in pieces of this size: lists of thousands of names take a few reads.
constexpr DWORD kReadChunk = 1 << 16;
// Characters taken from a console per read.
constexpr DWORD kConsoleChunk = 4096;
// Ctrl-Z, with which a console's user ends what is typed.
constexpr wchar_t kConsoleEnd = 0x1A;

bool ReadHandle(HANDLE handle, std::string& bytes) {
  char buffer[kReadChunk];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      // The writing end of a pipe was closed: that is the end of its bytes.
      return ::GetLastError() == ERROR_BROKEN_PIPE;
    }
    if (got == 0) return true;
    bytes.append(buffer, got);
  }
}

// Typed text comes as UTF-16, its lines ended by CR LF: made UTF-8 with
// "\n", as a list file's would be.
bool ReadTyped(HANDLE handle, std::string& bytes) {
  std::wstring typed;
  wchar_t buffer[kConsoleChunk];
  for (;;) {
    DWORD got = 0;
    if (!::ReadConsoleW(handle, buffer, kConsoleChunk, &got, nullptr)) return false;
    if (got == 0) break;
    const std::wstring_view piece(buffer, got);
    const size_t end = piece.find(kConsoleEnd);
    typed.append(piece.substr(0, end));
    if (end != std::wstring_view::npos) break;
  }
  std::wstring lines;
  lines.reserve(typed.size());
  for (size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == L'\r' && i + 1 < typed.size() && typed[i + 1] == L'\n') continue;
    lines += typed[i];
  }
  bytes += Utf8FromWide(lines);
  return true;
}

}  // namespace

namespace command_line {

const char kLeafStarts[] = "\\/:";

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(WidePath(folder + "*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return true;
}

}  // namespace command_line

std::vector<CommandArgument> CommandArguments(int argc, char** argv) {
  // The whole line, not the C runtime's argv: it tells what was quoted, and
  // spells what the ANSI code page cannot.
  const LPCWSTR line = ::GetCommandLineW();
  if (line != nullptr) return SplitCommandLine(Utf8FromWide(line));
  std::vector<CommandArgument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], false});
  return arguments;
}

bool ReadWholeInput(const std::string& path, std::string& bytes) {
  if (path.empty()) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    DWORD mode;
    if (::GetConsoleMode(input, &mode)) return ReadTyped(input, bytes);
    return ReadHandle(input, bytes);
  }
  const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok;
  try {
    ok = ReadHandle(file, bytes);
  } catch (...) {
    ::CloseHandle(file);
    throw;
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  ::SetLastError(error);
  return ok;
}

std::string NameListCodePage() {
  // 0 without a console.
  const UINT console = ::GetConsoleOutputCP();
  return console != 0 ? std::to_string(console) : DefaultCodePageName();
}

}  // namespace platform
