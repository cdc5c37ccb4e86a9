#include "plot/org_file_reading.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/job_thread.h"
#include "platform/system_error.h"
#include "plot/file_lines.h"

namespace {

// The lines after the drawn ones are only checked, on several threads when
// there are enough of them: each takes a range of at least this many bytes,
// and at most this many threads run (reading from memory, more gain little).
constexpr uint64_t kBytesPerChecker = 8 << 20;
constexpr unsigned kMaxCheckers = 8;

// What the lines of one range came to.
struct RangeCheck {
  uint64_t lines = 0;
  uint64_t malformed = 0;
  // The first malformed ones (as many as are named): line within the range
  // (from 0) and reason.
  std::vector<std::pair<uint64_t, std::string>> named;
  bool read = true;
  int error = 0;  // when not read
  LineExtents extents{kOverviewBuckets};
};

void CheckRange(const platform::ReadOnlyFile& file, uint64_t origin, uint64_t begin, uint64_t end, RangeCheck& check) {
  uint64_t stoppedAt = 0;
  check.read = ReadLines(
      file, origin, begin, end,
      [&](std::string_view line) {
        SampleExtent extent;
        std::string reason = MalformedReason(line.data(), line.size(), &extent);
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

}  // namespace

bool ReadOrgFile(const platform::ReadOnlyFile& file, const std::string& path, PictureContentReader& reader,
                  IConversionReporter& reporter, const std::function<void()>& drawnLinesRead) {
  uint64_t lineNumber = 0;
  uint64_t malformed = 0;
  auto warn = [&](uint64_t line, const std::string& reason) {
    if (++malformed <= kMalformedLinesNamed) {
      reporter.Warning(path, "line " + std::to_string(line) + ": " + reason + "; skipped");
    }
  };
  // The drawn lines, in order; then the rest, in ranges.
  uint64_t rest = 0;
  const bool read = ReadLines(
      file, 0, 0, file.Size(),
      [&](std::string_view line) {
        ++lineNumber;
        const std::string reason = reader.AddLine(line.data(), line.size());
        if (!reason.empty()) warn(lineNumber, reason);
        return !reader.Full();
      },
      rest);
  if (!read) return false;
  drawnLinesRead();
  const uint64_t left = file.Size() - rest;
  const unsigned checkers = static_cast<unsigned>(std::clamp<uint64_t>(
      left / kBytesPerChecker, 1, std::min(kMaxCheckers, std::max(1u, std::thread::hardware_concurrency()))));
  std::vector<RangeCheck> checks(checkers);
  std::vector<std::unique_ptr<platform::JobThread>> threads;
  for (unsigned i = 0; i < checkers; ++i) {
    const uint64_t begin = rest + left * i / checkers;
    const uint64_t end = rest + left * (i + 1) / checkers;
    RangeCheck& check = checks[i];
    auto job = [&file, rest, begin, end, &check] { CheckRange(file, rest, begin, end, check); };
    // The last range is checked here; so is any whose thread cannot start.
    if (i + 1 < checkers) {
      threads.push_back(std::make_unique<platform::JobThread>());
      if (threads.back()->Post(job)) continue;
    }
    job();
  }
  for (const auto& thread : threads) thread->Wait();
  std::vector<const LineExtents*> extents;
  for (const RangeCheck& check : checks) {
    extents.push_back(&check.extents);
    if (!check.read) {
      platform::SetLastErrorCode(check.error);
      return false;
    }
    for (const auto& [line, reason] : check.named) warn(lineNumber + line + 1, reason);
    // Those not named are counted all the same.
    malformed += check.malformed - check.named.size();
    reader.CountLinesNotDrawn(check.lines - check.malformed, check.malformed);
    lineNumber += check.lines;
  }
  reader.Overview(extents);
  if (malformed > kMalformedLinesNamed) {
    reporter.Warning(path, std::to_string(malformed - kMalformedLinesNamed) + " more malformed lines skipped");
  }
  return true;
}

