#include "dbt/convert_dbt_in_ranges.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "dbt/dbt_frame_decoder.h"
#include "dbt/dbt_frame_scanner.h"
#include "dbt/dbt_scan_pass.h"
#include "org/sample_text.h"
#include "platform/system_error.h"
#include "platform/worker_threads.h"

namespace {

constexpr int32_t kChunk = static_cast<int32_t>(kDbtScanChunk);
// The stream is read a block at a time, behind room for the bytes carried
// from the block before (at most a chunk, by the pass rules).
constexpr size_t kBlock = 256 * 1024;
constexpr size_t kCarryRoom = kDbtScanChunk;
static_assert(kBlock % kDbtScanChunk == 0, "a block is whole chunks");
static_assert(kDbtMaxFrameSize <= kChunk, "carried bytes fit the room before a block");
// Ranges scanned ahead of the one being joined, per thread.
constexpr size_t kSlotsPerThread = 2;

// Where the scan stood after a chunk: the start of the bytes it carried on,
// and how much of the result came before.
struct Mark {
  uint64_t pos;
  size_t samples;
  size_t headers;
};

// A header frame of a result: its line in each channel's text, formatted
// with the samples since the header before it (or since the result began).
struct HeaderAt {
  size_t samples;  // samples of the result before it
  size_t at[2];    // where its line starts in text[channel]
  uint32_t head[2];
  uint32_t tail[2];
};

struct RangeResult {
  std::vector<uint32_t> samples[2];
  std::vector<HeaderAt> headers;
  std::string text[2];
  // marks[j]: after the chunk that ends at the scan's start + (j + 1) chunks.
  std::vector<Mark> marks;

  // Empty, its memory kept for the next range: a range's result is some
  // MiB, and memory new to the process costs as much as the scan.
  void Clear() {
    for (int channel = 0; channel < 2; ++channel) {
      samples[channel].clear();
      text[channel].clear();
    }
    headers.clear();
    marks.clear();
  }

  // The line of header `j` of `channel`, as it was formatted.
  std::string_view LineOf(size_t j, int channel) const {
    const size_t end = j + 1 < headers.size() ? headers[j + 1].at[channel] : text[channel].size();
    return std::string_view(text[channel]).substr(headers[j].at[channel], end - headers[j].at[channel]);
  }
};

// Scans stretches of the stream into results, one thread's.
class StretchScanner {
 public:
  // `firstRead`: the bytes of the first read of a scan (whole chunks, at
  // most a block); the reads after it double up to a block. A scan made
  // again mostly stops after its first chunk, and reading a whole block for
  // it read most of the stream a second time on the joining thread.
  StretchScanner(const DbtStreamRead& read, uint64_t streamEnd, size_t firstRead = kBlock)
      : m_read(read), m_nStreamEnd(streamEnd), m_nFirstRead(firstRead),
        m_buffer(new uint8_t[kCarryRoom + kBlock]) {}

  // Scans the chunks from `from` to `to` with the bytes from `pos` to
  // `from` carried in front of the first, as the one scan would. After each
  // chunk, `stop(end, pos)` may end the scan there. At the stream's end the
  // carried bytes are scanned as the one scan's end scans them. False when
  // a read failed (`errorCode`).
  template <typename Stop>
  bool Scan(uint64_t pos, uint64_t from, uint64_t to, RangeResult& out, Stop stop, int& errorCode) {
    m_pOut = &out;
    uint8_t* const block = m_buffer.get() + kCarryRoom;
    int32_t carried = static_cast<int32_t>(from - pos);
    if (carried > 0 && !m_read(pos, block - carried, static_cast<size_t>(carried))) {
      errorCode = platform::LastErrorCode();
      return false;
    }
    const auto scan = [this](const uint8_t* bytes, int32_t count) {
      const DbtFrameSpan span = LocateDbtFrame(bytes, count);
      if (span.payloadLength != 0) Decode(bytes + span.payloadOffset, span.payloadLength);
      return span.resume;
    };
    size_t wanted = m_nFirstRead;
    for (uint64_t at = from; at < to; wanted = std::min(2 * wanted, kBlock)) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(wanted, to - at));
      if (!m_read(at, block, length)) {
        errorCode = platform::LastErrorCode();
        return false;
      }
      for (size_t c = 0; c < length; c += kDbtScanChunk) {
        carried = ScanDbtPass(block + c - carried, carried + kChunk, scan);
        const uint64_t end = at + c + kDbtScanChunk;
        out.marks.push_back({end - static_cast<uint64_t>(carried), out.samples[0].size(), out.headers.size()});
        if (stop(end, end - static_cast<uint64_t>(carried))) return true;
      }
      std::memmove(block - carried, block + length - carried, static_cast<size_t>(carried));
      at += length;
    }
    if (to == m_nStreamEnd && carried != 0) ScanDbtRest(block - carried, carried, scan);
    return true;
  }

 private:
  void Decode(const uint8_t* payload, int32_t length) {
    RangeResult& out = *m_pOut;
    if (length <= dbt_detail::kTypeAt || payload[dbt_detail::kTypeAt] != kDbtHeaderFrame) {
      DecodeDbtSampleFrame(payload, length, out.samples[0], out.samples[1]);
      return;
    }
    MakeDbtHeaderLines(payload, length, m_lines[0], m_lines[1]);
    HeaderAt header;
    header.samples = out.samples[0].size();
    const size_t since = out.headers.empty() ? 0 : out.headers.back().samples;
    for (int channel = 0; channel < 2; ++channel) {
      const std::string_view line = m_lines[channel].line;
      const size_t headSize = line.size() - m_lines[channel].tail;
      std::string& text = out.text[channel];
      header.at[channel] = text.size();
      header.head[channel] = static_cast<uint32_t>(headSize);
      header.tail[channel] = static_cast<uint32_t>(m_lines[channel].tail);
      text.append(line.substr(0, headSize));
      AppendSampleListText(text, out.samples[channel].data() + since, header.samples - since);
      text.append(line.substr(headSize));
    }
    out.headers.push_back(header);
  }

  const DbtStreamRead& m_read;
  const uint64_t m_nStreamEnd;
  const size_t m_nFirstRead;
  std::unique_ptr<uint8_t[]> m_buffer;
  RangeResult* m_pOut = nullptr;
  DbtLineWithoutSamples m_lines[2];  // kept between frames for their capacity
};

struct Slot {
  int64_t range = -1;  // the range whose result this is, once done
  RangeResult result;
  DbtRangesOutcome::Kind failure = DbtRangesOutcome::kConverted;
  int errorCode = 0;
};

class RangeWork {
 public:
  RangeWork(const DbtStreamRead& read, uint64_t streamEnd, uint64_t rangeSize, int64_t ranges, size_t slots)
      : m_read(read), m_nStreamEnd(streamEnd), m_nRangeSize(rangeSize), m_nRanges(ranges), m_slotFreed(slots),
        m_slots(slots) {}

  // A thread's loop: takes the next range while there is one and its slot
  // is free.
  void Work() {
    std::unique_ptr<StretchScanner> scanner;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      const int64_t r = m_nNext++;
      if (r >= m_nRanges) return;
      const auto slots = static_cast<int64_t>(m_slots.size());
      if (!m_bStopping && r >= m_nJoined + slots) {
        ++m_nWaitingForSlots;
        m_slotFreed[static_cast<size_t>(r % slots)].wait(lock, [&] { return m_bStopping || r < m_nJoined + slots; });
        --m_nWaitingForSlots;
      }
      if (m_bStopping) return;
      // The slot is this thread's until its range is set: the join took
      // what it held before.
      Slot& slot = m_slots[static_cast<size_t>(r % slots)];
      lock.unlock();
      slot.result.Clear();
      slot.failure = DbtRangesOutcome::kConverted;
      try {
        if (!scanner) scanner = std::make_unique<StretchScanner>(m_read, m_nStreamEnd);
        const uint64_t from = static_cast<uint64_t>(r) * m_nRangeSize;
        const uint64_t to = std::min(from + m_nRangeSize, m_nStreamEnd);
        if (!scanner->Scan(from, from, to, slot.result, [](uint64_t, uint64_t) { return false; },
                           slot.errorCode)) {
          slot.failure = DbtRangesOutcome::kUnreadable;
        }
      } catch (const std::bad_alloc&) {
        slot.failure = DbtRangesOutcome::kOutOfMemory;
        slot.result = RangeResult{};
      }
      lock.lock();
      slot.range = r;
      if (r == m_nJoined) m_rangeDone.notify_one();
    }
  }

  // Waits for range `r`'s result and takes it, leaving the slot the
  // memory of `out`'s result before.
  void Take(int64_t r, Slot& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Slot& slot = m_slots[static_cast<size_t>(r) % m_slots.size()];
    m_rangeDone.wait(lock, [&] { return slot.range == r; });
    std::swap(out.result, slot.result);
    out.failure = slot.failure;
    out.errorCode = slot.errorCode;
    out.range = r;
    slot.range = -1;
    ++m_nJoined;
    // Only the thread whose range takes the slot freed is woken, and only
    // when some thread waits: waking them all for each range keeps them
    // switching in and out.
    if (m_nWaitingForSlots > 0) m_slotFreed[static_cast<size_t>(r) % m_slotFreed.size()].notify_all();
  }

  void Stop() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_bStopping = true;
    for (std::condition_variable& freed : m_slotFreed) freed.notify_all();
    m_rangeDone.notify_all();
  }

 private:
  const DbtStreamRead& m_read;
  const uint64_t m_nStreamEnd;
  const uint64_t m_nRangeSize;
  const int64_t m_nRanges;
  std::mutex m_mutex;
  std::condition_variable m_rangeDone;
  // One for each slot, told when the range that takes it next may start.
  std::vector<std::condition_variable> m_slotFreed;
  int64_t m_nWaitingForSlots = 0;
  int64_t m_nNext = 0;
  int64_t m_nJoined = 0;
  bool m_bStopping = false;
  std::vector<Slot> m_slots;
};

// The join's side: the carried samples, the lines written and counted.
class Joiner {
 public:
  Joiner(std::vector<uint32_t>& h, std::vector<uint32_t>& l, IDbtRangeOutput& output, DbtRangesOutcome& outcome)
      : m_carried{&h, &l}, m_output(output), m_outcome(outcome) {}

  // Takes `result` from its mark `from` on (its very start when null).
  // Its text is taken over by the output: the result is not joined again.
  void Apply(RangeResult& result, const Mark* from) {
    const size_t firstSample = from != nullptr ? from->samples : 0;
    const size_t firstHeader = from != nullptr ? from->headers : 0;
    if (firstHeader >= result.headers.size()) {
      for (int channel = 0; channel < 2; ++channel) {
        const std::vector<uint32_t>& samples = result.samples[channel];
        m_carried[channel]->insert(m_carried[channel]->end(), samples.begin() + static_cast<ptrdiff_t>(firstSample),
                                   samples.end());
      }
      return;
    }
    // The first line's samples began before: it is made again with them.
    const HeaderAt& first = result.headers[firstHeader];
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<uint32_t>& samples = result.samples[channel];
      std::vector<uint32_t>& carried = *m_carried[channel];
      carried.insert(carried.end(), samples.begin() + static_cast<ptrdiff_t>(firstSample),
                     samples.begin() + static_cast<ptrdiff_t>(first.samples));
      const std::string_view line = result.LineOf(firstHeader, channel);
      m_output.Line(channel, line.substr(0, first.head[channel]), carried.data(), carried.size(),
                    line.substr(line.size() - first.tail[channel]));
    }
    m_outcome.samples += m_carried[0]->size();
    ++m_outcome.lines;
    const HeaderAt& last = result.headers.back();
    if (firstHeader + 1 < result.headers.size()) {
      for (int channel = 0; channel < 2; ++channel) {
        m_output.TextTakenOver(channel, result.text[channel], result.headers[firstHeader + 1].at[channel]);
      }
      m_outcome.lines += result.headers.size() - firstHeader - 1;
      m_outcome.samples += last.samples - first.samples;
    }
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<uint32_t>& samples = result.samples[channel];
      m_carried[channel]->assign(samples.begin() + static_cast<ptrdiff_t>(last.samples), samples.end());
    }
  }

 private:
  std::vector<uint32_t>* m_carried[2];
  IDbtRangeOutput& m_output;
  DbtRangesOutcome& m_outcome;
};

}  // namespace

DbtRangesOutcome ConvertDbtInRanges(const DbtStreamRead& read, uint64_t streamEnd, uint64_t rangeSize,
                                    unsigned threads, std::vector<uint32_t>& hSamples,
                                    std::vector<uint32_t>& lSamples, IDbtRangeOutput& output,
                                    const std::function<void(uint64_t joined)>& progress) {
  DbtRangesOutcome outcome;
  const auto ranges = static_cast<int64_t>((streamEnd + rangeSize - 1) / rangeSize);
  const unsigned used = static_cast<unsigned>(std::min<int64_t>(threads, std::max<int64_t>(ranges, 1)));
  progress(0);
  RangeWork work(read, streamEnd, rangeSize, ranges, used * kSlotsPerThread);
  platform::WorkerThreads running([&work] { work.Stop(); });
  if (running.Start(used, [&work] { work.Work(); }) == 0) {
    outcome.kind = DbtRangesOutcome::kNoThreads;
    return outcome;
  }
  try {
    Joiner joiner(hSamples, lSamples, output, outcome);
    StretchScanner again(read, streamEnd, kDbtScanChunk);
    // Where the one scan stands at the start of the range being joined.
    uint64_t pos = 0;
    Slot slot;
    RangeResult redone;
    for (int64_t r = 0; r < ranges; ++r) {
      work.Take(r, slot);
      const uint64_t from = static_cast<uint64_t>(r) * rangeSize;
      const uint64_t to = std::min(from + rangeSize, streamEnd);
      if (r > 0) progress(from);
      if (slot.failure != DbtRangesOutcome::kConverted) {
        outcome.kind = slot.failure;
        outcome.errorCode = slot.errorCode;
        return outcome;
      }
      RangeResult& result = slot.result;
      if (pos == from) {
        joiner.Apply(result, nullptr);
        pos = result.marks.back().pos;
        continue;
      }
      // The range's own scan started out of step: its chunks are scanned
      // again from where the one scan stands, until both stand at the same
      // place after a chunk.
      redone.Clear();
      const Mark* met = nullptr;
      const auto meets = [&](uint64_t end, uint64_t at) {
        const Mark& own = result.marks[static_cast<size_t>((end - from) / kDbtScanChunk - 1)];
        if (own.pos != at) return false;
        met = &own;
        return true;
      };
      if (!again.Scan(pos, from, to, redone, meets, outcome.errorCode)) {
        outcome.kind = DbtRangesOutcome::kUnreadable;
        return outcome;
      }
      joiner.Apply(redone, nullptr);
      if (met != nullptr) {
        joiner.Apply(result, met);
        pos = result.marks.back().pos;
      } else {
        pos = redone.marks.back().pos;
      }
    }
  } catch (const std::bad_alloc&) {
    outcome.kind = DbtRangesOutcome::kOutOfMemory;
  }
  return outcome;
}
