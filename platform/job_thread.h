// A thread of an object's own that does one job at a time while its owner
// goes on: the output text file writes a full buffer on one while the next
// is filled, the pulse record input reads its next view while this one is
// scanned.
//
// At most one job is in flight. The thread is started by the first Post and
// lives as long as the object. A job's exception is kept and raised again
// by the next Wait or Post, on the owner's thread.
#ifndef TESSIVAL_PLATFORM_JOB_THREAD_H_
#define TESSIVAL_PLATFORM_JOB_THREAD_H_

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class JobThread {
 public:
  using Job = std::function<void()>;

  JobThread() = default;
  // Waits for the job in flight; its failure is dropped.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Waits for the job in flight, raising its failure, then starts `job`.
  // False when no thread could be started: nothing was started, and the
  // caller does the job itself.
  bool Post(Job job);
  // Waits until the job in flight is done; raises its failure (once).
  void Wait();
  // Waits as Wait does, forgetting a failure.
  void Drop();
  // Whether a Post has started the thread.
  bool Started() const { return m_thread.joinable(); }

 private:
  void Run();
  void WaitIdle(std::unique_lock<std::mutex>& lock);

  std::mutex m_mutex;
  std::condition_variable m_changed;
  Job m_job;  // the job in flight, or empty
  std::exception_ptr m_failure;
  bool m_bStopping = false;
  std::thread m_thread;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_JOB_THREAD_H_
