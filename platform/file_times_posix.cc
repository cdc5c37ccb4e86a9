#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/file_times.h"

namespace platform {

namespace {

constexpr int kTmYearBase = 1900;

}  // namespace

// Linux keeps a creation ("birth") time but offers no call to set it, so only
// the last-write time is set here.
bool SetLastWriteTimeLocal(const TargetFile& file, const CalendarTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - kTmYearBase;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;  // the zone's rules decide whether summer time applies
  const std::time_t when = std::mktime(&tm);
  if (when == static_cast<std::time_t>(-1)) {
    errno = EOVERFLOW;
    return false;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // last access: unchanged
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  return ::futimens(static_cast<int>(file.NativeFile()), times) == 0;
}

}  // namespace platform
