// What an output file may be given besides its bytes: a last-write time and
// attributes (platform/target_file.h gives them to an extracted file).
#ifndef TESSIVAL_PLATFORM_FILE_STAMPS_H_
#define TESSIVAL_PLATFORM_FILE_STAMPS_H_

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

// The attributes a file may be given. POSIX keeps only the first, as "no
// write permission for anyone"; Windows keeps them all.
struct FileAttributes {
  bool readOnly = false;
  bool hidden = false;
  bool system = false;
  bool archive = false;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_FILE_STAMPS_H_
