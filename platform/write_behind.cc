/*
 * Passes blocks from the owner's thread to a writing thread through one slot, m_pBytes, where null
 * means idle. Post fills the slot, and Run empties it once the write has ended. One mutex guards
 * the slot, the kept failure and the stop flag; one condition variable announces changes both
 * ways.
 */
#include "platform/write_behind.h"

#include <system_error>
#include <utility>

#include "platform/interrupt_cleanup.h"

namespace platform {

WriteBehind::~WriteBehind() {
  if (!m_thread.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    m_bStopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool WriteBehind::Post(const char* bytes, size_t length) {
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
    // The exchange clears the failure, so it is raised once; the new block is then not handed
    // over.
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    m_pBytes = bytes;
    m_nLength = length;
  }
  m_changed.notify_all();
  return true;
}

void WriteBehind::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  WaitIdle(lock);
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void WriteBehind::Drop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  WaitIdle(lock);
  m_failure = nullptr;
}

void WriteBehind::WaitIdle(std::unique_lock<std::mutex>& lock) {
  m_changed.wait(lock, [this] { return m_pBytes == nullptr; });
}

void WriteBehind::Run() {
  KeepInterruptsOffThisThread();
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_pBytes != nullptr || m_bStopping; });
    if (m_pBytes == nullptr) return;
    const char* const bytes = m_pBytes;
    const size_t length = m_nLength;
    lock.unlock();
    std::exception_ptr failure;
    try {
      m_write(bytes, length);
    } catch (...) {
      // An exception leaving the thread's function would end the program.
      failure = std::current_exception();
    }
    lock.lock();
    // Stored before the slot is emptied, under the same lock, so whoever WaitIdle releases sees
    // this block's outcome.
    m_failure = failure;
    m_pBytes = nullptr;
    m_changed.notify_all();
  }
}

}  // namespace platform
