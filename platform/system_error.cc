// The system-independent part of the last error: the product's own codes and
// what they say. The system's half gives the codes' base and the system's
// messages (platform/system_error_primitives.h).
#include "platform/system_error.h"
#include "platform/system_error_primitives.h"

namespace platform {

namespace {

// The failures the product names itself. Each one's code is the system's base
// for them (os_error::OwnCodeBase()) plus its number.
enum class Own { kFileShrank = 1, kFileInUse, kNotRegularFile };

struct OwnText {
  Own failure;
  const char* text;
};

// What each says; a diagnostic line puts it after the path.
constexpr OwnText kOwnTexts[] = {
    {Own::kFileShrank, "the file became shorter while it was being read"},
    {Own::kFileInUse, "in use (locked by another program or another run of tessival); try again once that has finished"},
    {Own::kNotRegularFile, "not a regular file (a pipe, device or socket)"},
};

int CodeOf(Own failure) { return os_error::OwnCodeBase() + static_cast<int>(failure); }

}  // namespace

std::string SystemErrorText(int code) {
  for (const OwnText& own : kOwnTexts) {
    if (code == CodeOf(own.failure)) return own.text;
  }
  return os_error::MessageOf(code);
}

std::string LastErrorText() { return SystemErrorText(LastErrorCode()); }

int FileShrankErrorCode() { return CodeOf(Own::kFileShrank); }
int FileInUseErrorCode() { return CodeOf(Own::kFileInUse); }
int NotRegularFileErrorCode() { return CodeOf(Own::kNotRegularFile); }

ErrorKind KindOfError(int code) {
  if (code == CodeOf(Own::kFileShrank)) return ErrorKind::kShrank;
  if (code == CodeOf(Own::kFileInUse)) return ErrorKind::kInUse;
  if (code == CodeOf(Own::kNotRegularFile)) return ErrorKind::kNotRegular;
  return os_error::KindOf(code);
}

}  // namespace platform
