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
    // One thread: with -j, a file started beside the first finishes too.
    const test::CommandResult r = test::RunTessivalWithStdout({"-j1", "b.pl1", "a.pl1"}, dir.Path(), out);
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

// A standard stream the command is started without (`2>&-`, `>&-`) would
// give its number to the first file the command opens, which would then
// get the messages or the rows: a report beginning "tessival: x.txt:
// skipped", ORG files with warnings inside. Such a stream is opened on
// /dev/null first: the files hold what a run with every stream holds.
TEST(CliStdout, ClosedStandardStreamsTakeNoFile) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a POSIX shell to start the command without a descriptor";
#ifndef _WIN32
  // Cut short, each gives a warning on stderr as it is converted.
  const std::string cut = test::Pl1TwoSentenceFile() + std::string(100, '\x01');
  const struct {
    const char* closing;  // the shell's redirections
    std::vector<std::string> args;
    int status;
  } cases[] = {
      // A name that is not a waveform file is told, but changes no status.
      {"2>&-", {"--report=r.json", "w1.pl1", "x.txt"}, 0},
      {"2>&-", {"-j4", "w1.pl1", "w2.pl1", "w3.pl1", "w4.pl1"}, 0},
      {">&- 2>&-", {"-j4", "--report=r.json", "w1.pl1", "w2.pl1", "w3.pl1", "w4.pl1"}, 0},
      {"<&- >&- 2>&-", {"w1.pl1", "x.txt"}, 0},
      {"<&- >&- 2>&-", {"w1.pl1", "missing.pl1"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closing);
    test::TempDir with;
    test::TempDir without;
    for (const test::TempDir* dir : {&with, &without}) {
      for (const char* name : {"w1.pl1", "w2.pl1", "w3.pl1", "w4.pl1"}) test::WriteFile(*dir / name, cut);
      test::WriteFile(*dir / "x.txt", "notes\n");
    }
    const test::CommandResult all = test::RunTessival(c.args, with.Path());
    std::vector<std::string> shell = {"-c", std::string("exec \"$0\" \"$@\" ") + c.closing, TESSIVAL_BINARY};
    shell.insert(shell.end(), c.args.begin(), c.args.end());
    const test::CommandResult closed = test::RunProgram("/bin/sh", shell, without.Path());
    EXPECT_EQ(all.status, c.status);
    EXPECT_EQ(closed.status, c.status);
    EXPECT_EQ(test::NamesIn(without.Path()), test::NamesIn(with.Path()));
    for (const std::string& name : test::NamesIn(with.Path())) {
      if (name == "r.json") {
        // The report tells times, which differ from run to run.
        const std::string report = test::ReadFile(without / name);
        EXPECT_EQ(report.substr(0, 1), "{") << report.substr(0, 200);
        EXPECT_EQ(report.find("tessival:"), std::string::npos) << report.substr(0, 200);
        continue;
      }
      EXPECT_TRUE(test::ReadFile(without / name) == test::ReadFile(with / name)) << name;
    }
  }
#endif
}

}  // namespace
