#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file_primitives.h"
#include "platform/posix_file.h"

namespace platform::output_fs {

using posix::DirOf;
using posix::Fd;
using posix::NameIn;

namespace {

Seen SeenOf(const struct stat& st) {
  Seen seen;
  if (S_ISLNK(st.st_mode)) {
    seen.found = Found::kLink;
  } else if (S_ISDIR(st.st_mode)) {
    seen.found = Found::kFolder;
  } else {
    seen.found = S_ISREG(st.st_mode) ? Found::kRegular : Found::kOther;
  }
  seen.identity = posix::IdentityOf(st);
  seen.readOnly = (st.st_mode & posix::kWriteBits) == 0;
  seen.systemBits = st.st_mode;
  seen.owner = st.st_uid;
  seen.group = st.st_gid;
  return seen;
}

}  // namespace

std::string_view FolderSeparators() { return "/"; }

int FolderAtNameErrorCode() { return EISDIR; }
int NotOpenErrorCode() { return EBADF; }

bool LastErrorIsNameTaken() { return errno == EEXIST; }

void Close(intptr_t handle) { ::close(Fd(handle)); }
void CloseKeepingError(intptr_t handle) { posix::CloseKeepingErrno(Fd(handle)); }

Seen LookAt(intptr_t folder, const std::string& folderPath, const std::string& name) {
  struct stat st;
  if (::fstatat(DirOf(folder), NameIn(folder, folderPath, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Seen none;
    none.found = errno == ENOENT ? Found::kNothing : Found::kError;
    return none;
  }
  return SeenOf(st);
}

Seen LookAtOpen(intptr_t file) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return Seen{};
  return SeenOf(st);
}

FileIdentity IdentityThrough(intptr_t folder, const std::string& folderPath, const std::string& name) {
  struct stat st;
  if (::fstatat(DirOf(folder), NameIn(folder, folderPath, name).c_str(), &st, 0) != 0) return {};
  return posix::IdentityOf(st);
}

// Asked for the effective user, who does the writing.
bool MayWrite(intptr_t folder, const std::string& folderPath, const std::string& name) {
  return ::faccessat(DirOf(folder), NameIn(folder, folderPath, name).c_str(), W_OK, AT_EACCESS) == 0;
}

intptr_t CreateNew(intptr_t folder, const std::string& folderPath, const std::string& name, bool readBack) {
  return ::openat(DirOf(folder), NameIn(folder, folderPath, name).c_str(),
                  (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  posix::kCreateMode);
}

FileIdentity IdentityOf(intptr_t file) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return {};
  return posix::IdentityOf(st);
}

bool TakeOverPermissions(intptr_t file, const Seen& replaced) {
  return ::fchmod(Fd(file), static_cast<mode_t>(replaced.systemBits) & posix::kKeptPermissionBits) == 0;
}

// Only the superuser may give a file away; anyone may give it a group of
// theirs, which is then tried alone.
void TakeOverOwner(intptr_t file, const Seen& replaced) {
  const uid_t owner = static_cast<uid_t>(replaced.owner);
  const gid_t group = static_cast<gid_t>(replaced.group);
  if (owner == ::geteuid() && group == ::getegid()) return;
  const int saved = errno;
  if (::fchown(Fd(file), owner, group) != 0) static_cast<void>(::fchown(Fd(file), static_cast<uid_t>(-1), group));
  errno = saved;
}

bool WriteAll(intptr_t file, const void* bytes, size_t length) {
  const auto* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t put = ::write(Fd(file), p, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Nothing moved and no reason given: asking again would never end.
    if (put == 0) {
      errno = EIO;
      return false;
    }
    p += put;
    length -= static_cast<size_t>(put);
  }
  return true;
}

bool Unhide(intptr_t, intptr_t, const std::string&, const std::string&) { return true; }

// EINTR from close leaves the descriptor closed on Linux; the data is not
// known lost.
bool CloseWritten(intptr_t file) { return ::close(Fd(file)) == 0 || errno == EINTR; }

// errno EEXIST when a file bears `to`.
bool RenameNoReplace(intptr_t folder, const std::string& folderPath, const std::string& from, const std::string& to) {
  const int dir = DirOf(folder);
  const std::string source = NameIn(folder, folderPath, from);
  const std::string target = NameIn(folder, folderPath, to);
  if (::renameat2(dir, source.c_str(), dir, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it (some network and FUSE ones): a hard link
  // refuses a taken name as well.
  if (::linkat(dir, source.c_str(), dir, target.c_str(), 0) == 0) {
    ::unlinkat(dir, source.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  // Neither: look, then rename.
  struct stat st;
  if (::fstatat(dir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(dir, source.c_str(), dir, target.c_str()) == 0;
}

bool RenameReplacing(intptr_t folder, const std::string& folderPath, const std::string& from, const std::string& to) {
  return ::renameat(DirOf(folder), NameIn(folder, folderPath, from).c_str(), DirOf(folder),
                    NameIn(folder, folderPath, to).c_str()) == 0;
}

bool RemoveWhileOpen(intptr_t) { return false; }

bool RemoveFile(intptr_t folder, const std::string& folderPath, const std::string& name) {
  return ::unlinkat(DirOf(folder), NameIn(folder, folderPath, name).c_str(), 0) == 0 || errno == ENOENT;
}

// The lock is taken on a descriptor of its own: it lasts until that is
// closed, whatever becomes of the written one. A file system that keeps no
// locks (ENOLCK) leaves the file unheld, which a claim there cannot tell
// either: it then never counts as left.
intptr_t HoldInUse(intptr_t file) {
  const int hold = ::fcntl(Fd(file), F_DUPFD_CLOEXEC, 0);
  if (hold < 0) return kNoHandle;
  if (::flock(hold, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    posix::CloseKeepingErrno(hold);
    return kNoHandle;
  }
  return hold;
}

bool LastErrorIsHeldByAnother() { return errno == EWOULDBLOCK; }

bool ForEachName(intptr_t folder, const std::string& folderPath, const std::function<void(const std::string&)>& each) {
  const int listed =
      ::openat(DirOf(folder), folder == kNoHandle ? (folderPath.empty() ? "." : folderPath.c_str()) : ".",
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return false;
  DIR* const dir = ::fdopendir(listed);
  if (dir == nullptr) {
    posix::CloseKeepingErrno(listed);
    return false;
  }
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
  const int failure = errno;
  ::closedir(dir);
  errno = failure;
  return failure == 0;
}

// Opened for writing where the caller may, so that the lock holds on a file
// system that locks only files open for writing (NFS); else for reading.
// O_NONBLOCK: a pipe at the name must not wait for a writer.
Claim ClaimUnheld(intptr_t folder, const std::string& folderPath, const std::string& name, intptr_t& claim) {
  const std::string at = NameIn(folder, folderPath, name);
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::openat(DirOf(folder), at.c_str(), O_RDWR | kFlags);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR)) {
    fd = ::openat(DirOf(folder), at.c_str(), O_RDONLY | kFlags);
  }
  if (fd < 0) {
    if (errno == ENOENT) return Claim::kGone;
    return errno == ELOOP || errno == EISDIR || errno == ENXIO ? Claim::kNotRegular : Claim::kFailed;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    posix::CloseKeepingErrno(fd);
    return Claim::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Claim::kNotRegular;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    posix::CloseKeepingErrno(fd);
    return held ? Claim::kInUse : Claim::kFailed;
  }
  claim = fd;
  return Claim::kClaimed;
}

// POSIX removes by name alone: the name is looked at first, so that a file
// put there since the claim (by a rename) is not the one removed.
Removal RemoveHeld(intptr_t held, intptr_t folder, const std::string& folderPath, const std::string& name) {
  struct stat mine;
  struct stat there;
  const std::string at = NameIn(folder, folderPath, name);
  if (::fstat(Fd(held), &mine) != 0) return Removal::kFailed;
  if (::fstatat(DirOf(folder), at.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Removal::kGone : Removal::kFailed;
  }
  if (!posix::IdentityOf(mine).SameAs(posix::IdentityOf(there))) return Removal::kGone;
  if (::unlinkat(DirOf(folder), at.c_str(), 0) == 0) return Removal::kRemoved;
  return errno == ENOENT ? Removal::kGone : Removal::kFailed;
}

bool OwnedByCaller(intptr_t file) {
  struct stat st;
  return ::fstat(Fd(file), &st) == 0 && st.st_uid == ::geteuid();
}

bool ReadUpTo(intptr_t file, size_t most, std::string& bytes) {
  bytes.resize(most);
  size_t got = 0;
  while (got < most) {
    const ssize_t n = ::read(Fd(file), bytes.data() + got, most - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

}  // namespace platform::output_fs
