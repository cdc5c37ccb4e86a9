/*
 * Sends each text by one of two routes, chosen on every call by whether the stream's handle has a
 * console mode: UTF-16 through WriteConsoleW, or the bytes through WriteFile. WriteLines puts in
 * the CRs first, so both routes get finished lines, and both loop until the whole text is taken.
 * IsTerminal tests the mode bit that PrepareStandardStreams asks for on the error stream, so that
 * call comes first.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console_output.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// Characters handed to a console per call: older consoles refuse very long
// writes.
constexpr size_t kConsoleChunk = 8192;

HANDLE HandleOf(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle, DWORD& mode) { return ::GetConsoleMode(handle, &mode) != 0; }

bool WriteToConsole(HANDLE handle, std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  for (size_t at = 0; at < wide.size();) {
    // A character made of two units is never cut in two.
    size_t length = std::min(kConsoleChunk, wide.size() - at);
    // With 10000 units and a high surrogate at index 8191, this call takes 8191 units and the pair
    // opens the next. The last piece is left whole, so a lone surrogate at the end cannot bring
    // the length to 0.
    if (at + length < wide.size() && IS_HIGH_SURROGATE(wide[at + length - 1])) --length;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(length), &written, nullptr)) return false;
    // Success with nothing written would repeat forever, so it counts as a failure and gets an
    // error code of its own.
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    at += written;
  }
  return true;
}

bool WriteToHandle(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile counts in a DWORD, which a 64-bit size can exceed; the loop sends the remainder.
    const DWORD length = static_cast<DWORD>(std::min<size_t>(bytes.size(), MAXDWORD));
    if (!::WriteFile(handle, bytes.data(), length, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

void PrepareStandardStreams() {
  // Whatever still goes through the C library keeps its bytes and line ends.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const HANDLE error = HandleOf(StandardStream::kError);
  DWORD mode;
  // If the console refuses the bit, it stays off and IsTerminal answers false.
  if (IsConsole(error, mode)) ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool WriteLines(StandardStream stream, std::string_view text) {
  std::string lines;
  // Room for one line end per 16 bytes; texts of shorter lines just make the string grow.
  lines.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  const HANDLE handle = HandleOf(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD mode;
  return IsConsole(handle, mode) ? WriteToConsole(handle, lines) : WriteToHandle(handle, lines);
}

bool IsTerminal(StandardStream stream) {
  DWORD mode;
  return IsConsole(HandleOf(stream), mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace platform
