// Stored names decide where extracted files go; dates decide their times.
#include <gtest/gtest.h>

#include "cabinet/dos_date_time.h"
#include "cabinet/stored_name.h"

namespace {

// For an accepted name the last field is the whole relative path; for a refused one it need only
// occur somewhere in the reason, so a message may be reworded around it.
struct NameCase {
  const char* label;
  // A std::string, because a row may hold NUL bytes: NulCutsAPartShort gives its length, 15, or
  // the literal would end at the first NUL and leave just "..".
  std::string stored;
  bool accepted;
  std::string relativeOrReason;  // the relative path, or a part of the reason
};

class TargetNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TargetNameTest, AcceptsOnlyNamesInsideTheFolder) {
  const NameCase& c = GetParam();
  // A marker value, so that a refusal which still writes to the output path shows up below.
  std::string relative = "unchanged";
  std::string why;
  EXPECT_EQ(TargetNameFor(c.stored, relative, why), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(relative, c.relativeOrReason);
  } else {
    EXPECT_EQ(relative, "unchanged");
    // An empty expected text would be found in any message, so a refused row has to name a real
    // part of its reason.
    EXPECT_NE(why.find(c.relativeOrReason), std::string::npos) << why;
  }
}

// Several rows fix which reason wins: the UNC path also has an empty part but must be called
// absolute. "sub\\.." is refused although it would resolve to the folder itself, so a ".." part
// counts wherever it stands. Labels become test names, so they must be unique and hold no spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetNameTest,
    ::testing::Values(
        NameCase{"Plain", "a.pl1", true, "a.pl1"},
        NameCase{"BackslashesBecomeSlashes", "sub\\deeper\\x.txt", true, "sub/deeper/x.txt"},
        // GBK bytes and UTF-8 alike pass through untouched.
        NameCase{"BytesKept", "\xB2\xE2\xCA\xD4.pl1", true, "\xB2\xE2\xCA\xD4.pl1"},
        NameCase{"DotsInsideANameAreFine", "a..b.txt", true, "a..b.txt"},
        NameCase{"DotDotPrefixedNameIsFine", "..a", true, "..a"},
        NameCase{"DotPart", ".\\x.txt", false, "empty or \".\" part"},
        NameCase{"EmptyPart", "sub\\\\x.txt", false, "empty or \".\" part"},
        // What a code page that spells NUL could give: the system would
        // read "..", and then "..", and so on.
        NameCase{"NulCutsAPartShort", std::string("..\0x\\..\0y\\v.txt", 15), false, "holds a NUL byte"},
        NameCase{"ColonLaterIsNoDrive", "ab:c", true, "ab:c"},
        NameCase{"Empty", "", false, "empty"},
        NameCase{"AbsoluteSlash", "/etc/passwd", false, "absolute"},
        NameCase{"AbsoluteBackslash", "\\etc\\passwd", false, "absolute"},
        NameCase{"UncPath", "\\\\server\\share\\x", false, "absolute"},
        NameCase{"DriveRelative", "C:x.txt", false, "drive letter"},
        NameCase{"DriveAbsolute", "c:\\x.txt", false, "drive letter"},
        NameCase{"ParentAlone", "..", false, "leads out"},
        NameCase{"ParentFirst", "..\\x.txt", false, "leads out"},
        NameCase{"ParentInside", "sub/../../x.txt", false, "leads out"},
        NameCase{"ParentLast", "sub\\..", false, "leads out"},
        NameCase{"EndsInFolder", "sub\\", false, "names a folder"},
        NameCase{"OnlyDot", ".", false, "names a folder"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// Year since 1980 from bit 9, month from bit 5, day below: Date(2019, 3, 4) is 39 * 512 + 96 + 4 =
// 20068. Nothing is range-checked, so month 13 still fits its four bits and reaches the decoder.
constexpr uint16_t Date(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
// Seconds are stored halved, so expected values must be even: 8 is stored as 4, and 60 as 30,
// which five bits can hold.
constexpr uint16_t Time(int h, int m, int s) { return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2)); }

TEST(DecodeDosDateTime, DecodesValidAndRefusesImpossibleMoments) {
  struct Case {
    uint16_t date;
    uint16_t time;
    bool valid;
    platform::CalendarTime expected;
  } cases[] = {
      {Date(2019, 3, 4), Time(5, 6, 8), true, {2019, 3, 4, 5, 6, 8}},
      {Date(1980, 1, 1), Time(0, 0, 0), true, {1980, 1, 1, 0, 0, 0}},
      {Date(2107, 12, 31), Time(23, 59, 58), true, {2107, 12, 31, 23, 59, 58}},
      {Date(2020, 2, 29), Time(12, 0, 0), true, {2020, 2, 29, 12, 0, 0}},
      {Date(2019, 2, 29), Time(12, 0, 0), false, {}},  // not a leap year
      {Date(2000, 2, 29), Time(12, 0, 0), true, {2000, 2, 29, 12, 0, 0}},
      {Date(2019, 4, 31), Time(12, 0, 0), false, {}},
      {Date(2019, 0, 1), Time(12, 0, 0), false, {}},
      {Date(2019, 13, 1), Time(12, 0, 0), false, {}},
      {Date(2019, 1, 0), Time(12, 0, 0), false, {}},
      {Date(2019, 1, 1), Time(24, 0, 0), false, {}},
      {Date(2019, 1, 1), Time(12, 60, 0), false, {}},
      {Date(2019, 1, 1), Time(12, 0, 60), false, {}},  // the seconds field holds 30
  };
  for (const Case& c : cases) {
    platform::CalendarTime t;
    // A wrong verdict ends the test here, before fields that may not have been filled are
    // compared.
    ASSERT_EQ(DecodeDosDateTime(c.date, c.time, t), c.valid) << c.date << " " << c.time;
    if (!c.valid) continue;
    EXPECT_EQ(t.year, c.expected.year);
    EXPECT_EQ(t.month, c.expected.month);
    EXPECT_EQ(t.day, c.expected.day);
    EXPECT_EQ(t.hour, c.expected.hour);
    EXPECT_EQ(t.minute, c.expected.minute);
    EXPECT_EQ(t.second, c.expected.second);
  }
}

}  // namespace
