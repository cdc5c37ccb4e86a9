#include "org/sample_list.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

constexpr char kSeparator = '*';
// Digits a 64-bit whole number holds for certain; a text with more goes the
// slow, exact way.
constexpr int kFastDigits = 18;
constexpr double kPowersOfTen[kFastDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits, with at most one point, that a number's text begins with.
struct PlainDigits {
  uint64_t whole = 0;
  int digits = 0;
  int fraction = -1;  // digits after the point, once one is seen
};

// Reads PlainDigits from `p` on; returns where they end.
inline const char* ReadPlainDigits(const char* p, const char* end, PlainDigits& read) {
  for (; p != end; ++p) {
    if (IsDigit(*p)) {
      read.whole = read.whole * 10 + static_cast<uint64_t>(*p - '0');
      ++read.digits;
      if (read.fraction >= 0) ++read.fraction;
    } else if (*p == '.' && read.fraction < 0) {
      read.fraction = 0;
    } else {
      break;
    }
  }
  return p;
}

// The value of plain digits that kFastDigits hold.
inline double PlainValue(const PlainDigits& read, bool negative) {
  const double magnitude = static_cast<double>(read.whole) / kPowersOfTen[std::max(read.fraction, 0)];
  return negative ? -magnitude : magnitude;
}

// One number filling all of [begin, end): sign, digits with at most one
// point (a digit somewhere), and an exponent. Else false, with `fault` why.
bool ParseNumber(const char* begin, const char* end, double& value, SampleFault& fault) {
  fault = SampleFault::kNotANumber;
  const char* p = begin;
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  const char* const digitsStart = p;
  PlainDigits plain;
  p = ReadPlainDigits(p, end, plain);
  if (plain.digits == 0) return false;
  if (p == end && plain.digits <= kFastDigits) {
    value = PlainValue(plain, negative);
    return true;
  }
  // Long or with an exponent: the library's exact reading, which must take
  // the whole text.
  if (p != end && *p != 'e' && *p != 'E') return false;
  double magnitude = 0;
  const std::from_chars_result read = std::from_chars(digitsStart, end, magnitude, std::chars_format::general);
  if (read.ptr != end) return false;
  if (read.ec == std::errc::result_out_of_range) fault = SampleFault::kOutOfRange;
  if (read.ec != std::errc()) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

size_t CountSampleTexts(std::string_view list) {
  if (list.empty()) return 0;
  return static_cast<size_t>(std::count(list.begin(), list.end(), kSeparator)) + 1;
}

bool CheckSampleTexts(std::string_view list, size_t& badIndex, SampleFault& fault) {
  const char* p = list.data();
  const char* const end = p + list.size();
  if (p == end) return true;
  for (size_t index = 0;; ++index) {
    const char* const start = p;
    if (*p == '-' || *p == '+') ++p;
    // The plain form, digits with at most one point, is checked here byte
    // by byte; any other text is read as SampleListReader reads it.
    int digits = 0;
    bool point = false;
    for (; p != end; ++p) {
      if (IsDigit(*p)) {
        ++digits;
      } else if (*p == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    const bool plain = (p == end || *p == kSeparator) && digits > 0 && digits <= kFastDigits;
    if (!plain) {
      p = std::find(p, end, kSeparator);
      double value;
      if (!ParseNumber(start, p, value, fault)) {
        badIndex = index;
        return false;
      }
    }
    if (p == end) return true;
    ++p;  // the '*'
    if (p == end) {
      // An empty text after the last '*'.
      badIndex = index + 1;
      fault = SampleFault::kNotANumber;
      return false;
    }
  }
}

bool ExtentOfSampleTexts(std::string_view list, SampleExtent& extent, size_t& badIndex, SampleFault& fault) {
  const char* p = list.data();
  const char* const end = p + list.size();
  extent.count = 0;
  if (p == end) return true;
  double least = 0;
  double greatest = 0;
  for (size_t index = 0;; ++index) {
    const char* const start = p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // The plain form as ParseNumber reads it, in the same loop that finds
    // the text's end; any other text is read by ParseNumber itself.
    PlainDigits plain;
    p = ReadPlainDigits(p, end, plain);
    double value;
    if ((p == end || *p == kSeparator) && plain.digits > 0 && plain.digits <= kFastDigits) {
      value = PlainValue(plain, negative);
    } else {
      p = std::find(p, end, kSeparator);
      if (!ParseNumber(start, p, value, fault)) {
        badIndex = index;
        return false;
      }
    }
    least = index == 0 ? value : std::min(least, value);
    greatest = index == 0 ? value : std::max(greatest, value);
    if (p == end) {
      extent.count = index + 1;
      extent.min = least;
      extent.max = greatest;
      return true;
    }
    ++p;  // the '*'
    if (p == end) {
      badIndex = index + 1;
      fault = SampleFault::kNotANumber;
      return false;
    }
  }
}

size_t SampleListReader::Next(double* out, size_t room) {
  size_t n = 0;
  while (n < room && m_pos != nullptr && !m_bFailed) {
    const char* stop = std::find(m_pos, m_end, kSeparator);
    if (!ParseNumber(m_pos, stop, out[n], m_fault)) {
      m_bFailed = true;
      break;
    }
    ++n;
    ++m_index;
    m_pos = stop == m_end ? nullptr : stop + 1;
  }
  return n;
}
