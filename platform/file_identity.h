// Who a file is, and what bears a name: what every look at a file tells,
// whichever concern of the layer looks. A header of its own, below the
// others, so that the layer's shared halves can use it without going round
// through the concerns that use them.
#ifndef TESSIVAL_PLATFORM_FILE_IDENTITY_H_
#define TESSIVAL_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>

namespace platform {

// Who a file is, independent of the name it was reached by: two paths that
// lead to the same file (a hard or symbolic link, another spelling) compare
// equal.
struct FileIdentity {
  uint64_t device = 0;  // st_dev, or the volume serial number
  uint64_t file = 0;    // st_ino, or the file index
  bool known = false;   // false: compares equal to nothing

  bool SameAs(const FileIdentity& other) const {
    return known && other.known && device == other.device && file == other.file;
  }
};

// What bears a name, seen without following a link, as the layer's looks
// tell it (platform::TargetFile::Look among them): nothing, a symbolic link
// (or on Windows a junction), a folder, another kind of file (a device, a
// pipe, a socket), a regular file, or an error that left its reason in the
// last error.
enum class Found { kNothing, kLink, kFolder, kOther, kRegular, kError };

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_IDENTITY_H_
