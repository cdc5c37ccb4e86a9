#include "plot/org_file_reading.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/job_thread.h"
#include "platform/system_error.h"
#include "plot/file_lines.h"

namespace {

// The lines that are not drawn are only checked and taken into the
// overview, on several threads when there are enough of them: each takes a
// range of at least this many bytes, and at most this many threads run
// (reading from memory, more gain little).
constexpr uint64_t kBytesPerChecker = 8 << 20;
constexpr unsigned kMaxCheckers = 8;
// Bytes read at a time while line ends are counted.
constexpr size_t kCountChunk = 1 << 20;

// What the lines of one range came to.
struct RangeCheck {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t lines = 0;
  uint64_t malformed = 0;
  // The first malformed ones (as many as are named): line within the range
  // (from 0) and reason.
  std::vector<std::pair<uint64_t, std::string>> named;
  bool read = true;
  int error = 0;  // when not read
  // Counting only: the line ends in the range.
  uint64_t lineEnds = 0;
  LineExtents extents{kOverviewBuckets};
};

void CheckRange(const platform::ReadOnlyFile& file, uint64_t origin, RangeCheck& check) {
  uint64_t stoppedAt = 0;
  check.read = ReadLines(
      file, origin, check.begin, check.end,
      [&](std::string_view line) {
        SampleExtent extent;
        // The file's first line may hold a sentence token, not samples.
        const bool firstOfFile = check.begin == 0 && check.lines == 0;
        std::string reason = MalformedReason(line.data(), line.size(), &extent, firstOfFile);
        check.extents.Add(reason.empty() ? extent : SampleExtent{});
        if (!reason.empty()) {
          if (check.named.size() < kMalformedLinesNamed) check.named.emplace_back(check.lines, std::move(reason));
          ++check.malformed;
        }
        ++check.lines;
        return true;
      },
      stoppedAt);
  if (!check.read) check.error = platform::LastErrorCode();
}

void CountLineEnds(const platform::ReadOnlyFile& file, RangeCheck& check) {
  std::vector<char> buffer(kCountChunk);
  for (uint64_t at = check.begin; at < check.end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kCountChunk, check.end - at));
    if (!file.ReadAt(at, buffer.data(), want)) {
      check.read = false;
      check.error = platform::LastErrorCode();
      return;
    }
    check.lineEnds += static_cast<uint64_t>(std::count(buffer.data(), buffer.data() + want, '\n'));
    at += want;
  }
}

// Runs `job` on each of `checks` (whose ranges split [begin, end)), on
// threads of their own but the last, which runs here (as does any whose
// thread cannot start); returns once all are done.
template <typename Job>
std::vector<RangeCheck> OnRanges(uint64_t begin, uint64_t end, const Job& job) {
  const uint64_t length = end > begin ? end - begin : 0;
  const unsigned count = static_cast<unsigned>(std::clamp<uint64_t>(
      length / kBytesPerChecker, 1, std::min(kMaxCheckers, std::max(1u, std::thread::hardware_concurrency()))));
  std::vector<RangeCheck> checks(count);
  std::vector<std::unique_ptr<platform::JobThread>> threads;
  for (unsigned i = 0; i < count; ++i) {
    RangeCheck& check = checks[i];
    check.begin = begin + length * i / count;
    check.end = begin + length * (i + 1) / count;
    auto run = [&job, &check] { job(check); };
    if (i + 1 < count) {
      threads.push_back(std::make_unique<platform::JobThread>());
      if (threads.back()->Post(run)) continue;
    }
    run();
  }
  for (const auto& thread : threads) thread->Wait();
  return checks;
}

bool AllRead(const std::vector<RangeCheck>& checks) {
  for (const RangeCheck& check : checks) {
    if (!check.read) {
      platform::SetLastErrorCode(check.error);
      return false;
    }
  }
  return true;
}

// Where line `line` (from 1) of `file` starts, the line ends counted on
// several threads; the file's size when it has fewer lines.
bool StartOfLine(const platform::ReadOnlyFile& file, uint64_t line, uint64_t& start) {
  const std::vector<RangeCheck> counts =
      OnRanges(0, file.Size(), [&file](RangeCheck& check) { CountLineEnds(file, check); });
  if (!AllRead(counts)) return false;
  start = file.Size();
  uint64_t before = 0;  // line ends before the range
  for (const RangeCheck& range : counts) {
    if (before + range.lineEnds < line - 1) {
      before += range.lineEnds;
      continue;
    }
    // Line `line` starts after the (line - 1 - before)-th line end here.
    std::vector<char> buffer(kCountChunk);
    uint64_t wanted = line - 1 - before;
    for (uint64_t at = range.begin; at < range.end;) {
      const size_t got = static_cast<size_t>(std::min<uint64_t>(kCountChunk, range.end - at));
      if (!file.ReadAt(at, buffer.data(), got)) return false;
      for (const char* p = buffer.data(); (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(buffer.data() + got - p)))) != nullptr; ++p) {
        if (--wanted == 0) {
          start = at + static_cast<uint64_t>(p - buffer.data()) + 1;
          return true;
        }
      }
      at += got;
    }
    return true;
  }
  return true;
}

}  // namespace

bool ReadOrgFile(const platform::ReadOnlyFile& file, const std::string& path, PictureContentReader& reader,
                 IConversionReporter& reporter, const std::function<void()>& drawnLinesRead) {
  uint64_t lineNumber = 0;
  uint64_t malformed = 0;
  auto warn = [&](uint64_t line, const std::string& reason) {
    if (++malformed <= kMalformedLinesNamed) {
      reporter.Warning(path, ReasonCode::kLineSkipped, "line " + std::to_string(line) + ": " + reason + "; skipped");
    }
  };
  // The checked ranges' lines: counted, their malformed ones named in line
  // order, and their extents kept for the overview.
  auto take = [&](const std::vector<RangeCheck>& checks, std::vector<const LineExtents*>& extents) {
    for (const RangeCheck& check : checks) {
      extents.push_back(&check.extents);
      for (const auto& [line, reason] : check.named) warn(lineNumber + line + 1, reason);
      // Those not named are counted all the same.
      malformed += check.malformed - check.named.size();
      lineNumber += check.lines;
    }
  };
  // A range of lines further on: the lines before it are found and checked
  // on several threads, not read one by one.
  uint64_t drawnFrom = 0;
  std::vector<RangeCheck> before;
  std::vector<const LineExtents*> extentsBefore;
  if (reader.Content().firstLine > 1) {
    if (!StartOfLine(file, reader.Content().firstLine, drawnFrom)) return false;
    before = OnRanges(0, drawnFrom, [&file](RangeCheck& check) { CheckRange(file, 0, check); });
    if (!AllRead(before)) return false;
    take(before, extentsBefore);
    uint64_t beforeMalformed = 0;
    for (const RangeCheck& check : before) beforeMalformed += check.malformed;
    reader.SkipLines(lineNumber, lineNumber - beforeMalformed, beforeMalformed);
  }
  // The drawn lines, in order; then the rest, in ranges.
  uint64_t rest = 0;
  const bool read = ReadLines(
      file, 0, drawnFrom, file.Size(),
      [&](std::string_view line) {
        ++lineNumber;
        const std::string reason = reader.AddLine(line.data(), line.size());
        if (!reason.empty()) warn(lineNumber, reason);
        return !reader.Full();
      },
      rest);
  if (!read) return false;
  drawnLinesRead();
  const std::vector<RangeCheck> after =
      OnRanges(rest, file.Size(), [&file, rest](RangeCheck& check) { CheckRange(file, rest, check); });
  if (!AllRead(after)) return false;
  std::vector<const LineExtents*> extentsAfter;
  const uint64_t drawnLines = lineNumber;
  take(after, extentsAfter);
  uint64_t afterMalformed = 0;
  for (const RangeCheck& check : after) afterMalformed += check.malformed;
  reader.CountLinesNotDrawn(lineNumber - drawnLines - afterMalformed, afterMalformed);
  reader.Overview(extentsBefore, extentsAfter);
  if (malformed > kMalformedLinesNamed) {
    reporter.Warning(path, ReasonCode::kLineSkipped,
                     std::to_string(malformed - kMalformedLinesNamed) + " more malformed lines skipped");
  }
  return true;
}
