#include <windows.h>

#include <cstring>

#include "platform/read_only_file.h"
#include "platform/system_error.h"
#include "platform/win32_file.h"
#include "platform/win32_text.h"

namespace platform {

using win32::AsHandle;
using win32::CloseKeepingError;
using win32::FromHandle;

namespace {

// A mapping handle is null on failure, a file handle INVALID_HANDLE_VALUE;
// both are kept as -1 when absent.
constexpr intptr_t kNone = -1;
// One ReadFile moves at most this much.
constexpr size_t kMaxRead = 0x40000000;
// What the command line's wildcards are spelled with.
constexpr const char kWildcards[] = "*?";

}  // namespace

bool ReadOnlyFile::Open(const std::string& path, Sharing sharing) {
  Close();
  // Exclusive: while the file is held, nobody else opens it to read or to
  // write; only its removal is let through, because an interrupted run must
  // be able to remove the extracted file it is reading (which goes once
  // this handle is let go). Shared: others may also rename or remove it, as
  // on POSIX.
  const DWORD share = sharing == Sharing::kExclusive ? FILE_SHARE_DELETE : win32::kShareAll;
  const std::wstring wide = WidePath(path);
  // A folder is refused by the open itself ("access denied").
  const HANDLE file =
      ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Another opener holds it without sharing (another run, say): the same
    // "in use" as a lock held elsewhere on POSIX.
    if (::GetLastError() == ERROR_SHARING_VIOLATION) SetLastErrorCode(FileInUseErrorCode());
    // No Windows name holds a wildcard: such a name is a pattern that the
    // command line's expansion found no file for, missing as it is on POSIX.
    const size_t leaf = path.find_last_of("\\/");
    if (::GetLastError() == ERROR_INVALID_NAME &&
        path.find_first_of(kWildcards, leaf == std::string::npos ? 0 : leaf + 1) != std::string::npos) {
      ::SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return false;
  }
  const win32::Look look = win32::LookAtHandle(file);
  if (look.found != win32::Found::kRegular) {
    if (look.found == win32::Found::kOther) SetLastErrorCode(NotRegularFileErrorCode());
    CloseKeepingError(file);
    return false;
  }
  LARGE_INTEGER size;
  const FileIdentity identity = look.identity;
  if (!::GetFileSizeEx(file, &size) || !identity.known) {
    CloseKeepingError(file);
    return false;
  }
  m_hFile = FromHandle(file);
  m_nSize = static_cast<uint64_t>(size.QuadPart);
  m_identity = identity;
  return true;
}

bool ReadOnlyFile::IsOpen() const { return m_hFile != kNone; }

bool ReadOnlyFile::ReadAt(uint64_t offset, void* destination, size_t length) const {
  auto* out = static_cast<char*>(destination);
  while (length > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = length > kMaxRead ? static_cast<DWORD>(kMaxRead) : static_cast<DWORD>(length);
    DWORD got = 0;
    const bool read = ::ReadFile(AsHandle(m_hFile), out, ask, &got, &at) != 0;
    // The end of the file before them means the file is shorter now than
    // when it was measured (a read at the end fails with ERROR_HANDLE_EOF).
    if (!read && ::GetLastError() != ERROR_HANDLE_EOF) return false;
    if (!read || got == 0) {
      SetLastErrorCode(FileShrankErrorCode());
      return false;
    }
    out += got;
    offset += got;
    length -= got;
  }
  return true;
}

// The mapping is as large as the file was at Open: views never see what it
// gained since, and a file that lost bytes since cannot be mapped.
bool ReadOnlyFile::CreateMapping() {
  if (!IsOpen()) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const HANDLE mapping = ::CreateFileMappingW(AsHandle(m_hFile), nullptr, PAGE_READONLY,
                                              static_cast<DWORD>(m_nSize >> 32), static_cast<DWORD>(m_nSize), nullptr);
  if (mapping == nullptr) {
    LARGE_INTEGER now;
    if (::GetFileSizeEx(AsHandle(m_hFile), &now) && static_cast<uint64_t>(now.QuadPart) < m_nSize) {
      SetLastErrorCode(FileShrankErrorCode());
    }
    return false;
  }
  m_hMapping = FromHandle(mapping);
  return true;
}

void ReadOnlyFile::Close() {
  if (m_hMapping != kNone) ::CloseHandle(AsHandle(m_hMapping));
  if (m_hFile != kNone) ::CloseHandle(AsHandle(m_hFile));
  m_hMapping = kNone;
  m_hFile = kNone;
  m_nSize = 0;
  m_identity = FileIdentity{};
}

FileView::~FileView() { Release(); }

bool FileView::Map(const ReadOnlyFile& file, uint64_t offset, size_t length) {
  Release();
  if (offset % kViewAlignment != 0 || length == 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const uint64_t size = file.Size();
  const uint64_t inFile = offset < size ? size - offset : 0;
  const size_t fileBytes = inFile < length ? static_cast<size_t>(inFile) : length;
  const DWORD high = static_cast<DWORD>(offset >> 32);
  const DWORD low = static_cast<DWORD>(offset);

  if (fileBytes == length) {
    void* view = ::MapViewOfFile(AsHandle(file.NativeMapping()), FILE_MAP_READ, high, low, length);
    if (view == nullptr) return false;
    m_pBase = view;
    m_pData = static_cast<const uint8_t*>(view);
    m_nLength = length;
    return true;
  }
  // A read-only mapping cannot reach past its file: the file's part of the
  // view is copied into zero-filled memory instead.
  void* zeros = ::VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (zeros == nullptr) return false;
  if (fileBytes > 0) {
    void* view = ::MapViewOfFile(AsHandle(file.NativeMapping()), FILE_MAP_READ, high, low, fileBytes);
    if (view == nullptr) {
      const DWORD saved = ::GetLastError();
      ::VirtualFree(zeros, 0, MEM_RELEASE);
      ::SetLastError(saved);
      return false;
    }
    std::memcpy(zeros, view, fileBytes);
    ::UnmapViewOfFile(view);
  }
  m_pBase = zeros;
  m_pData = static_cast<const uint8_t*>(zeros);
  m_nLength = length;
  return true;
}

void FileView::Release() {
  if (m_pBase != nullptr) {
    // A view inside the file is a view of its mapping; a tail view is the
    // memory its copy was made in. The system tells which.
    MEMORY_BASIC_INFORMATION region;
    if (::VirtualQuery(m_pBase, &region, sizeof region) != 0 && region.Type == MEM_MAPPED) {
      ::UnmapViewOfFile(m_pBase);
    } else {
      ::VirtualFree(m_pBase, 0, MEM_RELEASE);
    }
  }
  m_pBase = nullptr;
  m_pData = nullptr;
  m_nLength = 0;
}

}  // namespace platform
