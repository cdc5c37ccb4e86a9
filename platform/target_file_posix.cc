#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "platform/posix_file.h"
#include "platform/target_file.h"
#include "platform/temporary_name.h"

namespace platform {

using posix::CloseKeepingErrno;

namespace {

// What chmod takes: the permissions and the set-id and sticky bits.
constexpr mode_t kPermissionBits = 07777;
// std::tm counts years from this one.
constexpr int kTmYearBase = 1900;

// Random names already taken are tried again a few times.
constexpr int kTempAttempts = 100;
// A name that a file takes between "it is free" and the rename sends the
// commit back to compare with that file; after this many rounds it gives up.
constexpr int kCommitAttempts = 3;
// The comparison reads both files in pieces of this size: little memory,
// and large enough that the system reads ahead.
constexpr size_t kCompareChunk = 1 << 16;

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


// What bears a name in a folder, seen without following a link.
enum class Found { kNothing, kLink, kFolder, kOther, kRegular, kError };

Found Look(int folder, const std::string& name, struct stat& st) {
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Found::kNothing : Found::kError;
  }
  if (S_ISLNK(st.st_mode)) return Found::kLink;
  if (S_ISDIR(st.st_mode)) return Found::kFolder;
  return S_ISREG(st.st_mode) ? Found::kRegular : Found::kOther;
}

// Renames `from` to `to` in `folder` unless a file bears `to`; errno EEXIST
// when one does.
bool RenameNoReplace(int folder, const char* from, const char* to) {
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it (some network and FUSE ones): a hard link
  // refuses a taken name as well.
  if (::linkat(folder, from, folder, to, 0) == 0) {
    ::unlinkat(folder, from, 0);
    return true;
  }
  if (errno == EEXIST) return false;
  // Neither: look, then rename.
  struct stat st;
  if (::fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(folder, from, folder, to) == 0;
}

bool ReadFully(int fd, char* buffer, size_t length, size_t& got) {
  got = 0;
  while (got < length) {
    const ssize_t n = ::read(fd, buffer + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

enum class Comparison { kSame, kDifferent, kFailed };

// Compares the bytes of two open files from their starts.
Comparison SameBytes(int a, int b) {
  struct stat sa;
  struct stat sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return Comparison::kFailed;
  if (sa.st_size != sb.st_size) return Comparison::kDifferent;
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[2 * kCompareChunk]);
  if (!buffer) {
    errno = ENOMEM;
    return Comparison::kFailed;
  }
  char* const bytesA = buffer.get();
  char* const bytesB = buffer.get() + kCompareChunk;
  for (;;) {
    size_t gotA = 0;
    size_t gotB = 0;
    if (!ReadFully(a, bytesA, kCompareChunk, gotA) || !ReadFully(b, bytesB, kCompareChunk, gotB)) {
      return Comparison::kFailed;
    }
    if (gotA != gotB || std::memcmp(bytesA, bytesB, gotA) != 0) return Comparison::kDifferent;
    if (gotA < kCompareChunk) return Comparison::kSame;
  }
}

}  // namespace

TargetFile::~TargetFile() { Abandon(); }

TargetFile::OpenResult TargetFile::Open(const std::string& folder, const std::string& relativePath,
                                        const FileIdentity& mustNotBe) {
  Abandon();
  m_bExistingReadOnly = false;
  m_mustNotBe = mustNotBe;
  m_existing = m_written = m_placed = FileIdentity{};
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

  // Refusals that no bytes of the stored file can change come before it is
  // written; a file at the name is compared once the new one is complete.
  struct stat st;
  OpenResult refusal = OpenResult::kOpened;
  bool replacing = false;
  mode_t replacedMode = 0;
  switch (Look(dir, leaf, st)) {
    case Found::kNothing:
      break;
    case Found::kLink:
      refusal = OpenResult::kIsLink;
      break;
    case Found::kFolder:
      errno = EISDIR;
      refusal = OpenResult::kFailed;
      break;
    case Found::kOther:
      refusal = OpenResult::kNotRegular;
      break;
    case Found::kError:
      refusal = OpenResult::kFailed;
      break;
    case Found::kRegular:
      m_existing = posix::IdentityOf(st);
      if (m_existing.SameAs(mustNotBe)) refusal = OpenResult::kIsProtected;
      replacing = true;
      replacedMode = st.st_mode & posix::kKeptPermissionBits;
      break;
  }
  if (refusal != OpenResult::kOpened) {
    CloseKeepingErrno(dir);
    return refusal;
  }

  const std::string armPrefix = m_path.substr(0, m_path.size() - leaf.size());
  int fd = -1;
  std::string tempName;
  for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
    tempName = TemporaryNameFor(leaf);
    posix::InterruptsHeld held;
    fd = ::openat(dir, tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  posix::kCreateMode);
    if (fd >= 0) {
      m_armedTemp.Arm(armPrefix + tempName);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    CloseKeepingErrno(dir);
    return OpenResult::kFailed;
  }
  // A file that replaces another keeps that one's permissions; failing to
  // give them leaves the usual ones.
  if (replacing) ::fchmod(fd, replacedMode);
  struct stat written;
  if (::fstat(fd, &written) == 0) m_written = posix::IdentityOf(written);
  m_hFile = fd;
  m_hFolder = dir;
  m_leafName = std::move(leaf);
  m_tempName = std::move(tempName);
  return OpenResult::kOpened;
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

TargetFile::CommitResult TargetFile::Commit(bool replaceDiffering, RemoveOnInterrupt* armTarget) {
  if (m_hFile < 0 || m_tempName.empty()) {
    errno = EBADF;
    return CommitResult::kFailed;
  }
  const int dir = static_cast<int>(m_hFolder);
  const int written = static_cast<int>(m_hFile);
  m_hFile = -1;
  // EINTR from close leaves the descriptor closed on Linux; the data is not
  // known lost. Anything else: the written file cannot pass for complete.
  if (::close(written) != 0 && errno != EINTR) {
    Abandon();
    return CommitResult::kFailed;
  }

  CommitResult result = CommitResult::kFailed;
  for (int attempt = 0; attempt < kCommitAttempts; ++attempt) {
    struct stat st;
    const Found found = Look(dir, m_leafName, st);
    if (found == Found::kNothing) {
      bool moved;
      {
        posix::InterruptsHeld held;
        moved = RenameNoReplace(dir, m_tempName.c_str(), m_leafName.c_str());
        if (moved) {
          if (armTarget != nullptr) armTarget->Arm(m_path);
          m_armedTemp.Disarm();
          m_tempName.clear();
        }
      }
      if (moved) {
        m_placed = m_written;
        result = CommitResult::kCreated;
        break;
      }
      if (errno == EEXIST) continue;  // taken meanwhile: look at what took it
      break;
    }
    if (found == Found::kLink) {
      result = CommitResult::kIsLink;
      break;
    }
    if (found == Found::kFolder) errno = EISDIR;
    if (found == Found::kFolder || found == Found::kError) break;
    if (found == Found::kOther) {
      result = CommitResult::kNotRegular;
      break;
    }
    if (posix::IdentityOf(st).SameAs(m_mustNotBe)) {
      result = CommitResult::kIsProtected;
      break;
    }

    // O_NONBLOCK: should the name have become a pipe meanwhile, the open
    // must not wait for a writer (the identity check below then refuses it).
    const int existing = ::openat(dir, m_leafName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (existing < 0) {
      if (errno == ENOENT) continue;  // gone meanwhile: the name is free again
      result = errno == ELOOP ? CommitResult::kIsLink : CommitResult::kCannotCompare;
      break;
    }
    struct stat opened;
    if (::fstat(existing, &opened) != 0 || !posix::IdentityOf(opened).SameAs(posix::IdentityOf(st))) {
      // Swapped for another file between the look and the open: look again.
      ::close(existing);
      continue;
    }
    const int temp = ::openat(dir, m_tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (temp < 0) {
      CloseKeepingErrno(existing);
      break;
    }
    const Comparison same = SameBytes(existing, temp);
    CloseKeepingErrno(existing);
    if (same == Comparison::kFailed) {
      CloseKeepingErrno(temp);
      result = CommitResult::kCannotCompare;
      break;
    }
    if (same == Comparison::kSame || !replaceDiffering) {
      ::close(temp);
      m_bExistingReadOnly = (opened.st_mode & posix::kWriteBits) == 0;
      if (same == Comparison::kSame) m_placed = posix::IdentityOf(opened);
      result = same == Comparison::kSame ? CommitResult::kIdentical : CommitResult::kDiffers;
      break;
    }
    // The file replaced is one the user had: its successor must be on disk
    // before its name changes hands, so a power loss cannot leave it empty.
    const bool synced = ::fsync(temp) == 0;
    CloseKeepingErrno(temp);
    if (!synced) break;
    bool moved;
    {
      posix::InterruptsHeld held;
      moved = ::renameat(dir, m_tempName.c_str(), dir, m_leafName.c_str()) == 0;
      if (moved) {
        m_armedTemp.Disarm();
        m_tempName.clear();
      }
    }
    if (moved) {
      m_placed = m_written;
      result = CommitResult::kReplaced;
    }
    break;
  }
  Abandon();
  return result;
}

void TargetFile::Abandon() {
  const int saved = errno;
  if (m_hFile >= 0) ::close(static_cast<int>(m_hFile));
  m_hFile = -1;
  if (!m_tempName.empty() && m_hFolder >= 0) ::unlinkat(static_cast<int>(m_hFolder), m_tempName.c_str(), 0);
  m_armedTemp.Disarm();
  m_tempName.clear();
  if (m_hFolder >= 0) ::close(static_cast<int>(m_hFolder));
  m_hFolder = -1;
  errno = saved;
}

}  // namespace platform
