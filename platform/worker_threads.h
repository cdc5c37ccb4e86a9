// Threads that run one function together, each until it returns, and are
// joined on every way out: the ranges of one large input are scanned by
// them while the owner joins what they made.
//
// The owner's `stop` is called first when they are joined, so that threads
// waiting for more work give up and return.
#ifndef TESSIVAL_PLATFORM_WORKER_THREADS_H_
#define TESSIVAL_PLATFORM_WORKER_THREADS_H_

#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class WorkerThreads {
 public:
  explicit WorkerThreads(std::function<void()> stop) : m_stop(std::move(stop)) {}
  ~WorkerThreads() {
    m_stop();
    for (std::thread& t : m_threads) t.join();
  }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts up to `n` threads running `work`; returns how many run. Fewer
  // (none, even) when the system has no more to give: the owner does the
  // rest itself.
  size_t Start(unsigned n, const std::function<void()>& work) {
    try {
      m_threads.reserve(n);
      while (m_threads.size() < n) m_threads.emplace_back(work);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return m_threads.size();
  }

 private:
  std::function<void()> m_stop;
  std::vector<std::thread> m_threads;
};

}  // namespace platform

#endif  // TESSIVAL_PLATFORM_WORKER_THREADS_H_
