// The failures the product names itself, and the system's words for the
// rest, as a diagnostic line puts them after a path.
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/file_system.h"
#include "tests/test_support.h"

namespace {

struct OwnCase {
  const char* name;
  int (*code)();
  const char* text;
};

const OwnCase kOwnCases[] = {
    {"shrank", platform::FileShrankErrorCode, "the file became shorter while it was being read"},
    {"in_use", platform::FileInUseErrorCode,
     "in use (locked by another program or another run of tessival); try again once that has finished"},
    {"not_regular", platform::NotRegularFileErrorCode, "not a regular file (a pipe, device or socket)"},
};

// Each own code is one of its own and says its own words, also when it is
// left as the last error for a caller to report.
TEST(SystemError, OwnCodesSayTheirOwnWords) {
  std::set<int> codes;
  for (const OwnCase& c : kOwnCases) {
    SCOPED_TRACE(c.name);
    const int code = c.code();
    EXPECT_TRUE(codes.insert(code).second) << "shared code " << code;
    EXPECT_EQ(platform::SystemErrorText(code), c.text);
    platform::SetLastErrorCode(code);
    EXPECT_EQ(platform::LastErrorCode(), code);
    EXPECT_EQ(platform::LastErrorText(), c.text);
  }
}

// A failed system call is told in the system's words, on one line (Windows
// ends its messages with a line end), and none of the own codes hides it.
TEST(SystemError, FailedCallIsToldInTheSystemsWordsOnOneLine) {
  const test::TempDir dir;
  ASSERT_FALSE(platform::RemoveFile(dir / "gone.pl1"));
  const int code = platform::LastErrorCode();
  const std::string text = platform::LastErrorText();
  EXPECT_EQ(text, platform::SystemErrorText(code));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), ' ') << text;
  for (const OwnCase& c : kOwnCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(code, c.code());
    EXPECT_NE(text, c.text);
  }
}

}  // namespace
