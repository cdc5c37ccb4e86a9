// Reading a sample list text back (field 21 of an ORG line, as
// org/sample_text.h writes it): numbers joined with '*', in pieces, so that
// a list of millions of samples needs no room for all of them at once.
// Other programs' lists may hold any decimal number ("-3", "12.5",
// "1e-3"); anything else is not a sample.
#ifndef TESSIVAL_ORG_SAMPLE_LIST_H_
#define TESSIVAL_ORG_SAMPLE_LIST_H_

#include <cstddef>
#include <string_view>

// Why a sample text is not a sample: it is no number at all, or a number
// that no double holds (1e400, and 1e-400, which would read as 0), which a
// warning tells apart.
enum class SampleFault { kNotANumber, kOutOfRange };

// How many sample texts `list` holds: 0 for an empty list, else one more
// than its '*'s.
size_t CountSampleTexts(std::string_view list);

// True when every sample text of `list` is a number as SampleListReader
// reads it, without making the values (for lists that are only checked);
// else false, with `badIndex` the first that is not (from 0) and `fault`
// why.
bool CheckSampleTexts(std::string_view list, size_t& badIndex, SampleFault& fault);

// The least and greatest sample of a list, read as SampleListReader reads
// them but without handing each value out (a line's place in a picture's
// overview of its file). No samples: count 0, min and max left as given.
struct SampleExtent {
  size_t count = 0;
  double min = 0;
  double max = 0;
};

// As CheckSampleTexts, and when every text is a number, `extent` of them.
bool ExtentOfSampleTexts(std::string_view list, SampleExtent& extent, size_t& badIndex, SampleFault& fault);

class SampleListReader {
 public:
  explicit SampleListReader(std::string_view list)
      : m_pos(list.empty() ? nullptr : list.data()), m_end(list.data() + list.size()) {}

  // Reads up to `room` further values into `out`; returns how many. 0 once
  // the list is done, or at the first text that is not a number (Failed()
  // then tells, BadIndex() which sample it is, from 0, and Fault() why).
  size_t Next(double* out, size_t room);
  bool Failed() const { return m_bFailed; }
  size_t BadIndex() const { return m_index; }
  SampleFault Fault() const { return m_fault; }

 private:
  const char* m_pos;
  const char* m_end;
  size_t m_index = 0;  // samples read so far
  bool m_bFailed = false;
  SampleFault m_fault = SampleFault::kNotANumber;  // once failed
};

#endif  // TESSIVAL_ORG_SAMPLE_LIST_H_
