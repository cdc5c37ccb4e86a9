#include <windows.h>

#include "platform/file_system.h"
#include "platform/file_system_primitives.h"
#include "platform/temporary_name.h"
#include "platform/win32_file.h"
#include "platform/win32_text.h"

namespace platform {

namespace win32 {

Look LookAtHandle(HANDLE handle) {
  Look look;
  // A device (a console, NUL...) answers no file questions: ask its kind
  // first.
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return look;
    look.found = Found::kOther;
    return look;
  }
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return look;
  look.attributes = tag.FileAttributes;
  look.identity = IdentityOf(handle);
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    look.found = Found::kLink;
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    look.found = Found::kFolder;
  } else {
    look.found = Found::kRegular;
  }
  return look;
}

Look LookAt(const std::wstring& path) {
  // Attributes only: no right to read the file is needed to see what it is.
  // BACKUP_SEMANTICS lets the open take a folder too.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    Look look;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) look.found = Found::kNothing;
    return look;
  }
  const Look look = LookAtHandle(handle);
  CloseKeepingError(handle);
  return look;
}

bool RemoveFileAt(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // A link to a folder is itself a folder entry, removed as one.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return ::RemoveDirectoryW(path.c_str()) != 0;
  }
  if (::DeleteFileW(path.c_str())) return true;
  if (::GetLastError() != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  // The system keeps a read-only file from being removed, where POSIX asks
  // only the folder: the attribute goes first, and comes back should the
  // removal still fail.
  if (!::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  if (::DeleteFileW(path.c_str())) return true;
  const DWORD saved = ::GetLastError();
  ::SetFileAttributesW(path.c_str(), attributes);
  ::SetLastError(saved);
  return false;
}

}  // namespace win32

namespace file_system {

const char kFolderSeparators[] = "\\/";

FileIdentity IdentityOfFolder(const std::string& folder) {
  const HANDLE handle = ::CreateFileW(WidePath(folder).c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const win32::Look look = win32::LookAtHandle(handle);
  ::CloseHandle(handle);
  return look.found == Found::kFolder ? look.identity : FileIdentity{};
}

// Upper case by the invariant rules, as NTFS compares names (its own
// table, which these follow for every letter a name is likely to hold).
std::string NameAsCompared(std::string_view name) {
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty()) return std::string(name);
  std::wstring upper(wide.size(), L'\0');
  const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                     static_cast<int>(wide.size()), upper.data(), static_cast<int>(upper.size()),
                                     nullptr, nullptr, 0);
  if (length <= 0) return std::string(name);
  upper.resize(static_cast<size_t>(length));
  return Utf8FromWide(upper);
}

bool ListFolder(const std::string& folder, std::vector<FolderItem>& items) {
  const std::string_view separators = kFolderSeparators;
  const std::string prefix = separators.find(folder.back()) != std::string_view::npos ? folder : folder + '\\';
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileExW(WidePath(prefix + '*').c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder has no "." at its root (a drive's): nothing to list.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    const bool folderEntry = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ItemKind kind = folderEntry ? ItemKind::kFolder : ItemKind::kFile;
    // A symbolic link or junction to a folder is a folder entry itself.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0) &&
        folderEntry) {
      kind = ItemKind::kLinkToFolder;
    }
    items.push_back({Utf8FromWide(name), kind});
  } while (::FindNextFileW(find, &found));
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  ::SetLastError(error);
  return error == ERROR_NO_MORE_FILES;
}

bool MakeOneFolder(const std::string& path) {
  if (::CreateDirectoryW(WidePath(path).c_str(), nullptr)) return true;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  if (IsFolder(path)) return true;
  ::SetLastError(ERROR_ALREADY_EXISTS);
  return false;
}

}  // namespace file_system

// Rights on Windows are the folder's access list, its share's and its
// volume's together, which only the system weighs: a file is made there,
// hidden, and removed by the system as its handle closes (also should the
// process be ended).
bool CanMakeFilesIn(const std::string& folder) {
  const std::string_view separators = file_system::kFolderSeparators;
  const std::string prefix = separators.find(folder.back()) != std::string_view::npos ? folder : folder + '\\';
  // Names are random: another program's file of the same name is tried past.
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const HANDLE probe = ::CreateFileW(WidePath(prefix + TemporaryNameFor("probe")).c_str(), GENERIC_WRITE, 0,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      ::CloseHandle(probe);
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

namespace {

// The attributes of what `path` names, links followed; false with the last
// error set.
bool AttributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  // An empty name would be taken as the current folder by some calls.
  if (path.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return ::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

bool PathExists(const std::string& path) {
  // Attributes are read from the name itself: a link is seen, not followed.
  return ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) { return win32::RemoveFileAt(WidePath(path)); }

bool IsFolder(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!AttributesOf(path, data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  ::SetLastError(ERROR_DIRECTORY);
  return false;
}

FileIdentity IdentityOfNamedFile(const std::string& path) {
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = win32::IdentityOf(handle);
  ::CloseHandle(handle);
  return identity;
}

namespace {

int64_t TimeValue(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

bool LastWriteTimeOfNamedFile(const std::string& path, int64_t& time) {
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME written;
  const bool known = ::GetFileTime(handle, nullptr, nullptr, &written) != 0;
  win32::CloseKeepingError(handle);
  if (known) time = TimeValue(written);
  return known;
}

bool LastWriteTimeOfRegularFile(const std::string& path, int64_t& time) {
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME written;
  const bool known = win32::LookAtHandle(handle).found == Found::kRegular &&
                     ::GetFileTime(handle, nullptr, nullptr, &written) != 0;
  win32::CloseKeepingError(handle);
  if (known) time = TimeValue(written);
  return known;
}

bool SizeOfNamedFile(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!AttributesOf(path, data)) return false;
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

namespace {

// The stamp of the open `file`; false for anything but a regular file, or
// when the system cannot say.
bool StampFrom(HANDLE file, FileStamp& stamp) {
  if (win32::LookAtHandle(file).found != Found::kRegular) return false;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  stamp.identity = win32::IdentityOf(file);
  stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.changed = basic.ChangeTime.QuadPart;
  return true;
}

// Opens the name itself (a link is not followed), to look at it and, with
// `access`, to remove it; every other opener is let be.
HANDLE OpenItself(const std::string& path, DWORD access) {
  return ::CreateFileW(WidePath(path).c_str(), access, win32::kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool Dispose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// After Dispose was refused: the system keeps a read-only file from being
// removed, where POSIX asks only the folder. The attribute goes first, and
// comes back should the removal still fail. False (Dispose's reason) for a
// file that is not read-only.
bool DisposeReadOnly(HANDLE file) {
  const DWORD refused = ::GetLastError();
  FILE_BASIC_INFO basic{};
  if (refused != ERROR_ACCESS_DENIED || !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
    ::SetLastError(refused);
    return false;
  }
  // Zero times are left as they are.
  FILE_BASIC_INFO writable{};
  writable.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
  if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) return false;
  if (Dispose(file)) return true;
  const DWORD saved = ::GetLastError();
  FILE_BASIC_INFO back{};
  back.FileAttributes = basic.FileAttributes;
  ::SetFileInformationByHandle(file, FileBasicInfo, &back, sizeof back);
  ::SetLastError(saved);
  return false;
}

}  // namespace

bool StampOfFile(const std::string& path, FileStamp& stamp) {
  const HANDLE file = OpenItself(path, FILE_READ_ATTRIBUTES);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool stamped = StampFrom(file, stamp);
  win32::CloseKeepingError(file);
  return stamped;
}

// Through one handle: the file looked at is the file removed.
StampedRemoval RemoveFileIfUnchanged(const std::string& path, const FileStamp& stamp) {
  const HANDLE file = OpenItself(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | DELETE);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? StampedRemoval::kGone
                                                                          : StampedRemoval::kFailed;
  }
  FileStamp now;
  StampedRemoval result = StampedRemoval::kChanged;
  if (StampFrom(file, now) && now.SameAs(stamp)) {
    result = Dispose(file) || DisposeReadOnly(file) ? StampedRemoval::kRemoved : StampedRemoval::kFailed;
  }
  win32::CloseKeepingError(file);
  return result;
}

std::string CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  return Utf8FromWide(folder);
}

}  // namespace platform
