// Files that must not outlive an interrupted run: an output's temporary
// while it is written, a pulse record file extracted only to be converted.
//
// A front end installs the handlers once, before its batch; the core arms
// each such file while it exists. On SIGINT, SIGTERM or SIGHUP every armed
// file is removed and the process then ends by that same signal with its
// default action, so whoever started it sees the signal.
#ifndef TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_H_
#define TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_H_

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

// Installs the interrupt handlers, and ignores SIGXFSZ (a file-size limit
// becomes a failed write) and SIGPIPE (a closed pipe becomes a failed
// write). For front ends, once. False when the system refused.
bool InstallInterruptCleanup();

// Keeps the interrupt signals from being handled on the calling thread, a
// helper thread the process starts: they then reach a thread that goes on
// arming and making files, which the handler stops by running on it (on a
// helper, that thread could arm and create a temporary after the handler
// had passed its slot). For the helper itself, first thing.
void KeepInterruptsOffThisThread();

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_INTERRUPT_CLEANUP_H_
