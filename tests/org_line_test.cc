#include "pl1/org_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "pl1/sentence_tokens.h"

namespace {

TEST(SampleText, MatchesPrintfOfRawOverHundred) {
  // Every raw value a 24-bit sample can take, sampled densely enough to
  // cross every digit-count boundary.
  for (uint32_t raw = 0; raw <= 16777215; raw = raw < 2000 ? raw + 1 : raw * 3 + 7) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.3f", raw / 100.0);
    std::string text;
    AppendSampleValue(text, raw);
    ASSERT_EQ(text, expected) << "raw " << raw;
  }
  std::string largest;
  AppendSampleValue(largest, 16777215);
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

TEST(SplitSentence, CutsAtCommasLikeRegexSplit) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V tokens;
  } cases[] = {
      {"", V{}},
      {"abc", V{"abc"}},
      {"a,,b", V{"a", "", "b"}},
      {"a,b,", V{"a", "b"}},
      {",a", V{"a"}},
      {",,a,,b,,", V{"a", "", "b", ""}},
      {",,,", V{}},
      {"\xB2\xE2,\xCA\xD4", V{"\xB2\xE2", "\xCA\xD4"}},  // GBK bytes pass unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(SplitSentence(c.text), c.tokens) << '"' << c.text << '"';
}

}  // namespace
