/*
 * Judges a path by what stat finds after following links, so a link to a folder counts as a
 * folder.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_facts.h"

namespace platform {

bool IsFolder(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  // stat succeeded and gave no reason, so this supplies one.
  errno = ENOTDIR;
  return false;
}

bool SizeOfNamedFile(const std::string& path, uint64_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace platform
