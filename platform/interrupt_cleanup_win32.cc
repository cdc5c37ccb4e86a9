// The console's control handler runs on a thread that the system starts for
// it, never on one of the program's: it is the clean-up's thread.
#include <windows.h>
#include <io.h>

#include "platform/interrupt_cleanup_primitives.h"

namespace platform::interrupt_watch {

namespace {

OnInterrupt s_onInterrupt = nullptr;

// What the console sends a program that is asked to stop: Ctrl-C,
// Ctrl-Break, the console window being closed, and the system shutting down.
// A logoff is not among them: a console program receives it for any user's
// logoff, which does not end it.
bool IsInterrupt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
         event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnControl(DWORD event) {
  if (!IsInterrupt(event)) return FALSE;
  s_onInterrupt(static_cast<int>(event));
  return TRUE;
}

}  // namespace

// A program started with Ctrl-C turned off (its parent chose so) is not
// sent it, and so stays as it was started. Windows has no counterpart of
// SIGXFSZ or SIGPIPE: a write to a closed pipe or past a quota just fails.
bool Start(OnInterrupt onInterrupt) {
  s_onInterrupt = onInterrupt;
  return ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

// Ended with the status the system's own handler gives a program on
// Ctrl-C, so whoever started it sees an interrupted run. Ended at once, as a
// signal ends a POSIX process: no clean-up of the runtime runs, which could
// wait for ever on a lock that a thread stopped by the end still held. A
// temporary still open for writing was opened to allow its removal; it goes
// once the process lets go of it, here.
int InterruptedExitStatus(int) { return static_cast<int>(STATUS_CONTROL_C_EXIT); }

void EndAsInterrupted(int) {
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool WriteByte(int fd) {
  const char byte = 0;
  return ::_write(fd, &byte, 1) == 1;
}

bool ReadByte(int fd) {
  char byte;
  return ::_read(fd, &byte, 1) == 1;
}

}  // namespace platform::interrupt_watch
