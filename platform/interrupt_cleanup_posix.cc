#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/interrupt_cleanup.h"

namespace platform {

namespace {

// Files armed at once: each thread of a batch has only a few in flight (two DBT
// temporaries, a cabinet member's temporary, the extracted pulse record
// file), and a batch runs at most 1024 threads; the rest is room to spare.
constexpr int kMaxArmed = 4096;

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};

// Each slot holds a path of its own (malloc'd) or null. The handler only
// reads slots and unlinks: both are safe in a signal handler.
std::atomic<char*> s_armed[kMaxArmed];
// Set by the handler before it reads a slot: a path disarmed after that may
// still be in use by the handler and is then never freed.
std::atomic<bool> s_interrupted{false};

void OnInterrupt(int signal) {
  s_interrupted.store(true);
  for (std::atomic<char*>& slot : s_armed) {
    if (const char* path = slot.load()) ::unlink(path);
  }
  // The handler was installed to reset itself, and the signal waits while
  // it runs: once it returns, the process ends by that signal as if it had
  // never been caught.
  ::raise(signal);
}

}  // namespace

bool RemoveOnInterrupt::Arm(const std::string& path) {
  Disarm();
  char* copy = static_cast<char*>(std::malloc(path.size() + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  for (int i = 0; i < kMaxArmed; ++i) {
    char* expected = nullptr;
    if (s_armed[i].compare_exchange_strong(expected, copy)) {
      m_nSlot = i;
      return true;
    }
  }
  std::free(copy);
  return false;
}

void RemoveOnInterrupt::Disarm() {
  if (m_nSlot < 0) return;
  char* path = s_armed[m_nSlot].exchange(nullptr);
  m_nSlot = -1;
  if (!s_interrupted.load()) std::free(path);
}

bool InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // All three wait while one is being handled.
  for (int signal : kCleanedSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESETHAND;
  bool ok = true;
  for (int signal : kCleanedSignals) {
    struct sigaction previous {};
    // A signal the caller ignores (nohup, say) stays ignored.
    if (::sigaction(signal, nullptr, &previous) != 0) {
      ok = false;
      continue;
    }
    if (previous.sa_handler == SIG_IGN) continue;
    ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
  }
  for (int signal : kIgnoredSignals) ok = ::signal(signal, SIG_IGN) != SIG_ERR && ok;
  return ok;
}

void KeepInterruptsOffThisThread() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : kCleanedSignals) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace platform
