// The stable code of a system failure (core/reason.h), for the converters
// that tell it: the system's kinds of failure, named once for all of them.
#ifndef TESSIVAL_ORG_SYSTEM_REASON_H_
#define TESSIVAL_ORG_SYSTEM_REASON_H_

#include "core/reason.h"
#include "platform/system_error.h"

// The code of the system error `errorCode`; `otherwise` for one that has no
// code of its own (what failed then says it: cannot read, cannot create).
inline ReasonCode ReasonOfError(int errorCode, ReasonCode otherwise) {
  switch (platform::KindOfError(errorCode)) {
    case platform::ErrorKind::kNotFound:
      return ReasonCode::kNotFound;
    case platform::ErrorKind::kDenied:
      return ReasonCode::kPermissionDenied;
    case platform::ErrorKind::kInUse:
      return ReasonCode::kLocked;
    case platform::ErrorKind::kShrank:
      return ReasonCode::kBecameShorter;
    case platform::ErrorKind::kNotRegular:
      return ReasonCode::kNotRegularFile;
    case platform::ErrorKind::kNoMemory:
      return ReasonCode::kOutOfMemory;
    case platform::ErrorKind::kOther:
      break;
  }
  return otherwise;
}

// The thread's last error as a reason: its code, and the system's text.
inline Reason LastErrorReason(ReasonCode otherwise) {
  const int error = platform::LastErrorCode();
  return {ReasonOfError(error, otherwise), platform::SystemErrorText(error)};
}

#endif  // TESSIVAL_ORG_SYSTEM_REASON_H_
