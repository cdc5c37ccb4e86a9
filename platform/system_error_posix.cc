/*
 * Reads and sets the calling thread's errno as the last error, and sorts its codes into kinds; a
 * later system call may overwrite errno, so read it first.
 */
#include <cerrno>
#include <system_error>

#include "platform/system_error.h"
#include "platform/system_error_primitives.h"

namespace platform {

namespace {

// Far above any errno value (they are small positive numbers everywhere).
constexpr int kOwnCodeBase = 0x7E000000;

}  // namespace

int LastErrorCode() { return errno; }

void SetLastErrorCode(int code) { errno = code; }

namespace os_error {

int OwnCodeBase() { return kOwnCodeBase; }

std::string MessageOf(int code) { return std::generic_category().message(code); }

ErrorKind KindOf(int code) {
  switch (code) {
    case ENOENT:
    // A path such as "a/b" gives this when "a" is a plain file.
    case ENOTDIR:
      return ErrorKind::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorKind::kDenied;
    // Linux gives EAGAIN the same value, so a separate case for it would not compile there.
    case EWOULDBLOCK:
      return ErrorKind::kInUse;
    case EISDIR:
      return ErrorKind::kNotRegular;
    case ENOMEM:
      return ErrorKind::kNoMemory;
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace os_error

}  // namespace platform
