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

// Empties the regular file `fd`, whose status is `st`. A file that is empty
// already only gets the new modification time a truncation would give it:
// truncating it would make some file systems (ext4) write all the new
// contents out when the file is closed, as they do for a file rewritten in
// place, a long wait on a big output. Where the times may not be set that
// way (the file is someone else's), it is truncated after all.
bool Empty(int fd, const struct stat& st) {
  if (st.st_size == 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::futimens(fd, times) == 0) return true;
  }
  return ::ftruncate(fd, 0) == 0;
}

}  // namespace

CStdioFile::~CStdioFile() {
  if (m_hFile >= 0) ::close(static_cast<int>(m_hFile));
}

CStdioFile::OpenResult CStdioFile::Open(const std::string& path, const FileIdentity& mustNotBe) {
  if (IsOpen()) Close();
  // Not O_TRUNC: the file is compared with the input before anything of it
  // changes. O_NONBLOCK keeps a FIFO without a reader from hanging the open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, posix::kCreateMode);
  if (fd < 0) return OpenResult::kFailed;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    CloseKeepingErrno(fd);
    return OpenResult::kFailed;
  }
  if (posix::IdentityOf(st).SameAs(mustNotBe)) {
    ::close(fd);
    return OpenResult::kIsInput;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (S_ISREG(st.st_mode) && !Empty(fd, st))) {
    CloseKeepingErrno(fd);
    return OpenResult::kFailed;
  }
  m_hFile = fd;
  m_path = path;
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
  m_nUsed = 0;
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

void CStdioFile::Close() {
  if (!IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    ::close(static_cast<int>(m_hFile));
    m_hFile = -1;
    throw;
  }
  const int fd = static_cast<int>(m_hFile);
  m_hFile = -1;
  if (::close(fd) != 0 && errno != EINTR) throw CFileException(m_path, "cannot close", LastErrorText());
}

void CStdioFile::Abandon() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(m_hFile));
  m_hFile = -1;
  m_nUsed = 0;
  ::unlink(m_path.c_str());
}

}  // namespace platform
