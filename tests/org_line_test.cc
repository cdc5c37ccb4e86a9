#include "org/org_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "org/sample_list.h"
#include "org/sample_text.h"
#include "pl1/sentence_line.h"

namespace {

TEST(SampleText, MatchesPrintfOfRawOverHundred) {
  // Every raw value a 16-bit sample can take (so every group of the last
  // four digits), then 24-bit ones sampled densely enough to cross every
  // digit-count boundary.
  for (uint32_t raw = 0; raw <= 16777215; raw = raw < 65536 ? raw + 1 : raw * 3 + 7) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.3f", raw / 100.0);
    std::string text;
    AppendSampleListText(text, &raw, 1);
    ASSERT_EQ(text, expected) << "raw " << raw;
  }
  std::string largest;
  const uint32_t largestRaw = 16777215;
  AppendSampleListText(largest, &largestRaw, 1);
  EXPECT_EQ(largest, "167772.150");
}

TEST(SampleText, JoinsWithStars) {
  const uint32_t raws[] = {1234, 5, 65535};
  std::string text = "x";
  AppendSampleListText(text, raws, 3);
  EXPECT_EQ(text, "x12.340*0.050*655.350");
  AppendSampleListText(text, raws, 0);
  EXPECT_EQ(text, "x12.340*0.050*655.350");
}

// The sample list text as C's printf gives it: "%.3f" of raw / 100.
TEST(SampleListText, MatchesPrintf) {
  std::vector<uint32_t> raws;
  for (uint32_t p = 1; p <= 1000000000u; p *= 10) {
    for (uint32_t raw : {p - 1, p, p + 1, p * 9 + 9}) raws.push_back(raw);
  }
  for (uint32_t raw : {0u, 5u, 50u, 1234u, 99999u, 16777215u, 16777216u, 4294967295u}) raws.push_back(raw);
  // Long lists are written in pieces; the joins between pieces must not
  // lose or double a '*'.
  for (uint32_t raw = 0; raws.size() < 2 * kSamplesPerPiece + 1; ++raw) raws.push_back(raw * 7);
  std::string expected;
  for (size_t i = 0; i < raws.size(); ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", raws[i] / 100.0);
    expected += (i ? "*" : "") + std::string(text);
  }
  std::string out = "kept,";
  AppendSampleListText(out, raws.data(), raws.size());
  EXPECT_EQ(out, "kept," + expected);

  std::string none = "x";
  AppendSampleListText(none, raws.data(), 0);
  EXPECT_EQ(none, "x");
}

TEST(AtoiSaturated, ReadsLikeAtoiAndClampsAtTheLimits) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"17", 17},           {"  \t\n-42xyz", -42}, {"+7", 7},           {"000123", 123},
      {"12a", 12},          {"", 0},               {"abc", 0},          {"-", 0},
      {"+-1", 0},           {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN},
      {"99999999999999999999999999", INT_MAX}, {"-99999999999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(AtoiSaturated(c.text), c.expected) << '"' << c.text << '"';
}

TEST(OrgRecordLine, HasThirtySixFieldsAndCrLf) {
  OrgRecordFields f;
  f.recordNumber = -5;
  f.date = "D";
  f.time = "T";
  f.field8 = "8";
  f.field9 = "9";
  f.field10 = "10";
  f.samples = "S";
  f.field22 = "22";
  std::string line;
  AppendOrgRecordLine(line, f);
  EXPECT_EQ(line, "-5,D,T,,,,,8,9,10,,,,,,,,,,,S#0,22,,,,,,,,,,,,,,\r\n");
  char viaPrintf[128];
  std::snprintf(viaPrintf, sizeof viaPrintf, "%d,%s,%s,,,,,%s,%s,%s,,,,,,,,,,,%s#0,%s,,,,,,,,,,,,,,\r\n", -5, "D",
                "T", "8", "9", "10", "S", "22");
  EXPECT_EQ(line, viaPrintf);
}

// A caller that writes the samples itself puts them where the returned
// tail begins.
TEST(OrgRecordLine, TellsWhereTheSamplesGo) {
  for (const std::string_view field22 : {"", "1.50", "-nan"}) {
    OrgRecordFields f;
    f.field22 = field22;
    std::string line = "before\n";
    const size_t tail = AppendOrgRecordLine(line, f);
    line.insert(line.size() - tail, "1.000*2.000");
    f.samples = "1.000*2.000";
    std::string whole = "before\n";
    AppendOrgRecordLine(whole, f);
    EXPECT_EQ(line, whole) << field22;
  }
}

// The two inputs cut their date and time text differently; only texts
// shorter than a date tell them apart.
TEST(OrgDateTime, SentenceAndHeaderRules) {
  struct Case {
    std::string_view text;
    std::string_view sentenceDate, sentenceTime, headerDate, headerTime;
  } cases[] = {
      {"", "", "", "", ""},
      {"08:30", "", "08:30", "08:30", "08:30"},
      {"08:30:05", "", "08:30:05", "08:30:05", "08:30:05"},
      {"708:30:05", "", "708:30:05", "708:30:05", "08:30:05"},
      {"2018-07-16", "2018-07-16", "18-07-16", "2018-07-16", "18-07-16"},
      {"2018-07-16 08:30:05", "2018-07-16", "08:30:05", "2018-07-16", "08:30:05"},
  };
  for (const Case& c : cases) {
    const OrgDateTime sentence = DateTimeOfSentence(c.text);
    const OrgDateTime header = DateTimeOfHeader(c.text);
    EXPECT_EQ(sentence.date, c.sentenceDate) << c.text;
    EXPECT_EQ(sentence.time, c.sentenceTime) << c.text;
    EXPECT_EQ(header.date, c.headerDate) << c.text;
    EXPECT_EQ(header.time, c.headerTime) << c.text;
  }
}

// A line written here reads back into the same fields; the samples stop at
// field 21's '#'.
TEST(ReadOrgRecordLine, ReadsBackWhatWasWritten) {
  OrgRecordFields written;
  written.recordNumber = -17;
  written.date = "2026-12-01";
  written.time = "08:30:05";
  written.field8 = "L1-ST1";
  written.field9 = "\xB2\xE2\xCA\xD4";  // bytes, not text
  written.field10 = "0.00";
  written.samples = "1.250*0.050";
  written.field22 = "2.2";
  std::string line;
  AppendOrgRecordLine(line, written);
  ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
  OrgLineText read;
  ASSERT_EQ(ReadOrgRecordLine(line.data(), line.size() - 2, read), 36u);
  EXPECT_EQ(read.recordNumber, "-17");
  EXPECT_EQ(read.date, "2026-12-01");
  EXPECT_EQ(read.time, "08:30:05");
  EXPECT_EQ(read.field8, "L1-ST1");
  EXPECT_EQ(read.field9, "\xB2\xE2\xCA\xD4");
  EXPECT_EQ(read.field10, "0.00");
  EXPECT_EQ(read.samples, "1.250*0.050");
  EXPECT_EQ(read.field22, "2.2");
}

TEST(ReadOrgRecordLine, CountsTheFieldsOfOtherLines) {
  const std::string full = "1,d,t,,,,,a,b,c,,,,,,,,,,,5*6,x,,,,,,,,,,,,,,";
  struct Case {
    std::string line;
    size_t fields;
    std::string_view samples;  // when it has 36
  } cases[] = {
      {full, 36, "5*6"},
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,5*6#3#0,x,,,,,,,,,,,,,,", 36, "5*6"},
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,,x,,,,,,,,,,,,,,", 36, ""},
      {full.substr(0, full.size() - 1), 35, ""},
      {full + ",", 37, ""},
      {"", 1, ""},
      {"no commas at all", 1, ""},
  };
  for (const Case& c : cases) {
    OrgLineText read;
    EXPECT_EQ(ReadOrgRecordLine(c.line.data(), c.line.size(), read), c.fields) << c.line;
    if (c.fields == 36) {
      EXPECT_EQ(read.samples, c.samples) << c.line;
    }
  }
}

// The first line of a pulse record file's conversion, as its converter
// writes it, holds a sentence token in field 21; the lines after it, and
// DBT lines, hold samples.
TEST(HoldsSentenceToken, TellsTheFirstLineOfAPulseRecordConversion) {
  std::vector<uint16_t> samples = {1234, 5};
  bool first = true;
  struct Case {
    std::string sentence;  // a pulse record sentence, or an ORG line as it stands
    bool token;
  } cases[] = {
      {"17,2018-07-16 08:30:05,a,b,c,12.5,x1,y1,z1", true},
      {"18,2018-07-16 08:30:06,a,b,c,12.6,x2,y2,z2", false},  // the samples
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,abc#0,abc,,,,,,,,,,,,,,", true},        // any text
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,#0,,,,,,,,,,,,,,,", true},              // an empty t5
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,a#b#0,a#b,,,,,,,,,,,,,,", true},        // a '#' in it
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,1.000#0,1.00,,,,,,,,,,,,,,", false},    // a DBT line of one sample
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,#0,1201.25,,,,,,,,,,,,,,", false},      // and of none
      {"1,d,t,,,,,a,b,c,,,,,,,,,,,12.5,12.5,,,,,,,,,,,,,,", false},       // no "#0"
  };
  for (const Case& c : cases) {
    std::string line = c.sentence;
    if (c.sentence.find(",,,") == std::string::npos) {
      samples = {1234, 5};
      CSentenceTokens tokens;
      ASSERT_TRUE(FormatSentence(line, tokens, c.sentence, samples, first));
      line.resize(line.size() - 2);  // CR LF
    }
    OrgLineText read;
    ASSERT_EQ(ReadOrgRecordLine(line.data(), line.size(), read), 36u) << line;
    EXPECT_EQ(HoldsSentenceToken(read), c.token) << line;
  }
}

TEST(SampleListReader, ReadsNumbersAndStopsAtTheFirstThatIsNot) {
  struct Case {
    std::string list;
    std::vector<double> values;  // those before the first bad one
    bool bad;
    size_t badIndex;
    SampleFault fault = SampleFault::kNotANumber;  // when bad
  } cases[] = {
      {"", {}, false, 0},
      {"12.340*0.050*655.350", {12.34, 0.05, 655.35}, false, 0},
      {"-3*+4*.5*7.*1e3*2.5E-1", {-3, 4, 0.5, 7, 1000, 0.25}, false, 0},
      {"123456789012345678901234.5", {123456789012345678901234.5}, false, 0},
      {"1" + std::string(400, '0'), {}, true, 0, SampleFault::kOutOfRange},
      {"2*-*3", {2}, true, 1},
      {"1**2", {1}, true, 1},
      {"1*2*", {1, 2}, true, 2},
      {"*1", {}, true, 0},
      {"1*x", {1}, true, 1},
      {"1.2.3", {}, true, 0},
      {"1e", {}, true, 0},
      {"1e400", {}, true, 0, SampleFault::kOutOfRange},
      {"2*-1e400", {2}, true, 1, SampleFault::kOutOfRange},
      {"1e-400", {}, true, 0, SampleFault::kOutOfRange},
      {"1*2*-1e-400*3", {1, 2}, true, 2, SampleFault::kOutOfRange},
      {"1.7976931348623157e308*1e-310", {1.7976931348623157e308, 1e-310}, false, 0},
      {"1e400x", {}, true, 0},
      {"inf*nan", {}, true, 0},
      {"0x10", {}, true, 0},
      {"--1", {}, true, 0},
      {"1 ", {}, true, 0},
  };
  for (const Case& c : cases) {
    SampleListReader reader(c.list);
    std::vector<double> got;
    // Two at a time: a list goes on where the last piece ended.
    double piece[2];
    for (size_t n; (n = reader.Next(piece, 2)) > 0;) got.insert(got.end(), piece, piece + n);
    ASSERT_EQ(got.size(), c.values.size()) << c.list;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.values[i]) << c.list;
    EXPECT_EQ(reader.Failed(), c.bad) << c.list;
    if (c.bad) {
      EXPECT_EQ(reader.BadIndex(), c.badIndex) << c.list;
      EXPECT_EQ(reader.Fault(), c.fault) << c.list;
    }
    // Checking without reading gives the same answer.
    size_t badIndex = 99;
    // Not the fault expected, so that one left unset shows.
    SampleFault fault = c.fault == SampleFault::kNotANumber ? SampleFault::kOutOfRange : SampleFault::kNotANumber;
    EXPECT_EQ(CheckSampleTexts(c.list, badIndex, fault), !c.bad) << c.list;
    if (c.bad) {
      EXPECT_EQ(badIndex, c.badIndex) << c.list;
      EXPECT_EQ(fault, c.fault) << c.list;
    }
  }
}

TEST(SampleListReader, CountsTheTextsBetweenStars) {
  EXPECT_EQ(CountSampleTexts(""), 0u);
  EXPECT_EQ(CountSampleTexts("1.1"), 1u);
  EXPECT_EQ(CountSampleTexts("1**x*"), 4u);
}

// The texts this system writes read back as the values they stand for.
TEST(SampleListReader, ReadsBackWrittenSampleTexts) {
  std::vector<uint32_t> raws;
  for (uint32_t raw = 0; raw < 20000; raw += 7) raws.push_back(raw);
  raws.push_back(16777215);
  std::string text;
  AppendSampleListText(text, raws.data(), raws.size());
  std::vector<double> values(raws.size() + 1);
  SampleListReader reader(text);
  ASSERT_EQ(reader.Next(values.data(), values.size()), raws.size());
  EXPECT_FALSE(reader.Failed());
  for (size_t i = 0; i < raws.size(); ++i) EXPECT_DOUBLE_EQ(values[i], raws[i] / 100.0) << raws[i];
}

}  // namespace
