/*
 * Writes through stdio and flushes after each text, so a failure that buffering would hide until
 * later shows in the result of the call that wrote it.
 */
#include <unistd.h>

#include <cstdio>

#include "platform/console_output.h"

namespace platform {

namespace {

std::FILE* FileOf(StandardStream stream) { return stream == StandardStream::kOutput ? stdout : stderr; }

}  // namespace

void PrepareStandardStreams() {}

bool WriteLines(StandardStream stream, std::string_view text) {
  std::FILE* file = FileOf(stream);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

}  // namespace platform
