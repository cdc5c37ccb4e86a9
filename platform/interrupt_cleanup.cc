// The system-independent half of the interrupt clean-up: the armed files'
// slots, the one lock that owns them, and what an interrupt does with them.
// interrupt_cleanup_posix.cc and interrupt_cleanup_win32.cc only bring the
// interrupt to OnInterrupt and end the process.
#include "platform/interrupt_cleanup.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup_primitives.h"
#include "platform/system_error.h"

namespace platform {

namespace {

// Files armed at once: each thread of a batch has only a few in flight (two DBT
// temporaries, a cabinet member's temporary, the extracted pulse record
// file), and a batch runs at most 1024 threads; the rest is room to spare.
constexpr int kMaxArmed = 4096;
// How long a process that is ending sleeps at a time while the watch, which
// has an interrupt, ends it: any span will do, the watch wakes nobody.
constexpr auto kAwaitingTheWatch = std::chrono::seconds(1);

// Each slot holds a path of its own, or null. Slots change only under the
// lock, which the clean-up keeps to the end.
std::string* s_armed[kMaxArmed];
// Where the next search for a free slot starts: slots are taken and freed
// in about the order of a batch, so the search is short.
int s_nextFree = 0;

// Made on first use and never destroyed: the clean-up ends the process
// holding it, and nothing may tear it down under the clean-up meanwhile.
std::recursive_mutex& Lock() {
  static std::recursive_mutex* const s_lock = new std::recursive_mutex;
  return *s_lock;
}

// Set as soon as the watch has an interrupt, before it waits for the lock.
std::atomic<bool> s_interruptTaken{false};

void OnInterrupt(int code) {
  s_interruptTaken.store(true);
  // Taken and never let go: no thread arms, makes or renames a file from
  // here on, and the process ends holding it.
  Lock().lock();
  for (std::string* path : s_armed) {
    if (path != nullptr) RemoveFile(*path);
  }
  interrupt_watch::EndAsInterrupted(code);
}

constexpr const char* kPauseVariable = "TESSIVAL_TEST_PAUSE_AT_TEMPORARY";
constexpr const char* kBetweenRenamesVariable = "TESSIVAL_TEST_PAUSE_BETWEEN_RENAMES";

// "W,R" as two descriptors; false for anything else.
bool ParsePausePipes(std::string_view text, int& write, int& read) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view w = text.substr(0, comma);
  const std::string_view r = text.substr(comma + 1);
  return std::from_chars(w.data(), w.data() + w.size(), write).ptr == w.data() + w.size() && !w.empty() &&
         std::from_chars(r.data(), r.data() + r.size(), read).ptr == r.data() + r.size() && !r.empty();
}

// The first call for `variable` in the process, when it names two
// descriptors: writes a byte to the first, waits for one on the second.
void PauseOnceIfAsked(const char* variable, std::atomic<bool>& paused) {
  if (paused.load(std::memory_order_relaxed)) return;
  const char* pipes = std::getenv(variable);
  int write = -1;
  int read = -1;
  if (pipes == nullptr || !ParsePausePipes(pipes, write, read) || paused.exchange(true)) return;
  const int saved = LastErrorCode();
  if (interrupt_watch::WriteByte(write)) interrupt_watch::ReadByte(read);
  SetLastErrorCode(saved);
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  const int saved = LastErrorCode();
  Lock().lock();
  SetLastErrorCode(saved);
}

InterruptsHeld::~InterruptsHeld() {
  const int saved = LastErrorCode();
  Lock().unlock();
  SetLastErrorCode(saved);
}

bool RemoveOnInterrupt::Arm(const std::string& path) {
  Disarm();
  std::string* copy = nullptr;
  try {
    copy = new std::string(path);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const InterruptsHeld held;
  for (int n = 0; n < kMaxArmed; ++n) {
    const int i = (s_nextFree + n) % kMaxArmed;
    if (s_armed[i] == nullptr) {
      s_armed[i] = copy;
      s_nextFree = (i + 1) % kMaxArmed;
      m_nSlot = i;
      return true;
    }
  }
  delete copy;
  return false;
}

void RemoveOnInterrupt::Disarm() {
  if (m_nSlot < 0) return;
  std::string* path;
  {
    const InterruptsHeld held;
    path = s_armed[m_nSlot];
    s_armed[m_nSlot] = nullptr;
  }
  m_nSlot = -1;
  delete path;
}

// At the process's normal end: an interrupt taken while a step held the
// lock (the run's last rename, say) still ends the process as interrupted,
// rather than being lost to an end that came first. The watch ends it.
void AwaitTakenInterrupt() {
  if (!s_interruptTaken.load()) return;
  for (;;) std::this_thread::sleep_for(kAwaitingTheWatch);
}

bool InstallInterruptCleanup() {
  static const bool s_started = [] {
    std::atexit(AwaitTakenInterrupt);
    return interrupt_watch::Start(OnInterrupt);
  }();
  return s_started;
}

void PauseAtTemporaryForTests() {
  static std::atomic<bool> s_paused{false};
  PauseOnceIfAsked(kPauseVariable, s_paused);
}

void PauseBetweenRenamesForTests() {
  static std::atomic<bool> s_paused{false};
  PauseOnceIfAsked(kBetweenRenamesVariable, s_paused);
}

}  // namespace platform
