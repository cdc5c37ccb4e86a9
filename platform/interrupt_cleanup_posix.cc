// The interrupt signals reach one thread of the clean-up's own, which waits
// for them with sigwait: every other thread keeps them blocked, so none is
// ever stopped inside a step that makes or renames a file.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupt_cleanup_primitives.h"

namespace platform::interrupt_watch {

namespace {

// The signals that ask a program to stop: from the terminal, from kill and
// from a closed terminal.
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Turned into failed writes, which the writer reports.
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};
// The clean-up thread's name (at most 15 bytes, the system's limit).
constexpr const char kWatchName[] = "interrupts";
// A process ended by a signal shows as this plus the signal (a shell's $?),
// also when the signal could not be raised again.
constexpr int kSignalStatusBase = 128;

sigset_t s_watched;
OnInterrupt s_onInterrupt = nullptr;

void* Watch(void*) {
  for (;;) {
    int signal = 0;
    if (::sigwait(&s_watched, &signal) == 0) s_onInterrupt(signal);
  }
}

}  // namespace

bool Start(OnInterrupt onInterrupt) {
  s_onInterrupt = onInterrupt;
  sigemptyset(&s_watched);
  sigset_t cleaned;
  sigemptyset(&cleaned);
  bool ok = true;
  for (int signal : kCleanedSignals) {
    sigaddset(&cleaned, signal);
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0) {
      ok = false;
      continue;
    }
    // A signal the caller ignores (nohup, say) stays ignored: an ignored
    // signal is dropped when sent, and is not waited for.
    if (previous.sa_handler == SIG_IGN) continue;
    // Waited for with its default action in place: sigwait takes it before
    // that action could run.
    if (previous.sa_handler != SIG_DFL) ok = ::signal(signal, SIG_DFL) != SIG_ERR && ok;
    sigaddset(&s_watched, signal);
  }
  for (int signal : kIgnoredSignals) ok = ::signal(signal, SIG_IGN) != SIG_ERR && ok;
  // Blocked here, and so in every thread started from now on, the watch's
  // own included, which takes them from the process's pending set.
  if (::pthread_sigmask(SIG_BLOCK, &cleaned, nullptr) != 0) return false;
  pthread_t watch;
  if (::pthread_create(&watch, nullptr, Watch, nullptr) != 0) return false;
  // Named, so that whoever looks at the threads (ps -L, a debugger) tells it
  // from the batch's.
  ::pthread_setname_np(watch, kWatchName);
  ::pthread_detach(watch);
  return ok;
}

int InterruptedExitStatus(int signal) { return kSignalStatusBase + signal; }

void EndAsInterrupted(int signal) {
  // The default action, on this thread alone: the signal, sent again, ends
  // the process as if it had never been caught.
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(InterruptedExitStatus(signal));
}

bool WriteByte(int fd) {
  const char byte = 0;
  for (;;) {
    const ssize_t put = ::write(fd, &byte, 1);
    if (put < 0 && errno == EINTR) continue;
    return put == 1;
  }
}

bool ReadByte(int fd) {
  char byte;
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1;
  }
}

}  // namespace platform::interrupt_watch
