// What the Win32 halves of the platform layer share. Private to the layer:
// only platform/*_win32.cc include it; no other module may, and nothing here
// is part of the layer's contract.
#ifndef TESSIVAL_PLATFORM_WIN32_FILE_H_
#define TESSIVAL_PLATFORM_WIN32_FILE_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace platform::win32 {

inline HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
inline intptr_t FromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

// Every sharing mode: for handles that only look at a file, so that they
// never stand in another opener's way.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes `handle` on a path that has failed already, so that the last error
// still tells why it failed.
inline void CloseKeepingError(HANDLE handle) {
  const DWORD saved = ::GetLastError();
  ::CloseHandle(handle);
  ::SetLastError(saved);
}

// Who the open file `handle` is; unknown when the system cannot say.
inline FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return FileIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

// What bears a name, seen without following a link. A link is a reparse
// point that stands for another name (a symbolic link, a junction); other
// reparse points (a cloud file's placeholder, a deduplicated file) are the
// files or folders they hold.
using platform::Found;

struct Look {
  Found found = Found::kError;
  DWORD attributes = 0;
  FileIdentity identity;
};

// Looks at `path` through a handle of its own, so that what is classified
// and whose identity is taken is one and the same file. A missing name, or
// a missing folder on the way, is kNothing; kError leaves the reason in the
// last error.
Look LookAt(const std::wstring& path);

// The classification of an open handle (opened with
// FILE_FLAG_OPEN_REPARSE_POINT where a link is to be seen).
Look LookAtHandle(HANDLE handle);

// Removes the file `path`, a read-only one too (as POSIX removes a file
// without write permission): a link itself, never what it leads to. False,
// with the reason in the last error, when the system refuses.
bool RemoveFileAt(const std::wstring& path);

}  // namespace platform::win32

#endif  // TESSIVAL_PLATFORM_WIN32_FILE_H_
