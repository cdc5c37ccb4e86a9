// Threads of a batch that have nothing to do for now, lent to an entry that
// can use more than its share (a large pulse record file read in ranges):
// late in a batch, when the lanes still running are fewer than the
// threads, a long entry need not leave the rest idle.
//
// The batch tells how many of its threads are idle; an entry borrows up to
// that many, less those lent already, and gives them back when it is done.
// The count is a hint: a thread lent out is not called back when new work
// comes, so for a while a few more threads may run than were asked for.
// What an entry produces never depends on how many it got.
#ifndef TESSIVAL_CORE_SPARE_THREADS_H_
#define TESSIVAL_CORE_SPARE_THREADS_H_

#include <mutex>

class CSpareThreads {
 public:
  // The batch: `idle` of its threads wait with no entry ready to run.
  void SetIdle(unsigned idle) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_nIdle = idle;
  }
  // Takes up to `wanted` of the idle threads not lent already; returns how
  // many were taken.
  unsigned Borrow(unsigned wanted) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const unsigned free = m_nIdle > m_nLent ? m_nIdle - m_nLent : 0;
    const unsigned taken = wanted < free ? wanted : free;
    m_nLent += taken;
    return taken;
  }
  void Return(unsigned count) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_nLent -= count < m_nLent ? count : m_nLent;
  }

 private:
  std::mutex m_mutex;
  unsigned m_nIdle = 0;
  unsigned m_nLent = 0;
};

// Threads borrowed for one entry, given back on every way out.
class CBorrowedThreads {
 public:
  // Nothing is borrowed from a null `spare`.
  CBorrowedThreads(CSpareThreads* spare, unsigned wanted)
      : m_pSpare(spare), m_nCount(spare != nullptr && wanted > 0 ? spare->Borrow(wanted) : 0) {}
  ~CBorrowedThreads() {
    if (m_nCount > 0) m_pSpare->Return(m_nCount);
  }
  CBorrowedThreads(const CBorrowedThreads&) = delete;
  CBorrowedThreads& operator=(const CBorrowedThreads&) = delete;

  unsigned Count() const { return m_nCount; }

 private:
  CSpareThreads* m_pSpare;
  unsigned m_nCount;
};

#endif  // TESSIVAL_CORE_SPARE_THREADS_H_
