// The system error box: the system's text for the last failed call on an
// input, shown through the front end.
#ifndef TESSIVAL_PL1_SYSTEM_ERROR_BOX_H_
#define TESSIVAL_PL1_SYSTEM_ERROR_BOX_H_

#include <string>

#include "batch/front_end.h"
#include "platform/system_error.h"

inline void ShowLastError(IFrontEnd& frontEnd, const std::string& path) {
  frontEnd.ShowSystemError(path, platform::LastErrorText());
}

#endif  // TESSIVAL_PL1_SYSTEM_ERROR_BOX_H_
