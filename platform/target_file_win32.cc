#include <windows.h>

#include <string_view>

#include "platform/target_file_primitives.h"
#include "platform/win32_file.h"
#include "platform/win32_text.h"

namespace platform::target_fs {

using win32::AsHandle;
using win32::FromHandle;

namespace {

// Folders on the way are held without delete sharing, which keeps them from
// being renamed or removed while the file is made and put in place. The
// right to walk through them takes part in the system's sharing check (an
// open for attributes alone would not).
constexpr DWORD kFolderAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// One ReadFile moves at most this much.
constexpr size_t kMaxRead = 0x40000000;

// Characters that no Windows file name holds, besides the controls below
// kFirstNameCharacter. A ':' would name a stream of the file before it
// ("ab" for "ab:c"), which would be made and left behind; the rest the
// system refuses or takes as patterns.
constexpr std::string_view kNotInNames = ":<>\"|?*";
constexpr char kFirstNameCharacter = 0x20;

// Opens the folder `path` for holding. With `refuseLink`, a link there is
// kLink (and the folder is not opened); the folder the caller chose itself
// may be reached through one.
FolderStep OpenFolder(const std::string& path, bool refuseLink, HANDLE& folder) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (refuseLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const std::wstring wide = WidePath(path.empty() ? "." : path);
  folder = ::CreateFileW(wide.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING, flags, nullptr);
  // A folder that may be written in but not walked through (an unusual
  // access rule) is still used, without being held.
  if (folder == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    folder = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kFolderSharing, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  if (folder == INVALID_HANDLE_VALUE) {
    // A folder on the way that is missing is a missing path, as creating
    // the file there would have said, not a missing file.
    if (refuseLink && ::GetLastError() == ERROR_FILE_NOT_FOUND) ::SetLastError(ERROR_PATH_NOT_FOUND);
    return FolderStep::kFailed;
  }
  const win32::Look look = win32::LookAtHandle(folder);
  if (look.found == Found::kFolder) return FolderStep::kOpened;
  win32::CloseKeepingError(folder);
  folder = INVALID_HANDLE_VALUE;
  if (look.found == Found::kLink && refuseLink) return FolderStep::kLink;
  if (look.found != Found::kError) ::SetLastError(ERROR_DIRECTORY);
  return FolderStep::kFailed;
}

// Windows names every file by its path; the folder's handle only holds it.
std::wstring PathOf(const std::string& folderPath, const std::string& name) { return WidePath(folderPath + name); }

DWORD AttributeBits(const FileAttributes& attributes) {
  return (attributes.readOnly ? FILE_ATTRIBUTE_READONLY : 0) | (attributes.hidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
         (attributes.system ? FILE_ATTRIBUTE_SYSTEM : 0) | (attributes.archive ? FILE_ATTRIBUTE_ARCHIVE : 0);
}

}  // namespace

int NoMemoryErrorCode() { return ERROR_NOT_ENOUGH_MEMORY; }

bool LastErrorIsNoSuchFile() { return ::GetLastError() == ERROR_FILE_NOT_FOUND; }
// The open takes a link itself (FILE_FLAG_OPEN_REPARSE_POINT): it never
// fails for meeting one.
bool LastErrorIsLinkMet() { return false; }

bool HoldsNames(const std::string& relativePath) {
  for (const char c : relativePath) {
    if ((c > 0 && c < kFirstNameCharacter) || kNotInNames.find(c) != std::string_view::npos) {
      ::SetLastError(ERROR_INVALID_NAME);
      return false;
    }
  }
  return true;
}

bool OpenChosenFolder(const std::string& folder, intptr_t& handle) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  const FolderStep step = OpenFolder(folder, false, opened);
  handle = FromHandle(opened);
  return step == FolderStep::kOpened;
}

FolderStep OpenFolderOnTheWay(intptr_t, const std::string&, const std::string& path, intptr_t& handle) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  const FolderStep step = OpenFolder(path, true, opened);
  handle = FromHandle(opened);
  return step;
}

// Through the zone's rules for that date, as the time was when it was
// stored (summer time or not), rather than by today's offset.
bool SetLastWriteTimeLocal(intptr_t file, const CalendarTime& local) {
  SYSTEMTIME when{};
  when.wYear = static_cast<WORD>(local.year);
  when.wMonth = static_cast<WORD>(local.month);
  when.wDay = static_cast<WORD>(local.day);
  when.wHour = static_cast<WORD>(local.hour);
  when.wMinute = static_cast<WORD>(local.minute);
  when.wSecond = static_cast<WORD>(local.second);
  SYSTEMTIME utc;
  FILETIME stamp;
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &when, &utc) || !::SystemTimeToFileTime(&utc, &stamp)) {
    if (::GetLastError() == NO_ERROR) ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Creation and last write; the last access is left as it is.
  return ::SetFileTime(AsHandle(file), &stamp, nullptr, &stamp) != 0;
}

// Kept until Settle: a read-only temporary could not be removed, and a
// hidden file is what a temporary is.
bool ApplyAttributes(intptr_t, const FileAttributes&) { return true; }

// Unlike on POSIX the written file stays open to the end: it is compared
// through its handle, and once it has its name it takes its attributes and,
// again, its times through it.
AfterWriting OnceWritten() { return AfterWriting::kKeepOpen; }

WrittenTimes TimesBeforeNaming(intptr_t file) {
  FILE_BASIC_INFO basic{};
  WrittenTimes times;
  times.known = ::GetFileInformationByHandleEx(AsHandle(file), FileBasicInfo, &basic, sizeof basic) != 0;
  times.creation = basic.CreationTime.QuadPart;
  times.lastWrite = basic.LastWriteTime.QuadPart;
  return times;
}

void Settle(intptr_t file, const std::string& folderPath, const std::string& name, const WrittenTimes& times,
            const FileAttributes& attributes, bool keepReadOnly) {
  // Neither the times nor the attributes fail the file: it has its name.
  FILE_BASIC_INFO basic{};
  if (times.known) {
    basic.CreationTime.QuadPart = times.creation;
    basic.LastWriteTime.QuadPart = times.lastWrite;
  }
  const DWORD given = AttributeBits(attributes) | (keepReadOnly ? FILE_ATTRIBUTE_READONLY : 0);
  basic.FileAttributes = given == 0 ? FILE_ATTRIBUTE_NORMAL : given;
  // Refused through the handle, the attributes are given by name: the
  // temporary's hidden attribute must not stay with the file.
  if (!::SetFileInformationByHandle(AsHandle(file), FileBasicInfo, &basic, sizeof basic)) {
    ::SetFileAttributesW(PathOf(folderPath, name).c_str(), basic.FileAttributes);
  }
}

intptr_t OpenExisting(intptr_t, const std::string& folderPath, const std::string& name) {
  return FromHandle(::CreateFileW(PathOf(folderPath, name).c_str(), GENERIC_READ, win32::kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

intptr_t ReadWrittenFromStart(intptr_t written, intptr_t, const std::string&, const std::string&) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(AsHandle(written), start, nullptr, FILE_BEGIN)) return kNoHandle;
  return written;
}

// The reader is the written file's own handle, kept to the end.
void EndReadingWritten(intptr_t) {}

bool SizeOf(intptr_t file, int64_t& size) {
  LARGE_INTEGER got;
  if (!::GetFileSizeEx(AsHandle(file), &got)) return false;
  size = got.QuadPart;
  return true;
}

bool ReadSome(intptr_t file, char* buffer, size_t length, size_t& got) {
  const DWORD ask = length > kMaxRead ? static_cast<DWORD>(kMaxRead) : static_cast<DWORD>(length);
  DWORD n = 0;
  if (!::ReadFile(AsHandle(file), buffer, ask, &n, nullptr)) return false;
  got = n;
  return true;
}

bool SyncToDisk(intptr_t file) { return ::FlushFileBuffers(AsHandle(file)) != 0; }

// The system refuses to replace a read-only file; asked to replace it, the
// attribute goes first, and comes back should the rename fail.
bool AllowReplacing(const std::string& folderPath, const std::string& name, const Seen& existing) {
  return !existing.readOnly ||
         ::SetFileAttributesW(PathOf(folderPath, name).c_str(), existing.systemBits & ~FILE_ATTRIBUTE_READONLY);
}

void UndoAllowReplacing(const std::string& folderPath, const std::string& name, const Seen& existing) {
  if (!existing.readOnly) return;
  const DWORD saved = ::GetLastError();
  ::SetFileAttributesW(PathOf(folderPath, name).c_str(), existing.systemBits);
  ::SetLastError(saved);
}

}  // namespace platform::target_fs
