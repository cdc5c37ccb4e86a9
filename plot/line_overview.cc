#include "plot/line_overview.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double kNoLow = std::numeric_limits<double>::infinity();
constexpr double kNoHigh = -std::numeric_limits<double>::infinity();

}  // namespace

// An even number, so that merging leaves every bucket as wide as the others.
LineExtents::LineExtents(size_t buckets) : m_capacity(std::max<size_t>(buckets + buckets % 2, 2)) {}

void LineExtents::Add(const SampleExtent& extent) {
  if (m_lines % m_width == 0) {
    if (m_buckets.size() == m_capacity) {
      // Full: every two buckets become one, twice as wide.
      for (size_t i = 0; i < m_capacity / 2; ++i) {
        const Bucket& a = m_buckets[2 * i];
        const Bucket& b = m_buckets[2 * i + 1];
        m_buckets[i] = {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
      }
      m_buckets.resize(m_capacity / 2);
      m_width *= 2;
    }
    m_buckets.push_back({kNoLow, kNoHigh});
  }
  ++m_lines;
  if (extent.count == 0) return;
  Bucket& last = m_buckets.back();
  last.lo = std::min(last.lo, extent.min);
  last.hi = std::max(last.hi, extent.max);
}

OverviewTrace OverviewOf(const std::vector<const LineExtents*>& parts, size_t columns) {
  OverviewTrace trace;
  for (const LineExtents* part : parts) trace.lines += part->Lines();
  const uint64_t used = std::min<uint64_t>(trace.lines, columns);
  trace.lo.assign(static_cast<size_t>(used), kNoLow);
  trace.hi.assign(static_cast<size_t>(used), kNoHigh);
  if (used == 0) return trace;
  // Line `line`'s column; the product fits: a file has far fewer than
  // 2^64 / columns lines.
  auto columnOf = [&](uint64_t line) { return static_cast<size_t>(line * used / trace.lines); };
  uint64_t first = 0;  // the part's first line in the file
  for (const LineExtents* part : parts) {
    const auto& buckets = part->Buckets();
    for (size_t b = 0; b < buckets.size(); ++b) {
      const uint64_t begin = first + b * part->LinesPerBucket();
      const uint64_t end = std::min(begin + part->LinesPerBucket(), first + part->Lines());
      for (size_t c = columnOf(begin); c <= columnOf(end - 1); ++c) {
        trace.lo[c] = std::min(trace.lo[c], buckets[b].lo);
        trace.hi[c] = std::max(trace.hi[c], buckets[b].hi);
      }
      if (buckets[b].lo <= buckets[b].hi) {
        trace.min = trace.anyValue ? std::min(trace.min, buckets[b].lo) : buckets[b].lo;
        trace.max = trace.anyValue ? std::max(trace.max, buckets[b].hi) : buckets[b].hi;
        trace.anyValue = true;
      }
    }
    first += part->Lines();
  }
  return trace;
}
