#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_file.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"

namespace platform {

using posix::CloseKeepingErrno;

bool ReadOnlyFile::Open(const std::string& path, Sharing sharing) {
  Close();
  // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    CloseKeepingErrno(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (sharing == Sharing::kExclusive) {
    // POSIX has no mandatory "no sharing" open. An advisory lock keeps out
    // other programs that lock too (a second tessival on the same file); it
    // does not stop a program that ignores locks from writing or truncating
    // the file meanwhile. Only "already locked" refuses the open: a file
    // system that cannot lock at all (ENOLCK, some network mounts) is read
    // without the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      CloseKeepingErrno(fd);
      return false;
    }
  }
  m_hFile = fd;
  m_nSize = static_cast<uint64_t>(st.st_size);
  m_identity = posix::IdentityOf(st);
  return true;
}

bool ReadOnlyFile::IsOpen() const { return m_hFile >= 0; }

bool ReadOnlyFile::ReadAt(uint64_t offset, void* destination, size_t length) const {
  auto* out = static_cast<char*>(destination);
  while (length > 0) {
    const ssize_t got = ::pread(static_cast<int>(m_hFile), out, length, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) {  // the file shrank under us
      errno = EIO;
      return false;
    }
    out += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

// Views are made straight from the file descriptor; there is no separate
// mapping object on POSIX.
bool ReadOnlyFile::CreateMapping() {
  if (!IsOpen()) {
    errno = EBADF;
    return false;
  }
  m_hMapping = m_hFile;
  return true;
}

void ReadOnlyFile::Close() {
  if (m_hFile >= 0) ::close(static_cast<int>(m_hFile));  // also drops the lock
  m_hFile = -1;
  m_hMapping = -1;
  m_nSize = 0;
  m_identity = FileIdentity{};
}

bool FileView::Map(const ReadOnlyFile& file, uint64_t offset, size_t length) {
  Release();
  if (offset % kViewAlignment != 0 || length == 0) {
    errno = EINVAL;
    return false;
  }
  // Touching a mapped page past the end of the file raises SIGBUS, so a file
  // that another program truncated since Open is refused here. This narrows
  // the window; it cannot close it (a truncation between this check and the
  // reads still ends the process), since no POSIX open keeps writers out.
  struct stat st;
  if (::fstat(static_cast<int>(file.NativeFile()), &st) != 0) return false;
  if (static_cast<uint64_t>(st.st_size) < file.Size()) {
    SetLastErrorCode(FileShrankErrorCode());
    return false;
  }
  const uint64_t size = file.Size();
  const uint64_t inFile = offset < size ? size - offset : 0;
  const size_t fileBytes = inFile < length ? static_cast<size_t>(inFile) : length;

  // The whole view lies in the file: map it directly. (No MAP_POPULATE:
  // the kernel's fault-around maps cached pages in batches, which measured
  // faster than populating every page up front.)
  // Otherwise reserve zero pages for the whole view and lay the file's part
  // over its front: the kernel zero-fills the partial last page, and the
  // pages past it stay anonymous zeros (touching a file page past the end of
  // the file would raise SIGBUS instead).
  void* base = nullptr;
  if (fileBytes == length) {
    base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE,
                  static_cast<int>(file.NativeMapping()), static_cast<off_t>(offset));
    if (base == MAP_FAILED) return false;
  } else {
    base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    if (fileBytes > 0 &&
        ::mmap(base, fileBytes, PROT_READ, MAP_PRIVATE | MAP_FIXED,
               static_cast<int>(file.NativeMapping()), static_cast<off_t>(offset)) == MAP_FAILED) {
      const int saved = errno;
      ::munmap(base, length);
      errno = saved;
      return false;
    }
  }
  m_pBase = base;
  m_nLength = length;
  m_pData = static_cast<const uint8_t*>(base);
  return true;
}

void FileView::Release() {
  if (m_pBase != nullptr) ::munmap(m_pBase, m_nLength);
  m_pBase = nullptr;
  m_pData = nullptr;
  m_nLength = 0;
}

}  // namespace platform
