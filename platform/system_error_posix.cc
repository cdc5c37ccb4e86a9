#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace platform {

int LastErrorCode() { return errno; }

void SetLastErrorCode(int code) { errno = code; }

std::string SystemErrorText(int code) { return std::generic_category().message(code); }

std::string LastErrorText() { return SystemErrorText(LastErrorCode()); }

int FileTooLargeErrorCode() { return EFBIG; }

}  // namespace platform
