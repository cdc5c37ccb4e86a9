// Who a file is, independent of the name it was reached by: two paths that
// lead to the same file (a hard or symbolic link, another spelling) compare
// equal.
#ifndef TESSIVAL_PLATFORM_FILE_IDENTITY_H_
#define TESSIVAL_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>

namespace platform {

struct FileIdentity {
  uint64_t device = 0;  // st_dev, or the volume serial number
  uint64_t file = 0;    // st_ino, or the file index
  bool known = false;   // false: compares equal to nothing

  bool SameAs(const FileIdentity& other) const {
    return known && other.known && device == other.device && file == other.file;
  }
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_IDENTITY_H_
