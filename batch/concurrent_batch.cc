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
#include "batch/batch_lanes.h"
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
  // Its chain ended before it: not told, as an entry never started.
  bool lost = false;
};

// The samples the entries of a chain carry from one to the next, when the
// chain's files are converted at once: each entry's go on as soon as they
// are known, and the next takes them. Under the batch's mutex.
class ChainHandOver {
 public:
  enum State : uint8_t { kPending, kCarriedOn, kLost };

  ChainHandOver(std::mutex& mutex, std::condition_variable& changed, const bool& stop)
      : m_mutex(mutex), m_changed(changed), m_stop(stop) {}

  // `before[i]`: the entry before `i` in its chain, kNone for a chain's
  // first, which takes `first`'s samples (and hands its last's back there).
  void Lay(std::vector<size_t> before, std::vector<size_t> last, DbtCarryOver* first) {
    m_before = std::move(before);
    m_last = std::move(last);
    m_pFirst = first;
    // Taken now, before any entry runs: the chain's last entry hands its
    // samples back to `first`, and may do so before the first entry takes
    // what came in.
    if (first != nullptr) {
      m_firstH = std::move(first->m_hSamples);
      m_firstL = std::move(first->m_lSamples);
      first->m_hSamples.clear();
      first->m_lSamples.clear();
    }
    m_state.assign(m_before.size(), kPending);
    m_started.assign(m_before.size(), false);
    m_out.resize(m_before.size());
    m_in.resize(m_before.size());
  }

  // Under the mutex.
  void Started(size_t i) { m_started[i] = true; }

  bool TryTake(size_t i, std::vector<uint32_t>& h, std::vector<uint32_t>& l) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return TakeLocked(i, h, l) == kCarriedOn;
  }

  bool Wait(size_t i, std::vector<uint32_t>& h, std::vector<uint32_t>& l) {
    std::unique_lock<std::mutex> lock(m_mutex);
    State state;
    m_changed.wait(lock, [&] { return (state = TakeLocked(i, h, l)) != kPending; });
    return state == kCarriedOn;
  }

  void CarryOn(size_t i, std::vector<uint32_t>& h, std::vector<uint32_t>& l) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state[i] != kPending) return;
    if (m_last[i] == i) {
      if (m_pFirst != nullptr) {
        m_pFirst->m_hSamples = std::move(h);
        m_pFirst->m_lSamples = std::move(l);
      }
    } else {
      m_out[i] = std::make_unique<Samples>(std::move(h), std::move(l));
    }
    m_state[i] = kCarriedOn;
    // Nothing is taken again once it went on.
    m_in[i].reset();
    m_changed.notify_all();
  }

  // After entry `i` ran: what came in goes on when it carried nothing on
  // (it failed, or was not converted); false when nothing came in, and
  // nothing will.
  bool Done(size_t i) {
    std::vector<uint32_t> h;
    std::vector<uint32_t> l;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (m_state[i] != kPending) return m_state[i] == kCarriedOn;
    }
    if (!Wait(i, h, l)) {
      Lose(i);
      return false;
    }
    CarryOn(i, h, l);
    return true;
  }

  // Nothing goes on from `i`: the entries after it in its chain are lost.
  void Lose(size_t i) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state[i] == kPending) m_state[i] = kLost;
    m_changed.notify_all();
  }

 private:
  // What entry `i` takes: kPending while the entry before has not carried
  // on; kLost when it never will. Taken again (an entry that took what came
  // in and then failed hands that on, Done), it is the same again.
  State TakeLocked(size_t i, std::vector<uint32_t>& h, std::vector<uint32_t>& l) {
    if (m_in[i]) {
      h = m_in[i]->first;
      l = m_in[i]->second;
      return kCarriedOn;
    }
    const size_t before = m_before[i];
    if (before == kNone) {
      h = std::move(m_firstH);
      l = std::move(m_firstL);
      m_firstH.clear();
      m_firstL.clear();
    } else {
      if (m_state[before] == kPending) return m_stop && !m_started[before] ? kLost : kPending;
      if (m_state[before] == kLost) return kLost;
      h.clear();
      l.clear();
      if (m_out[before]) {
        h = std::move(m_out[before]->first);
        l = std::move(m_out[before]->second);
        m_out[before].reset();
      }
    }
    m_in[i] = std::make_unique<Samples>(h, l);
    return kCarriedOn;
  }

  std::mutex& m_mutex;
  std::condition_variable& m_changed;
  const bool& m_stop;
  std::vector<size_t> m_before;
  std::vector<size_t> m_last;
  DbtCarryOver* m_pFirst = nullptr;
  // What the batch before left, for the chain's first entry (Lay).
  std::vector<uint32_t> m_firstH;
  std::vector<uint32_t> m_firstL;
  std::vector<State> m_state;
  std::vector<bool> m_started;
  using Samples = std::pair<std::vector<uint32_t>, std::vector<uint32_t>>;
  // By entry: what it carried on, until the next takes it; what it took,
  // until it carries on.
  std::vector<std::unique_ptr<Samples>> m_out;
  std::vector<std::unique_ptr<Samples>> m_in;
};

// One entry's side of its chain's hand-over.
class CarriedLink : public IDbtCarriedIn {
 public:
  CarriedLink(ChainHandOver& chain, size_t entry) : m_chain(chain), m_nEntry(entry) {}
  bool TryTake(std::vector<uint32_t>& h, std::vector<uint32_t>& l) override { return m_chain.TryTake(m_nEntry, h, l); }
  bool Wait(std::vector<uint32_t>& h, std::vector<uint32_t>& l) override {
    if (m_chain.Wait(m_nEntry, h, l)) return true;
    m_bLost = true;
    return false;
  }
  void CarryOn(std::vector<uint32_t>& h, std::vector<uint32_t>& l) override { m_chain.CarryOn(m_nEntry, h, l); }
  bool Lost() const { return m_bLost; }

 private:
  ChainHandOver& m_chain;
  size_t m_nEntry;
  bool m_bLost = false;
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

  // The chains of more than one entry are converted at once, each entry
  // with a state of its own and its samples handed on (ChainHandOver).
  ChainHandOver handOver(mutex, changed, stop);
  std::vector<bool> linked(count, false);
  {
    const std::vector<size_t> chains = m_chains.empty() ? CarryChains(m_inputList, m_options) : m_chains;
    std::vector<size_t> before(count, kNone);
    std::vector<size_t> lastOf(count, kNone);  // by chain: its last entry so far
    for (size_t i = 0; i < count; ++i) {
      const size_t chain = chains[i];
      if (lastOf[chain] != kNone) {
        before[i] = lastOf[chain];
        linked[i] = linked[lastOf[chain]] = true;
      }
      lastOf[chain] = i;
    }
    std::vector<size_t> last(count);
    for (size_t i = 0; i < count; ++i) last[i] = lastOf[chains[i]];
    // By batch, the chain takes what the batch before left, and leaves it
    // what it leaves.
    handOver.Lay(std::move(before), std::move(last),
                 m_options.carryOver == CarryOver::kBatch ? &m_carried.dbt : nullptr);
  }

  const auto tell = [&](size_t i) {
    EntryResult& r = *results[i];
    if (r.lost) return;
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
      handOver.Started(i);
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
        } else if (linked[i]) {
          CarriedLink link(handOver, i);
          CarriedState own;
          own.dbt.m_pCarriedIn = &link;
          result->outcome = Dispatch(*kind, result->row, *result->recorder, entryOptions, own);
          result->lost = link.Lost();
          if (const char* mark = MarkOf(result->outcome)) MarkEntry(result->row, mark);
        } else {
          result->outcome = Dispatch(*kind, result->row, *result->recorder, entryOptions, CarriedFor(i));
          if (const char* mark = MarkOf(result->outcome)) MarkEntry(result->row, mark);
        }
      } catch (const CBatchFileError& e) {
        result->fileError = Reason{e.Code(), e.what()};
      } catch (const std::bad_alloc&) {
        if (result) result->fileError = Reason{ReasonCode::kOutOfMemory, OutOfMemoryError(m_inputList[i]).what()};
      }
      if (linked[i]) {
        // A file error ends the batch here, as it would with one thread:
        // the chain's later files are not converted.
        try {
          if (!result || result->fileError || result->lost) {
            handOver.Lose(i);
          } else if (!handOver.Done(i)) {
            result->lost = true;
          }
        } catch (const std::bad_alloc&) {
          // No room for the samples handed on: as at a file error.
          handOver.Lose(i);
          if (result) result->fileError = Reason{ReasonCode::kOutOfMemory, OutOfMemoryError(m_inputList[i]).what()};
        }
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
