#include <windows.h>

#include <string>

#include "platform/interrupt_cleanup.h"
#include "platform/win32_file.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// Files armed at once: each thread of a batch has only a few in flight (two DBT
// temporaries, a cabinet member's temporary, the extracted pulse record
// file), and a batch runs at most 1024 threads; the rest is room to spare.
constexpr int kMaxArmed = 4096;

// Each slot holds a wide path of its own, ready for the removal, or null.
// Slots change only under the lock, which the handler keeps to the end.
std::wstring* s_armed[kMaxArmed];

// Made on first use and never destroyed: the handler ends the process
// holding it, and nothing may tear it down under the handler meanwhile.
CRITICAL_SECTION& Lock() {
  static CRITICAL_SECTION* const s_lock = [] {
    auto* lock = new CRITICAL_SECTION;
    ::InitializeCriticalSection(lock);
    return lock;
  }();
  return *s_lock;
}

// What the console sends a program that is asked to stop: Ctrl-C,
// Ctrl-Break, the console window being closed, and the system shutting down.
// A logoff is not among them: a console program receives it for any user's
// logoff, which does not end it.
bool IsInterrupt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
         event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnInterrupt(DWORD event) {
  if (!IsInterrupt(event)) return FALSE;
  // Taken and never let go: no thread arms, makes or renames a file from
  // here on, and the process ends holding it.
  ::EnterCriticalSection(&Lock());
  for (std::wstring* path : s_armed) {
    // A temporary still open for writing was opened to allow this; it goes
    // once the process lets go of it, at the end below.
    if (path != nullptr) win32::RemoveFileAt(*path);
  }
  // Ended with the status the system's own handler gives a program on
  // Ctrl-C, so whoever started it sees an interrupted run. Ended at once,
  // as a signal ends a POSIX process: no clean-up of the runtime runs,
  // which could wait for ever on a lock that a thread stopped by the end
  // still held.
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

namespace win32 {

InterruptsHeld::InterruptsHeld() {
  const DWORD saved = ::GetLastError();
  ::EnterCriticalSection(&Lock());
  ::SetLastError(saved);
}

InterruptsHeld::~InterruptsHeld() {
  const DWORD saved = ::GetLastError();
  ::LeaveCriticalSection(&Lock());
  ::SetLastError(saved);
}

}  // namespace win32

bool RemoveOnInterrupt::Arm(const std::string& path) {
  Disarm();
  std::wstring* wide = nullptr;
  try {
    wide = new std::wstring(WidePath(path));
  } catch (...) {
    return false;
  }
  const win32::InterruptsHeld held;
  for (int i = 0; i < kMaxArmed; ++i) {
    if (s_armed[i] == nullptr) {
      s_armed[i] = wide;
      m_nSlot = i;
      return true;
    }
  }
  delete wide;
  return false;
}

void RemoveOnInterrupt::Disarm() {
  if (m_nSlot < 0) return;
  std::wstring* path;
  {
    const win32::InterruptsHeld held;
    path = s_armed[m_nSlot];
    s_armed[m_nSlot] = nullptr;
  }
  m_nSlot = -1;
  delete path;
}

// A program started with Ctrl-C turned off (its parent chose so) is not
// sent it, and so stays as it was started. Windows has no counterpart of
// SIGXFSZ or SIGPIPE: a write to a closed pipe or past a quota just fails.
bool InstallInterruptCleanup() { return ::SetConsoleCtrlHandler(OnInterrupt, TRUE) != 0; }

// The console control handler runs on a thread that the system starts for
// it, never on one of the program's, so there is nothing to keep off a
// helper thread. The lock every armed file is made under (win32_file.h)
// stops the program's threads instead.
void KeepInterruptsOffThisThread() {}

}  // namespace platform
