// Pictures of ORG files: what is read from the lines, how long sample lists
// are cut down, and what is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/conversion_reporter.h"
#include "org/org_line.h"
#include "platform/read_only_file.h"
#include "plot/file_lines.h"
#include "plot/label_text.h"
#include "plot/line_overview.h"
#include "plot/org_file_reading.h"
#include "plot/picture_content.h"
#include "plot/picture_layout.h"
#include "plot/picture_render.h"
#include "plot/plot_org_file.h"
#include "plot/sample_trace.h"
#include "plot/svg_canvas.h"
#include "tests/test_support.h"

namespace {

// An ORG line as this system writes it, CR LF included.
std::string OrgLine(int record, const std::string& samples, const std::string& station = "L1-ST1") {
  OrgRecordFields f;
  f.recordNumber = record;
  f.date = "2026-12-01";
  f.time = "08:30:05";
  f.field8 = station;
  f.field9 = "ok";
  f.field10 = "0.00";
  f.samples = samples;
  f.field22 = "2.2";
  std::string line;
  AppendOrgRecordLine(line, f);
  return line;
}

// `count` samples of 0.000, but 100.000 at `spike`.
std::string SpikeSamples(size_t count, size_t spike) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? "*" : "") + std::string(i == spike ? "100.000" : "0.000");
  return text;
}

struct RecordingReporter : IConversionReporter {
  void ShowSystemError(const std::string& path, ReasonCode, const std::string& text) override { problems.push_back(path + ": " + text); }
  void ReportProblem(const std::string& path, ReasonCode, const std::string& message) override {
    problems.push_back(path + ": " + message);
  }
  void Warning(const std::string& path, ReasonCode, const std::string& message) override { warnings.push_back(path + ": " + message); }
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};

PictureContent ContentOf(const std::vector<std::string>& lines, size_t limit = 32) {
  PictureContentReader reader("test.org", limit);
  for (const std::string& line : lines) reader.AddLine(line.data(), line.size() - 2);
  return reader.Content();
}

// Any drawn part of a waveform: its line or its envelope, not the strip's
// background, its range lines or the paper (all far lighter).
bool IsTraceInk(uint32_t rgb) { return (rgb >> 16) < 0xB0; }

TEST(LabelText, ShowsUtf8AsItIsAndOtherBytesAsCodePage936) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"L1-ST1", "L1-ST1"},
      {"测试站", "测试站"},
      {"\xB2\xE2\xCA\xD4", "测试"},                  // code page 936
      {"ok\xB2\xE2", "ok测"},
      {"\xB2", "\xEF\xBF\xBD"},                      // a lead byte cut off
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},            // no character at all
      {"tab\there", "tab\xEF\xBF\xBDhere"},          // a label keeps to its row
      // U+2028 LINE SEPARATOR, U+2029 PARAGRAPH SEPARATOR, U+0085 NEXT LINE
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "頎€"},                    // a UTF-16 surrogate is no UTF-8, but two 936 characters
  };
  for (const Case& c : cases) EXPECT_EQ(LabelText(c.bytes), c.text) << c.bytes;
}

// Only a label that could turn the text after it is isolated: by its
// right-to-left letters or the controls of direction it holds, as FriBidi
// tells on Linux and the table of right-to-left blocks on Windows.
TEST(LabelText, IsolatesOnlyWhatCanTurnTheTextAfterIt) {
  const std::string kIsolateStart = "\xE2\x81\xA8";
  const std::string kIsolateEnd = "\xE2\x81\xA9";
  const struct {
    const char* name;
    std::string text;
    bool isolated;
  } cases[] = {
      {"ASCII", "L1-ST1 ok", false},
      {"Chinese", "测线甲", false},
      {"Arabic-Indic digits", "\xD9\xA1\xD9\xA2", false},
      {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},
      {"Arabic", "st \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", true},
      {"a right-to-left mark", "a\xE2\x80\x8F", true},
      {"an override", "st1\xE2\x80\xAE", true},
      {"an isolate", "st1\xE2\x81\xA7", true},
  };
  for (const auto& c : cases) {
    const std::string out = IsolatedDirection(c.text);
    if (!c.isolated) {
      EXPECT_EQ(out, c.text) << c.name;
      continue;
    }
    EXPECT_EQ(out.substr(0, kIsolateStart.size()), kIsolateStart) << c.name;
    EXPECT_EQ(out.substr(out.size() - kIsolateEnd.size()), kIsolateEnd) << c.name;
  }
}

TEST(SampleTrace, KeepsEachColumnsLeastAndGreatest) {
  SampleTrace trace;
  size_t bad = 0;
  SampleFault fault = SampleFault::kOutOfRange;
  // One sample of ten thousand stands out: its column must keep it.
  ASSERT_TRUE(TraceSampleList(SpikeSamples(10000, 6001), 100, trace, bad, fault));
  EXPECT_EQ(trace.sampleCount, 10000u);
  ASSERT_EQ(trace.hi.size(), 100u);
  ASSERT_EQ(trace.lo.size(), 100u);
  for (size_t c = 0; c < 100; ++c) {
    EXPECT_EQ(trace.hi[c], c == 60 ? 100.0 : 0.0) << c;
    EXPECT_EQ(trace.lo[c], 0.0) << c;
  }
  EXPECT_EQ(trace.min, 0.0);
  EXPECT_EQ(trace.max, 100.0);

  // Fewer samples than columns: one column each.
  ASSERT_TRUE(TraceSampleList("3*-1*2", 100, trace, bad, fault));
  EXPECT_EQ(trace.hi, (std::vector<double>{3, -1, 2}));
  EXPECT_EQ(trace.lo, (std::vector<double>{3, -1, 2}));
  EXPECT_EQ(trace.min, -1.0);
  EXPECT_EQ(trace.max, 3.0);

  ASSERT_TRUE(TraceSampleList("", 100, trace, bad, fault));
  EXPECT_EQ(trace.sampleCount, 0u);
  EXPECT_TRUE(trace.hi.empty());

  EXPECT_FALSE(TraceSampleList("1*2*x*4", 2, trace, bad, fault));
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(fault, SampleFault::kNotANumber);
}

TEST(PictureContent, SkipsMalformedLinesAndCountsThoseLeftOut) {
  const std::string good = OrgLine(1, "1.000*2.000");
  const std::string shortLine = "1,2,3\r\n";
  const std::string badSample = OrgLine(4, "1.000*2.0x0");
  const std::string empty = OrgLine(5, "");
  PictureContentReader reader("t.org", 3);
  std::vector<std::string> reasons;
  for (const std::string* line : {&good, &shortLine, &badSample, &empty, &good, &good, &badSample, &good}) {
    reasons.push_back(reader.AddLine(line->data(), line->size() - 2));
  }
  EXPECT_EQ(reasons, (std::vector<std::string>{"", "3 fields, not 36", "sample 2 is not a number", "", "", "", "sample 2 is not a number", ""}));
  const PictureContent& content = reader.Content();
  // The line without samples is a strip of its own, labelled.
  ASSERT_EQ(content.strips.size(), 3u);
  EXPECT_EQ(content.strips[1].recordNumber, "5");
  EXPECT_EQ(content.strips[1].dateTime, "2026-12-01 08:30:05");
  EXPECT_EQ(content.strips[1].fields, "L1-ST1   ok   0.00");
  EXPECT_EQ(content.strips[1].trace.sampleCount, 0u);
  EXPECT_EQ(content.leftOut, 2u);
  EXPECT_EQ(content.skipped, 3u);
  // What the picture says of them.
  const HeadingText heading = HeadingTextOf(content);
  EXPECT_EQ(heading.counts, "3 lines drawn, 2 more left out (at most 3 are drawn: --lines)");
  EXPECT_EQ(heading.skipped, "; 3 malformed lines skipped");
  const HeadingText plain = HeadingTextOf(ContentOf({good}));
  EXPECT_EQ(plain.counts, "1 line drawn");
  EXPECT_EQ(plain.skipped, "");
}

// A sample too great or too small for a double is a number all the same:
// the warning says it is out of range, for the lines drawn and for those
// only checked alike.
TEST(PictureContent, TellsSamplesOutOfRangeFromThoseThatAreNoNumbers) {
  struct Case {
    std::string samples;
    std::string reason;
  } cases[] = {
      {"1e400", "sample 1 is out of range"},
      {"1*-1e400", "sample 2 is out of range"},
      {"1*2*1e-400", "sample 3 is out of range"},
      {"1.8e308", "sample 1 is out of range"},
      {"1" + std::string(400, '0'), "sample 1 is out of range"},
      {"1*1e4x", "sample 2 is not a number"},
      {"1e400x", "sample 1 is not a number"},
      {"1e", "sample 1 is not a number"},
      // The greatest double and one below the least normal one are read.
      {"1.7976931348623157e308*-1e-310", ""},
  };
  for (const Case& c : cases) {
    const std::string line = OrgLine(1, c.samples);
    PictureContentReader reader("t.org", 1);
    EXPECT_EQ(reader.AddLine(line.data(), line.size() - 2), c.reason) << c.samples;
    EXPECT_EQ(MalformedReason(line.data(), line.size() - 2), c.reason) << c.samples;
  }
}

// A field of megabytes (a 20 MB one took seconds and gigabytes to lay out,
// a 40 MB one more memory than GLib could allocate) is cut before it is
// laid out, to as many characters as a label can show, on a character's
// boundary and with an ellipsis; one that fits is kept whole.
TEST(PictureContent, CutsLongLabelsBeforeTheyAreLaidOut) {
  // An ORG line of 36 fields, empty but for those given (numbered from 1).
  auto lineOf = [](const std::vector<std::pair<int, std::string>>& given) {
    std::vector<std::string> fields(36);
    for (const auto& [number, text] : given) fields[number - 1] = text;
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    return line;
  };
  auto repeated = [](const std::string& unit, size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
  };
  const std::string kEllipsis = "\xE2\x80\xA6";
  const size_t kMany = 3 << 20;
  const struct Case {
    const char* name;
    int field;
    std::string unit;   // the field is this, `times` times
    size_t times;
    std::string shown;  // the unit as UTF-8: the label is as many as fit...
    size_t unitCharacters;
    std::string tail;   // ...then what fits of one more
    bool cut;
  } cases[] = {
      {"ASCII", 8, "x", kMany, "x", 1, "", true},
      {"UTF-8", 8, "测", kMany / 3, "测", 1, "", true},
      {"code page 936", 8, "\xB2\xE2", kMany / 2, "测", 1, "", true},
      {"UTF-8 cut inside a unit", 9, "ab测", kMany / 5, "ab测", 3, "ab", true},
      {"code page 936 cut inside a unit", 10, "ab\xB2\xE2", kMany / 4, "ab测", 3, "ab", true},
      {"a control character", 8, "\t", kMany, "\xEF\xBF\xBD", 1, "", true},
      {"record number", 1, "7", kMany, "7", 1, "", true},
      {"date", 2, "2", kMany, "2", 1, "", true},
      {"time", 3, "测", kMany / 3, "测", 1, "", true},
      {"just fits", 8, "测", kLabelCharacters, "测", 1, "", false},
      {"one too many", 8, "测", kLabelCharacters + 1, "测", 1, "", true},
  };
  for (const Case& c : cases) {
    const std::string line = lineOf({{1, "1"}, {c.field, repeated(c.unit, c.times)}, {21, "1.000#0"}, {22, "2"}});
    PictureContentReader reader("t.org", 1);
    // Not the first line, whose field 21 could be a sentence token.
    reader.AddLine("", 0);
    ASSERT_EQ(reader.AddLine(line.data(), line.size()), "") << c.name;
    ASSERT_EQ(reader.Content().strips.size(), 1u) << c.name;
    const PictureStrip& strip = reader.Content().strips[0];
    const std::string& label = c.field == 1 ? strip.recordNumber : c.field <= 3 ? strip.dateTime : strip.fields;
    const std::string expected =
        repeated(c.shown, kLabelCharacters / c.unitCharacters) + c.tail + (c.cut ? kEllipsis : "");
    // Not EXPECT_EQ: a label not cut runs to megabytes.
    EXPECT_TRUE(label == expected) << c.name << ": " << label.size() << " bytes, " << label.substr(0, 20) << "..."
                                   << label.substr(label.size() - std::min<size_t>(label.size(), 20));
  }

  // The sentence token the first line of a pulse record conversion holds.
  const std::string token = repeated("1", kMany);
  const std::string first = lineOf({{1, "1"}, {21, token + "#0"}, {22, token}});
  PictureContentReader reader("t.org", 1);
  ASSERT_EQ(reader.AddLine(first.data(), first.size()), "");
  ASSERT_TRUE(reader.Content().strips[0].holdsSentenceToken);
  EXPECT_TRUE(reader.Content().strips[0].sentenceToken == repeated("1", kLabelCharacters) + kEllipsis)
      << reader.Content().strips[0].sentenceToken.size() << " bytes";
}

// The first line of a pulse record file's conversion holds a sentence token
// where the samples go: drawn as that text, whatever it is; on any later
// line the same field is a sample list.
TEST(PictureContent, TheFirstLineOfAPulseRecordConversionShowsItsSentenceToken) {
  auto firstLine = [](const std::string& token) {
    return "1,2026-12-01,00:00:01,,,,,st1,ch1,ok,,,,,,,,,,," + token + "#0," + token + ",,,,,,,,,,,,,,\r\n";
  };
  for (const std::string token : {"abc", "1.1", "测试", ""}) {
    PictureContentReader reader("a.org", 32);
    const std::string line = firstLine(token);
    EXPECT_EQ(reader.AddLine(line.data(), line.size() - 2), "") << token;
    const std::string again = reader.AddLine(line.data(), line.size() - 2);
    const PictureContent& content = reader.Content();
    ASSERT_FALSE(content.strips.empty());
    EXPECT_TRUE(content.strips[0].holdsSentenceToken) << token;
    EXPECT_EQ(content.strips[0].sentenceToken, token);
    EXPECT_EQ(content.strips[0].trace.sampleCount, 0u);
    if (token == "abc" || token == "测试") {
      EXPECT_EQ(again, "sample 1 is not a number");
      EXPECT_EQ(content.strips.size(), 1u);
    } else {
      EXPECT_EQ(again, "");
      ASSERT_EQ(content.strips.size(), 2u);
      EXPECT_FALSE(content.strips[1].holdsSentenceToken);
      EXPECT_EQ(content.strips[1].trace.sampleCount, token.empty() ? 0u : 1u);
    }
  }
}

// A golden check of one drawn strip: a spike of a single sample among ten
// thousand, drawn 848 pixels wide, reaches the top of its strip at its place
// and nowhere else.
TEST(PictureRender, DecimatedStripKeepsASingleSampleSpike) {
  const RasterPicture raster = RenderRaster(ContentOf({OrgLine(1, SpikeSamples(10000, 6000))}));
  ASSERT_EQ(raster.width, 1200);
  // The strip spans rows 140 to 197 and columns 276 to 1123; its waveform
  // keeps 5 pixels free above and below. Sample 6000 falls at x 784, a
  // column of its own: the bars beside it reach up only to its foot.
  ASSERT_EQ(StripTop(0), 140);
  ASSERT_EQ(kTraceLeft, 276);
  ASSERT_EQ(kTraceWidth, 848);
  auto inkIn = [&](int x0, int x1, int y0, int y1) {
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) count += IsTraceInk(raster.At(x, y)) ? 1 : 0;
    }
    return count;
  };
  const int top = StripTop(0);
  EXPECT_GT(inkIn(781, 787, top + 5, top + 10), 0) << "the spike's top";
  EXPECT_GT(inkIn(781, 787, top + 26, top + 36), 0) << "the spike's flanks";
  EXPECT_EQ(inkIn(280, 783, top + 5, top + 41), 0) << "nothing else is high";
  EXPECT_EQ(inkIn(785, 1120, top + 5, top + 41), 0) << "nothing else is high";
  EXPECT_GT(inkIn(400, 400, top + 50, top + 54), 0) << "the zero line";
}

// The waveform's own blue, alone or blended into the paper or the strip;
// the texts, range and grid lines are grey.
bool IsTraceBlue(uint32_t rgb) { return (rgb & 0xFF) > (rgb >> 16) + 0x40; }

// Whatever the values, a waveform stays inside its strip, between the rows
// its greatest and least values stand at (±1e308 once made the range
// infinite, and the trace ran up through the heading). Each case is drawn
// as a strip of its own and reaches the top and bottom of its range, or
// runs flat through its middle.
TEST(PictureRender, ExtremeValuesStayInsideTheirStrip) {
  enum class Shape { kSpansTheRange, kFlat };
  auto repeated = [](const std::string& samples, int times) {
    std::string list;
    for (int i = 0; i < times; ++i) list += (i ? "*" : "") + samples;
    return list;
  };
  const struct Case {
    std::string samples;
    Shape shape;
  } cases[] = {
      {"1e308*-1e308*1e308*0", Shape::kSpansTheRange},
      {"-1.7976931348623157e308*1.7976931348623157e308", Shape::kSpansTheRange},
      {repeated("1e308*-1e308", 3000), Shape::kSpansTheRange},  // more samples than pixels across
      {repeated("-1e308*0*1.7976931348623157e308", 2000), Shape::kSpansTheRange},
      {"1e-300*1e300*-1e300", Shape::kSpansTheRange},
      {"1e-310*-1e-310*0", Shape::kSpansTheRange},
      {"4.9e-324*0", Shape::kSpansTheRange},
      {repeated("4.9e-324*-4.9e-324", 3000), Shape::kSpansTheRange},
      {"1e308*1e308*1e308", Shape::kFlat},
      {"-1.7976931348623157e308*-1.7976931348623157e308", Shape::kFlat},
      {repeated("1e-310", 5000), Shape::kFlat},
      {"1e308", Shape::kFlat},  // a single sample, a dot
  };
  const int top = StripTop(0);
  // The rows the trace's greatest and least values are drawn on, and the
  // middle one of a flat trace; a line or bar may reach a row past them.
  const int high = top + kTracePadding;
  const int low = top + kStripHeight - kTracePadding;
  const int middle = top + kStripHeight / 2;
  for (const Case& c : cases) {
    const std::string name = c.samples.substr(0, 60);
    const RasterPicture raster = RenderRaster(ContentOf({OrgLine(1, c.samples)}));
    ASSERT_EQ(raster.height, PictureHeight(1));
    int outside = 0;
    auto inkInRows = [&](int y0, int y1) {
      int count = 0;
      for (int y = y0; y <= y1; ++y) {
        for (int x = kTraceLeft; x < kTraceLeft + kTraceWidth; ++x) count += IsTraceBlue(raster.At(x, y)) ? 1 : 0;
      }
      return count;
    };
    for (int y = 0; y < raster.height; ++y) {
      for (int x = 0; x < raster.width; ++x) {
        const bool inRange = y >= high - 1 && y <= low + 1 && x >= kTraceLeft && x < kTraceLeft + kTraceWidth;
        if (!inRange && IsTraceBlue(raster.At(x, y))) ++outside;
      }
    }
    EXPECT_EQ(outside, 0) << name;
    if (c.shape == Shape::kSpansTheRange) {
      EXPECT_GT(inkInRows(high - 1, high + 1), 0) << name << ": its greatest value";
      EXPECT_GT(inkInRows(low - 1, low + 1), 0) << name << ": its least value";
    } else {
      EXPECT_GT(inkInRows(middle - 1, middle + 1), 0) << name << ": its one value";
      EXPECT_EQ(inkInRows(high - 1, middle - 3) + inkInRows(middle + 3, low + 1), 0) << name << ": flat";
    }
  }
}

// Lines 51 to 60 of 100 drawn: the overview marks their span and only
// theirs. Up, each strip runs from its own least to greatest value, or with
// --scale=common all share one: the strip of values 0 to 1 under one of 0
// to 100 then stays at its foot.
TEST(PictureRender, OverviewMarksTheDrawnLinesAndTheCommonScaleIsShared) {
  for (const PictureScale scale : {PictureScale::kStrip, PictureScale::kCommon}) {
    PictureContentReader reader("range.org", 10, kTraceWidth, 51, scale);
    for (int line = 1; line <= 100; ++line) {
      const std::string text = OrgLine(line, line % 2 == 1 ? "0.000*1.000*0.000" : "0.000*100.000*0.000");
      reader.AddLine(text.data(), text.size() - 2);
    }
    reader.Overview({});
    const PictureContent& content = reader.Content();
    ASSERT_EQ(content.strips.size(), 10u);
    const RasterPicture raster = RenderRaster(content);
    ASSERT_EQ(raster.height, PictureHeight(10));
    // The span's colour, at the overview's top row, clear of its values.
    auto spanAt = [&](int line) {
      const int x = kTraceLeft + (line - 1) * kTraceWidth / 100 + 4;
      return raster.At(x, kOverviewTop + 2) == 0xFFD98A;
    };
    EXPECT_FALSE(spanAt(10));
    EXPECT_FALSE(spanAt(49));
    EXPECT_TRUE(spanAt(52));
    EXPECT_TRUE(spanAt(59));
    EXPECT_FALSE(spanAt(62));
    EXPECT_FALSE(spanAt(95));
    // Strip 0 is line 51, of values 0 to 1: its blue in the upper half of
    // its strip only on its own scale.
    int upperBlue = 0;
    for (int y = StripTop(0) + kTracePadding; y < StripTop(0) + kStripHeight / 2; ++y) {
      for (int x = kTraceLeft; x < kTraceLeft + kTraceWidth; ++x) upperBlue += IsTraceBlue(raster.At(x, y)) ? 1 : 0;
    }
    if (scale == PictureScale::kStrip) {
      EXPECT_GT(upperBlue, 0);
    } else {
      EXPECT_EQ(upperBlue, 0);
    }
  }
}


// A label's direction stays its own: an override or embedding a field opens
// (U+202E once turned the rest of its row around), or its right-to-left
// letters, reach no text past it, and every label starts at its place's
// left. Each case's labels are drawn as those of a plain line are, where
// it has one: each control here reaches nothing inside its own label.
TEST(PictureRender, LabelsKeepTheirDirectionToThemselves) {
  // Pango orders a label's letters by the bidirectional algorithm; Wine's
  // GDI+ draws them in the order they come, and no label turns there.
  if (test::kOnWindows) GTEST_SKIP() << "Wine's GDI+ does not order texts by direction";
  const std::string kRlo = "\xE2\x80\xAE";  // U+202E RIGHT-TO-LEFT OVERRIDE
  const std::string kRle = "\xE2\x80\xAB";  // U+202B RIGHT-TO-LEFT EMBEDDING
  const std::string kRli = "\xE2\x81\xA7";  // U+2067 RIGHT-TO-LEFT ISOLATE
  const std::string kPdi = "\xE2\x81\xA9";  // U+2069 POP DIRECTIONAL ISOLATE
  const std::string kParagraph = "\xE2\x80\xA9";  // U+2029 PARAGRAPH SEPARATOR
  const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  const std::string kShalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // Hebrew
  // The label rows of a strip: record, date and time; fields 8 to 10.
  enum Row { kRecordRow, kFieldsRow };
  auto lineOf = [](const std::string& record, const std::string& date, const std::string& field8,
                   const std::string& field9) {
    std::vector<std::string> fields(36);
    fields[0] = record;
    fields[1] = date;
    fields[2] = "08:30:05";
    fields[7] = field8;
    fields[8] = field9;
    fields[9] = "ok";
    fields[20] = "1.000*2.000#0";
    fields[21] = "2.2";
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    return line + "\r\n";
  };
  const struct Case {
    const char* name;
    std::string line;
    std::string plain;  // the line drawn alike, if any
    Row row;            // else: the row that must start at the left
  } cases[] = {
      {"an override", lineOf("1", "2026-12-01", "st1" + kRlo, "ch1"), lineOf("1", "2026-12-01", "st1", "ch1"), kFieldsRow},
      {"an embedding", lineOf("1", "2026-12-01", "st1" + kRle, "ch1"), lineOf("1", "2026-12-01", "st1", "ch1"), kFieldsRow},
      {"an isolate left open", lineOf("1", "2026-12-01", "st1" + kRli, "ch1"), lineOf("1", "2026-12-01", "st1", "ch1"),
       kFieldsRow},
      {"an isolate closed that was not opened", lineOf("1", "2026-12-01", "st1" + kPdi + kRlo, "ch1"),
       lineOf("1", "2026-12-01", "st1", "ch1"), kFieldsRow},
      {"an override in the date", lineOf("1", "2026-12-01" + kRlo, "st1", "ch1"), lineOf("1", "2026-12-01", "st1", "ch1"),
       kRecordRow},
      {"an override in the record number", lineOf("1" + kRlo, "2026-12-01", "st1", "ch1"),
       lineOf("1", "2026-12-01", "st1", "ch1"), kRecordRow},
      // A paragraph separator would start a row of its own, where the
      // isolate around the label has ended.
      {"an override on a paragraph of its own", lineOf("1", "2026-12-01", "st1" + kParagraph + kRlo, "ch1"),
       lineOf("1", "2026-12-01", "st1" + kReplacement, "ch1"), kFieldsRow},
      {"right-to-left letters before a number", lineOf("1", "2026-12-01", kShalom, "123"), "", kFieldsRow},
      {"a right-to-left record number", lineOf(kShalom, "2026-12-01", "st1", "ch1"), "", kRecordRow},
  };
  auto labelsOf = [](const std::string& line) {
    const RasterPicture raster = RenderRaster(ContentOf({line}));
    // The labels of the one strip, left of its waveform.
    std::vector<uint32_t> labels;
    for (int y = StripTop(0); y < StripTop(0) + kStripHeight; ++y) {
      for (int x = 0; x < kTraceLeft; ++x) labels.push_back(raster.At(x, y));
    }
    return labels;
  };
  auto isInk = [](uint32_t rgb) { return (rgb >> 16) < 0xB0; };
  for (const Case& c : cases) {
    const std::vector<uint32_t> labels = labelsOf(c.line);
    if (!c.plain.empty()) {
      EXPECT_TRUE(labels == labelsOf(c.plain)) << c.name;
      continue;
    }
    // The row's leftmost ink, within a glyph's side bearing of its left
    // edge.
    const int rowTop = kLabelTopPadding + c.row * kLabelRowHeight;
    int left = kTraceLeft;
    for (int y = rowTop; y < rowTop + kLabelRowHeight; ++y) {
      for (int x = 0; x < kTraceLeft; ++x) {
        if (isInk(labels[static_cast<size_t>(y) * kTraceLeft + static_cast<size_t>(x)])) left = std::min(left, x);
      }
    }
    EXPECT_LE(left, kMargin + 2) << c.name;
    EXPECT_GE(left, kMargin) << c.name;
  }
}

// One strip per line, in a picture whose height follows their number.
TEST(PlotOrgFile, WritesAPictureOfEachLine) {
  test::TempDir dir;
  const std::string org = OrgLine(1, "1.000*5.000*2.000") + OrgLine(2, "") + "1,2\r\n" + OrgLine(3, SpikeSamples(3000, 10));
  test::WriteFile(dir / "small.org", org);
  RecordingReporter reporter;
  ASSERT_TRUE(PlotOrgFile(dir / "small.org", PlotSettings{}, reporter));
  EXPECT_TRUE(reporter.problems.empty());
  EXPECT_EQ(reporter.warnings, (std::vector<std::string>{dir / "small.org" + ": line 3: 2 fields, not 36; skipped"}));

  const std::string png = test::ReadFile(dir / "small.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
  auto be32 = [&](size_t at) {
    return (uint32_t{uint8_t(png[at])} << 24) | (uint32_t{uint8_t(png[at + 1])} << 16) |
           (uint32_t{uint8_t(png[at + 2])} << 8) | uint8_t(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 1200u);  // width
  EXPECT_EQ(be32(20), 388u);   // height: heading, overview, three strips, the scale under them

  // Counted down the middle of the waveforms, above the scale: three strips.
  const RasterPicture raster = RenderRaster(ContentOf({OrgLine(1, "1.000*5.000*2.000"), OrgLine(2, ""), OrgLine(3, SpikeSamples(3000, 10))}));
  ASSERT_EQ(raster.height, 388);
  // The overview, then the three strips.
  int strips = 0;
  bool inStrip = false;
  for (int y = 0; y < raster.height - 56; ++y) {
    const bool paper = raster.At(700, y) == 0xFFFFFF;
    if (!paper && !inStrip) ++strips;
    inStrip = !paper;
  }
  EXPECT_EQ(strips, 4);
}

// The lines of a range are those that start in it: ranges cut anywhere take
// every line once, whatever the cut falls on (a CR, a LF, a line's middle).
TEST(FileLines, RangesCutAnywhereTakeEveryLineOnce) {
  test::TempDir dir;
  const std::string bytes = "first\r\n\r\nthird\nx\r\n\n\nlast, no line end";
  const std::vector<std::string> lines = {"first", "", "third", "x", "", "", "last, no line end"};
  test::WriteFile(dir / "f", bytes);
  platform::ReadOnlyFile file;
  ASSERT_TRUE(file.Open(dir / "f", platform::Sharing::kShared));
  auto linesOf = [&](uint64_t origin, uint64_t begin, uint64_t end) {
    std::vector<std::string> got;
    uint64_t stoppedAt = 0;
    EXPECT_TRUE(ReadLines(file, origin, begin, end, [&](std::string_view line) {
      got.emplace_back(line);
      return true;
    }, stoppedAt));
    return got;
  };
  EXPECT_EQ(linesOf(0, 0, bytes.size()), lines);
  for (uint64_t a = 0; a <= bytes.size(); ++a) {
    for (uint64_t b = a; b <= bytes.size(); ++b) {
      std::vector<std::string> got = linesOf(0, 0, a);
      for (const auto& range : {linesOf(0, a, b), linesOf(0, b, bytes.size() + 5)}) got.insert(got.end(), range.begin(), range.end());
      ASSERT_EQ(got, lines) << "cut at " << a << " and " << b;
    }
  }
  // From a line's start that is the origin: no line is begun before it.
  EXPECT_EQ(linesOf(2, 2, bytes.size()), (std::vector<std::string>{"rst", "", "third", "x", "", "", "last, no line end"}));

  // Stopping: where the next line starts.
  uint64_t stoppedAt = 0;
  int taken = 0;
  ASSERT_TRUE(ReadLines(file, 0, 0, bytes.size(), [&](std::string_view) { return ++taken < 3; }, stoppedAt));
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(stoppedAt, 15u);  // after "third\n"
}

// A file large enough to be checked in ranges on several threads: the
// malformed lines are named with their line numbers, in order.
TEST(PlotOrgFile, NumbersMalformedLinesAcrossCheckedRanges) {
  test::TempDir dir;
  const std::string good = OrgLine(7, SpikeSamples(20, 3));
  std::string org;
  const std::vector<size_t> bad = {2, 40000, 40001, 99999, 120000};
  size_t next = 0;
  for (size_t line = 1; line <= 120000; ++line) {
    if (next < bad.size() && bad[next] == line) {
      org += line % 2 == 0 ? "bad\r\n" : OrgLine(1, "1.0*?");
      ++next;
    } else {
      org += good;
    }
  }
  ASSERT_GT(org.size(), 20u << 20);
  test::WriteFile(dir / "big.org", org);
  RecordingReporter reporter;
  PlotSettings settings;
  settings.stripLimit = 1;
  ASSERT_TRUE(PlotOrgFile(dir / "big.org", settings, reporter));
  const std::string path = dir / "big.org";
  EXPECT_EQ(reporter.warnings, (std::vector<std::string>{
                                   path + ": line 2: 1 field, not 36; skipped",
                                   path + ": line 40000: 1 field, not 36; skipped",
                                   path + ": line 40001: sample 2 is not a number; skipped",
                                   path + ": line 99999: sample 2 is not a number; skipped",
                                   path + ": line 120000: 1 field, not 36; skipped",
                               }));

  // What the heading tells: every line counted once, drawn, left out or
  // skipped.
  platform::ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path, platform::Sharing::kShared));
  PictureContentReader reader("big.org", 1);
  RecordingReporter quiet;
  int drawnLinesRead = 0;
  ASSERT_TRUE(ReadOrgFile(file, path, reader, quiet, [&] { ++drawnLinesRead; }));
  EXPECT_EQ(drawnLinesRead, 1);
  EXPECT_EQ(reader.Content().strips.size(), 1u);
  EXPECT_EQ(reader.Content().leftOut, 119994u);
  EXPECT_EQ(reader.Content().skipped, 5u);
  EXPECT_EQ(quiet.warnings, reporter.warnings);
}

// The overview takes every line once, in file order, however the file is
// cut into ranges for the threads: one line's spike, far past the drawn
// ones, shows in its own column and nowhere else; a range of lines in the
// middle is drawn with its line numbers, the lines around it left out.
TEST(PlotOrgFile, OverviewHoldsEveryLineAcrossCheckedRanges) {
  test::TempDir dir;
  constexpr size_t kLines = 120000;
  constexpr size_t kSpike = 100000;
  const std::string good = OrgLine(7, SpikeSamples(20, 3));  // 0 to 100
  std::string org;
  for (size_t line = 1; line <= kLines; ++line) {
    org += line == kSpike ? OrgLine(7, "-5.000*1000.000") : line == 3 ? "bad\r\n" : good;
  }
  ASSERT_GT(org.size(), 20u << 20);
  const std::string path = dir / "big.org";
  test::WriteFile(path, org);
  struct Case {
    uint64_t firstLine;
    size_t limit;
    std::vector<uint64_t> drawn;  // the strips' line numbers
    uint64_t leftOut;
    uint64_t spanFirst, spanLast;
  } cases[] = {
      {0, 4, {1, 2, 4, 5}, kLines - 5, 1, 5},
      {2, 3, {2, 4}, kLines - 3, 2, 4},
      {60000, 3, {60000, 60001, 60002}, kLines - 4, 60000, 60002},
      {kLines - 1, 500, {kLines - 1, kLines}, kLines - 3, kLines - 1, kLines},
  };
  for (const Case& c : cases) {
    platform::ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path, platform::Sharing::kShared));
    PictureContentReader reader("big.org", c.limit, kTraceWidth, c.firstLine);
    RecordingReporter reporter;
    ASSERT_TRUE(ReadOrgFile(file, path, reader, reporter, [] {}));
    const PictureContent& content = reader.Content();
    std::vector<uint64_t> drawn;
    for (const PictureStrip& strip : content.strips) drawn.push_back(strip.lineNumber);
    EXPECT_EQ(drawn, c.drawn) << c.firstLine;
    EXPECT_EQ(content.leftOut, c.leftOut) << c.firstLine;
    EXPECT_EQ(content.skipped, 1u) << c.firstLine;
    EXPECT_EQ(reporter.warnings, std::vector<std::string>{path + ": line 3: 1 field, not 36; skipped"}) << c.firstLine;
    uint64_t first = 0;
    uint64_t last = 0;
    ASSERT_TRUE(DrawnLineSpan(content, first, last));
    EXPECT_EQ(first, c.spanFirst);
    EXPECT_EQ(last, c.spanLast);

    const OverviewTrace& overview = content.overview;
    EXPECT_EQ(overview.lines, kLines);
    ASSERT_EQ(overview.lo.size(), kTraceWidth);
    EXPECT_EQ(overview.min, -5);
    EXPECT_EQ(overview.max, 1000);
    const size_t spikeColumn = (kSpike - 1) * kTraceWidth / kLines;
    for (size_t column = 0; column < kTraceWidth; ++column) {
      const bool spike = column == spikeColumn;
      ASSERT_EQ(overview.hi[column], spike ? 1000 : 100) << column;
      ASSERT_EQ(overview.lo[column], spike ? -5 : 0) << column;
    }
  }
}

// A pulse record conversion's first line, left out before a range, holds
// its sentence token in place of samples: neither malformed nor a value in
// the overview.
TEST(PlotOrgFile, SentenceTokenBeforeARangeIsNoValue) {
  test::TempDir dir;
  const std::string token = "1,2026-12-01,00:00:01,,,,,st1,ch1,ok,,,,,,,,,,,abc#0,abc,,,,,,,,,,,,,,\r\n";
  const std::string path = dir / "a.org";
  test::WriteFile(path, token + OrgLine(2, "1.000*2.000") + OrgLine(3, "3.000"));
  platform::ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path, platform::Sharing::kShared));
  PictureContentReader reader("a.org", 1, kTraceWidth, 3);
  RecordingReporter reporter;
  ASSERT_TRUE(ReadOrgFile(file, path, reader, reporter, [] {}));
  EXPECT_EQ(reporter.warnings, std::vector<std::string>{});
  const PictureContent& content = reader.Content();
  ASSERT_EQ(content.strips.size(), 1u);
  EXPECT_EQ(content.strips[0].lineNumber, 3u);
  EXPECT_EQ(content.leftOut, 2u);
  EXPECT_EQ(content.skipped, 0u);
  EXPECT_EQ(content.overview.lines, 3u);
  EXPECT_EQ(content.overview.lo[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(content.overview.min, 1);
  EXPECT_EQ(content.overview.max, 3);
}

// A range past the file's last line draws nothing, says so, and still
// shows the whole file.
TEST(PlotOrgFile, RangePastTheEndIsToldAndDrawsNothing) {
  test::TempDir dir;
  test::WriteFile(dir / "a.org", OrgLine(1, "1.000*2.000") + OrgLine(2, "3.000"));
  RecordingReporter reporter;
  PlotSettings settings;
  settings.firstLine = 10;
  settings.stripLimit = 5;
  PictureSummary summary;
  OrgPlotter plotter;
  ASSERT_TRUE(plotter.Plot(dir / "a.org", settings, reporter, &summary));
  EXPECT_EQ(reporter.warnings,
            (std::vector<std::string>{dir / "a.org" + ": lines 10 to 14 are past the end of the file (2 lines); none is drawn"}));
  EXPECT_EQ(summary.picture, dir / "a.png");
  EXPECT_EQ(summary.lines, 2u);
  EXPECT_EQ(summary.drawn, 0u);
  EXPECT_EQ(summary.leftOut, 2u);
  EXPECT_EQ(summary.firstDrawn, 0u);
  EXPECT_EQ(summary.lastDrawn, 0u);

  PictureContentReader reader("a.org", 5, kTraceWidth, 10);
  reader.AddLine(OrgLine(1, "1.000").data(), OrgLine(1, "1.000").size() - 2);
  reader.Overview({});
  EXPECT_EQ(HeadingTextOf(reader.Content()).counts,
            "0 lines drawn of lines 10 to 14 (--lines=10-14), past the end of the file's 1 line, 1 more left out");
}

// The overview's buckets, merged as a range grows, give the columns that
// every line taken one by one would: whatever the line count, the bucket
// capacity and where the ranges are cut.
TEST(LineOverview, BucketsGiveTheColumnsOfEveryLine) {
  struct Case {
    uint64_t lines;
    size_t buckets;
    size_t columns;
    std::vector<uint64_t> cuts;  // where each range after the first starts
  } cases[] = {
      {1, 2, 10, {}},          {7, 2, 10, {}},         {7, 4, 3, {3}},       {1000, 8, 17, {}},
      {1000, 8, 17, {1, 500}}, {1000, 3, 100, {999}},  {5000, 64, 848, {2500, 2501}},
  };
  for (const Case& c : cases) {
    // Line i's values: i % 97 and i % 89 - 50; every 11th line has none.
    auto extentOf = [](uint64_t i) {
      if (i % 11 == 0) return SampleExtent{};
      return SampleExtent{2, std::min<double>(i % 97, i % 89 - 50.0), std::max<double>(i % 97, i % 89 - 50.0)};
    };
    std::vector<LineExtents> parts;
    std::vector<uint64_t> starts = {0};
    starts.insert(starts.end(), c.cuts.begin(), c.cuts.end());
    for (size_t p = 0; p < starts.size(); ++p) {
      parts.emplace_back(c.buckets);
      const uint64_t end = p + 1 < starts.size() ? starts[p + 1] : c.lines;
      for (uint64_t i = starts[p]; i < end; ++i) parts.back().Add(extentOf(i));
    }
    std::vector<const LineExtents*> pointers;
    for (const LineExtents& part : parts) pointers.push_back(&part);
    const OverviewTrace trace = OverviewOf(pointers, c.columns);
    ASSERT_EQ(trace.lines, c.lines);
    const size_t used = std::min<uint64_t>(c.lines, c.columns);
    ASSERT_EQ(trace.lo.size(), used);
    // Each column holds at least its own lines' extent.
    for (uint64_t i = 0; i < c.lines; ++i) {
      const SampleExtent e = extentOf(i);
      if (e.count == 0) continue;
      const size_t column = static_cast<size_t>(i * used / c.lines);
      ASSERT_LE(trace.lo[column], e.min) << c.lines << " line " << i;
      ASSERT_GE(trace.hi[column], e.max) << c.lines << " line " << i;
    }
    bool merged = false;
    for (const LineExtents& part : parts) merged = merged || part.LinesPerBucket() > 1;
    if (!merged) {
      // A bucket a line: exactly each column's lines.
      for (size_t column = 0; column < used; ++column) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (uint64_t i = 0; i < c.lines; ++i) {
          if (i * used / c.lines != column || extentOf(i).count == 0) continue;
          lo = std::min(lo, extentOf(i).min);
          hi = std::max(hi, extentOf(i).max);
        }
        EXPECT_EQ(trace.lo[column], lo) << c.lines << " column " << column;
        EXPECT_EQ(trace.hi[column], hi) << c.lines << " column " << column;
      }
    }
    EXPECT_EQ(trace.anyValue, c.lines > 1);
    for (const LineExtents& part : parts) EXPECT_LE(part.Buckets().size(), c.buckets + c.buckets % 2);
  }
}

// A list's extent, read without handing out each value, is what the
// reader that hands them out gives: the same numbers, the same faults.
TEST(SampleTrace, ExtentAgreesWithTheReader) {
  const std::vector<std::string> lists = {
      "",          "5",           "-0.5*2*+3",   "1e3*-1e-3*7",  "0.1*0.2*0.3", "123456789012345678*1",
      "1234567890123456789*1",    ".5*-.25",     "1*",           "*1",          "1**2",
      "1e400",     "1*abc",       "1*2.3.4",     "-",            "+.",          "3*-7.125*1e-400",
  };
  for (const std::string& list : lists) {
    SampleExtent extent;
    size_t badIndex = 99;
    SampleFault fault = SampleFault::kNotANumber;
    const bool ok = ExtentOfSampleTexts(list, extent, badIndex, fault);
    SampleListReader reader(list);
    std::vector<double> values(64);
    const size_t got = reader.Next(values.data(), values.size());
    values.resize(got);
    ASSERT_EQ(ok, !reader.Failed()) << list;
    if (!ok) {
      EXPECT_EQ(badIndex, reader.BadIndex()) << list;
      EXPECT_EQ(fault, reader.Fault()) << list;
      continue;
    }
    EXPECT_EQ(extent.count, values.size()) << list;
    if (values.empty()) continue;
    EXPECT_EQ(extent.min, *std::min_element(values.begin(), values.end())) << list;
    EXPECT_EQ(extent.max, *std::max_element(values.begin(), values.end())) << list;
  }
}

TEST(PlotOrgFile, NamesTheFirstMalformedLinesAndCountsTheRest) {
  test::TempDir dir;
  std::string org = OrgLine(1, "1.000");
  for (int i = 0; i < 25; ++i) org += "junk\r\n";
  // The last line may lack its line end.
  org += "also junk";
  test::WriteFile(dir / "junk.org", org);
  RecordingReporter reporter;
  ASSERT_TRUE(PlotOrgFile(dir / "junk.org", PlotSettings{}, reporter));
  ASSERT_EQ(reporter.warnings.size(), 21u);
  EXPECT_EQ(reporter.warnings[0], dir / "junk.org" + ": line 2: 1 field, not 36; skipped");
  EXPECT_EQ(reporter.warnings[19], dir / "junk.org" + ": line 21: 1 field, not 36; skipped");
  EXPECT_EQ(reporter.warnings[20], dir / "junk.org" + ": 6 more malformed lines skipped");
}

TEST(PlotOrgFile, ReportsWhatFailedAndKeepsAnEarlierPicture) {
  test::TempDir dir;
  RecordingReporter reporter;
  test::WriteFile(dir / "old.png", "an earlier picture");
  EXPECT_FALSE(PlotOrgFile(dir / "old.org", PlotSettings{}, reporter));
  EXPECT_EQ(reporter.problems, (std::vector<std::string>{dir / "old.org" + ": cannot read: " + test::SystemText(test::Cause::kNoSuchFile)}));
  EXPECT_EQ(test::ReadFile(dir / "old.png"), "an earlier picture");

  reporter.problems.clear();
  test::WriteFile(dir / "a.org", OrgLine(1, "1.000"));
  PlotSettings settings;
  settings.outputFolder = dir / "missing/";
  EXPECT_FALSE(PlotOrgFile(dir / "a.org", settings, reporter));
  EXPECT_EQ(reporter.problems,
            (std::vector<std::string>{dir / "missing/a.png" + ": cannot write the picture: " +
                                      test::SystemText(test::Cause::kNoSuchFolder)}));
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "old.png"}));
}

// The dialog's preview: a file's picture as pixels, written nowhere, and a
// PNG file of them only when saved, as pictures are written: never over the
// ORG file shown.
TEST(PlotOrgFile, PixelsForAWindowAndTheirPngWhenSaved) {
  test::TempDir dir;
  const std::string org = OrgLine(1, SpikeSamples(3000, 10)) + OrgLine(2, "1.000*2.000");
  test::WriteFile(dir / "a.org", org);
  OrgPlotter plotter;
  RecordingReporter reporter;
  RasterPicture pixels;
  ASSERT_TRUE(plotter.DrawPixels(dir / "a.org", reporter, pixels));
  EXPECT_EQ(pixels.width, kPictureWidth);
  EXPECT_EQ(pixels.height, PictureHeight(2));
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.org"});
  ASSERT_TRUE(SavePicturePng(dir / "saved.png", pixels, dir / "a.org", reporter));
  const std::string png = test::ReadFile(dir / "saved.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
  // The header's width and height, big-endian.
  auto word = [&](size_t at) {
    return (static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
           (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]);
  };
  EXPECT_EQ(word(16), kPictureWidth);
  EXPECT_EQ(word(20), PictureHeight(2));
  EXPECT_EQ(reporter.problems, std::vector<std::string>{});

  EXPECT_FALSE(SavePicturePng(dir / "a.org", pixels, dir / "a.org", reporter));
  EXPECT_EQ(test::ReadFile(dir / "a.org"), org);
  RasterPicture none;
  EXPECT_FALSE(plotter.DrawPixels(dir / "gone.org", reporter, none));
  EXPECT_EQ(none.width, 0);
  ASSERT_EQ(reporter.problems.size(), 2u);
  EXPECT_EQ(reporter.problems[0].rfind(dir / "a.org: cannot write the picture: ", 0), 0u) << reporter.problems[0];
  EXPECT_EQ(reporter.problems[1], dir / "gone.org" + ": cannot read: " + test::SystemText(test::Cause::kNoSuchFile));
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "saved.png"}));
}

TEST(PictureNameFor, ReplacesTheOrgExtension) {
  PlotSettings png;
  PlotSettings svg;
  svg.format = PictureFormat::kSvg;
  PlotSettings intoFolder;
  intoFolder.outputFolder = "out/";
  EXPECT_EQ(PictureNameFor("d/a.org", png), "d/a.png");
  EXPECT_EQ(PictureNameFor("d/a_H.ORG", png), "d/a_H.png");
  EXPECT_EQ(PictureNameFor("d/a.org", svg), "d/a.svg");
  EXPECT_EQ(PictureNameFor("d/notes.txt", png), "d/notes.txt.png");
  EXPECT_EQ(PictureNameFor("d/a.org", intoFolder), "out/a.png");
}

// A pair's partner keeps the letter's case and the extension; only a
// channel's file has one, and the pair's picture drops the channel.
// The preview's choices reach its pixels as they reach the command's
// pictures: a range of lines, one scale, a partner; a format asked for
// other than pixels still gives pixels.
TEST(PlotOrgFile, PixelsDrawnAsTheSettingsAndThePartnerSay) {
  test::TempDir dir;
  test::WriteFile(dir / "a_H.org", OrgLine(1, "0.000*1.000*0.000") + OrgLine(2, "0.000*100.000*0.000") +
                                       OrgLine(3, "5.000*0.000*5.000"));
  test::WriteFile(dir / "a_L.org", OrgLine(1, "1.000*0.000") + OrgLine(2, "2.000*0.000") + OrgLine(3, "3.000*0.000") +
                                       OrgLine(4, "4.000*0.000"));
  OrgPlotter plotter;
  RecordingReporter reporter;
  RasterPicture plain;
  ASSERT_TRUE(plotter.DrawPixels(dir / "a_H.org", reporter, plain));
  struct Case {
    const char* what;
    uint64_t firstLine;
    PictureScale scale;
    PictureFormat format;
    bool paired;
    int height;
    uint64_t firstDrawn, lastDrawn;
    bool samePixels;  // as with no settings at all
  };
  const Case cases[] = {
      {"no settings", 0, PictureScale::kStrip, PictureFormat::kPng, false, PictureHeight(3), 1, 3, true},
      {"lines from 2", 2, PictureScale::kStrip, PictureFormat::kPng, false, PictureHeight(2), 2, 3, false},
      {"one scale", 0, PictureScale::kCommon, PictureFormat::kPng, false, PictureHeight(3), 1, 3, false},
      {"paired", 0, PictureScale::kStrip, PictureFormat::kPng, true, PictureHeight(4), 1, 3, false},
      {"svg asked", 0, PictureScale::kStrip, PictureFormat::kSvg, false, PictureHeight(3), 1, 3, true},
  };
  for (const Case& c : cases) {
    PlotSettings settings;
    settings.firstLine = c.firstLine;
    settings.scale = c.scale;
    settings.format = c.format;
    RasterPicture pixels;
    PictureSummary summary;
    ASSERT_TRUE(plotter.DrawPixels(dir / "a_H.org", reporter, pixels, settings,
                                   c.paired ? dir / "a_L.org" : std::string(), &summary))
        << c.what;
    EXPECT_EQ(pixels.width, kPictureWidth) << c.what;
    EXPECT_EQ(pixels.height, c.height) << c.what;
    EXPECT_EQ(pixels.pixels == plain.pixels, c.samePixels) << c.what;
    EXPECT_EQ(summary.lines, 3u) << c.what;
    EXPECT_EQ(summary.firstDrawn, c.firstDrawn) << c.what;
    EXPECT_EQ(summary.lastDrawn, c.lastDrawn) << c.what;
  }
  EXPECT_EQ(reporter.problems, std::vector<std::string>{});
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a_H.org", "a_L.org"}));
}

TEST(PictureNameFor, PairsTheTwoChannelsOfAFile) {
  struct Case {
    const char* org;
    const char* partner;
    const char* pairPicture;
  } cases[] = {
      {"d/a_H.org", "d/a_L.org", "d/a.png"},  {"d/a_L.org", "d/a_H.org", "d/a_L.png"},
      {"d/A_h.ORG", "d/A_l.ORG", "d/A.png"},  {"a_l.Org", "a_h.Org", "a_l.png"},
      {"d/a.org", "", "d/a.png"},             {"d/a_X.org", "", "d/a_X.png"},
      {"d/aH.org", "", "d/aH.png"},           {"d/a_H.txt", "", "d/a_H.txt.png"},
      {"d/_H.org", "d/_L.org", "d/_H.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PartnerNameOf(c.org), c.partner) << c.org;
    EXPECT_EQ(PictureNameFor(c.org, PlotSettings{}, true), c.pairPicture) << c.org;
  }
}

// A pair's strip holds both files' lines, the L file's in its own colour;
// a line only the longer file has is drawn alone in its file's colour, and
// the legend names both files in their colours.
TEST(PictureRender, PairDrawsBothFilesStripByStrip) {
  auto contentOf = [](const char* title, const std::vector<std::string>& samples) {
    PictureContentReader reader(title, 32);
    int record = 0;
    for (const std::string& list : samples) {
      const std::string line = OrgLine(++record, list);
      reader.AddLine(line.data(), line.size() - 2);
    }
    reader.Overview({});
    return reader.Content();
  };
  const PictureContent low = contentOf("a_L.org", {"0.000*10.000*0.000", "5.000*0.000*5.000", "1.000*2.000"});
  PictureContent high = contentOf("a_H.org", {"10.000*0.000*10.000", "0.000*10.000*0.000"});
  high.partner = &low;
  ASSERT_EQ(StripCount(high), 3u);
  const RasterPicture raster = RenderRaster(high);
  ASSERT_EQ(raster.height, PictureHeight(3));
  auto isOrange = [](uint32_t rgb) { return (rgb >> 16) > 0xC0 && (rgb & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) > 0x50; };
  auto count = [&](int x0, int x1, int y0, int y1, const std::function<bool(uint32_t)>& is) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += is(raster.At(x, y)) ? 1 : 0;
    }
    return n;
  };
  for (size_t i = 0; i < 3; ++i) {
    const int top = StripTop(i);
    const int blue = count(kTraceLeft, kTraceLeft + kTraceWidth, top, top + kStripHeight, IsTraceBlue);
    const int orange = count(kTraceLeft, kTraceLeft + kTraceWidth, top, top + kStripHeight, isOrange);
    EXPECT_EQ(blue > 0, i < 2) << "strip " << i;
    EXPECT_GT(orange, 0) << "strip " << i;
  }
  // The legend, right of the title.
  EXPECT_GT(count(kPictureWidth / 2, kPictureWidth, kMargin, kMargin + 20, isOrange), 0);
  EXPECT_GT(count(kPictureWidth / 2, kPictureWidth, kMargin, kMargin + 20, IsTraceBlue), 0);
  EXPECT_EQ(HeadingTextOf(high).counts, "H: 2 lines drawn; L: 3 lines drawn");
}

// The SVG drawing is a well-formed XML document (xmllint reads it).
TEST(PictureRender, SvgIsXml) {
  // The Windows command's SVG is read by the Linux xmllint after the run
  // under Wine (harness/windows_tests.sh).
  if (test::kOnWindows) GTEST_SKIP() << "xmllint is a Linux program";
  if (!test::FileExists("/usr/bin/xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  std::string svg;
  std::string failure;
  ASSERT_TRUE(RenderPicture(ContentOf({OrgLine(1, SpikeSamples(5000, 7), "测试站&<x>"), OrgLine(2, "")}),
                            PictureFormat::kSvg, svg, failure))
      << failure;
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"1200"), std::string::npos);
  test::TempDir dir;
  test::WriteFile(dir / "p.svg", svg);
  const test::CommandResult lint = test::RunProgram("/usr/bin/xmllint", {"--noout", dir / "p.svg"}, dir.Path());
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_EQ(lint.err, "");
  const test::CommandResult root =
      test::RunProgram("/usr/bin/xmllint", {"--xpath", "namespace-uri(/*)", dir / "p.svg"}, dir.Path());
  EXPECT_EQ(root.out, "http://www.w3.org/2000/svg\n");
}

// The texts are text elements, found and copied as text (not glyph
// outlines), at the widths the pixels' renderer lays them out in: a label
// too wide for its place ends in an ellipsis, within its place.
TEST(PictureRender, SvgTextsAreText) {
  const std::string longStation = "L1-" + std::string(400, 'W');
  std::string svg;
  std::string failure;
  ASSERT_TRUE(RenderPicture(ContentOf({OrgLine(1, SpikeSamples(5000, 7), "测试站&<x>"), OrgLine(2, "1.000*2.000", longStation)}),
                            PictureFormat::kSvg, svg, failure))
      << failure;
  EXPECT_NE(svg.find(">测试站&amp;&lt;x&gt;"), std::string::npos);
  EXPECT_NE(svg.find(">test.org</text>"), std::string::npos);
  EXPECT_NE(svg.find(">5000 samples</text>"), std::string::npos);
  EXPECT_EQ(svg.find("<symbol"), std::string::npos) << "glyphs drawn as outlines";
  const size_t cut = svg.find(">L1-WWW");
  ASSERT_NE(cut, std::string::npos);
  const size_t end = svg.find("</text>", cut);
  const std::string shown = svg.substr(cut + 1, end - cut - 1);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << shown;
  EXPECT_LT(shown.size(), longStation.size());
  std::string measuring;
  const std::unique_ptr<PixelCanvas> measurer = NewPixelCanvas(1, 1, measuring);
  ASSERT_NE(measurer, nullptr) << measuring;
  EXPECT_LE(measurer->MeasureText(shown, TextStyle{8.5}).width, kLabelWidth);
  EXPECT_GT(measurer->MeasureText(shown, TextStyle{8.5}).width, kLabelWidth - 30) << "cut too soon";
}

TEST(XmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  const struct {
    std::string text;
    std::string xml;
  } cases[] = {
      {"a&b<c>d\"e'", "a&amp;b&lt;c&gt;d&quot;e'"},
      {"测试 tab\t", "测试 tab\t"},
      {std::string("nul\0bell\x07" "del\x7F", 13), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD" "del\xEF\xBF\xBD"},
      {"cut \xE6\xB5", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lone \xFF end", "lone \xEF\xBF\xBD end"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"not characters \xEF\xBF\xBE\xEF\xBF\xBF", "not characters \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlText(c.text), c.xml) << c.text;
}

}  // namespace
