// Files armed for removal go when the process is interrupted, and the
// process still ends by the signal; nothing else is removed.
#include "platform/interrupt_cleanup.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <optional>
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "platform/text_file.h"
#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

// The console's control events take the signals' place on Windows (tested
// below); these cases are POSIX's.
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
      test::InterruptThisProcess(signal);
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

// The front end's hook is called once, before the armed files go (what it
// writes may be armed among them), with the status the process ends with;
// the last hook set is the one called, and a cleared one is not.
TEST(InterruptCleanup, HookRunsFirstWithTheExitStatus) {
  if (test::kOnWindows) GTEST_SKIP() << kNoSignals;
#ifndef _WIN32
  for (bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "cleared" : "set");
    test::TempDir dir;
    test::WriteFile(dir / "armed", "x");
    const int status = StatusOfChild([&] {
      platform::RemoveOnInterrupt armed(dir / "armed");
      platform::SetInterruptHook([&](int) { test::WriteFile(dir / "hook", "replaced"); });
      platform::SetInterruptHook([&](int exitStatus) {
        test::WriteFile(dir / "hook", std::to_string(exitStatus) + (test::FileExists(dir / "armed") ? " armed" : ""));
      });
      if (cleared) platform::SetInterruptHook(nullptr);
      test::InterruptThisProcess(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(test::FileExists(dir / "armed"));
    if (cleared) {
      EXPECT_FALSE(test::FileExists(dir / "hook"));
    } else {
      EXPECT_EQ(test::ReadFile(dir / "hook"), std::to_string(128 + SIGTERM) + " armed");
    }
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
    // Ignored, it never reaches the clean-up: the process goes on.
    ::kill(::getpid(), SIGHUP);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(test::FileExists(dir / "armed"));
#endif
}

// Every kind of output makes its temporary and arms it under the interrupt
// lock: an interrupt that comes between the two (the child pauses there,
// PauseAtTemporaryForTests) waits until the temporary is armed, and then
// removes it. One made outside the lock, or armed after it is let go, would
// outlive the run.
TEST(InterruptCleanup, InterruptWhileATemporaryIsMadeRemovesIt) {
  if (test::kOnWindows) GTEST_SKIP() << kNoSignals;
#ifndef _WIN32
  const std::string kOld = "old text\r\n";
  const std::string kStored(200000, 's');
  struct Case {
    const char* name;
    const char* output;  // the name whose temporary is made
    // Makes the output in `folder`, in the child, and waits for the end
    // there; returns when it cannot be made.
    void (*make)(const std::string& folder);
  };
  const Case cases[] = {
      {"output_text_file", "a.org",
       [](const std::string& folder) {
         platform::CStdioFile file;
         if (file.Open(folder + "/a.org", {}) != platform::CStdioFile::OpenResult::kOpened) return;
         for (;;) ::pause();
       }},
      // Once the temporary is armed the extraction may go on and finish
      // before the interrupt is taken: either way no temporary is left.
      {"extracted_file", "a.pl1",
       [](const std::string& folder) {
         Reason why;
         CCabinet().Extract(folder + "/a.cab", why);
         for (;;) ::pause();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    test::WriteFile(dir / "a.org", kOld);
    test::CabContents contents;
    contents.files = {{"a.pl1", kStored}};
    test::WriteFile(dir / "a.cab", test::BuildStoredCabinet(contents));
    int paused[2];
    int resume[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string pipes = std::to_string(paused[1]) + "," + std::to_string(resume[0]);
      if (::setenv("TESSIVAL_TEST_PAUSE_AT_TEMPORARY", pipes.c_str(), 1) != 0 || !platform::InstallInterruptCleanup()) {
        ::_exit(100);
      }
      c.make(dir.Path());
      ::_exit(101);
    }
    ::close(paused[1]);
    ::close(resume[0]);
    // The child's byte: it holds the lock, the temporary made and not yet
    // armed. (None: it ended first.)
    char byte = 0;
    const bool reached = ::read(paused[0], &byte, 1) == 1;
    const std::vector<std::string> made = test::TemporariesIn(dir.Path());
    ::kill(pid, SIGTERM);
    EXPECT_EQ(::write(resume[1], "r", 1), 1);
    ::close(resume[1]);
    ::close(paused[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(reached) << "no temporary was made; wait status " << status;
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(test::IsTemporaryOf(made[0], c.output)) << made[0];
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});
    EXPECT_EQ(test::ReadFile(dir / "a.org"), kOld);
    if (test::FileExists(dir / "a.pl1")) {
      EXPECT_TRUE(test::ReadFile(dir / "a.pl1") == kStored);  // not EXPECT_EQ: no 200 kB in the log
    }
  }
#endif
}

#ifdef _WIN32
// The folder the death test's child works in: the parent's, named in the
// environment the child inherits (the child runs the test again from its
// start, and would make a folder of its own).
constexpr const char kFolderVariable[] = "TESSIVAL_INTERRUPT_TEST_FOLDER";
constexpr int kInterruptedStatus = static_cast<int>(STATUS_CONTROL_C_EXIT);
// The child's status when the system would not send the event.
constexpr int kNotSent = 103;

// Sends `event` to a child that armed files, one of them read-only and one
// the temporary of an output still open for writing; the child takes a
// console of its own, so that the event reaches nobody else. The armed
// files go, the run ends as an interrupted one, the rest stays.
void ExpectConsoleEventCleansUp(DWORD event) {
  std::optional<test::TempDir> own;
  std::string folder;
  if (const char* given = std::getenv(kFolderVariable)) {
    folder = given;
  } else {
    own.emplace();
    folder = own->Path();
    for (const char* name : {"armed", "read-only", "disarmed"}) test::WriteFile(folder + "/" + name, "x");
    test::MakeReadOnly(folder + "/read-only");
    ASSERT_EQ(::_putenv_s(kFolderVariable, folder.c_str()), 0);
  }
  int status = 0;
  EXPECT_EXIT(
      {
        ::FreeConsole();
        if (!::AllocConsole() || !test::CatchConsoleEventsPassedOn() || !platform::InstallInterruptCleanup()) {
          std::exit(100);
        }
        platform::RemoveOnInterrupt armed(folder + "/armed");
        platform::RemoveOnInterrupt readOnly(folder + "/read-only");
        platform::RemoveOnInterrupt disarmed(folder + "/disarmed");
        disarmed.Disarm();
        // Called first, with the status the run ends with.
        platform::SetInterruptHook([&folder](int exitStatus) {
          test::WriteFile(folder + "/hook", std::to_string(exitStatus) +
                                                (test::FileExists(folder + "/armed") ? " armed" : ""));
        });
        platform::CStdioFile output;
        if (output.Open(folder + "/a.org", {}) != platform::CStdioFile::OpenResult::kOpened) std::exit(101);
        output.WriteString("partial");
        output.Flush();
        if (!::GenerateConsoleCtrlEvent(event, 0)) std::exit(kNotSent);
        // The clean-up ends the process meanwhile; an event it passed on
        // ends the wait.
        test::WaitForConsoleEventPassedOn();
        std::exit(102);
      },
      [&status](int exitStatus) {
        status = exitStatus;
        return exitStatus == kInterruptedStatus || exitStatus == kNotSent;
      },
      "");
  ::_putenv_s(kFolderVariable, "");
  if (status == kNotSent) GTEST_SKIP() << "the system would not send the event (Wine 8 sends no Ctrl-Break)";
  EXPECT_EQ(test::NamesIn(folder), (std::vector<std::string>{"disarmed", "hook"}));
  EXPECT_EQ(test::ReadFile(folder + "/hook"), std::to_string(kInterruptedStatus) + " armed");
}
#endif

TEST(InterruptCleanup, CtrlCRemovesArmedFilesAndEndsTheRun) {
  if (!test::kOnWindows) GTEST_SKIP() << "the console's control events are Windows'; POSIX's signals are tested above";
#ifdef _WIN32
  ExpectConsoleEventCleansUp(CTRL_C_EVENT);
#endif
}

TEST(InterruptCleanup, CtrlBreakRemovesArmedFilesAndEndsTheRun) {
  if (!test::kOnWindows) GTEST_SKIP() << "the console's control events are Windows'; POSIX's signals are tested above";
#ifdef _WIN32
  ExpectConsoleEventCleansUp(CTRL_BREAK_EVENT);
#endif
}

}  // namespace
