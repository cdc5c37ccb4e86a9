// The system-independent half of the interrupt clean-up: the armed files'
// slots, the one lock that owns them, and what an interrupt does with them.
// interrupt_cleanup_posix.cc and interrupt_cleanup_win32.cc only bring the
// interrupt to OnInterrupt and end the process.
#include "platform/interrupt_cleanup.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup_primitives.h"
#include "platform/system_error.h"
#include "platform/temporary_name.h"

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

// While a pause holding the lock holds a thread, the descriptor it wrote
// to: an interrupt that reaches the clean-up meanwhile writes one more byte
// there, so that its test knows the interrupt waits for the lock.
std::atomic<int> s_pausedBeforeArming{-1};

// Set as soon as the watch has an interrupt, before it waits for the lock.
std::atomic<bool> s_interruptTaken{false};

// The front end's last words (SetInterruptHook); under the lock. Made on
// first use and never destroyed, as the lock is.
InterruptHook& Hook() {
  static InterruptHook* const s_hook = new InterruptHook;
  return *s_hook;
}

void OnInterrupt(int code) {
  s_interruptTaken.store(true);
  const int paused = s_pausedBeforeArming.load();
  if (paused >= 0) interrupt_watch::WriteByte(paused);
  // Taken and never let go: no thread arms, makes or renames a file from
  // here on, and the process ends holding it.
  Lock().lock();
  // Before the removals: what the hook writes goes through a temporary of
  // its own, armed among the others, and takes its name first. Whatever it
  // throws is dropped: the process ends as interrupted all the same.
  InterruptHook& hook = Hook();
  if (hook) {
    try {
      hook(interrupt_watch::InterruptedExitStatus(code));
    } catch (...) {
    }
    hook = nullptr;
  }
  for (std::string* path : s_armed) {
    if (path != nullptr) RemoveFile(*path);
  }
  interrupt_watch::EndAsInterrupted(code);
}

constexpr const char* kPauseVariable = "TESSIVAL_TEST_PAUSE_AT_TEMPORARY";
constexpr const char* kAfterArmingVariable = "TESSIVAL_TEST_PAUSE_AFTER_ARMING";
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

// Writes a byte to `write`, then waits for one on `read`, leaving the
// thread's last error as it was.
void Pause(int write, int read) {
  const int saved = LastErrorCode();
  if (interrupt_watch::WriteByte(write)) interrupt_watch::ReadByte(read);
  SetLastErrorCode(saved);
}

// The pause after arming, as TESSIVAL_TEST_PAUSE_AFTER_ARMING asks for it.
struct AfterArming {
  bool wanted = false;
  int write = -1;
  int read = -1;
  std::vector<std::string> outputs;  // the leaf names whose temporaries it waits for
};

const AfterArming& AfterArmingWanted() {
  static const AfterArming s_wanted = [] {
    AfterArming wanted;
    const char* value = std::getenv(kAfterArmingVariable);
    if (value == nullptr) return wanted;
    const std::string_view text = value;
    const size_t second = text.find(',', text.find(',') + 1);
    if (second == std::string_view::npos || !ParsePausePipes(text.substr(0, second), wanted.write, wanted.read)) {
      return wanted;
    }
    for (size_t at = second + 1; at <= text.size();) {
      const size_t end = std::min(text.find('/', at), text.size());
      if (end > at) wanted.outputs.emplace_back(text.substr(at, end - at));
      at = end + 1;
    }
    wanted.wanted = !wanted.outputs.empty();
    return wanted;
  }();
  return s_wanted;
}

// Whether `path` names a temporary of the output `leaf`.
bool IsTemporaryOf(std::string_view path, std::string_view leaf) {
  const size_t slash = path.find_last_of("/\\");
  return IsTemporaryNameOf(slash == std::string_view::npos ? path : path.substr(slash + 1), leaf);
}

// Set, under the lock, once the last of the temporaries waited for is
// armed; the pause is taken by the thread that armed it once it lets go.
bool s_afterArmingDue = false;
thread_local bool t_pauseOnLettingGo = false;
// The thread's holds of the lock, which it may take again while holding it.
thread_local int t_holds = 0;

// Called under the lock as `path` is armed.
void NoteArmedForTests(const std::string& path) {
  const AfterArming& wanted = AfterArmingWanted();
  if (!wanted.wanted || s_afterArmingDue) return;
  const auto armed = [](const std::string& leaf) {
    for (const std::string* slot : s_armed) {
      if (slot != nullptr && IsTemporaryOf(*slot, leaf)) return true;
    }
    return false;
  };
  bool mine = false;
  for (const std::string& leaf : wanted.outputs) {
    if (IsTemporaryOf(path, leaf)) {
      mine = true;
    } else if (!armed(leaf)) {
      return;
    }
  }
  if (!mine) return;
  s_afterArmingDue = true;
  t_pauseOnLettingGo = true;
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  const int saved = LastErrorCode();
  Lock().lock();
  ++t_holds;
  SetLastErrorCode(saved);
}

InterruptsHeld::~InterruptsHeld() {
  const int saved = LastErrorCode();
  --t_holds;
  Lock().unlock();
  SetLastErrorCode(saved);
  if (t_holds == 0 && t_pauseOnLettingGo) {
    t_pauseOnLettingGo = false;
    const AfterArming& wanted = AfterArmingWanted();
    Pause(wanted.write, wanted.read);
  }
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
      NoteArmedForTests(path);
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

void SetInterruptHook(InterruptHook hook) {
  const InterruptsHeld held;
  Hook() = std::move(hook);
}

bool InstallInterruptCleanup() {
  static const bool s_started = [] {
    std::atexit(AwaitTakenInterrupt);
    return interrupt_watch::Start(OnInterrupt);
  }();
  return s_started;
}

namespace {

// The first call for `variable` in the process, when it names two
// descriptors: the pause, held with the lock (an interrupt meanwhile tells
// the test so).
void PauseHoldingTheLock(const char* variable, std::atomic<bool>& paused) {
  if (paused.load(std::memory_order_relaxed)) return;
  const char* pipes = std::getenv(variable);
  int write = -1;
  int read = -1;
  if (pipes == nullptr || !ParsePausePipes(pipes, write, read) || paused.exchange(true)) return;
  s_pausedBeforeArming.store(write);
  Pause(write, read);
  s_pausedBeforeArming.store(-1);
}

}  // namespace

void PauseAtTemporaryForTests() {
  static std::atomic<bool> s_paused{false};
  PauseHoldingTheLock(kPauseVariable, s_paused);
}

void PauseBetweenRenamesForTests() {
  static std::atomic<bool> s_paused{false};
  PauseHoldingTheLock(kBetweenRenamesVariable, s_paused);
}

}  // namespace platform
