/*
 * Unpacks the two words into a local value, checks its fields together and copies it out only when
 * they all pass, so a refused date leaves the caller's `out` untouched.
 */
#include "cabinet/dos_date_time.h"

namespace {

constexpr int kMonthsPerYear = 12;
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;
constexpr int kLastSecond = 59;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool DecodeDosDateTime(uint16_t dosDate, uint16_t dosTime, platform::CalendarTime& out) {
  platform::CalendarTime t;
  // For example, 0x5A21 gives 45, 1 and 1: 1 January 2025.
  t.year = kDosEpochYear + (dosDate >> kDosYearShift);
  t.month = (dosDate >> kDosMonthShift) & kDosMonthMask;
  t.day = dosDate & kDosDayMask;
  t.hour = dosTime >> kDosHourShift;
  t.minute = (dosTime >> kDosMinuteShift) & kDosMinuteMask;
  // Five bits reach 31, so 62 seconds can come out here and is refused below.
  t.second = (dosTime & kDosHalfSecondsMask) * kDosSecondsPerUnit;
  // The month is checked before DaysInMonth uses it as an index.
  if (t.month < 1 || t.month > kMonthsPerYear || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > kLastHour || t.minute > kLastMinute || t.second > kLastSecond) {
    return false;
  }
  out = t;
  return true;
}
