#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console_output.h"

namespace platform {

namespace {

// Where a stream the program was started without reads from and writes to.
constexpr const char kNullDevice[] = "/dev/null";

std::FILE* FileOf(StandardStream stream) { return stream == StandardStream::kOutput ? stdout : stderr; }

}  // namespace

void PrepareStandardStreams() {
  // In order: each open takes the lowest free number, the one just found
  // closed.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open(kNullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool WriteLines(StandardStream stream, std::string_view text) {
  std::FILE* file = FileOf(stream);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

}  // namespace platform
