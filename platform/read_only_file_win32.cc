#include <windows.h>

#include <cstring>

#include "platform/read_only_file.h"
#include "platform/system_error.h"

namespace platform {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t FromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

// A mapping handle is null on failure, a file handle INVALID_HANDLE_VALUE;
// both are kept as -1 when absent.
constexpr intptr_t kNone = -1;

bool IdentityOf(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.known = true;
  return true;
}

}  // namespace

bool ReadOnlyFile::Open(const std::string& path, Sharing sharing) {
  Close();
  const DWORD share = sharing == Sharing::kExclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  FileIdentity identity;
  if (!::GetFileSizeEx(file, &size) || !IdentityOf(file, identity)) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(saved);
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
    const DWORD ask = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(m_hFile), out, ask, &got, &at)) return false;
    if (got == 0) {
      ::SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    out += got;
    offset += got;
    length -= got;
  }
  return true;
}

bool ReadOnlyFile::CreateMapping() {
  const HANDLE mapping = ::CreateFileMappingA(AsHandle(m_hFile), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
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
