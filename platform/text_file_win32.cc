#include <windows.h>

#include "platform/system_error.h"
#include "platform/text_file.h"

namespace platform {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t kNone = -1;
// One WriteFile moves at most this much.
constexpr size_t kMaxWrite = 0x40000000;

}  // namespace

CStdioFile::~CStdioFile() {
  if (m_hFile != kNone) ::CloseHandle(AsHandle(m_hFile));
}

CStdioFile::OpenResult CStdioFile::Open(const std::string& path, const FileIdentity& mustNotBe) {
  if (IsOpen()) Close();
  // OPEN_ALWAYS, not CREATE_ALWAYS: the file is compared with the input
  // before anything of it changes.
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return OpenResult::kFailed;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(saved);
    return OpenResult::kFailed;
  }
  const FileIdentity identity{info.dwVolumeSerialNumber,
                              (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
  if (identity.SameAs(mustNotBe)) {
    ::CloseHandle(file);
    return OpenResult::kIsInput;
  }
  if (!::SetEndOfFile(file)) {  // the pointer is at 0: empties the file
    const DWORD saved = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(saved);
    return OpenResult::kFailed;
  }
  m_hFile = reinterpret_cast<intptr_t>(file);
  m_path = path;
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
  m_nUsed = 0;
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

void CStdioFile::Close() {
  if (!IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    ::CloseHandle(AsHandle(m_hFile));
    m_hFile = kNone;
    throw;
  }
  const HANDLE file = AsHandle(m_hFile);
  m_hFile = kNone;
  if (!::CloseHandle(file)) throw CFileException(m_path, "cannot close", LastErrorText());
}

void CStdioFile::Abandon() {
  if (!IsOpen()) return;
  ::CloseHandle(AsHandle(m_hFile));
  m_hFile = kNone;
  m_nUsed = 0;
  ::DeleteFileA(m_path.c_str());
}

}  // namespace platform
