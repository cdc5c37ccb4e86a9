// A DBT stream scanned in ranges by several threads against the plain
// one-thread reading: the same lines, samples carried out, and failures.
#include "dbt/convert_dbt_in_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_error.h"
#include "tests/dbt_plain_conversion.h"
#include "tests/dbt_test_frames.h"

namespace {

using dbt_test::Frame;
using dbt_test::HeaderFrame;
using dbt_test::SampleFrame;

constexpr size_t kChunk = dbt_test::kPlainChunk;
constexpr size_t kWindow = dbt_test::kPlainWindow;

// The stream the reader delivers for `file`: its windows up to the data
// end, the last one whole, with zeros past the file.
std::string StreamOf(const std::string& file) {
  size_t dataEnd = file.size();
  while (dataEnd > 0 && file[dataEnd - 1] == '\0') --dataEnd;
  size_t windows = 1;
  while (windows * kWindow < dataEnd) ++windows;
  std::string stream = file.substr(0, std::min(file.size(), windows * kWindow));
  stream.resize(windows * kWindow, '\0');
  return stream;
}

class StringOutput : public IDbtRangeOutput {
 public:
  void Text(int channel, std::string_view lines) override { text[channel].append(lines); }
  void Line(int channel, std::string_view head, const uint32_t* samples, size_t count,
            std::string_view tail) override {
    std::string& out = text[channel];
    out.append(head);
    char printed[32];
    for (size_t i = 0; i < count; ++i) {
      std::snprintf(printed, sizeof printed, "%s%.3f", i == 0 ? "" : "*", samples[i] / 100.0);
      out += printed;
    }
    out.append(tail);
  }
  std::string text[2];
};

struct Result {
  DbtRangesOutcome outcome;
  std::string h, l;
  std::vector<uint32_t> hs, ls;
};

// `failAt`: reads reaching this offset fail as for a file cut short.
Result Ranged(const std::string& file, uint64_t rangeSize, unsigned threads, uint64_t failAt = UINT64_MAX) {
  const std::string stream = StreamOf(file);
  Result r;
  r.hs = {42};
  r.ls = {43};
  StringOutput output;
  const DbtStreamRead read = [&stream, failAt](uint64_t offset, uint8_t* destination, size_t length) {
    if (offset + length > failAt) {
      platform::SetLastErrorCode(platform::FileShrankErrorCode());
      return false;
    }
    std::memcpy(destination, stream.data() + offset, length);
    return true;
  };
  uint64_t lastProgress = 0;
  r.outcome = ConvertDbtInRanges(read, stream.size(), rangeSize, threads, r.hs, r.ls, output,
                                 [&lastProgress](uint64_t joined) {
                                   EXPECT_GE(joined, lastProgress);
                                   lastProgress = joined;
                                 });
  r.h = std::move(output.text[0]);
  r.l = std::move(output.text[1]);
  return r;
}

// Checks the ranged conversion of `file` against the plain one, its line
// and sample counts included.
void ExpectSameAsPlain(const std::string& file, uint64_t rangeSize, unsigned threads) {
  std::vector<uint32_t> hs{42}, ls{43};
  dbt_test::PlainConversion plain(hs, ls);
  plain.Run(file);
  const Result r = Ranged(file, rangeSize, threads);
  ASSERT_EQ(r.outcome.kind, DbtRangesOutcome::kConverted);
  EXPECT_TRUE(r.h == plain.h) << "H differs";
  EXPECT_TRUE(r.l == plain.l) << "L differs";
  EXPECT_EQ(r.hs, hs);
  EXPECT_EQ(r.ls, ls);
  size_t lines = 0;
  for (size_t at = plain.h.find('\n'); at != std::string::npos; at = plain.h.find('\n', at + 1)) ++lines;
  EXPECT_EQ(r.outcome.lines, lines);
  size_t samples = 0;  // each line's field 21 holds its samples joined with '*'
  for (size_t start = 0, end; (end = plain.h.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = plain.h.substr(start, end - start);
    size_t field = 0, at = 0;
    for (; field < 20; ++field) at = line.find(',', at) + 1;
    const std::string list = line.substr(at, line.find('#', at) - at);
    if (!list.empty()) samples += 1 + std::count(list.begin(), list.end(), '*');
  }
  EXPECT_EQ(r.outcome.samples, samples);
}

std::string Samples(int count, uint32_t first) {
  std::string s;
  for (int i = 0; i < count; ++i) s += SampleFrame(first + static_cast<uint32_t>(i), 7 * first + static_cast<uint32_t>(i));
  return s;
}

// A frame of `size` bytes whose data carry `inside` at `at` (a frame that a
// scan starting in it finds, but one from before never sees).
std::string FrameHolding(const std::string& inside, size_t at, size_t size) {
  std::string data(size - 12, 'q');
  data[0] = '\0';
  data.replace(at, inside.size(), inside);
  return Frame(data);
}

struct BoundaryCase {
  const char* name;
  std::string file;
  uint64_t rangeSize;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

// Bytes up to `at`, filled with frames and a header frame every so often,
// so that what follows starts exactly at `at`.
std::string FramesUpTo(size_t at, int& record) {
  std::string s;
  while (s.size() + 200 < at) s += (s.size() / 27) % 50 == 49 ? HeaderFrame(++record) : SampleFrame(1, 2);
  s.append(at - s.size(), 'z');
  return s;
}

std::vector<BoundaryCase> BoundaryCases() {
  std::vector<BoundaryCase> cases;
  const size_t b = 2 * kChunk;  // the first range boundary
  int record = 0;
  for (size_t into : {size_t{1}, size_t{5}, size_t{8}, size_t{13}, size_t{26}}) {
    // A sample frame begun `into` bytes before the boundary.
    std::string s = FramesUpTo(b - into, record) + SampleFrame(5, 6) + Samples(3, 100) + HeaderFrame(++record);
    s += Samples(2000, 7) + HeaderFrame(++record) + Samples(5, 9);
    cases.push_back({"frame cut into", s, b});
  }
  {
    // A long frame over the boundary that holds a whole header frame past
    // it, and a false sync: the range after it begins out of step.
    std::string s = FramesUpTo(b - 3000, record) + Samples(2, 300) + HeaderFrame(++record);
    s += FrameHolding("$DE\x09\x00" + HeaderFrame(77) + "$DE" + HeaderFrame(78), 3100, 6000);
    s += Samples(4, 400) + HeaderFrame(++record);
    s += Samples(3000, 11) + HeaderFrame(++record);
    cases.push_back({"frame holding frames", s, b});
  }
  for (const char* piece : {"$", "$D", "$DE", "$DE\x01\x02"}) {
    // A sync cut at the boundary: "$" | "DE" is missed by the one scan
    // (its read ends there), "$D" | "E" is not.
    const std::string frame = HeaderFrame(++record);
    const size_t cut = std::strlen(piece);
    std::string s = FramesUpTo(b - cut, record) + frame + Samples(3, 500) + HeaderFrame(++record) + Samples(1, 1);
    cases.push_back({"sync cut", s, b});
  }
  {
    // Noise full of false syncs across the boundary: bad lengths, bad
    // terminators, bad checksums, syncs one after another.
    std::mt19937 random(3);
    std::string noise;
    while (noise.size() < 3 * kChunk) {
      switch (random() % 5) {
        case 0: noise += "$DE"; break;
        case 1: noise += "$DE\x01\x02\x03" + test::U16(static_cast<uint32_t>(random() % 9000)); break;
        case 2: noise += SampleFrame(1, 1).substr(0, 20) + "$D"; break;
        case 3: { std::string f = HeaderFrame(9); f[f.size() - 3] ^= 1; noise += f; break; }
        default: noise += static_cast<char>(random()); break;
      }
    }
    std::string s = FramesUpTo(b - kChunk, record) + Samples(3, 600) + noise + Samples(4, 700) +
                    HeaderFrame(++record) + Samples(2, 800);
    cases.push_back({"noise with false syncs", s, b});
  }
  {
    // The boundary on a window's end, with a frame over it.
    std::string s = FramesUpTo(kWindow - 10, record);
    s += HeaderFrame(++record) + Samples(100, 900);
    s += HeaderFrame(++record);
    cases.push_back({"window end", s, kWindow});
  }
  {
    // The data end in the last window read, boundaries in its closing
    // zeros; a frame cut short just before the zeros and a whole one held
    // at the very end of the stream.
    std::string s = FramesUpTo(kWindow + 3 * kChunk, record) + HeaderFrame(++record) + Samples(3, 1000);
    s += HeaderFrame(++record).substr(0, 60);
    cases.push_back({"closing zeros", s + std::string(2 * kWindow, '\0'), kChunk});
    // A pass that ends after a frame of half a chunk leaves the rest
    // carried; at the stream's end a whole frame there is still decoded.
    std::string data = dbt_test::SampleData(5, 5);
    data.resize(kChunk / 2 - 12, '\x11');
    std::string atEnd = FramesUpTo(2 * kWindow - kChunk, record) + Frame(data) + HeaderFrame(++record);
    atEnd.resize(2 * kWindow - 1, '\0');
    atEnd += '\x01';  // a final byte that is not zero
    cases.push_back({"frame at the stream's end", atEnd, kChunk});
  }
  return cases;
}

class DbtRangeBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(DbtRangeBoundary, SameLinesAsOneScan) {
  const BoundaryCase& c = GetParam();
  for (unsigned threads : {1u, 2u, 5u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    ExpectSameAsPlain(c.file, c.rangeSize, threads);
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, DbtRangeBoundary, ::testing::ValuesIn(BoundaryCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Streams of every kind of frame, damage and noise, shifted so that the
// range boundaries fall at many places in them, in ranges of a chunk and
// up.
TEST(DbtRanges, ManyOffsetsSameAsOneScan) {
  std::mt19937 random(11);
  std::string base;
  int record = 0;
  while (base.size() < kWindow + 40000) {
    switch (random() % 10) {
      case 0: base += HeaderFrame(++record); break;
      case 1: base += FrameHolding(HeaderFrame(++record), 20 + random() % 100, 300 + random() % 3000); break;
      case 2: base += "$DE" + std::string(random() % 30, 'n'); break;
      case 3: base += "$D"; break;
      case 4: base += std::string(random() % 10000, '\0'); break;
      case 5: { std::string f = SampleFrame(3, 4); f[random() % f.size()] ^= 0x40; base += f; break; }
      default: base += Samples(1 + static_cast<int>(random() % 40), static_cast<uint32_t>(random() % 100000)); break;
    }
  }
  for (size_t shift : {0, 1, 2, 3, 7, 12, 26, 27, 100, 4097, 8191}) {
    for (uint64_t rangeSize : {kChunk, 3 * kChunk}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", range " + std::to_string(rangeSize));
      ExpectSameAsPlain(std::string(shift, 'x') + base, rangeSize, 4);
    }
  }
}

// A line whose samples began several ranges before, and lines that end a
// range on its last frame.
TEST(DbtRanges, SamplesCarriedAcrossRanges) {
  std::string s = Samples(2000, 1) + HeaderFrame(1) + Samples(1200, 5) + HeaderFrame(2);
  ExpectSameAsPlain(s, kChunk, 3);
  ExpectSameAsPlain(Samples(3000, 9), kChunk, 3);  // no header frame at all: all carried out
}

TEST(DbtRanges, ReadFailureFailsTheConversion) {
  const std::string file = Samples(4000, 1) + HeaderFrame(1) + Samples(4000, 1);
  for (uint64_t failAt : {uint64_t{100}, uint64_t{3 * kChunk + 5}, uint64_t{kWindow - 1}}) {
    SCOPED_TRACE("fail at " + std::to_string(failAt));
    const Result r = Ranged(file, kChunk, 3, failAt);
    EXPECT_EQ(r.outcome.kind, DbtRangesOutcome::kUnreadable);
    EXPECT_EQ(r.outcome.errorCode, platform::FileShrankErrorCode());
  }
}

}  // namespace
