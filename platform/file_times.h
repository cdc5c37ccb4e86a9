// Setting an extracted file's date and time.
#ifndef TESSIVAL_PLATFORM_FILE_TIMES_H_
#define TESSIVAL_PLATFORM_FILE_TIMES_H_

#include "platform/target_file.h"

namespace platform {

// A date and time on the calendar, without a time zone.
struct CalendarTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to the month's length
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Sets the last-write time of the open `file` to `local`, read as local time
// through the machine's time zone; the last-access time is left as it is.
// Where the system keeps a settable creation time, it gets the same value.
// False when the system refuses; the file's times then stay as they were.
bool SetLastWriteTimeLocal(const TargetFile& file, const CalendarTime& local);

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_TIMES_H_
