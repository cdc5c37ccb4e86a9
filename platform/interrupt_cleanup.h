// Files that must not outlive an interrupted run: an output's temporary
// while it is written, a pulse record file extracted only to be converted.
//
// A front end installs the clean-up once, before its batch starts a thread;
// the core arms each such file while it exists. On an interrupt (SIGINT,
// SIGTERM or SIGHUP; on Windows Ctrl-C, Ctrl-Break, the console closing or
// the system shutting down) one thread of the clean-up's own takes the
// owner's lock (InterruptsHeld) and keeps it, removes every armed file, and
// the process then ends as that interrupt ends it by default, so whoever
// started it sees the interrupt.
//
// The lock is the one owner of the armed files for the whole process: every
// step that makes a file and arms it, renames one and re-arms it, or must be
// whole when the run ends (a pair of renames), holds it, so an interrupt
// falls before or after such a step, never inside, on any thread.
#ifndef TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_H_
#define TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_H_

#include <functional>
#include <string>

namespace platform {

// While armed, the file at `path` is removed if the process is
// interrupted. Disarming (or the destructor) only forgets it: the file is
// left as it is. Paths are taken as given; the process must not change its
// current folder while a relative one is armed.
class RemoveOnInterrupt {
 public:
  RemoveOnInterrupt() = default;
  explicit RemoveOnInterrupt(const std::string& path) { Arm(path); }
  ~RemoveOnInterrupt() { Disarm(); }
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

  // Arms `path` (disarming what was armed before). False when it could not
  // be armed (no room for it; memory): the file is then not removed on an
  // interrupt.
  bool Arm(const std::string& path);
  void Disarm();

 private:
  int m_nSlot = -1;
};

// The owner's lock, held for the object's life. An interrupt that comes
// meanwhile waits for it to be let go; once the clean-up has it, a thread
// that asks for it waits until the process ends. Held briefly, around
// system calls that make or rename files; a thread may take it again while
// holding it. The thread's last error is as it was before.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// Starts the clean-up: from here on an interrupt reaches the clean-up's
// thread alone (POSIX: every thread started later keeps the three signals
// blocked, as the caller does from now). An interrupt the caller's own
// starter turned off (a signal ignored, as under nohup; Ctrl-C disabled)
// stays so. On POSIX it also ignores SIGXFSZ (a file-size limit becomes a
// failed write) and SIGPIPE (a closed pipe becomes a failed write). An
// interrupt the clean-up has taken ends the process as interrupted even
// when the run comes to its end meanwhile (the end waits for it). For front
// ends, once, before any thread is started; a second call does nothing
// more. False when the system refused.
bool InstallInterruptCleanup();

// What a front end must still write when an interrupt ends the process
// (the batch's report, with what the run did so far). Called once, on the
// clean-up's thread, holding InterruptsHeld and before any armed file is
// removed, with the status the process ends with (POSIX: 128 + the signal,
// as a shell shows it; Windows: STATUS_CONTROL_C_EXIT). What it reads is
// kept whole by a lock of its owner's, taken briefly by every change and
// after InterruptsHeld, never before it. Set (or cleared, with an empty
// hook) under InterruptsHeld; the last set is the one called.
using InterruptHook = std::function<void(int exitStatus)>;
void SetInterruptHook(InterruptHook hook);

// For the tests of the clean-up: a file is made and is about to be armed.
// With TESSIVAL_TEST_PAUSE_AT_TEMPORARY set to "W,R" (two open
// descriptors), the first call in the process writes one byte to W, then
// waits for one byte on R; every other call, and every call without it,
// returns at once. Called holding InterruptsHeld, between making a
// temporary and arming it. An interrupt that reaches the clean-up while it
// waits writes one more byte to W before it waits for the lock.
void PauseAtTemporaryForTests();

// For the tests of a commit of two files: the first is in place, the second
// not yet. With TESSIVAL_TEST_PAUSE_BETWEEN_RENAMES set to "W,R", the first
// call in the process pauses as PauseAtTemporaryForTests does (an interrupt
// meanwhile tells W too); called holding InterruptsHeld.
void PauseBetweenRenamesForTests();

// A second pause for the tests, taken by RemoveOnInterrupt::Arm and
// InterruptsHeld, holds a run where it has the temporaries a test waits
// for, so that the test need not watch its folder. With
// TESSIVAL_TEST_PAUSE_AFTER_ARMING set to "W,R,NAME/NAME..." (two open
// descriptors, then output names), once a temporary (TemporaryNameFor) of
// each NAME is armed at the same time, the thread that armed the last of
// them, as soon as it lets go of InterruptsHeld, writes one byte to W and
// waits for one byte on R; once per process. It holds no lock while it
// waits: an interrupt meanwhile removes every armed file and ends the
// process as it would have anyway.

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_H_
