// End-to-end: what the command shows on a terminal: the progress line,
// which must not stay behind once the batch is over, also with -j, and
// which keeps a lone file's percentage and time left under -j; and the
// closing summary. The command's stderr is a pseudo-terminal, read until
// the command closes it; its progress line shows at once (no waiting on
// the clock) by the variable that sets its delay.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

#ifndef _WIN32

struct TerminalResult {
  int status = -1;
  std::string out;       // standard output, a file
  std::string terminal;  // what the terminal was sent (standard error)
};

// Runs the command in `cwd` with its standard error (and input) on a
// pseudo-terminal that passes bytes as they are, its standard output into a
// file.
TerminalResult RunOnATerminal(const std::vector<std::string>& args, const test::TempDir& cwd) {
  TerminalResult result;
  const std::string outPath = cwd / ".stdout";
  struct termios raw;
  ::cfmakeraw(&raw);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &raw, nullptr);
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(cwd.Path().c_str()) != 0) ::_exit(127);
    ::close(out);
    ::setenv("TESSIVAL_PROGRESS_DELAY_MS", "0", 1);
    std::vector<char*> argv = {const_cast<char*>(TESSIVAL_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(TESSIVAL_BINARY, argv.data());
    ::_exit(127);
  }
  if (pid < 0) return result;
  // Read until the command's side is closed: EIO on Linux, or an end.
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.terminal.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = test::ExitStatusOf(status);
  result.out = test::ReadFile(outPath);
  ::unlink(outPath.c_str());
  return result;
}

// Back to the line's start and the line erased: how a progress line is
// drawn over, and taken away.
const std::string kRedraw = "\r\033[K";

// `text` with its control characters as \xHH, to read in a failure.
std::string Visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\n') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The summary's figure for `bytes` of input, from a megabyte on.
std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Large enough for several progress calls: a pulse record file is read in
// ranges of 2 MiB.
constexpr uint64_t kBigPl1Bytes = uint64_t{5} << 20;

#endif

const std::string kMark = "成功转换：";

TEST(CliTerminal, ProgressLineIsGoneOnceTheBatchIsOverAndTheSummaryFollows) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a POSIX pseudo-terminal";
#ifndef _WIN32
  test::TempDir dir;
  test::WriteLargePl1(dir / "big0.pl1", kBigPl1Bytes);
  test::WriteLargePl1(dir / "big1.pl1", kBigPl1Bytes);
  test::WriteFile(dir / "notes.txt", "notes\n");
  test::MakeFolder(dir / "sub");
  const std::string big = test::ReadFile(dir / "big0.pl1");
  const std::string one = Megabytes(big.size()) + " read, ";
  const std::string two = Megabytes(big.size() + test::ReadFile(dir / "big1.pl1").size()) + " read, ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string rows;
    std::vector<std::string> shown;  // each drawn on the terminal at some time
    std::string summaryStart;        // what the terminal's last line begins with
  } cases[] = {
      {"one_job", {"-j1", "big0.pl1", "big1.pl1"}, kMark + "big0.pl1\n" + kMark + "big1.pl1\n",
       {kRedraw + "1/2 big0.pl1 ", kRedraw + "2/2 big1.pl1 ", " left"}, "2 converted, " + two},
      // The batch's line, which the last file finishing drew last.
      {"two_jobs", {"-j2", "big0.pl1", "big1.pl1"}, kMark + "big0.pl1\n" + kMark + "big1.pl1\n",
       {kRedraw + "2/2 done, 0 running, "}, "2 converted, " + two},
      // Alone under -j, a file shows how far it is, as with one job.
      {"one_file_under_jobs", {"-j4", "big0.pl1"}, kMark + "big0.pl1\n", {kRedraw + "1/1 big0.pl1 ", "% ", " left"},
       "1 converted, " + one},
      // The folder is told on a line of its own, and the one name alone
      // reads as it would with -v; both count as skipped.
      {"skipped_and_not_converted", {"-j1", "big0.pl1", "notes.txt", "missing.pl1", "sub"}, kMark + "big0.pl1\nmissing.pl1\n",
       {"tessival: sub: is a folder (use -r to convert the waveform files under it)\n"
        "tessival: notes.txt: skipped: not a waveform file (.pl1, .cab or .dbt)\n",
        kRedraw + "1/2 big0.pl1 "},
       "1 converted, 1 not converted, 2 skipped, " + one},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalResult r = RunOnATerminal(c.args, dir);
    EXPECT_EQ(r.status, c.rows.find("missing") == std::string::npos ? 0 : 1);
    EXPECT_EQ(r.out, c.rows);
    for (const std::string& shown : c.shown) {
      EXPECT_NE(r.terminal.find(shown), std::string::npos) << shown << " in " << Visible(r.terminal);
    }
    // Whatever was drawn last is taken away: only whole lines follow, the
    // summary last.
    const size_t erased = r.terminal.rfind(kRedraw);
    ASSERT_NE(erased, std::string::npos) << Visible(r.terminal);
    const std::string after = r.terminal.substr(erased + kRedraw.size());
    EXPECT_EQ(after.find('\r'), std::string::npos) << Visible(after);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), '\n');
    const size_t lastLine = after.rfind('\n', after.size() - 2) + 1;
    const std::string summary = after.substr(lastLine);
    EXPECT_EQ(summary.substr(0, c.summaryStart.size()), c.summaryStart) << Visible(summary);
    EXPECT_EQ(summary.substr(summary.size() - 3), " s\n") << Visible(summary);
    EXPECT_EQ(test::ReadFile(dir / "big0.pl1"), big);
    EXPECT_EQ(test::ReadFile(dir / "notes.txt"), "notes\n");
  }
  EXPECT_EQ(test::NamesIn(dir.Path()),
            (std::vector<std::string>{"big0.org", "big0.pl1", "big1.org", "big1.pl1", "notes.txt", "sub"}));
#endif
}

// -q keeps the terminal free of everything but errors.
TEST(CliTerminal, QuietShowsNoProgressAndNoSummary) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a POSIX pseudo-terminal";
#ifndef _WIN32
  test::TempDir dir;
  test::WriteLargePl1(dir / "big0.pl1", kBigPl1Bytes);
  const std::string big = test::ReadFile(dir / "big0.pl1");
  const TerminalResult r = RunOnATerminal({"-q", "-j2", "big0.pl1", "notes.txt"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.terminal, "");
  EXPECT_EQ(test::ReadFile(dir / "big0.pl1"), big);
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"big0.org", "big0.pl1"}));
#endif
}

}  // namespace
