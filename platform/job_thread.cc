/*
 * Hands jobs from the owner to one worker thread through a single slot, m_job, which stays filled
 * until its job has ended; both sides wait on the same mutex and condition variable.
 */
#include "platform/job_thread.h"

#include <system_error>
#include <utility>


namespace platform {

JobThread::~JobThread() {
  if (!m_thread.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    m_bStopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool JobThread::Post(Job job) {
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;  // no thread to be had: the caller writes in its call
    }
  }
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    // Raised before the new job is stored, so that job never runs; the exchange empties m_failure,
    // so the next Post goes ahead.
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    m_job = std::move(job);
  }
  m_changed.notify_all();
  return true;
}

void JobThread::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  WaitIdle(lock);
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void JobThread::Drop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  WaitIdle(lock);
  m_failure = nullptr;
}

void JobThread::WaitIdle(std::unique_lock<std::mutex>& lock) {
  m_changed.wait(lock, [this] { return !m_job; });
}

void JobThread::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_job || m_bStopping; });
    if (!m_job) return;
    // The job runs unlocked: Post replaces m_job only once it is empty.
    lock.unlock();
    std::exception_ptr failure;
    try {
      m_job();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    m_failure = failure;
    // Emptied after m_failure is set, under one lock: whoever finds the slot empty also finds this
    // job's outcome.
    m_job = nullptr;
    m_changed.notify_all();
  }
}

}  // namespace platform
