#include <cerrno>
#include <cstdio>

#include "platform/command_line.h"

namespace platform {

namespace {

// Read in pieces of this size: lists of thousands of names take a few reads.
constexpr size_t kReadChunk = 1 << 16;

}  // namespace

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

bool ReadWholeInput(const std::string& path, std::string& bytes) {
  const bool standard = path.empty();
  // Through stdio rather than a mapping: a list may be a pipe (`<(find ...)`).
  std::FILE* file = standard ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[kReadChunk];
  size_t got;
  try {
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  } catch (...) {
    if (!standard) std::fclose(file);
    throw;
  }
  const bool ok = std::ferror(file) == 0;
  const int error = errno;
  if (!standard) std::fclose(file);
  errno = error;
  return ok;
}

std::string NameListCodePage() { return {}; }

}  // namespace platform
