// The frame decoder: payload layouts, length thresholds and the lines of
// header frames.
#include "dbt/dbt_frame_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

using dbt_test::Header;
using dbt_test::HeaderData;
using dbt_test::Payload;
using dbt_test::SampleData;

// Feeds hand-built payloads to DecodeDbtFrame and compares what it leaves in two sample lists and
// two text lines. The lists belong to the caller and carry state from call to call: a sample frame
// appends one raw value to each, and a header frame writes them into field 21 of its lines and
// empties them. Sample frames must therefore be decoded before the header frame that reports them,
// with the same Lists object. The rounding of AppendFixed2 is checked apart from the frames,
// against printf.
struct Lists {
  std::vector<uint32_t> h, l;
};

// Starts empty for each Decode call, so text in it comes from that one frame.
struct Lines {
  std::string h, l;
};

// The size is passed explicitly because payloads hold NUL bytes. `lists` is the caller's and is
// changed in place, which is how a test gathers samples over several calls.
Lines Decode(const std::string& payload, Lists& lists) {
  Lines lines;
  DecodeDbtFrame(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()), lines.h,
                 lines.l, lists.h, lists.l);
  return lines;
}

// Field `n` (from 1) of a line.
std::string Field(const std::string& line, int n) {
  size_t start = 0;
  // For n = 2 in "123,2019-05-03,14:07:09", start moves from 0 to 4. With too few commas, npos + 1
  // wraps to 0 and the search begins again at the line's start, so `n` must not exceed the number
  // of fields.
  for (int i = 1; i < n; ++i) start = line.find(',', start) + 1;
  // Stopping at '\r' as well keeps the line ending out of the last field.
  return line.substr(start, line.find_first_of(",\r", start) - start);
}

// `used` tells whether the decoder should append the payload's two samples or leave both lists
// alone.
struct SampleCase {
  const char* name;
  std::string payload;
  bool used;
};

// A sample payload whose data length field says `d` and which holds `d`
// data bytes (the counts A and B are inside the data when d >= 15).
std::string SamplePayloadOfLength(size_t d, uint32_t a = 0, uint32_t b = 0) {
  std::string data = SampleData(1234, 5678, a, b);
  // Cuts the data when `d` is smaller and pads with a non-zero byte when it is larger. Payload
  // runs afterwards, so the length field agrees with the resized data.
  data.resize(d, '\x07');
  return Payload(data);
}

std::vector<SampleCase> SampleCases() {
  std::string lengthFieldSays11 = SamplePayloadOfLength(15);
  // Byte 3 is the low byte of the length, after the three head bytes. All 15 data bytes stay in
  // place, so only the field's value can cause the refusal.
  lengthFieldSays11[3] = 11;
  // With counts 2 and 1, 24 data bytes are enough and 23 are not: 15 + 3 * (2 + 1) = 24. The type
  // cases swap the first data byte and keep the rest.
  return {
      {"data_11", SamplePayloadOfLength(11), false},
      {"data_12", SamplePayloadOfLength(12), false},
      {"data_13", SamplePayloadOfLength(13), false},
      {"data_14", SamplePayloadOfLength(14), false},
      {"data_15_no_entries", SamplePayloadOfLength(15), true},
      {"entries_2_1_data_24", SamplePayloadOfLength(24, 2, 1), true},
      {"entries_2_1_data_23", SamplePayloadOfLength(23, 2, 1), false},
      {"entries_counted_past_payload", SamplePayloadOfLength(40, 0xFFFF, 0xFFFF), false},
      {"length_field_below_12", lengthFieldSays11, false},
      {"five_bytes", std::string("\x01\x02\x03\x0F\x00", 5), false},
      {"empty", "", false},
      {"type_1", Payload("\x01" + SampleData(1, 2).substr(1)), false},
      {"type_4", Payload("\x04" + HeaderData({}).substr(1)), false},
      {"type_255", Payload("\xFF" + SampleData(1, 2).substr(1)), false},
  };
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class SampleFrameTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleFrameTest, AppendsOnlyWhenWellFormed) {
  const SampleCase& c = GetParam();
  // Seeding each list with a different value shows that a used frame appends rather than replaces,
  // and that a refused one neither clears nor swaps the lists.
  Lists lists{{7}, {8}};
  const Lines lines = Decode(c.payload, lists);
  EXPECT_EQ(lines.h, "");
  EXPECT_EQ(lines.l, "");
  if (c.used) {
    EXPECT_EQ(lists.h, (std::vector<uint32_t>{7, 1234}));
    EXPECT_EQ(lists.l, (std::vector<uint32_t>{8, 5678}));
  } else {
    EXPECT_EQ(lists.h, (std::vector<uint32_t>{7}));
    EXPECT_EQ(lists.l, (std::vector<uint32_t>{8}));
  }
}

// The generator turns each case name into part of a test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Thresholds, SampleFrameTest, ::testing::ValuesIn(SampleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SampleFrame, RawSamplesAreTwentyFourBitLittleEndian) {
  Lists lists;
  // 0x003039 is 12345, printed in hundredths as 123.450. 0xFFFFFF must come out as 16777215, not
  // -1, which shows that the samples are unsigned.
  Decode(Payload(SampleData(0x003039, 0xFFFFFF)), lists);
  const Lines lines = Decode(Payload(HeaderData({})), lists);
  EXPECT_EQ(Field(lines.h, 21), "123.450#0");
  EXPECT_EQ(Field(lines.l, 21), "167772.150#0");
}

TEST(HeaderFrame, LinesCarryTheSamplesInArrivalOrder) {
  Lists lists;
  Decode(Payload(SampleData(1234, 100)), lists);
  Decode(Payload(SampleData(5, 0)), lists);
  Decode(Payload(SampleData(99999, 1)), lists);
  // The first number goes to field 22 of the `h` line and the second to that of the `l` line; the
  // texts are shared by both.
  const Header header{3.5, 7.25, "000123", "2019-05-03 14:07:09", "line7", "gain2"};
  const Lines lines = Decode(Payload(HeaderData(header)), lists);
  EXPECT_EQ(lines.h,
            "123,2019-05-03,14:07:09,,,,,line7,gain2,0.00,,,,,,,,,,,12.340*0.050*999.990#0,3.50,,,,,,,,,,,,,,\r\n");
  EXPECT_EQ(lines.l,
            "123,2019-05-03,14:07:09,,,,,line7,gain2,0.00,,,,,,,,,,,1.000*0.000*0.010#0,7.25,,,,,,,,,,,,,,\r\n");
  // Writing the lines also empties the lists, otherwise these samples would appear again under the
  // next header.
  EXPECT_TRUE(lists.h.empty());
  EXPECT_TRUE(lists.l.empty());

  // With nothing gathered since, the next header frame has "#0" alone.
  const Lines next = Decode(Payload(HeaderData(header)), lists);
  EXPECT_EQ(Field(next.h, 21), "#0");
  EXPECT_EQ(Field(next.l, 21), "#0");
}

TEST(HeaderFrame, ShortPayloadCountsAsZeros) {
  struct Case {
    const char* name;
    // 6 keeps the head (3), the length field (2) and the type byte (1). The length field still
    // states the full size after the cut.
    size_t keep;  // payload bytes kept
    const char* line;
  };
  const Header header{3.5, 7.25, "42", "2019-05-03 14:07:09", "line7", "gain2"};
  const std::string full = Payload(HeaderData(header));
  const Case cases[] = {
      {"type_only", 6, "0,,,,,,,,,0.00,,,,,,,,,,,#0,0.00,,,,,,,,,,,,,,\r\n"},
      // Up to block byte 60: the date and time text is cut after 8 bytes.
      {"cut_in_date", 6 + 60, "42,2019-05-,2019-05-,,,,,,,0.00,,,,,,,,,,,#0,3.50,,,,,,,,,,,,,,\r\n"},
      {"whole", full.size(), "42,2019-05-03,14:07:09,,,,,line7,gain2,0.00,,,,,,,,,,,#0,3.50,,,,,,,,,,,,,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh lists keep field 21 at "#0" alone, as the expected lines have it.
    Lists lists;
    EXPECT_EQ(Decode(full.substr(0, c.keep), lists).h, c.line);
  }
}

TEST(HeaderFrame, LongerPayloadIgnoresBytesPastTheBlock) {
  Lists lists;
  const Header header{1, 2, "9", "", "a", "b"};
  // The added bytes are counted in the length field, and their comma would shift the fields if
  // they leaked into the last text.
  const Lines lines = Decode(Payload(HeaderData(header) + "TRAILING,BYTES"), lists);
  EXPECT_EQ(lines.h, "9,,,,,,,a,b,0.00,,,,,,,,,,,#0,1.00,,,,,,,,,,,,,,\r\n");
}

// Field 2 is the first 10 characters of the date text and field 3 its last 8, so "2019-05-03"
// gives "19-05-03" as its time and a text of up to 8 characters appears whole in both. The number
// is read up to the first character that is no digit and held within the 32-bit signed range.
TEST(HeaderFrame, TextFields) {
  struct Case {
    const char* name;
    Header header;
    std::string number, date, time, first, second;
  };
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";  // fills a text slot without a NUL
  // Fills the date slot without a NUL, so a following "x" makes 31 characters whose last 8 are
  // "nopqrstx". In the last slot only 26 of the 30 fit.
  const std::string thirty = "0123456789abcdefghijklmnopqrst";
  const Case cases[] = {
      {"leading_zeros", {0, 0, "000123", "", "", ""}, "123", "", "", "", ""},
      {"digits_then_letter", {0, 0, "12a", "", "", ""}, "12", "", "", "", ""},
      {"no_number", {0, 0, "", "", "", ""}, "0", "", "", "", ""},
      {"signed_with_space", {0, 0, " \t-17", "", "", ""}, "-17", "", "", "", ""},
      {"plus_sign", {0, 0, "+8", "", "", ""}, "8", "", "", "", ""},
      {"too_large", {0, 0, "99999999999", "", "", ""}, "2147483647", "", "", "", ""},
      {"too_small", {0, 0, "-99999999999", "", "", ""}, "-2147483648", "", "", "", ""},
      {"time_only", {0, 0, "1", "14:07:09", "", ""}, "1", "14:07:09", "14:07:09", "", ""},
      {"date_only", {0, 0, "1", "2019-05-03", "", ""}, "1", "2019-05-03", "19-05-03", "", ""},
      {"short_text", {0, 0, "1", "07:09", "", ""}, "1", "07:09", "07:09", "", ""},
      // A text with no NUL before the next one runs on into it.
      {"number_runs_into_date", {0, 0, "1234567" + twenty.substr(7), "2019-05-03 14:07:09", "", ""},
       "1234567", "2019-05-03", "14:07:09", "", ""},
      {"first_runs_into_second", {0, 0, "1", "", twenty, "tail"}, "1", "", "", twenty + "tail", "tail"},
      {"date_runs_into_first", {0, 0, "1", thirty, "x", ""}, "1", "0123456789", "nopqrstx", "x", ""},
      // The last text ends at the block's end.
      {"second_to_block_end", {0, 0, "1", "", "", thirty}, "1", "", "", "", thirty.substr(0, 26)},
      {"gbk_bytes_unchanged", {0, 0, "1", "", "\xB2\xE2\xCF\xDF", "\xD5\xBE"}, "1", "", "", "\xB2\xE2\xCF\xDF", "\xD5\xBE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lists lists;
    const Lines lines = Decode(Payload(HeaderData(c.header)), lists);
    EXPECT_EQ(Field(lines.h, 1), c.number);
    EXPECT_EQ(Field(lines.h, 2), c.date);
    EXPECT_EQ(Field(lines.h, 3), c.time);
    EXPECT_EQ(Field(lines.h, 8), c.first);
    EXPECT_EQ(Field(lines.h, 9), c.second);
    // Fields 1 to 20 are the same on both lines.
    EXPECT_EQ(lines.h.substr(0, lines.h.find("#0")), lines.l.substr(0, lines.l.find("#0")));
  }
}

// "%.2f" as C's printf writes it (the tests run in the C locale).
std::string Printf2(double v) {
  // The longest text is that of lowest(): a sign, 309 digits and ".00", 313 characters plus the
  // NUL.
  char text[400];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

TEST(Fixed2, MatchesPrintf) {
  // 0.125, 0.375 and 0.625 are exact in binary and lie midway between two hundredths, while 1.005
  // is stored slightly below its decimal value and rounds down to 1.00. Small negatives such as
  // -0.001 must keep their sign as "-0.00".
  const double values[] = {
      0.0, -0.0, 3.5, 7.25, 0.125, 0.375, 0.625, 2.675, 1.005, 1.015, 0.005, 0.015, 0.025, -0.001, -0.005,
      -0.0049999, 99.995, 99.994999, 123456789.995, -1234.5678, 1e15 + 0.125, 9007199254740993.0, 1e22, 1e300,
      -1e300, 1e-300, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::signaling_NaN()};
  for (double v : values) {
    std::string text;
    AppendFixed2(text, v);
    // The Windows C runtime writes every NaN as "nan": glibc's texts, which
    // say the sign, are the ones the ORG files hold on every system.
    if (test::kOnWindows && std::isnan(v)) {
      EXPECT_EQ(text, std::signbit(v) ? "-nan" : "nan") << "for " << std::hexfloat << v;
      continue;
    }
    // The hexadecimal form shows the exact value that failed, where a short decimal could make
    // neighbouring values look alike.
    EXPECT_EQ(text, Printf2(v)) << "for " << std::hexfloat << v;
  }
}

TEST(Fixed2, InTheLine) {
  Lists lists;
  // Negative zero and NaN go through the header bytes here, so the sign of zero must survive both
  // the decoding and the formatting.
  const Lines lines = Decode(Payload(HeaderData({-0.0, std::nan(""), "1", "", "", ""})), lists);
  EXPECT_EQ(Field(lines.h, 22), "-0.00");
  EXPECT_EQ(Field(lines.l, 22), Printf2(std::nan("")));
}

}  // namespace
