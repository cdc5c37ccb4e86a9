// The system error box: the system's text for the last failed call on an
// input, shown through the front end.
#ifndef TESSIVAL_PL1_SYSTEM_ERROR_BOX_H_
#define TESSIVAL_PL1_SYSTEM_ERROR_BOX_H_

#include <string>

#include "core/conversion_reporter.h"
#include "org/system_reason.h"

inline void ShowLastError(IConversionReporter& reporter, const std::string& path) {
  const Reason reason = LastErrorReason(ReasonCode::kCannotRead);
  reporter.ShowSystemError(path, reason.code, reason.text);
}

#endif  // TESSIVAL_PL1_SYSTEM_ERROR_BOX_H_
