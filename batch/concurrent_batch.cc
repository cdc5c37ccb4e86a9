// ConvertAll on several threads.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <queue>
#include <system_error>
#include <thread>

#include "batch/batch_driver.h"
#include "batch/entry_recorder.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// What became of one entry, kept until it is told.
struct EntryResult {
  std::string path;  // the entry as it was before it ran
  bool noKind = false;  // refused: not a waveform file
  std::string row;
  EntryOutcome outcome = EntryOutcome::kUnmarked;
  std::unique_ptr<CEntryRecorder> recorder;
  double seconds = 0;
  std::optional<Reason> fileError;
};

}  // namespace

bool CBatchDriver::ConvertConcurrently(const std::vector<std::optional<Reason>>& refusals,
                                       const std::vector<size_t>& lanes) {
  using Clock = std::chrono::steady_clock;
  const size_t count = m_inputList.size();
  // The entry after each one in its lane.
  std::vector<size_t> nextInLane(count, kNone);
  std::vector<size_t> lastOfLane(count, kNone);
  // Entries whose turn in their lane has come, first in list order first.
  std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
  size_t laneCount = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t lane = lanes[i];
    if (lastOfLane[lane] == kNone) {
      ready.push(i);
      ++laneCount;
    } else {
      nextInLane[lastOfLane[lane]] = i;
    }
    lastOfLane[lane] = i;
  }
  // The threads are shared out: each entry running beside others gets its
  // part of them for its own file (a large pulse record file read in
  // ranges), so that lanes times ranges stay within what was asked for.
  const size_t threadCount = std::min<size_t>(m_options.jobs, laneCount);
  ConversionOptions entryOptions = m_options;
  entryOptions.jobs = std::max<unsigned>(1, m_options.jobs / static_cast<unsigned>(std::max<size_t>(1, threadCount)));
  // Threads waiting with no entry ready are lent to the entries still
  // running (late in a batch, a cabinet's or a large file's conversion).
  CSpareThreads spare;
  entryOptions.spareThreads = &spare;
  size_t started = 1;  // threads of the batch, this one included

  // Everything below, the front end included, is touched under `mutex`
  // only; the list's entries are changed only as they are told.
  std::mutex mutex;
  std::condition_variable changed;
  // Each kept once its entry is done: a list of a million names would
  // otherwise hold as many empty results from the start.
  std::vector<std::unique_ptr<EntryResult>> results(count);
  size_t running = 0;
  size_t finished = 0;
  size_t told = 0;  // entries before this one are all told
  uint64_t bytesRead = 0;
  bool stop = false;
  bool fileError = false;
  // The entry at which memory ran out where it cannot be told as the
  // entry's file error (no room for its result, or while it was told).
  std::optional<size_t> outOfMemoryAt;

  const auto tell = [&](size_t i) {
    EntryResult& r = *results[i];
    m_frontEnd.EntryStarted(i, count, m_inputList[i]);
    if (r.noKind) m_frontEnd.EntryNotAWaveformFile(m_inputList[i], NotAWaveformFileText());
    if (r.recorder) r.recorder->ReplayTo(m_frontEnd);
    m_frontEnd.EntryTimed(i, r.seconds);
    if (r.fileError) {
      m_frontEnd.EntryFileError(i, r.fileError->code, r.fileError->text);
    } else {
      m_inputList[i] = std::move(r.row);
      if (MarkOf(r.outcome) != nullptr) RefreshControls(true, false);
      m_frontEnd.EntryFinished(i, m_inputList[i], r.outcome);
      if (m_frontEnd.StopRequested()) stop = true;
    }
    r.recorder.reset();
  };

  // Under `mutex`: those of the threads not running an entry are idle while
  // no entry is ready.
  const auto tellIdle = [&] { spare.SetIdle(ready.empty() ? static_cast<unsigned>(started - running) : 0); };

  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      tellIdle();
      changed.wait(lock, [&] { return stop || !ready.empty() || running == 0; });
      if (stop || ready.empty()) break;
      const size_t i = ready.top();
      ready.pop();
      ++running;
      tellIdle();
      m_frontEnd.EntryRunning(i);
      lock.unlock();

      // Read without the lock: an entry's text changes only as it is told,
      // once it is done.
      std::unique_ptr<EntryResult> result;
      const Clock::time_point start = Clock::now();
      try {
        result = std::make_unique<EntryResult>();
        result->path = m_inputList[i];
        result->row = result->path;
        result->recorder = std::make_unique<CEntryRecorder>(
            [&](uint64_t bytes, const std::string& path, uint64_t done, uint64_t total) {
              const std::lock_guard<std::mutex> progressLock(mutex);
              bytesRead += bytes;
              // Alone, an entry shows how far it is, as with one job.
              if (running == 1) {
                m_frontEnd.LoneEntryProgress(i, count, path, done, total);
              } else {
                m_frontEnd.BatchProgress(finished, count, running, bytesRead);
              }
            });
        const InputKind* kind = KindOf(result->row);
        if (kind == nullptr) {
          result->noKind = true;
        } else if (refusals[i]) {
          result->recorder->ReportProblem(result->row, refusals[i]->code, refusals[i]->text);
        } else if (UpToDate(i)) {
          result->outcome = EntryOutcome::kUpToDate;
        } else {
          result->outcome = Dispatch(*kind, result->row, *result->recorder, entryOptions, CarriedFor(i));
          if (const char* mark = MarkOf(result->outcome)) MarkEntry(result->row, mark);
        }
      } catch (const CBatchFileError& e) {
        result->fileError = Reason{e.Code(), e.what()};
      } catch (const std::bad_alloc&) {
        if (result) result->fileError = Reason{ReasonCode::kOutOfMemory, OutOfMemoryError(m_inputList[i]).what()};
      }
      if (result) result->seconds = std::chrono::duration<double>(Clock::now() - start).count();

      EntryDone(i);
      lock.lock();
      --running;
      ++finished;
      if (!result || result->fileError) {
        stop = true;
        fileError = true;
        // No result to tell it with: raised once the threads are gone.
        if (!result && !outOfMemoryAt) outOfMemoryAt = i;
      } else if (nextInLane[i] != kNone) {
        ready.push(nextInLane[i]);
      }
      results[i] = std::move(result);
      if (!outOfMemoryAt) {
        size_t telling = i;
        try {
          while (told < count && results[told]) {
            telling = told;
            tell(told++);
          }
          // The one still running shows its own line next.
          if (running != 1) m_frontEnd.BatchProgress(finished, count, running, bytesRead);
        } catch (const std::bad_alloc&) {
          // Nothing more is told or started: the batch ends as at a file
          // error, raised once the threads are gone.
          outOfMemoryAt = telling;
          stop = true;
          fileError = true;
        }
      }
      changed.notify_all();
    }
    changed.notify_all();
  };

  std::vector<std::thread> threads;
  // Room made before any thread starts: a thread not joined would end the
  // process.
  threads.reserve(threadCount);
  for (size_t t = 1; t < threadCount; ++t) {
    try {
      const std::lock_guard<std::mutex> lock(mutex);
      threads.emplace_back(work);
      ++started;
    } catch (const std::system_error&) {
      break;  // the threads there are do the work
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (outOfMemoryAt) {
    const std::unique_ptr<EntryResult>& r = results[*outOfMemoryAt];
    throw OutOfMemoryError(r ? r->path : m_inputList[*outOfMemoryAt]);
  }
  // After a stop, the entries that did run are told, in list order, past
  // those never started.
  for (size_t i = told; i < count; ++i) {
    if (results[i]) tell(i);
  }
  return !fileError;
}
