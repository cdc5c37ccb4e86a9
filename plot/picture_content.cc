/*
 * Turns an ORG file's lines, one at a time, into what a picture shows. AddLine makes a strip of
 * each well-formed line to be drawn and takes only the extent of the others, while Overview joins
 * those extents with the ones gathered elsewhere. MalformedReason applies the same checks without
 * a reader's state, so lines can be judged apart from it. DrawnLineSpan takes the file's length
 * from the overview, so Overview has to come first.
 */
#include "plot/picture_content.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "org/org_line.h"
#include "plot/label_text.h"

namespace {

// Fields 8 to 10 stand apart more widely than a date and its time.
constexpr std::string_view kDateTimeSeparator = " ";
constexpr std::string_view kFieldSeparator = "   ";

// The fields' labels on one row, each isolated in direction, so that one
// field cannot reorder those after it.
std::string JoinNonEmpty(std::string_view separator, std::initializer_list<std::string_view> texts) {
  std::string out;
  for (const std::string_view text : texts) {
    // An empty field brings no separator: "a", "" and "c" give two texts with one gap.
    if (text.empty()) continue;
    if (!out.empty()) out += separator;
    out += IsolatedDirection(LabelText(text, kLabelCharacters));
  }
  return out;
}

std::string FieldCountReason(size_t count) {
  return std::to_string(count) + (count == 1 ? " field" : " fields") + ", not " + std::to_string(kOrgFieldCount);
}

std::string BadSampleReason(size_t index, SampleFault fault) {
  // The index counts from 0, the message from 1: index 2 reads "sample 3".
  return "sample " + std::to_string(index + 1) +
         (fault == SampleFault::kOutOfRange ? " is out of range" : " is not a number");
}

}  // namespace

PictureContentReader::PictureContentReader(std::string title, size_t stripLimit, size_t columns, uint64_t firstLine,
                                           PictureScale scale)
    : m_columns(columns) {
  m_content.title = LabelText(title, kLabelCharacters);
  m_content.stripLimit = stripLimit;
  m_content.firstLine = firstLine;
  m_content.scale = scale;
}

std::string MalformedReason(const char* bytes, size_t length, SampleExtent* extent, bool firstOfFile) {
  OrgLineText fields;
  const size_t count = ReadOrgRecordLine(bytes, length, fields);
  if (count != kOrgFieldCount) return FieldCountReason(count);
  // Tested before the samples, since a token would fail there as a bad number. The caller's extent
  // is cleared so that no earlier line's values stay in it.
  if (firstOfFile && HoldsSentenceToken(fields)) {
    if (extent != nullptr) *extent = {};
    return {};
  }
  size_t badIndex = 0;
  SampleFault fault = SampleFault::kNotANumber;
  const bool samples = extent != nullptr ? ExtentOfSampleTexts(fields.samples, *extent, badIndex, fault)
                                         : CheckSampleList(fields.samples, badIndex, fault);
  if (!samples) return BadSampleReason(badIndex, fault);
  return {};
}

bool DrawnLineSpan(const PictureContent& content, uint64_t& first, uint64_t& last) {
  const uint64_t lines = content.overview.lines;
  if (content.firstLine != 0) {
    first = content.firstLine;
    last = std::min(LastLineAsked(content), lines);
  } else {
    first = 1;
    last = content.strips.empty() ? 0 : std::min(content.strips.back().lineNumber, lines);
  }
  return first <= last;
}

void PictureContentReader::Overview(const std::vector<const LineExtents*>& before,
                                    const std::vector<const LineExtents*>& after) {
  // File order matters here: this reader's own lines stand between the two groups.
  std::vector<const LineExtents*> parts = before;
  parts.push_back(&m_extents);
  parts.insert(parts.end(), after.begin(), after.end());
  m_content.overview = OverviewOf(parts, m_columns);
}

std::string PictureContentReader::AddLine(const char* bytes, size_t length) {
  const bool firstLine = m_linesTaken == 0;
  const bool drawn = !Full() && m_linesTaken + 1 >= m_content.firstLine;
  ++m_linesTaken;
  OrgLineText fields;
  const size_t count = ReadOrgRecordLine(bytes, length, fields);
  if (count != kOrgFieldCount) {
    ++m_content.skipped;
    // Each line taken adds one extent, a malformed one an empty extent, or later lines would shift
    // in the overview.
    m_extents.Add({});
    return FieldCountReason(count);
  }
  if (!drawn) {
    // Before the range or after the strips: only its place in the overview.
    SampleExtent extent;
    size_t badIndex = 0;
    SampleFault fault = SampleFault::kNotANumber;
    const bool token = firstLine && HoldsSentenceToken(fields);
    if (!token && !ExtentOfSampleTexts(fields.samples, extent, badIndex, fault)) {
      ++m_content.skipped;
      m_extents.Add({});
      return BadSampleReason(badIndex, fault);
    }
    m_extents.Add(extent);
    ++m_content.leftOut;
    return {};
  }
  PictureStrip strip;
  size_t badIndex = 0;
  SampleFault fault = SampleFault::kNotANumber;
  if (firstLine && HoldsSentenceToken(fields)) {
    strip.holdsSentenceToken = true;
    strip.sentenceToken = LabelText(fields.field22, kLabelCharacters);
  } else if (!TraceSampleList(fields.samples, m_columns, strip.trace, badIndex, fault)) {
    ++m_content.skipped;
    m_extents.Add({});
    return BadSampleReason(badIndex, fault);
  }
  m_extents.Add({strip.trace.sampleCount, strip.trace.min, strip.trace.max});
  strip.lineNumber = m_linesTaken;
  strip.recordNumber = LabelText(fields.recordNumber, kLabelCharacters);
  strip.dateTime = JoinNonEmpty(kDateTimeSeparator, {fields.date, fields.time});
  strip.fields = JoinNonEmpty(kFieldSeparator, {fields.field8, fields.field9, fields.field10});
  m_content.strips.push_back(std::move(strip));
  return {};
}
