#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/command_line.h"
#include "platform/command_line_primitives.h"

namespace platform {

namespace {

// Read in pieces of this size: lists of thousands of names take a few reads.
constexpr size_t kReadChunk = 1 << 16;

}  // namespace

namespace command_line {

const char kLeafStarts[] = "/";

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* const dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return true;
}

}  // namespace command_line

std::vector<CommandArgument> CommandArguments(int argc, char** argv) {
  // The shell has expanded what was to be.
  std::vector<CommandArgument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], false});
  return arguments;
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
