#include "org/org_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "org/sample_text.h"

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

}  // namespace
