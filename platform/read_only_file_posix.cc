#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_file.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"

namespace platform {

using posix::CloseKeepingErrno;

namespace {

// Reads `length` bytes at `offset` of `fd`. The end of the file before them
// means the file is shorter now than when it was measured.
bool ReadFully(int fd, uint64_t offset, uint8_t* out, size_t length) {
  while (length > 0) {
    const ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) {
      SetLastErrorCode(FileShrankErrorCode());
      return false;
    }
    out += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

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
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
    } else {
      SetLastErrorCode(NotRegularFileErrorCode());
    }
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
      ::close(fd);
      SetLastErrorCode(FileInUseErrorCode());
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
  return ReadFully(static_cast<int>(m_hFile), offset, static_cast<uint8_t*>(destination), length);
}

// Views are read straight from the file descriptor; there is no separate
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

FileView::~FileView() {
  Release();
  if (m_pBase != nullptr) ::munmap(m_pBase, m_nLength);
}

bool FileView::Map(const ReadOnlyFile& file, uint64_t offset, size_t length) {
  Release();
  if (offset % kViewAlignment != 0 || length == 0) {
    errno = EINVAL;
    return false;
  }
  if (length > m_nLength) {
    // Memory of its own rather than the heap's: it goes back to the system
    // with the object, and a process short of address space is refused the
    // view here. The old, smaller block is freed first, so that the two are
    // never held at once. Its pages come at once (the read fills them all):
    // faulted in one by one, each fault of a thread waited for the others'
    // mapping of memory (threads reading ranges of one file).
    if (m_pBase != nullptr) ::munmap(m_pBase, m_nLength);
    m_pBase = nullptr;
    m_nLength = 0;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (base == MAP_FAILED) return false;
    m_pBase = base;
    m_nLength = length;
  }
  auto* buffer = static_cast<uint8_t*>(m_pBase);
  const uint64_t size = file.Size();
  const uint64_t inFile = offset < size ? size - offset : 0;
  const size_t fileBytes = inFile < length ? static_cast<size_t>(inFile) : length;
  // Only the bytes the file had at Open are read: a file that grew since is
  // seen as it was. (An empty file has no mapping and needs no read.)
  if (fileBytes > 0 && !ReadFully(static_cast<int>(file.NativeMapping()), offset, buffer, fileBytes)) {
    return false;
  }
  std::memset(buffer + fileBytes, 0, length - fileBytes);
  m_pData = buffer;
  return true;
}

// The memory stays for the next view.
void FileView::Release() { m_pData = nullptr; }

}  // namespace platform
