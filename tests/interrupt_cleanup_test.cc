// Files armed for removal go when the process is interrupted, and the
// process still ends by the signal; nothing else is removed.
#include "platform/interrupt_cleanup.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/test_support.h"

namespace {

// The console's control events take the signals' place on Windows; a test
// program cannot send them to itself alone, so these cases are POSIX's.
constexpr const char* kNoSignals = "needs POSIX signals and fork, which Windows lacks";

#ifndef _WIN32
// Runs `body` in a child that installed the handlers; returns its wait
// status.
template <class Body>
int StatusOfChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!platform::InstallInterruptCleanup()) ::_exit(100);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}
#endif

TEST(InterruptCleanup, ArmedFilesGoAndTheSignalEndsTheProcess) {
  if (test::kOnWindows) GTEST_SKIP() << kNoSignals;
#ifndef _WIN32
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    test::TempDir dir;
    for (const char* name : {"armed", "disarmed", "other", "armed-late"}) test::WriteFile(dir / name, "x");
    const int status = StatusOfChild([&] {
      platform::RemoveOnInterrupt armed(dir / "armed");
      platform::RemoveOnInterrupt disarmed(dir / "disarmed");
      disarmed.Disarm();
      { platform::RemoveOnInterrupt gone(dir / "other"); }
      platform::RemoveOnInterrupt rearmed(dir / "other");
      rearmed.Arm(dir / "armed-late");  // forgets "other"
      ::raise(signal);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(test::FileExists(dir / "armed"));
    EXPECT_FALSE(test::FileExists(dir / "armed-late"));
    EXPECT_TRUE(test::FileExists(dir / "disarmed"));
    EXPECT_TRUE(test::FileExists(dir / "other"));
  }
#endif
}

// A size limit or a closed pipe must become a failed write the caller
// reports, not a death by signal.
TEST(InterruptCleanup, FileSizeLimitAndClosedPipeAreWriteErrors) {
  if (test::kOnWindows) GTEST_SKIP() << kNoSignals;
#ifndef _WIN32
  const int status = StatusOfChild([] {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(101);
    ::close(fds[0]);
    if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) ::_exit(102);
    if (::raise(SIGXFSZ) != 0) ::_exit(103);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// A run started with a signal ignored (nohup) keeps ignoring it.
TEST(InterruptCleanup, IgnoredSignalsStayIgnored) {
  if (test::kOnWindows) GTEST_SKIP() << kNoSignals;
#ifndef _WIN32
  test::TempDir dir;
  test::WriteFile(dir / "armed", "x");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGHUP, SIG_IGN);
    if (!platform::InstallInterruptCleanup()) ::_exit(100);
    platform::RemoveOnInterrupt armed(dir / "armed");
    ::raise(SIGHUP);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(test::FileExists(dir / "armed"));
#endif
}

}  // namespace
