#include <windows.h>

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "platform/target_file.h"
#include "platform/temporary_name.h"
#include "platform/win32_file.h"
#include "platform/win32_text.h"

namespace platform {

using win32::AsHandle;
using win32::CloseKeepingError;
using win32::Found;
using win32::FromHandle;
using win32::InterruptsHeld;
using win32::Look;
using win32::LookAt;

namespace {

// The attributes an extracted file may take.
constexpr DWORD kKnownAttributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;

// Random names already taken are tried again a few times.
constexpr int kTempAttempts = 100;
// A name that a file takes between "it is free" and the rename sends the
// commit back to compare with that file; after this many rounds it gives up.
constexpr int kCommitAttempts = 3;
// The comparison reads both files in pieces of this size: little memory,
// and large enough that the system reads ahead.
constexpr DWORD kCompareChunk = 1 << 16;
// One WriteFile moves at most this much.
constexpr size_t kMaxWrite = 0x40000000;

// Folders on the way are held without delete sharing, which keeps them from
// being renamed or removed while the file is made and put in place. The
// right to walk through them takes part in the system's sharing check (an
// open for attributes alone would not).
constexpr DWORD kFolderAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The temporary is held for writing, reading back (the comparison), renaming
// and removal. Others may read it; the interrupt clean-up must be able to
// remove it while it is open.
constexpr DWORD kTempAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
constexpr DWORD kTempSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Characters that no Windows file name holds, besides the controls below
// kFirstNameCharacter. A ':' would name a stream of the file before it
// ("ab" for "ab:c"), which would be made and left behind; the rest the
// system refuses or takes as patterns.
constexpr std::string_view kNotInNames = ":<>\"|?*";
constexpr char kFirstNameCharacter = 0x20;

// Whether every part of `relativePath` can be a Windows file name.
bool HoldsWindowsNames(const std::string& relativePath) {
  for (const char c : relativePath) {
    if ((c > 0 && c < kFirstNameCharacter) || kNotInNames.find(c) != std::string_view::npos) return false;
  }
  return true;
}

// Opens the folder `path` for holding. With `refuseLink`, a link there is
// kIsLink (and the folder is not opened); the folder the caller chose
// itself may be reached through one.
TargetFile::OpenResult OpenFolder(const std::string& path, bool refuseLink, HANDLE& folder) {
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
    return TargetFile::OpenResult::kFailed;
  }
  const Look look = win32::LookAtHandle(folder);
  if (look.found == Found::kFolder) return TargetFile::OpenResult::kOpened;
  CloseKeepingError(folder);
  folder = INVALID_HANDLE_VALUE;
  if (look.found == Found::kLink && refuseLink) return TargetFile::OpenResult::kIsLink;
  if (look.found != Found::kError) ::SetLastError(ERROR_DIRECTORY);
  return TargetFile::OpenResult::kFailed;
}

bool ReadFully(HANDLE file, char* buffer, DWORD length, DWORD& got) {
  got = 0;
  while (got < length) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer + got, length - got, &n, nullptr)) return false;
    if (n == 0) break;
    got += n;
  }
  return true;
}

enum class Comparison { kSame, kDifferent, kFailed };

// Compares the bytes of two open files from their starts.
Comparison SameBytes(HANDLE a, HANDLE b) {
  LARGE_INTEGER sizeA;
  LARGE_INTEGER sizeB;
  if (!::GetFileSizeEx(a, &sizeA) || !::GetFileSizeEx(b, &sizeB)) return Comparison::kFailed;
  if (sizeA.QuadPart != sizeB.QuadPart) return Comparison::kDifferent;
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[2 * kCompareChunk]);
  if (!buffer) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return Comparison::kFailed;
  }
  char* const bytesA = buffer.get();
  char* const bytesB = buffer.get() + kCompareChunk;
  for (;;) {
    DWORD gotA = 0;
    DWORD gotB = 0;
    if (!ReadFully(a, bytesA, kCompareChunk, gotA) || !ReadFully(b, bytesB, kCompareChunk, gotB)) {
      return Comparison::kFailed;
    }
    if (gotA != gotB || std::memcmp(bytesA, bytesB, gotA) != 0) return Comparison::kDifferent;
    if (gotA < kCompareChunk) return Comparison::kSame;
  }
}

// Renames `from` to `to`; a file bearing `to` is replaced only when
// `replace` says so (else ERROR_ALREADY_EXISTS). The written file stays
// open meanwhile (its sharing lets the move take it), to be settled by its
// handle once it has the name.
bool Rename(const std::wstring& from, const std::wstring& to, bool replace) {
  return ::MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

}  // namespace

TargetFile::~TargetFile() { Abandon(); }

TargetFile::OpenResult TargetFile::Open(const std::string& folder, const std::string& relativePath,
                                        const FileIdentity& mustNotBe) {
  Abandon();
  m_bExistingReadOnly = false;
  m_mustNotBe = mustNotBe;
  m_existing = m_written = m_placed = FileIdentity{};
  m_path = folder + relativePath;
  // What a file the system makes has, unless the caller says otherwise.
  m_nAttributes = kAttributeArchive;
  if (!HoldsWindowsNames(relativePath)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return OpenResult::kFailed;
  }

  HANDLE dir = INVALID_HANDLE_VALUE;
  OpenResult opened = OpenFolder(folder, false, dir);
  if (opened != OpenResult::kOpened) return opened;

  // Walk the folders of the relative path one by one, each seen without
  // following a link: a link among them could lead anywhere. Each is held
  // before the one above it is let go, so the way cannot change behind.
  std::string reached = folder;
  size_t start = 0;
  std::string leaf;
  for (;;) {
    const size_t slash = relativePath.find('/', start);
    std::string part = relativePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      leaf = std::move(part);
      break;
    }
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    reached += part + "/";
    HANDLE next = INVALID_HANDLE_VALUE;
    opened = OpenFolder(reached, true, next);
    if (opened != OpenResult::kOpened) {
      CloseKeepingError(dir);
      return opened;
    }
    ::CloseHandle(dir);
    dir = next;
  }
  if (leaf.empty() || leaf == ".") {
    ::CloseHandle(dir);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return OpenResult::kNotRegular;
  }

  // Refusals that no bytes of the stored file can change come before it is
  // written; a file at the name is compared once the new one is complete.
  const Look look = LookAt(WidePath(reached + leaf));
  OpenResult refusal = OpenResult::kOpened;
  switch (look.found) {
    case Found::kNothing:
      break;
    case Found::kLink:
      refusal = OpenResult::kIsLink;
      break;
    case Found::kFolder:
      ::SetLastError(ERROR_ACCESS_DENIED);  // what opening a folder for writing says
      refusal = OpenResult::kFailed;
      break;
    case Found::kOther:
      refusal = OpenResult::kNotRegular;
      break;
    case Found::kError:
      refusal = OpenResult::kFailed;
      break;
    case Found::kRegular:
      m_existing = look.identity;
      if (look.identity.SameAs(mustNotBe)) refusal = OpenResult::kIsProtected;
      break;
  }
  if (refusal != OpenResult::kOpened) {
    CloseKeepingError(dir);
    return refusal;
  }

  // The written file's permissions are those its folder gives every new
  // file: Windows keeps them in the folder's inherited access rules, not in
  // bits a replaced file could hand on.
  const std::string armPrefix = m_path.substr(0, m_path.size() - leaf.size());
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string tempName;
  for (int attempt = 0; attempt < kTempAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    tempName = TemporaryNameFor(leaf);
    const InterruptsHeld held;
    // CREATE_NEW takes no name that anything bears, a link included.
    file = ::CreateFileW(WidePath(reached + tempName).c_str(), kTempAccess, kTempSharing, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      m_armedTemp.Arm(armPrefix + tempName);
    } else if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    CloseKeepingError(dir);
    return OpenResult::kFailed;
  }
  // The file keeps who it is when it takes the target's name.
  m_written = win32::IdentityOf(file);
  m_hFile = FromHandle(file);
  m_hFolder = FromHandle(dir);
  m_leafName = std::move(leaf);
  m_tempName = std::move(tempName);
  return OpenResult::kOpened;
}

bool TargetFile::Write(const void* bytes, size_t length) {
  const auto* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const DWORD ask = length > kMaxWrite ? static_cast<DWORD>(kMaxWrite) : static_cast<DWORD>(length);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(m_hFile), p, ask, &put, nullptr)) return false;
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    p += put;
    length -= put;
  }
  return true;
}

// Through the zone's rules for that date, as the time was when it was
// stored (summer time or not), rather than by today's offset.
bool TargetFile::SetLastWriteTimeLocal(const CalendarTime& local) {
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
  return ::SetFileTime(AsHandle(m_hFile), &stamp, nullptr, &stamp) != 0;
}

// Kept until Commit: a read-only temporary could not be removed, and a
// hidden file is what a temporary is.
bool TargetFile::ApplyAttributes(uint32_t attributes) {
  m_nAttributes = attributes & kKnownAttributes;
  return true;
}

TargetFile::CommitResult TargetFile::Commit(bool replaceDiffering, RemoveOnInterrupt* armTarget) {
  if (m_hFile < 0 || m_tempName.empty()) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return CommitResult::kFailed;
  }
  // Unlike on POSIX the written file stays open to the end: it is compared
  // through its handle, and once it has its name it takes its attributes
  // and, again, its times through it (the system may pass a replaced
  // file's creation time on to the file that takes its name).
  const HANDLE written = AsHandle(m_hFile);
  FILE_BASIC_INFO times{};
  const bool timesKnown = ::GetFileInformationByHandleEx(written, FileBasicInfo, &times, sizeof times) != 0;
  const std::wstring temp = WidePath(m_path.substr(0, m_path.size() - m_leafName.size()) + m_tempName);
  const std::wstring target = WidePath(m_path);

  // `kept`: what the written file takes over from a file it replaced.
  auto settle = [&](DWORD kept) {
    // Neither the times nor the attributes fail the file: it has its name.
    FILE_BASIC_INFO basic{};
    if (timesKnown) {
      basic.CreationTime = times.CreationTime;
      basic.LastWriteTime = times.LastWriteTime;
    }
    const DWORD attributes = m_nAttributes | kept;
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    // Refused through the handle, the attributes are given by name: the
    // temporary's hidden attribute must not stay with the file.
    if (!::SetFileInformationByHandle(written, FileBasicInfo, &basic, sizeof basic)) {
      ::SetFileAttributesW(target.c_str(), basic.FileAttributes);
    }
  };

  CommitResult result = CommitResult::kFailed;
  for (int attempt = 0; attempt < kCommitAttempts; ++attempt) {
    const Look look = LookAt(target);
    if (look.found == Found::kNothing) {
      bool moved;
      {
        const InterruptsHeld held;
        moved = Rename(temp, target, false);
        if (moved) {
          if (armTarget != nullptr) armTarget->Arm(m_path);
          m_armedTemp.Disarm();
          m_tempName.clear();
        }
      }
      if (moved) {
        settle(0);
        m_placed = m_written;
        result = CommitResult::kCreated;
        break;
      }
      const DWORD error = ::GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;  // taken meanwhile
      break;
    }
    if (look.found == Found::kLink) {
      result = CommitResult::kIsLink;
      break;
    }
    if (look.found == Found::kFolder) ::SetLastError(ERROR_ACCESS_DENIED);
    if (look.found == Found::kFolder || look.found == Found::kError) break;
    if (look.found == Found::kOther) {
      result = CommitResult::kNotRegular;
      break;
    }
    if (look.identity.SameAs(m_mustNotBe)) {
      result = CommitResult::kIsProtected;
      break;
    }

    const HANDLE existing = ::CreateFileW(target.c_str(), GENERIC_READ, win32::kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile: the name is free again
      result = CommitResult::kCannotCompare;
      break;
    }
    const Look opened = win32::LookAtHandle(existing);
    if (opened.found != Found::kRegular || !opened.identity.SameAs(look.identity)) {
      // Swapped for another file between the look and the open: look again.
      ::CloseHandle(existing);
      continue;
    }
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(written, start, nullptr, FILE_BEGIN)) {
      CloseKeepingError(existing);
      break;
    }
    const Comparison same = SameBytes(existing, written);
    CloseKeepingError(existing);
    if (same == Comparison::kFailed) {
      result = CommitResult::kCannotCompare;
      break;
    }
    const bool readOnly = (opened.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (same == Comparison::kSame || !replaceDiffering) {
      m_bExistingReadOnly = readOnly;
      if (same == Comparison::kSame) m_placed = opened.identity;
      result = same == Comparison::kSame ? CommitResult::kIdentical : CommitResult::kDiffers;
      break;
    }
    // The file replaced is one the user had: its successor must be on disk
    // before its name changes hands, so a power loss cannot leave it empty.
    if (!::FlushFileBuffers(written)) break;
    // The system refuses to replace a read-only file; asked to replace it,
    // the attribute goes first, and comes back should the rename fail.
    if (readOnly && !::SetFileAttributesW(target.c_str(), opened.attributes & ~FILE_ATTRIBUTE_READONLY)) break;
    bool moved;
    {
      const InterruptsHeld held;
      moved = Rename(temp, target, true);
      if (moved) {
        m_armedTemp.Disarm();
        m_tempName.clear();
      }
    }
    if (moved) {
      // The read-only attribute is the file's permission, which a file
      // that replaces another takes over, as the permission bits on POSIX.
      settle(opened.attributes & FILE_ATTRIBUTE_READONLY);
      m_placed = m_written;
      result = CommitResult::kReplaced;
    } else if (readOnly) {
      const DWORD saved = ::GetLastError();
      ::SetFileAttributesW(target.c_str(), opened.attributes);
      ::SetLastError(saved);
    }
    break;
  }
  Abandon();
  return result;
}

void TargetFile::Abandon() {
  const DWORD saved = ::GetLastError();
  if (m_hFile >= 0) {
    // Removed through the handle: the file written, whatever its name.
    if (!m_tempName.empty()) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      if (::SetFileInformationByHandle(AsHandle(m_hFile), FileDispositionInfo, &disposition, sizeof disposition)) {
        m_tempName.clear();
      }
    }
    ::CloseHandle(AsHandle(m_hFile));
  }
  m_hFile = -1;
  if (!m_tempName.empty()) {
    win32::RemoveFileAt(WidePath(m_path.substr(0, m_path.size() - m_leafName.size()) + m_tempName));
  }
  m_armedTemp.Disarm();
  m_tempName.clear();
  if (m_hFolder >= 0) ::CloseHandle(AsHandle(m_hFolder));
  m_hFolder = -1;
  ::SetLastError(saved);
}

}  // namespace platform
