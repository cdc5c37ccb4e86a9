#include <windows.h>

#include "platform/system_error.h"
#include "platform/text_file.h"
#include "platform/win32_file.h"
#include "platform/win32_text.h"

namespace platform {

using win32::AsHandle;
using win32::Found;

namespace {

constexpr intptr_t kNone = -1;
// One WriteFile moves at most this much.
constexpr size_t kMaxWrite = 0x40000000;
// Names tried for a temporary before giving up: each is taken only by
// another temporary of the same name, a rare meeting.
constexpr int kTemporaryNameAttempts = 16;
// Both separators name folders.
constexpr const char kSeparators[] = "\\/";
// Others may read the temporary; the interrupt clean-up must be able to
// remove it while it is open.
constexpr DWORD kTemporarySharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Who the file `path` leads to, through links; unknown when it cannot be
// asked.
FileIdentity IdentityThrough(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = win32::IdentityOf(file);
  ::CloseHandle(file);
  return identity;
}

// Whether the caller may write the existing file `path`; the last error
// says why not. (Asked of the system by opening it for writing, which
// changes nothing in it.)
bool MayWrite(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_DATA, win32::kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

}  // namespace

CStdioFile::OpenResult CStdioFile::Open(const std::string& path, const FileIdentity& mustNotBe, Links links) {
  Abandon();
  const std::wstring wide = WidePath(path);
  const win32::Look look = win32::LookAt(wide);
  switch (look.found) {
    case Found::kNothing:
      break;
    case Found::kError:
      return OpenResult::kFailed;
    case Found::kLink:
      // A link is followed for this check alone: a name that leads to the
      // input stays refused whatever is done with links.
      if (IdentityThrough(wide).SameAs(mustNotBe)) return OpenResult::kIsInput;
      if (links == Links::kRefuse) return OpenResult::kIsLink;
      break;
    case Found::kFolder:
      ::SetLastError(ERROR_ACCESS_DENIED);  // what opening a folder for writing says
      return OpenResult::kFailed;
    case Found::kOther:
      return OpenResult::kNotRegular;
    case Found::kRegular:
      if (look.identity.SameAs(mustNotBe)) return OpenResult::kIsInput;
      // The file is kept as the read-only file it is meant to be, though
      // the replacing move could be made to take it.
      if ((look.attributes & FILE_ATTRIBUTE_READONLY) != 0) return OpenResult::kReadOnly;
      // Someone else's file that the caller may not write is not replaced
      // either, though the folder would allow it; nor one that another
      // program holds open without letting others write.
      if (!MayWrite(wide)) return OpenResult::kFailed;
      break;
  }

  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    m_temporaryPath = NewTemporaryPath(path, kSeparators);
    // Made and armed under the interrupt lock: no interrupt finds it
    // unarmed, and a name taken by another run's temporary is never armed.
    // CREATE_NEW takes no name that anything bears, a link included.
    const InterruptsHeld held;
    file = ::CreateFileW(WidePath(m_temporaryPath).c_str(), GENERIC_WRITE, kTemporarySharing, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      PauseAtTemporaryForTests();
      m_removeOnInterrupt.Arm(m_temporaryPath);
    } else if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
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

void CStdioFile::CloseFlushed() {
  const HANDLE file = AsHandle(m_hFile);
  // Complete: it is hidden no more, and takes the attributes of a file the
  // system makes (by its name when the handle is refused). A file left
  // hidden would be reported written where nobody sees it: that fails the
  // file, unless the file system keeps no such attribute.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
    const std::wstring temporary = WidePath(m_temporaryPath);
    if (!::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_ARCHIVE)) {
      const std::string reason = LastErrorText();
      const DWORD now = ::GetFileAttributesW(temporary.c_str());
      if (now == INVALID_FILE_ATTRIBUTES || (now & FILE_ATTRIBUTE_HIDDEN) != 0) {
        RemoveTemporary();
        throw CFileException(m_path, "cannot clear the hidden attribute", reason);
      }
    }
  }
  m_hFile = kNone;
  if (!::CloseHandle(file)) {
    const std::string reason = LastErrorText();
    RemoveTemporary();
    throw CFileException(m_path, "cannot close", reason);
  }
}

// A replacing move: the new file takes the name, a file or a link there
// goes (a read-only file was refused by Open, as the move itself would
// refuse it). The file's permissions are those its folder gives a new
// file: Windows keeps them in the folder's inherited access rules, not in
// bits a replaced file could hand on.
bool CStdioFile::RenameOverFinal() const {
  return ::MoveFileExW(WidePath(m_temporaryPath).c_str(), WidePath(m_path).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void CStdioFile::CloseQuietly() { ::CloseHandle(AsHandle(m_hFile)); }

}  // namespace platform
