// One thread that writes a block of bytes while its owner goes on making
// the next: the output text file's full buffers are handed to it, so that
// the system's copy of them into the page cache no longer waits for the
// text to be made, nor the text for the copy.
//
// At most one block is in flight. The thread is started by the first
// hand-over and lives as long as the object. A failure of the write (an
// exception it raised) is kept and raised again by the next Wait or Post,
// on the owner's thread. The interrupt handlers never run on the thread
// (platform/interrupt_cleanup.h): the owner's thread gets them.
#ifndef TESSIVAL_PLATFORM_WRITE_BEHIND_H_
#define TESSIVAL_PLATFORM_WRITE_BEHIND_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class WriteBehind {
 public:
  using Write = std::function<void(const char* bytes, size_t length)>;

  explicit WriteBehind(Write write) : m_write(std::move(write)) {}
  // Waits for the block in flight; its failure is dropped.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Waits for the block in flight, raising its failure, then hands over
  // `bytes`, which must stay untouched until the next Wait or Post returns.
  // False when no thread could be started: nothing was handed over, and the
  // caller writes the bytes itself.
  bool Post(const char* bytes, size_t length);
  // Waits until the block in flight is written; raises its failure (once).
  void Wait();
  // Waits as Wait does, forgetting a failure.
  void Drop();

 private:
  void Run();
  void WaitIdle(std::unique_lock<std::mutex>& lock);

  Write m_write;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  const char* m_pBytes = nullptr;  // the block in flight, or null
  size_t m_nLength = 0;
  std::exception_ptr m_failure;
  bool m_bStopping = false;
  std::thread m_thread;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_WRITE_BEHIND_H_
