#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/posix_file.h"
#include "platform/target_file.h"

namespace platform {

using posix::CloseKeepingErrno;

namespace {

// A file removed between "it exists" and the open that follows is looked
// for again, a few times, instead of failing at once.
constexpr int kOpenAttempts = 3;
// What chmod takes: the permissions and the set-id and sticky bits.
constexpr mode_t kPermissionBits = 07777;
// std::tm counts years from this one.
constexpr int kTmYearBase = 1900;

// Folders on the way are only walked through: no read permission needed
// where the system allows that.
#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool IsLinkAt(int folder, const std::string& name) {
  struct stat st;
  const int saved = errno;
  const bool link = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  errno = saved;
  return link;
}

// A regular file without any write permission: refused as read-only
// whether or not the caller could write it anyway.
bool IsReadOnlyFileAt(int folder, const std::string& name) {
  struct stat st;
  const int saved = errno;
  const bool readOnly = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                        (st.st_mode & posix::kWriteBits) == 0;
  errno = saved;
  return readOnly;
}

}  // namespace

TargetFile::~TargetFile() {
  if (m_hFile >= 0) ::close(static_cast<int>(m_hFile));
  if (m_hFolder >= 0) ::close(static_cast<int>(m_hFolder));
}

TargetFile::OpenResult TargetFile::Open(const std::string& folder, const std::string& relativePath,
                                        const FileIdentity& mustNotBe) {
  if (IsOpen()) Close();
  if (m_hFolder >= 0) ::close(static_cast<int>(m_hFolder));
  m_hFolder = -1;
  m_bCreated = false;
  m_path = folder + relativePath;

  int dir = ::open(folder.empty() ? "." : folder.c_str(), kFolderOpenFlags);
  if (dir < 0) return OpenResult::kFailed;

  // Walk the folders of the relative path one by one without following a
  // link: a link among them could lead anywhere.
  size_t start = 0;
  std::string leaf;
  for (;;) {
    const size_t slash = relativePath.find('/', start);
    std::string part = relativePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      leaf = std::move(part);
      break;
    }
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    const int next = ::openat(dir, part.c_str(), kFolderOpenFlags | O_NOFOLLOW);
    if (next < 0) {
      const bool link = IsLinkAt(dir, part);
      CloseKeepingErrno(dir);
      if (link) return OpenResult::kIsLink;
      return OpenResult::kFailed;
    }
    ::close(dir);
    dir = next;
  }
  if (leaf.empty() || leaf == ".") {
    ::close(dir);
    errno = EISDIR;
    return OpenResult::kNotRegular;
  }

  int fd = -1;
  for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt) {
    // O_EXCL first: it tells a new file from a replaced one, and it refuses
    // a link at the path even when the link leads nowhere.
    fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  posix::kCreateMode);
    if (fd >= 0) {
      m_bCreated = true;
      break;
    }
    if (errno != EEXIST) break;
    // Not O_TRUNC: the file is checked before anything of it changes.
    // O_NONBLOCK keeps a pipe without a reader from hanging the open.
    fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT) break;
  }
  if (fd < 0) {
    const bool link = IsLinkAt(dir, leaf);
    const bool readOnly = errno == EACCES && IsReadOnlyFileAt(dir, leaf);
    CloseKeepingErrno(dir);
    if (link) return OpenResult::kIsLink;
    return readOnly ? OpenResult::kReadOnly : OpenResult::kFailed;
  }

  if (!m_bCreated) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      CloseKeepingErrno(fd);
      CloseKeepingErrno(dir);
      return OpenResult::kFailed;
    }
    OpenResult refusal = OpenResult::kReplaced;
    if (!S_ISREG(st.st_mode)) {
      refusal = OpenResult::kNotRegular;
    } else if (posix::IdentityOf(st).SameAs(mustNotBe)) {
      refusal = OpenResult::kIsProtected;
    } else if ((st.st_mode & posix::kWriteBits) == 0) {
      // The superuser may open such a file for writing anyway; a file that
      // nobody may write is kept as the read-only file it is meant to be.
      refusal = OpenResult::kReadOnly;
    }
    if (refusal != OpenResult::kReplaced) {
      ::close(fd);
      ::close(dir);
      return refusal;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
      CloseKeepingErrno(fd);
      CloseKeepingErrno(dir);
      return OpenResult::kFailed;
    }
  }
  m_hFile = fd;
  m_hFolder = dir;
  m_leafName = std::move(leaf);
  return m_bCreated ? OpenResult::kCreated : OpenResult::kReplaced;
}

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

bool TargetFile::Close() {
  bool ok = true;
  if (m_hFile >= 0) {
    // EINTR from close leaves the descriptor closed on Linux; the data is
    // not known lost.
    ok = ::close(static_cast<int>(m_hFile)) == 0 || errno == EINTR;
    m_hFile = -1;
  }
  if (m_hFolder >= 0) CloseKeepingErrno(static_cast<int>(m_hFolder));
  m_hFolder = -1;
  return ok;
}

void TargetFile::Abandon() {
  if (m_hFile >= 0) ::close(static_cast<int>(m_hFile));
  m_hFile = -1;
  if (m_bCreated && m_hFolder >= 0) ::unlinkat(static_cast<int>(m_hFolder), m_leafName.c_str(), 0);
  if (m_hFolder >= 0) ::close(static_cast<int>(m_hFolder));
  m_hFolder = -1;
}

}  // namespace platform
