// The system calls behind the last error (platform/system_error.h). The
// product's own codes and what they say are written once, in
// system_error.cc; each system's half gives only these, besides
// LastErrorCode and SetLastErrorCode themselves. Private to the layer:
// system_error.cc and the two system_error halves include it, nothing else,
// and nothing here is part of the layer's contract.
#ifndef TESSIVAL_PLATFORM_SYSTEM_ERROR_PRIMITIVES_H_
#define TESSIVAL_PLATFORM_SYSTEM_ERROR_PRIMITIVES_H_

#include <string>

namespace platform {
enum class ErrorKind;  // platform/system_error.h
}  // namespace platform

namespace platform::os_error {

// Where the product's own codes start on this system: each is this plus its
// number, and none of them is a value the system's codes take, so an own
// code never hides one of the system's.
int OwnCodeBase();

// The system's message for its `code`, in the user's language where the
// system has one, without a trailing line end.
std::string MessageOf(int code);

// The kind of the system's `code` (platform/system_error.h); kOther for
// one of no kind named there.
ErrorKind KindOf(int code);

}  // namespace platform::os_error

#endif  // TESSIVAL_PLATFORM_SYSTEM_ERROR_PRIMITIVES_H_
