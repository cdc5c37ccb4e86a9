#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace platform {

int LastErrorCode() { return errno; }

void SetLastErrorCode(int code) { errno = code; }

namespace {

// Far above any errno value.
constexpr int kFileShrank = 0x7E000001;

}  // namespace

std::string SystemErrorText(int code) {
  if (code == kFileShrank) return "the file became shorter while it was being read";
  return std::generic_category().message(code);
}

std::string LastErrorText() { return SystemErrorText(LastErrorCode()); }

int FileShrankErrorCode() { return kFileShrank; }

}  // namespace platform
