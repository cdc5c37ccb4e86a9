// MS-DOS date and time words, as archives store a file's date and time:
//   date = (year - 1980) << 9 | month << 5 | day
//   time = hour << 11 | minute << 5 | seconds / 2
// They carry no time zone; they are read as the local time of the machine.
#ifndef TESSIVAL_CABINET_DOS_DATE_TIME_H_
#define TESSIVAL_CABINET_DOS_DATE_TIME_H_

#include <cstdint>

#include "platform/file_stamps.h"

inline constexpr int kDosEpochYear = 1980;
inline constexpr int kDosYearShift = 9;
inline constexpr int kDosMonthShift = 5;
inline constexpr int kDosHourShift = 11;
inline constexpr int kDosMinuteShift = 5;
// Masks of the fields below the year and the hour, taken after the shift.
inline constexpr int kDosMonthMask = 0x0F;
inline constexpr int kDosDayMask = 0x1F;
inline constexpr int kDosMinuteMask = 0x3F;
inline constexpr int kDosHalfSecondsMask = 0x1F;
// The time counts seconds in pairs.
inline constexpr int kDosSecondsPerUnit = 2;

// Decodes the two words. False for a date or time that names no moment:
// month 0 or above 12, day 0 or past the month's end, hour above 23, minute
// above 59 or seconds above 59.
bool DecodeDosDateTime(uint16_t dosDate, uint16_t dosTime, platform::CalendarTime& out);

#endif  // TESSIVAL_CABINET_DOS_DATE_TIME_H_
