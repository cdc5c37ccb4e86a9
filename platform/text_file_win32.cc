#include <windows.h>

#include "platform/system_error.h"
#include "platform/text_file.h"

namespace platform {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t kNone = -1;
// One WriteFile moves at most this much.
constexpr size_t kMaxWrite = 0x40000000;
// Names tried for a temporary before giving up: each is taken only by
// another temporary of the same name, a rare meeting.
constexpr int kTemporaryNameAttempts = 16;
// Both separators name folders.
constexpr const char kSeparators[] = "\\/";

// Who the file `path` leads to (through links); unknown when it cannot be
// asked.
FileIdentity IdentityAt(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(file, &info)) {
    identity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
  }
  ::CloseHandle(file);
  return identity;
}

}  // namespace

CStdioFile::OpenResult CStdioFile::Open(const std::string& path, const FileIdentity& mustNotBe, Links links) {
  Abandon();
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A link is followed for this check alone: a name that leads to the
    // input stays refused whatever is done with links.
    if (IdentityAt(path).SameAs(mustNotBe)) return OpenResult::kIsInput;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      if (links == Links::kRefuse) return OpenResult::kIsLink;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);  // what opening a folder for writing says
      return OpenResult::kFailed;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      return OpenResult::kNotRegular;
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return OpenResult::kReadOnly;
    }
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return OpenResult::kFailed;
  }

  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    m_temporaryPath = NewTemporaryPath(path, kSeparators);
    // Armed before the file exists, so that no interrupt finds it unarmed.
    m_removeOnInterrupt.Arm(m_temporaryPath);
    file = ::CreateFileA(m_temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD saved = ::GetLastError();
    m_removeOnInterrupt.Disarm();
    m_temporaryPath.clear();
    ::SetLastError(saved);
    return OpenResult::kFailed;
  }
  m_hFile = reinterpret_cast<intptr_t>(file);
  m_path = path;
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
  m_nUsed = 0;
  m_nHandedOut = 0;
  return OpenResult::kOpened;
}

bool CStdioFile::IsOpen() const { return m_hFile != kNone; }

void CStdioFile::WriteOut(const char* bytes, size_t length) {
  while (length > 0) {
    const DWORD ask = length > kMaxWrite ? static_cast<DWORD>(kMaxWrite) : static_cast<DWORD>(length);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(m_hFile), bytes, ask, &put, nullptr)) {
      throw CFileException(m_path, "cannot write", LastErrorText());
    }
    // Success that moved nothing would be asked again for ever.
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      throw CFileException(m_path, "cannot write", LastErrorText());
    }
    bytes += put;
    length -= put;
  }
}

void CStdioFile::Finish() {
  if (!IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    RemoveTemporary();
    throw;
  }
  const HANDLE file = AsHandle(m_hFile);
  m_hFile = kNone;
  if (!::CloseHandle(file)) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot close", reason);
  }
}

// A replacing move: the new file takes the name, a file there goes (a read-
// only one was refused by Open, as the move itself would refuse it). The
// file's permissions are those its folder gives a new file.
void CStdioFile::MoveIntoPlace() {
  Finish();
  if (m_temporaryPath.empty()) return;
  if (!::MoveFileExA(m_temporaryPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot rename into place", reason);
  }
  m_removeOnInterrupt.Disarm();
  m_temporaryPath.clear();
}

void CStdioFile::Abandon() {
  m_nUsed = 0;
  RemoveTemporary();
}

void CStdioFile::RemoveTemporary() {
  const DWORD saved = ::GetLastError();
  // The thread writing behind lets go of the file first.
  DropBehind();
  if (IsOpen()) ::CloseHandle(AsHandle(m_hFile));
  m_hFile = kNone;
  if (!m_temporaryPath.empty()) ::DeleteFileA(m_temporaryPath.c_str());
  m_removeOnInterrupt.Disarm();
  m_temporaryPath.clear();
  ::SetLastError(saved);
}

}  // namespace platform
