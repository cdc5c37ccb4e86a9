#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/posix_file.h"
#include "platform/target_file_primitives.h"

namespace platform::target_fs {

using posix::DirOf;
using posix::Fd;
using posix::NameIn;

namespace {

// Folders on the way are only walked through: no read permission needed
// where the system allows that.
#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// What chmod takes: the permissions and the set-id and sticky bits.
constexpr mode_t kPermissionBits = 07777;
// std::tm counts years from this one.
constexpr int kTmYearBase = 1900;

bool IsLinkAt(int folder, const std::string& name) {
  struct stat st;
  const int saved = errno;
  const bool link = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  errno = saved;
  return link;
}

}  // namespace

int NoMemoryErrorCode() { return ENOMEM; }

bool LastErrorIsNoSuchFile() { return errno == ENOENT; }
bool LastErrorIsLinkMet() { return errno == ELOOP; }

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

// Linux keeps a creation ("birth") time but offers no call to set it, so only
// the last-write time is set here.
bool SetLastWriteTimeLocal(intptr_t file, const CalendarTime& local) {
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
  return ::futimens(Fd(file), times) == 0;
}

// Read-only becomes "no write permission for anyone". Hidden, system and
// archive have no counterpart in POSIX permissions and are dropped. A file
// that is not read-only keeps the permissions it has.
bool ApplyAttributes(intptr_t file, const FileAttributes& attributes) {
  if (!attributes.readOnly) return true;
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return false;
  return ::fchmod(Fd(file), (st.st_mode & kPermissionBits) & ~posix::kWriteBits) == 0;
}

// The comparison opens the written file again by name.
AfterWriting OnceWritten() { return AfterWriting::kClose; }

WrittenTimes TimesBeforeNaming(intptr_t) { return {}; }

// The permission bits came with the temporary, the times and read-only state
// as they were set: nothing waits for the name.
void Settle(intptr_t, const std::string&, const std::string&, const WrittenTimes&, const FileAttributes&, bool) {}

// O_NONBLOCK: should the name have become a pipe meanwhile, the open must
// not wait for a writer (the look at what was opened then refuses it).
intptr_t OpenExisting(intptr_t folder, const std::string& folderPath, const std::string& name) {
  return ::openat(DirOf(folder), NameIn(folder, folderPath, name).c_str(),
                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

intptr_t ReadWrittenFromStart(intptr_t, intptr_t folder, const std::string& folderPath, const std::string& name) {
  return ::openat(DirOf(folder), NameIn(folder, folderPath, name).c_str(),
                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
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

// A rename asks only the folder, whatever the file's permissions.
bool AllowReplacing(const std::string&, const std::string&, const Seen&) { return true; }
void UndoAllowReplacing(const std::string&, const std::string&, const Seen&) {}

}  // namespace platform::target_fs
