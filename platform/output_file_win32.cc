#include <windows.h>

#include "platform/output_file_primitives.h"
#include "platform/win32_file.h"
#include "platform/win32_text.h"

namespace platform::output_fs {

using win32::AsHandle;
using win32::FromHandle;

namespace {

// The temporary is held for writing and, when it is read back, for reading
// and removal through the handle too. Others may read it; the interrupt
// clean-up must be able to remove it while it is open.
constexpr DWORD kTempAccess = GENERIC_WRITE;
constexpr DWORD kReadBackAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
constexpr DWORD kTempSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
// One WriteFile moves at most this much.
constexpr size_t kMaxWrite = 0x40000000;
// One ReadFile moves at most this much.
constexpr size_t kMaxRead = 0x40000000;
// A claim reads the file and may remove it. It shares nothing but removal:
// the open fails while anybody has the file open to read or write (a run's
// temporary, held by its writer's handles, above all), and keeps every
// other claim out meanwhile.
constexpr DWORD kClaimAccess = GENERIC_READ | DELETE;
constexpr DWORD kClaimSharing = FILE_SHARE_DELETE;

// Windows names every file by its path; the folder's handle only holds it.
std::wstring PathOf(const std::string& folderPath, const std::string& name) { return WidePath(folderPath + name); }

Seen SeenOf(const win32::Look& look) {
  Seen seen;
  seen.found = look.found;
  seen.identity = look.identity;
  seen.readOnly = (look.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  seen.systemBits = look.attributes;
  return seen;
}

// Renames `from` to `to`; a file bearing `to` is replaced only when
// `replace` says so (else ERROR_ALREADY_EXISTS). A written file may stay
// open meanwhile (its sharing lets the move take it), to be settled by its
// handle once it has the name.
bool Rename(const std::string& folderPath, const std::string& from, const std::string& to, bool replace) {
  return ::MoveFileExW(PathOf(folderPath, from).c_str(), PathOf(folderPath, to).c_str(),
                       replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

}  // namespace

std::string_view FolderSeparators() { return "\\/"; }

// What opening a folder for writing says.
int FolderAtNameErrorCode() { return ERROR_ACCESS_DENIED; }
int NotOpenErrorCode() { return ERROR_INVALID_HANDLE; }

bool LastErrorIsNameTaken() {
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

void Close(intptr_t handle) { ::CloseHandle(AsHandle(handle)); }
void CloseKeepingError(intptr_t handle) { win32::CloseKeepingError(AsHandle(handle)); }

Seen LookAt(intptr_t, const std::string& folderPath, const std::string& name) {
  return SeenOf(win32::LookAt(PathOf(folderPath, name)));
}

Seen LookAtOpen(intptr_t file) { return SeenOf(win32::LookAtHandle(AsHandle(file))); }

FileIdentity IdentityThrough(intptr_t, const std::string& folderPath, const std::string& name) {
  const HANDLE file = ::CreateFileW(PathOf(folderPath, name).c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = win32::IdentityOf(file);
  ::CloseHandle(file);
  return identity;
}

// Opening the file for writing changes nothing in it, and also fails for a
// file that another program holds open without letting others write.
bool MayWrite(intptr_t, const std::string& folderPath, const std::string& name) {
  const HANDLE file = ::CreateFileW(PathOf(folderPath, name).c_str(), FILE_WRITE_DATA, win32::kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

// CREATE_NEW takes no name that anything bears, a link included.
intptr_t CreateNew(intptr_t, const std::string& folderPath, const std::string& name, bool readBack) {
  return FromHandle(::CreateFileW(PathOf(folderPath, name).c_str(), readBack ? kReadBackAccess : kTempAccess,
                                  kTempSharing, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
}

FileIdentity IdentityOf(intptr_t file) { return win32::IdentityOf(AsHandle(file)); }

// The written file's permissions are those its folder gives every new file:
// Windows keeps them in the folder's inherited access rules, not in bits or
// an owner a replaced file could hand on.
bool TakeOverPermissions(intptr_t, const Seen&) { return true; }
void TakeOverOwner(intptr_t, const Seen&) {}

bool WriteAll(intptr_t file, const void* bytes, size_t length) {
  const auto* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const DWORD ask = length > kMaxWrite ? static_cast<DWORD>(kMaxWrite) : static_cast<DWORD>(length);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(file), p, ask, &put, nullptr)) return false;
    // Success that moved nothing would be asked again for ever.
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    p += put;
    length -= put;
  }
  return true;
}

// By the handle, or by the name when the handle is refused. A file that
// keeps no such attribute (its file system has none) is not hidden either.
bool Unhide(intptr_t file, intptr_t, const std::string& folderPath, const std::string& name) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  if (::SetFileInformationByHandle(AsHandle(file), FileBasicInfo, &basic, sizeof basic)) return true;
  const std::wstring path = PathOf(folderPath, name);
  if (::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE)) return true;
  const DWORD reason = ::GetLastError();
  const DWORD now = ::GetFileAttributesW(path.c_str());
  if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_HIDDEN) == 0) return true;
  ::SetLastError(reason);
  return false;
}

bool CloseWritten(intptr_t file) { return ::CloseHandle(AsHandle(file)) != 0; }

bool RenameNoReplace(intptr_t, const std::string& folderPath, const std::string& from, const std::string& to) {
  return Rename(folderPath, from, to, false);
}

// A read-only file at `to` is refused by the system; the caller readies it
// first where it is to be replaced.
bool RenameReplacing(intptr_t, const std::string& folderPath, const std::string& from, const std::string& to) {
  return Rename(folderPath, from, to, true);
}

bool RemoveWhileOpen(intptr_t file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(AsHandle(file), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool RemoveFile(intptr_t, const std::string& folderPath, const std::string& name) {
  if (win32::RemoveFileAt(PathOf(folderPath, name))) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The handle's sharing does the holding: a second handle keeps it while the
// written one is closed. A file is held from its making: no claim comes
// between.
intptr_t HoldInUse(intptr_t file) {
  HANDLE hold = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, AsHandle(file), self, &hold, 0, FALSE, DUPLICATE_SAME_ACCESS)) return kNoHandle;
  return FromHandle(hold);
}

bool LastErrorIsHeldByAnother() { return ::GetLastError() == ERROR_SHARING_VIOLATION; }

bool ForEachName(intptr_t, const std::string& folderPath, const std::function<void(const std::string&)>& each) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(PathOf(folderPath, "*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = Utf8FromWide(found.cFileName);
    if (name != "." && name != "..") each(name);
  } while (::FindNextFileW(search, &found));
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  ::SetLastError(error);
  return error == ERROR_NO_MORE_FILES;
}

Claim ClaimUnheld(intptr_t, const std::string& folderPath, const std::string& name, intptr_t& claim) {
  const HANDLE file = ::CreateFileW(PathOf(folderPath, name).c_str(), kClaimAccess, kClaimSharing, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    switch (::GetLastError()) {
      case ERROR_SHARING_VIOLATION:
        return Claim::kInUse;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return Claim::kGone;
      default:
        return Claim::kFailed;
    }
  }
  const win32::Look look = win32::LookAtHandle(file);
  if (look.found != Found::kRegular) {
    win32::CloseKeepingError(file);
    return look.found == Found::kError ? Claim::kFailed : Claim::kNotRegular;
  }
  claim = FromHandle(file);
  return Claim::kClaimed;
}

// By its name, once a look shows that the name still leads to the file
// held, rather than through the handle: Wine, under which this build is
// tested, removes a file disposed of through a handle under the name the
// handle was opened by, which a note renamed since bears no more (and
// tells no volume for such a handle). The two are compared by their file
// numbers alone: a name in the folder is on the folder's volume. The file
// goes once the hold is let go; no claim comes between.
Removal RemoveHeld(intptr_t held, intptr_t, const std::string& folderPath, const std::string& name) {
  const std::wstring path = PathOf(folderPath, name);
  const win32::Look look = win32::LookAt(path);
  if (look.found == Found::kNothing) return Removal::kGone;
  if (look.found == Found::kError) return Removal::kFailed;
  const FileIdentity mine = win32::IdentityOf(AsHandle(held));
  if (look.found != Found::kRegular || !mine.known || !look.identity.known || mine.file != look.identity.file) {
    return Removal::kGone;
  }
  if (win32::RemoveFileAt(path)) return Removal::kRemoved;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::kGone : Removal::kFailed;
}

// A file's owner there is often a group (Administrators) rather than the
// user who made it: it tells nothing a note could be refused by.
bool OwnedByCaller(intptr_t) { return true; }

bool ReadUpTo(intptr_t file, size_t most, std::string& bytes) {
  bytes.resize(most);
  size_t got = 0;
  while (got < most) {
    const size_t left = most - got;
    const DWORD ask = left > kMaxRead ? static_cast<DWORD>(kMaxRead) : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!::ReadFile(AsHandle(file), bytes.data() + got, ask, &n, nullptr)) return false;
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return true;
}

}  // namespace platform::output_fs
