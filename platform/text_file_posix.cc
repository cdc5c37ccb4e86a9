#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_file.h"
#include "platform/system_error.h"
#include "platform/text_file.h"

namespace platform {

using posix::CloseKeepingErrno;

namespace {

// Names tried for a temporary before giving up: each is taken only by
// another temporary of the same name, a rare meeting.
constexpr int kTemporaryNameAttempts = 16;

// What an existing file at the final name is to be replaced by.
struct Replaced {
  bool regular = false;  // a regular file, whose mode and owner are kept
  struct stat st {};
};

}  // namespace

CStdioFile::OpenResult CStdioFile::Open(const std::string& path, const FileIdentity& mustNotBe, Links links) {
  Abandon();
  Replaced replaced;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    struct stat target;
    const bool linked = S_ISLNK(st.st_mode);
    // A link is followed for this check alone: a name that leads to the
    // input stays refused whatever is done with links.
    if (posix::IdentityOf(linked ? (::stat(path.c_str(), &target) == 0 ? target : st) : st).SameAs(mustNotBe)) {
      return OpenResult::kIsInput;
    }
    if (linked) {
      if (links == Links::kRefuse) return OpenResult::kIsLink;
    } else if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return OpenResult::kFailed;
    } else if (!S_ISREG(st.st_mode)) {
      return OpenResult::kNotRegular;
    } else if ((st.st_mode & posix::kWriteBits) == 0) {
      // The superuser may write such a file anyway; a file that nobody may
      // write is kept as the read-only file it is meant to be.
      return OpenResult::kReadOnly;
    } else if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      // Someone else's file that the caller may not write is not replaced
      // either, though the folder would allow it.
      return OpenResult::kFailed;
    } else {
      replaced.regular = true;
      replaced.st = st;
    }
  } else if (errno != ENOENT) {
    return OpenResult::kFailed;
  }

  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    m_temporaryPath = NewTemporaryPath(path, "/");
    // Made and armed under the interrupt lock: none finds it unarmed, and a name
    // taken by another run's temporary is never armed.
    const InterruptsHeld held;
    fd = ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                posix::kCreateMode);
    if (fd >= 0) {
      PauseAtTemporaryForTests();
      m_removeOnInterrupt.Arm(m_temporaryPath);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    const int saved = errno;
    m_removeOnInterrupt.Disarm();
    m_temporaryPath.clear();
    errno = saved;
    return OpenResult::kFailed;
  }
  m_hFile = fd;
  if (replaced.regular) {
    const struct stat& old = replaced.st;
    // The owner and group are kept where the system lets the caller keep
    // them; the permission bits always. (A change of owner clears set-id
    // bits, so the mode comes after it.)
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      const int saved = errno;
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), old.st_gid));
      }
      errno = saved;
    }
    if (::fchmod(fd, old.st_mode & posix::kKeptPermissionBits) != 0) {
      RemoveTemporary();
      return OpenResult::kFailed;
    }
  }
  m_path = path;
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
  m_nUsed = 0;
  m_nHandedOut = 0;
  return OpenResult::kOpened;
}

bool CStdioFile::IsOpen() const { return m_hFile >= 0; }

void CStdioFile::WriteOut(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(static_cast<int>(m_hFile), bytes, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Nothing moved and no reason given: asking again would never end.
      if (put == 0) errno = EIO;
      throw CFileException(m_path, "cannot write", LastErrorText());
    }
    bytes += put;
    length -= static_cast<size_t>(put);
  }
}

void CStdioFile::CloseFlushed() {
  const int fd = static_cast<int>(m_hFile);
  m_hFile = -1;
  // EINTR from close leaves the descriptor closed on Linux; the data is not
  // known lost.
  if (::close(fd) != 0 && errno != EINTR) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot close", reason);
  }
}

bool CStdioFile::RenameOverFinal() const { return ::rename(m_temporaryPath.c_str(), m_path.c_str()) == 0; }

void CStdioFile::CloseQuietly() { ::close(static_cast<int>(m_hFile)); }

}  // namespace platform
