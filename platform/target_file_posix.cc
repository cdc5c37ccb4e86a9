#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/posix_file.h"
#include "platform/target_file.h"
#include "platform/target_file_primitives.h"

namespace platform {

namespace target_fs {

namespace {

// Folders on the way are only walked through: no read permission needed
// where the system allows that.
#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

int Fd(intptr_t handle) { return static_cast<int>(handle); }

bool IsLinkAt(int folder, const std::string& name) {
  struct stat st;
  const int saved = errno;
  const bool link = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  errno = saved;
  return link;
}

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
  return seen;
}

}  // namespace

int FolderAtNameErrorCode() { return EISDIR; }
int NotOpenErrorCode() { return EBADF; }
int NoMemoryErrorCode() { return ENOMEM; }

bool LastErrorIsNameTaken() { return errno == EEXIST; }
bool LastErrorIsNoSuchFile() { return errno == ENOENT; }
bool LastErrorIsLinkMet() { return errno == ELOOP; }

void Close(intptr_t handle) { ::close(Fd(handle)); }
void CloseKeepingError(intptr_t handle) { posix::CloseKeepingErrno(Fd(handle)); }

// Any byte but '/' and NUL is a name byte here.
bool HoldsNames(const std::string&) { return true; }

bool OpenChosenFolder(const std::string& folder, intptr_t& handle) {
  handle = ::open(folder.empty() ? "." : folder.c_str(), kFolderOpenFlags);
  return handle >= 0;
}

FolderStep OpenFolderOnTheWay(intptr_t parent, const std::string& name, const std::string&, intptr_t& handle) {
  handle = ::openat(Fd(parent), name.c_str(), kFolderOpenFlags | O_NOFOLLOW);
  if (handle >= 0) return FolderStep::kOpened;
  return IsLinkAt(Fd(parent), name) ? FolderStep::kLink : FolderStep::kFailed;
}

Seen LookAt(intptr_t folder, const std::string&, const std::string& name) {
  struct stat st;
  if (::fstatat(Fd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Seen none;
    none.found = errno == ENOENT ? Found::kNothing : Found::kError;
    return none;
  }
  return SeenOf(st);
}

intptr_t CreateNew(intptr_t folder, const std::string&, const std::string& name) {
  return ::openat(Fd(folder), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  posix::kCreateMode);
}

// A file that replaces another keeps that one's permissions; failing to
// give them leaves the usual ones.
void TakeOverPermissions(intptr_t file, const Seen& replaced) {
  ::fchmod(Fd(file), static_cast<mode_t>(replaced.systemBits) & posix::kKeptPermissionBits);
}

FileIdentity IdentityOf(intptr_t file) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return {};
  return posix::IdentityOf(st);
}

// The written file is closed first: the comparison opens it again by name.
bool EndWriting(intptr_t& file, WrittenTimes&) {
  const int written = Fd(file);
  file = kNoHandle;
  // EINTR from close leaves the descriptor closed on Linux; the data is not
  // known lost. Anything else: the written file cannot pass for complete.
  return ::close(written) == 0 || errno == EINTR;
}

// O_NONBLOCK: should the name have become a pipe meanwhile, the open must
// not wait for a writer (IsTheFileSeen then refuses it).
intptr_t OpenExisting(intptr_t folder, const std::string&, const std::string& name) {
  return ::openat(Fd(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// By identity alone (the Windows half asks the kind too): a device and
// inode number name one file at a time.
bool IsTheFileSeen(intptr_t existing, const Seen& seen, Seen& opened) {
  struct stat st;
  if (::fstat(Fd(existing), &st) != 0) return false;
  opened = SeenOf(st);
  return opened.identity.SameAs(seen.identity);
}

intptr_t ReadWrittenFromStart(intptr_t, intptr_t folder, const std::string& name) {
  return ::openat(Fd(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

void EndReadingWritten(intptr_t reader) { posix::CloseKeepingErrno(Fd(reader)); }

bool SizeOf(intptr_t file, int64_t& size) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return false;
  size = static_cast<int64_t>(st.st_size);
  return true;
}

bool ReadSome(intptr_t file, char* buffer, size_t length, size_t& got) {
  for (;;) {
    const ssize_t n = ::read(Fd(file), buffer, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    got = static_cast<size_t>(n);
    return true;
  }
}

bool SyncToDisk(intptr_t file) { return ::fsync(Fd(file)) == 0; }

// errno EEXIST when a file bears `to`.
bool RenameNoReplace(intptr_t folder, const std::string&, const std::string& from, const std::string& to) {
  const int dir = Fd(folder);
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it (some network and FUSE ones): a hard link
  // refuses a taken name as well.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
    ::unlinkat(dir, from.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  // Neither: look, then rename.
  struct stat st;
  if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

bool RenameReplacing(intptr_t folder, const std::string&, const std::string& from, const std::string& to) {
  return ::renameat(Fd(folder), from.c_str(), Fd(folder), to.c_str()) == 0;
}

// A rename asks only the folder, whatever the file's permissions.
bool AllowReplacing(const std::string&, const std::string&, const Seen&) { return true; }
void UndoAllowReplacing(const std::string&, const std::string&, const Seen&) {}

// The permission bits came at Open, the times and read-only state as they
// were set: nothing waits for the name.
void Settle(intptr_t, const std::string&, const std::string&, const WrittenTimes&, uint32_t, bool) {}

bool RemoveWhileOpen(intptr_t) { return false; }

void RemoveFile(intptr_t folder, const std::string&, const std::string& name) {
  ::unlinkat(Fd(folder), name.c_str(), 0);
}

}  // namespace target_fs

namespace {

// What chmod takes: the permissions and the set-id and sticky bits.
constexpr mode_t kPermissionBits = 07777;
// std::tm counts years from this one.
constexpr int kTmYearBase = 1900;

}  // namespace

bool TargetFile::Write(const void* bytes, size_t length) {
  const auto* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t put = ::write(static_cast<int>(m_hFile), p, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = EIO;
      return false;
    }
    p += put;
    length -= static_cast<size_t>(put);
  }
  return true;
}

// Linux keeps a creation ("birth") time but offers no call to set it, so only
// the last-write time is set here.
bool TargetFile::SetLastWriteTimeLocal(const CalendarTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - kTmYearBase;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;  // the zone's rules decide whether summer time applies
  const std::time_t when = std::mktime(&tm);
  if (when == static_cast<std::time_t>(-1)) {
    errno = EOVERFLOW;
    return false;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // last access: unchanged
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  return ::futimens(static_cast<int>(m_hFile), times) == 0;
}

// Read-only becomes "no write permission for anyone". Hidden, system and
// archive have no counterpart in POSIX permissions and are dropped. A file
// that is not read-only keeps the permissions it has.
bool TargetFile::ApplyAttributes(uint32_t attributes) {
  if ((attributes & kAttributeReadOnly) == 0) return true;
  const int fd = static_cast<int>(m_hFile);
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return ::fchmod(fd, (st.st_mode & kPermissionBits) & ~posix::kWriteBits) == 0;
}

}  // namespace platform
