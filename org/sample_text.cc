#include "org/sample_text.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace {

// Raws below this are split in two groups of four digits; the high one is
// the whole part less its last two digits. (Every 24-bit raw is below it.)
constexpr uint32_t kTwoGroupLimit = 100000000;
constexpr uint32_t kGroup = 10000;
// The longest whole part past that: 42949672.
constexpr size_t kMaxWholeDigits = 8;
constexpr size_t kFractionText = 4;  // '.', two digits, '0'
// What the low group gives: two digits, '.', two digits, '0', '*'.
constexpr size_t kLowGroupText = 7;

// For each four-digit group g: the digits of g as the start of a number
// (no leading zeros; none at all for 0), low byte first, with their count
// in byte 4. A sample's high group is small (below 7 for 16-bit raws, 1678
// for 24-bit ones), so the part of this table in use stays in the cache.
struct DigitTable {
  uint64_t high[kGroup];
};

constexpr DigitTable MakeDigitTable() {
  DigitTable t{};
  for (uint32_t g = 0; g < kGroup; ++g) {
    const uint64_t d[4] = {'0' + g / 1000, '0' + g / 100 % 10, '0' + g / 10 % 10, '0' + g % 10};
    const uint32_t length = g >= 1000 ? 4 : g >= 100 ? 3 : g >= 10 ? 2 : g >= 1 ? 1 : 0;
    uint64_t high = uint64_t{length} << 32;
    for (uint32_t k = 0; k < length; ++k) high |= d[4 - length + k] << (8 * k);
    t.high[g] = high;
  }
  return t;
}

// The two digits of each number below 100, low byte first.
struct PairTable {
  uint16_t pair[100];
};

constexpr PairTable MakePairTable() {
  PairTable t{};
  for (uint32_t n = 0; n < 100; ++n) t.pair[n] = static_cast<uint16_t>(('0' + n / 10) | ('0' + n % 10) << 8);
  return t;
}

constexpr PairTable kPairs = MakePairTable();

// The text a group ends a sample with when it is the low group: its first
// two digits, '.', its last two, '0' and the '*' that separates the sample
// from the next. Made from two digit pairs rather than read from a table
// of all groups: samples spread over the groups, and such a table (80 KiB)
// missed the cache on most of them.
uint64_t LowGroupText(uint32_t group) {
  const uint32_t upper = group / 100;
  const uint32_t lower = group - upper * 100;
  return uint64_t{kPairs.pair[upper]} | uint64_t{'.'} << 16 | uint64_t{kPairs.pair[lower]} << 24 |
         uint64_t{'0'} << 40 | uint64_t{'*'} << 48;
}

constexpr DigitTable kDigits = MakeDigitTable();
constexpr int kLengthShift = 32;
// A raw below this has no high group, and its low group starts with a 0
// that is not written (0.050, not 00.050).
constexpr uint32_t kLeadingZeroBelow = 1000;

void Store4(char* p, uint32_t bytes) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  std::memcpy(p, &bytes, sizeof bytes);
}

void Store8(char* p, uint64_t bytes) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  std::memcpy(p, &bytes, sizeof bytes);
}

// Writes the text of `raw` and a '*' at `p` (kSampleTextSlack bytes of room
// past them); returns their end. Two table look-ups rather than a division
// per digit, and lengths by arithmetic rather than by branches on the
// number's size: a list can hold millions of samples. (Raws of nine digits
// or more, which no input's 16- or 24-bit samples reach, take the slow way.)
char* FormatSample(char* p, uint32_t raw) {
  if (raw < kTwoGroupLimit) [[likely]] {
    const uint32_t high = raw / kGroup;
    const uint32_t low = raw - high * kGroup;
    const uint64_t highText = kDigits.high[high];
    Store4(p, static_cast<uint32_t>(highText));
    p += highText >> kLengthShift;
    const uint32_t skip = raw < kLeadingZeroBelow;
    Store8(p, LowGroupText(low) >> (8 * skip));
    return p + kLowGroupText - skip;
  }
  const uint32_t whole = raw / 100;
  p = std::to_chars(p, p + kMaxWholeDigits, whole).ptr;
  // The low group's last two digits and what follows them.
  Store8(p, LowGroupText(raw - whole * 100) >> 16);
  return p + kFractionText + 1;
}

static_assert(kMaxWholeDigits + kFractionText + 1 == kSampleTextRoom, "the longest text and its '*'");
static_assert(8 - (kLowGroupText - 1) <= kSampleTextSlack && 8 - (kFractionText + 1) <= kSampleTextSlack,
              "the word stores' reach past a text's end");

template <class TRaw>
char* FormatAll(char* out, const TRaw* raws, size_t count) {
  // Walked by locals: the stores through `out` could otherwise alias them.
  for (const TRaw* const end = raws + count; raws != end; ++raws) out = FormatSample(out, *raws);
  return out;
}

}  // namespace

char* FormatSampleTexts(char* out, const uint32_t* raws, size_t count) { return FormatAll(out, raws, count); }

char* FormatSampleTexts(char* out, const uint16_t* raws, size_t count) { return FormatAll(out, raws, count); }

namespace {

// A string as the destination of WriteSampleListText: grown by the room
// asked for, cut back to what was used.
class StringSink {
 public:
  explicit StringSink(std::string& text) : m_text(text), m_nUsed(text.size()) {}
  char* Reserve(size_t room) {
    m_text.resize(m_nUsed + room);
    return m_text.data() + m_nUsed;
  }
  void Commit(size_t used) {
    m_nUsed += used;
    m_text.resize(m_nUsed);
  }

 private:
  std::string& m_text;
  size_t m_nUsed;
};

}  // namespace

void AppendSampleListText(std::string& out, const uint32_t* raws, size_t count) {
  StringSink sink(out);
  WriteSampleListText(sink, raws, count);
}

void AppendSampleListText(std::string& out, const uint16_t* raws, size_t count) {
  StringSink sink(out);
  WriteSampleListText(sink, raws, count);
}
