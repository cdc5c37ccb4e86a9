/*
 * Carries the program's own failures through errno beside the system's: SystemErrorText tells them
 * apart by value alone, so each private code must stay distinct.
 */
#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace platform {

int LastErrorCode() { return errno; }

void SetLastErrorCode(int code) { errno = code; }

namespace {

// Far above any errno value.
constexpr int kFileShrank = 0x7E000001;
constexpr int kFileInUse = 0x7E000002;
constexpr int kNotRegularFile = 0x7E000003;

}  // namespace

std::string SystemErrorText(int code) {
  if (code == kFileShrank) return "the file became shorter while it was being read";
  if (code == kFileInUse) return "in use by another program (it is locked); try again once that has finished";
  if (code == kNotRegularFile) return "not a regular file (a pipe, device or socket)";
  // The private codes are matched first because this category has texts for errno values only.
  return std::generic_category().message(code);
}

// errno is read before the text is built, so building it cannot change which error is described.
std::string LastErrorText() { return SystemErrorText(LastErrorCode()); }

int FileShrankErrorCode() { return kFileShrank; }
int FileInUseErrorCode() { return kFileInUse; }
int NotRegularFileErrorCode() { return kNotRegularFile; }

}  // namespace platform
