// The last failed system call's error, captured so that later calls cannot
// overwrite it before it is reported.
#ifndef TESSIVAL_PLATFORM_SYSTEM_ERROR_H_
#define TESSIVAL_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace platform {

// The calling thread's last system error code (errno, or GetLastError()).
int LastErrorCode();

// Sets the calling thread's last error code; used where a failure is not a
// system call's own (an input that became shorter: FileShrankErrorCode()).
void SetLastErrorCode(int code);

// The system's message text for `code`, without a trailing line end.
std::string SystemErrorText(int code);

// Shorthand: SystemErrorText(LastErrorCode()).
std::string LastErrorText();

// A code for a failure the system does not name: an input that became
// shorter while it was being read (another program truncated it).
int FileShrankErrorCode();

// Codes for what the system names misleadingly: a file another program
// holds locked ("Resource temporarily unavailable"), and an input that is a
// pipe, device or socket ("Invalid argument").
int FileInUseErrorCode();
int NotRegularFileErrorCode();

// What kind of failure a code is, for the layers above that give a failure
// a stable name of its own: the codes differ between systems, the kinds
// not.
enum class ErrorKind {
  kOther,
  kNotFound,    // no such file or folder
  kDenied,      // no permission, or a read-only file system
  kInUse,       // locked by another program or run
  kShrank,      // FileShrankErrorCode()
  kNotRegular,  // a folder, pipe, device or socket where a file was wanted
  kNoMemory,
};
ErrorKind KindOfError(int code);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_SYSTEM_ERROR_H_
