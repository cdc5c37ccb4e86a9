#include <sys/stat.h>

#include "platform/file_attributes.h"
#include "platform/posix_file.h"

namespace platform {

namespace {

constexpr mode_t kPermissionBits = 07777;

}  // namespace

// Read-only becomes "no write permission for anyone". Hidden, system and
// archive have no counterpart in POSIX permissions and are dropped. A file
// that is not read-only keeps the permissions it has.
bool ApplyFileAttributes(const TargetFile& file, uint32_t attributes) {
  if ((attributes & kAttributeReadOnly) == 0) return true;
  const int fd = static_cast<int>(file.NativeFile());
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return ::fchmod(fd, (st.st_mode & kPermissionBits) & ~posix::kWriteBits) == 0;
}

}  // namespace platform
