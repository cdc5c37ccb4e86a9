// A sample list cut down to what a strip can show: at most one column per
// pixel across, each holding the least and the greatest sample that falls
// in it, so that a spike of a single sample among millions stays visible.
#ifndef TESSIVAL_PLOT_SAMPLE_TRACE_H_
#define TESSIVAL_PLOT_SAMPLE_TRACE_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "org/sample_list.h"

struct SampleTrace {
  size_t sampleCount = 0;
  double min = 0;  // over all samples; 0 and 0 without any
  double max = 0;
  // One entry per column: a list of no more samples than columns has one
  // column per sample (lo and hi alike).
  std::vector<double> lo;
  std::vector<double> hi;
};

// Reads the sample list text `list` (field 21 of an ORG line) into `trace`
// with at most `columns` columns; sample i goes to column
// i * columns / count. False, with `badIndex` the sample (from 0) and
// `fault` why, when a sample is not a number or out of range.
bool TraceSampleList(std::string_view list, size_t columns, SampleTrace& trace, size_t& badIndex,
                     SampleFault& fault);

// Only checks that every sample of `list` is a number (for lines that are
// counted but not drawn); the same answer as TraceSampleList.
bool CheckSampleList(std::string_view list, size_t& badIndex, SampleFault& fault);

#endif  // TESSIVAL_PLOT_SAMPLE_TRACE_H_
