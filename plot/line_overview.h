// The overview of a whole file: each line's least and greatest value in
// file order, gathered while the file is read (on several threads, each
// range of lines on its own) and cut down to one column per pixel across.
// A range keeps a bounded number of buckets of lines, doubling the lines a
// bucket holds when it runs out of them, so that a file of millions of
// lines takes no more memory than one of thousands.
#ifndef TESSIVAL_PLOT_LINE_OVERVIEW_H_
#define TESSIVAL_PLOT_LINE_OVERVIEW_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "org/sample_list.h"

// The lines of one range, in order.
class LineExtents {
 public:
  // `buckets`: the most kept before every two are merged into one (at
  // least 2; an odd number is taken as the next even one).
  explicit LineExtents(size_t buckets);

  // The next line: its samples' extent (count 0: a line with no value, a
  // malformed one or one without samples, which still takes its place).
  void Add(const SampleExtent& extent);

  uint64_t Lines() const { return m_lines; }

  struct Bucket {
    double lo;  // +inf and -inf when no line of the bucket has a value
    double hi;
  };
  const std::vector<Bucket>& Buckets() const { return m_buckets; }
  // Lines per bucket (the last one may hold fewer).
  uint64_t LinesPerBucket() const { return m_width; }

 private:
  size_t m_capacity;
  uint64_t m_width = 1;
  uint64_t m_lines = 0;
  std::vector<Bucket> m_buckets;
};

struct OverviewTrace {
  uint64_t lines = 0;  // in the whole file
  // One entry per column (no more columns than lines); +inf and -inf where
  // no line of the column has a value.
  std::vector<double> lo;
  std::vector<double> hi;
  bool anyValue = false;
  double min = 0;  // over every line's values, when there are any
  double max = 0;
};

// The overview of the ranges `parts`, in file order, in at most `columns`
// columns: line i of `lines` goes to column i * columns / lines, and a
// bucket to every column its lines fall in.
OverviewTrace OverviewOf(const std::vector<const LineExtents*>& parts, size_t columns);

#endif  // TESSIVAL_PLOT_LINE_OVERVIEW_H_
