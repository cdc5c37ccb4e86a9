/*
 * Reduces a text list of samples to the lowest and highest value in each drawn column, reading the
 * numbers through a small fixed buffer.
 */
#include "plot/sample_trace.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Values read at a time: small enough to stay in the first-level cache.
constexpr size_t kValuesPerRead = 1024;

}  // namespace

// On false, `trace` is left partly filled and only `badIndex` and `fault` count.
bool TraceSampleList(std::string_view list, size_t columns, SampleTrace& trace, size_t& badIndex,
                     SampleFault& fault) {
  const size_t count = CountSampleTexts(list);
  const size_t used = std::min(count, columns);
  trace.sampleCount = count;
  // The infinities give way to the first value that lands in a column.
  trace.lo.assign(used, std::numeric_limits<double>::infinity());
  trace.hi.assign(used, -std::numeric_limits<double>::infinity());
  SampleListReader reader(list);
  double values[kValuesPerRead];
  size_t index = 0;
  for (size_t got; (got = reader.Next(values, kValuesPerRead)) > 0;) {
    for (size_t k = 0; k < got; ++k, ++index) {
      // Ten values in four columns land in 0,0,0,1,1,2,2,2,3,3. With no more values than columns,
      // each gets its own.
      const size_t column = static_cast<size_t>(static_cast<uint64_t>(index) * used / count);
      trace.lo[column] = std::min(trace.lo[column], values[k]);
      trace.hi[column] = std::max(trace.hi[column], values[k]);
    }
  }
  if (reader.Failed()) {
    badIndex = reader.BadIndex();
    fault = reader.Fault();
    return false;
  }
  // An empty list has no element to dereference, so its range is 0 to 0.
  trace.min = used == 0 ? 0 : *std::min_element(trace.lo.begin(), trace.lo.end());
  trace.max = used == 0 ? 0 : *std::max_element(trace.hi.begin(), trace.hi.end());
  return true;
}

bool CheckSampleList(std::string_view list, size_t& badIndex, SampleFault& fault) {
  return CheckSampleTexts(list, badIndex, fault);
}
