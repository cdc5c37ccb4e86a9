// What the POSIX halves of the platform layer share. Private to the layer:
// only platform/*_posix.cc include it; no other module may, and nothing here
// is part of the layer's contract.
#ifndef TESSIVAL_PLATFORM_POSIX_FILE_H_
#define TESSIVAL_PLATFORM_POSIX_FILE_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace platform::posix {

// New files get the usual read and write permissions, less the user's umask.
inline constexpr mode_t kCreateMode = 0666;
// Every write permission bit; a file with none of them is read-only.
inline constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// The permission bits a replacing file takes over from the file it replaces
// (not the set-id bits: the new file's owner is whoever runs the program).
inline constexpr mode_t kKeptPermissionBits = 0777;

// Closes `fd` on a path that has failed already, so that errno still tells
// why it failed.
inline void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// The descriptor a handle holds.
inline int Fd(intptr_t handle) { return static_cast<int>(handle); }

// Where a step names `name` in a folder held as `folder` and reached as
// `folderPath`: relative to the folder's descriptor, or, for a folder held
// by no handle (-1), by the whole path from the current folder.
inline int DirOf(intptr_t folder) { return folder == -1 ? AT_FDCWD : Fd(folder); }
inline std::string NameIn(intptr_t folder, const std::string& folderPath, const std::string& name) {
  return folder == -1 ? folderPath + name : name;
}

// Who the file with status `st` is.
inline FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
}

}  // namespace platform::posix

#endif  // TESSIVAL_PLATFORM_POSIX_FILE_H_
