// End-to-end: rows that cannot be written to the standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// A row that cannot be written is reported and ends the batch once the
// entry in progress is complete: the first file is converted whole, the
// second is never visited, and the status says that not all went well.
TEST(CliStdout, FailedRowEndsTheBatchAfterTheEntryInProgress) {
  if (test::kOnWindows) GTEST_SKIP() << "needs /dev/full and POSIX pipes";
#ifndef _WIN32
  struct Case {
    const char* name;
    std::function<int()> open;  // the descriptor the command writes its rows to
    const char* reason;
  };
  const Case cases[] = {
      {"full_device", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }, "No space left on device"},
      {"pipe_nobody_reads",
       [] {
         int fds[2];
         if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
         ::close(fds[0]);
         return fds[1];
       },
       "Broken pipe"},
  };
  const std::string records = test::Pl1TwoSentenceFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "a.pl1", records);
    test::WriteFile(dir / "b.pl1", records);
    const int out = c.open();
    ASSERT_GE(out, 0);
    const test::CommandResult r = test::RunTessivalWithStdout({"b.pl1", "a.pl1"}, dir.Path(), out);
    ::close(out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("tessival: standard output: cannot write: ") + c.reason + "\n");
    EXPECT_EQ(test::ReadFile(dir / "a.org"), test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2);
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "a.pl1", "b.pl1"}));
    EXPECT_EQ(test::ReadFile(dir / "a.pl1"), records);
    EXPECT_EQ(test::ReadFile(dir / "b.pl1"), records);
  }
#endif
}

}  // namespace
