#include "plot/picture_content.h"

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
  return "sample " + std::to_string(index + 1) +
         (fault == SampleFault::kOutOfRange ? " is out of range" : " is not a number");
}

}  // namespace

PictureContentReader::PictureContentReader(std::string title, size_t stripLimit, size_t columns)
    : m_columns(columns) {
  m_content.title = LabelText(title, kLabelCharacters);
  m_content.stripLimit = stripLimit;
}

std::string MalformedReason(const char* bytes, size_t length) {
  OrgLineText fields;
  const size_t count = ReadOrgRecordLine(bytes, length, fields);
  if (count != kOrgFieldCount) return FieldCountReason(count);
  size_t badIndex = 0;
  SampleFault fault = SampleFault::kNotANumber;
  if (!CheckSampleList(fields.samples, badIndex, fault)) return BadSampleReason(badIndex, fault);
  return {};
}

std::string PictureContentReader::AddLine(const char* bytes, size_t length) {
  const bool firstLine = m_linesTaken++ == 0;
  if (Full()) {
    std::string reason = MalformedReason(bytes, length);
    CountLinesNotDrawn(reason.empty() ? 1 : 0, reason.empty() ? 0 : 1);
    return reason;
  }
  OrgLineText fields;
  const size_t count = ReadOrgRecordLine(bytes, length, fields);
  if (count != kOrgFieldCount) {
    ++m_content.skipped;
    return FieldCountReason(count);
  }
  PictureStrip strip;
  size_t badIndex = 0;
  SampleFault fault = SampleFault::kNotANumber;
  if (firstLine && HoldsSentenceToken(fields)) {
    strip.holdsSentenceToken = true;
    strip.sentenceToken = LabelText(fields.field22, kLabelCharacters);
  } else if (!TraceSampleList(fields.samples, m_columns, strip.trace, badIndex, fault)) {
    ++m_content.skipped;
    return BadSampleReason(badIndex, fault);
  }
  strip.recordNumber = LabelText(fields.recordNumber, kLabelCharacters);
  strip.dateTime = JoinNonEmpty(kDateTimeSeparator, {fields.date, fields.time});
  strip.fields = JoinNonEmpty(kFieldSeparator, {fields.field8, fields.field9, fields.field10});
  m_content.strips.push_back(std::move(strip));
  return {};
}
