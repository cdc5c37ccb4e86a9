/*
 * Works on the name itself, since neither lstat nor unlink follows a final link; whatever makes
 * lstat fail reads as absence.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_ops.h"

namespace platform {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace platform
