#include "pl1/convert_pl1_in_ranges.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "pl1/sentence_line.h"
#include "pl1/record_range.h"
#include "platform/system_error.h"
#include "platform/worker_threads.h"

namespace {

// Ranges scanned ahead of the one being joined, per thread: the threads
// need not wait for the join, and memory stays bounded.
constexpr int32_t kSlotsPerThread = 2;

std::atomic<Pl1SlotWaitObserver> s_slotWaitObserver{nullptr};

struct Slot {
  int32_t range = -1;  // the range whose result this is, once done
  RecordRangeResult result;
  Pl1RangesOutcome::Kind failure = Pl1RangesOutcome::kConverted;
  int32_t failedRecord = 0;
  int errorCode = 0;
};

class RangeWork {
 public:
  RangeWork(const platform::ReadOnlyFile& file, int32_t count, int32_t recordsPerBlock, uint64_t blockSize,
            int32_t ranges, int32_t slots)
      : m_file(file), m_nCount(count), m_nPerBlock(recordsPerBlock), m_nBlockSize(blockSize), m_nRanges(ranges),
        m_slotFreed(static_cast<size_t>(slots)), m_slots(static_cast<size_t>(slots)) {}

  // A thread's loop: takes the next range while there is one and its slot
  // is free.
  void Work() {
    platform::FileView view;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      const int32_t r = m_nNext++;
      if (r >= m_nRanges) return;
      const int32_t slots = static_cast<int32_t>(m_slots.size());
      if (!m_bStopping && r >= m_nJoined + slots) {
        ++m_nWaitingForSlots;
        if (const Pl1SlotWaitObserver observer = s_slotWaitObserver.load(std::memory_order_relaxed)) observer(r);
        m_slotFreed[static_cast<size_t>(r % slots)].wait(lock, [&] { return m_bStopping || r < m_nJoined + slots; });
        --m_nWaitingForSlots;
      }
      if (m_bStopping) return;
      Slot& slot = m_slots[static_cast<size_t>(r % slots)];
      lock.unlock();
      Slot done;
      Scan(view, r, done);
      lock.lock();
      slot = std::move(done);
      slot.range = r;
      // Only the join waits for a range, and only for the one it takes next.
      if (r == m_nJoined) m_rangeDone.notify_one();
    }
  }

  // Waits for range `r`'s result and takes it.
  void Take(int32_t r, Slot& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot& slot = m_slots[static_cast<size_t>(r) % m_slots.size()];
    m_rangeDone.wait(lock, [&] { return slot.range == r; });
    out = std::move(slot);
    slot = Slot{};
    ++m_nJoined;
    // Only the thread whose range takes the slot freed is woken, and only
    // when some thread waits: waking every waiting thread for each range
    // kept them switching in and out (thousands of times per GiB).
    if (m_nWaitingForSlots > 0) m_slotFreed[static_cast<size_t>(r) % m_slotFreed.size()].notify_all();
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStopping = true;
    for (std::condition_variable& freed : m_slotFreed) freed.notify_all();
    m_rangeDone.notify_all();
  }

 private:
  void Scan(platform::FileView& view, int32_t r, Slot& slot) {
    const int32_t firstBlock = r * kPl1BlocksPerRange;
    const int32_t endRecord =
        static_cast<int32_t>(std::min<int64_t>(int64_t{firstBlock + kPl1BlocksPerRange} * m_nPerBlock, m_nCount));
    RecordRangeScanner scanner(slot.result);
    int32_t at = firstBlock * m_nPerBlock;
    try {
      for (int32_t block = firstBlock; at < endRecord && !m_bStopping.load(); ++block, at += m_nPerBlock) {
        if (!view.Map(m_file, m_nBlockSize * static_cast<uint64_t>(block), static_cast<size_t>(m_nBlockSize))) {
          slot.failure = Pl1RangesOutcome::kUnreadable;
          slot.failedRecord = at;
          slot.errorCode = platform::LastErrorCode();
          return;
        }
        scanner.Scan(reinterpret_cast<const CESPulse*>(view.Data()), std::min(m_nPerBlock, endRecord - at));
      }
      scanner.Finish();
    } catch (const std::bad_alloc&) {
      slot.failure = Pl1RangesOutcome::kOutOfMemory;
      slot.failedRecord = at;
    }
    view.Release();
  }

  const platform::ReadOnlyFile& m_file;
  const int32_t m_nCount;
  const int32_t m_nPerBlock;
  const uint64_t m_nBlockSize;
  const int32_t m_nRanges;
  std::mutex m_mutex;
  std::condition_variable m_rangeDone;  // the range the join takes next is done
  // The join took a range; one for each slot, told when the range that
  // takes that slot next may start.
  std::vector<std::condition_variable> m_slotFreed;
  int32_t m_nWaitingForSlots = 0;
  int32_t m_nNext = 0;    // the next range a thread takes
  int32_t m_nJoined = 0;  // ranges taken by the join
  std::atomic<bool> m_bStopping{false};
  std::vector<Slot> m_slots;
};

}  // namespace

void SetPl1SlotWaitObserverForTests(Pl1SlotWaitObserver observer) { s_slotWaitObserver.store(observer); }

Pl1RangesOutcome ConvertPl1InRanges(IConversionReporter& reporter, const std::string& path,
                                    const platform::ReadOnlyFile& file, int32_t count, int32_t recordsPerBlock,
                                    uint64_t blockSize, unsigned threads, platform::CStdioFile& output) {
  Pl1RangesOutcome outcome;
  const int32_t recordsPerRange = recordsPerBlock * kPl1BlocksPerRange;
  const int32_t ranges = static_cast<int32_t>((int64_t{count} + recordsPerRange - 1) / recordsPerRange);
  const unsigned used = std::min<unsigned>(threads, static_cast<unsigned>(std::max(ranges, 1)));
  reporter.Progress(path, 0, file.Size());
  RangeWork work(file, count, recordsPerBlock, blockSize, ranges,
                 static_cast<int32_t>(used) * kSlotsPerThread);
  platform::WorkerThreads running([&work] { work.Stop(); });
  if (running.Start(used, [&work] { work.Work(); }) == 0) {
    outcome.kind = Pl1RangesOutcome::kNoThreads;
    return outcome;
  }

  std::vector<uint16_t> carried;
  bool firstSentence = true;
  std::string line;
  CSentenceTokens tokens;
  Slot slot;
  for (int32_t r = 0; r < ranges; ++r) {
    work.Take(r, slot);
    const int32_t rangeStart = r * recordsPerRange;
    if (r > 0) reporter.Progress(path, blockSize * static_cast<uint64_t>(r) * kPl1BlocksPerRange, file.Size());
    if (slot.failure != Pl1RangesOutcome::kConverted) {
      outcome.kind = slot.failure;
      outcome.record = slot.failedRecord;
      outcome.errorCode = slot.errorCode;
      return outcome;
    }
    RecordRangeResult& result = slot.result;
    try {
      carried.insert(carried.end(), result.leading.begin(), result.leading.end());
      if (result.hasLine) {
        // The first line carries a token in place of the samples.
        const uint64_t samples = firstSentence ? 0 : carried.size();
        FormatSentence(line, tokens, result.firstSentence, carried, firstSentence);
        output.WriteString(line);
        ++outcome.lines;
        outcome.samples += samples;
        output.WriteString(result.body);
        outcome.lines += result.bodyLines;
        outcome.samples += result.bodySamples;
        carried = std::move(result.trailing);
      }
    } catch (const std::bad_alloc&) {
      outcome.kind = Pl1RangesOutcome::kOutOfMemory;
      outcome.record = rangeStart;
      return outcome;
    }
  }
  return outcome;
}
