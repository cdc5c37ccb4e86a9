/*
 * Joins the filled fields with fixed runs of commas to make an ORG line, and splits such a line
 * back into views of the caller's bytes. The comma runs and the reader's field indexes describe
 * one layout, so they must change together. The other functions work on single texts: they cut
 * dates and times, recognise a token in the samples' place and read a leading integer.
 */
#include "org/org_line.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// A sentence or header's date takes its first characters, its time its last.
constexpr size_t kDateLength = 10;
constexpr size_t kTimeLength = 8;
// "%d" of any 32-bit value: sign and ten digits.
constexpr size_t kMaxDecimalText = 11;

// The fixed texts between the filled fields.
constexpr std::string_view kAfterTime = ",,,,,";        // fields 4 to 7 empty
// Eleven commas: one ends field 10, ten end the empty fields, so the next text is field 21.
constexpr std::string_view kAfterField10 = ",,,,,,,,,,,";  // fields 11 to 20 empty
constexpr std::string_view kAfterSamples = "#0,";
constexpr std::string_view kAfterField22 = ",,,,,,,,,,,,,,\r\n";  // fields 23 to 36 empty

void Append(std::string& out, std::string_view text) { out.append(text.data(), text.size()); }

void AppendDecimal(std::string& out, int32_t value) {
  char digits[kMaxDecimalText];
  // The result's error code needs no check: the longest text, -2147483648, fills the 11 characters
  // exactly.
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

size_t AppendOrgRecordLine(std::string& out, const OrgRecordFields& f) {
  AppendDecimal(out, f.recordNumber);
  out += ',';
  Append(out, f.date);
  out += ',';
  Append(out, f.time);
  Append(out, kAfterTime);
  Append(out, f.field8);
  out += ',';
  Append(out, f.field9);
  out += ',';
  Append(out, f.field10);
  Append(out, kAfterField10);
  Append(out, f.samples);
  Append(out, kAfterSamples);
  Append(out, f.field22);
  Append(out, kAfterField22);
  // With "12.5" as field 22 this is 3 + 4 + 16 = 23 bytes.
  return kAfterSamples.size() + f.field22.size() + kAfterField22.size();
}

size_t ReadOrgRecordLine(const char* bytes, size_t length, OrgLineText& fields) {
  // Where each field starts; the fields after 22 are only counted.
  std::string_view field[kOrgFieldCount];
  size_t count = 0;
  const char* const end = bytes + length;
  const char* start = bytes;
  for (;;) {
    const char* comma = static_cast<const char*>(std::memchr(start, ',', static_cast<size_t>(end - start)));
    const char* const fieldEnd = comma != nullptr ? comma : end;
    if (count < kOrgFieldCount) field[count] = std::string_view(start, static_cast<size_t>(fieldEnd - start));
    // Counting goes on past the array's end, so a line with too many fields is not taken for a
    // whole one. A comma at the very end still opens one more, empty field.
    ++count;
    if (comma == nullptr) break;
    start = comma + 1;
  }
  if (count != kOrgFieldCount) return count;
  fields.recordNumber = field[0];
  fields.date = field[1];
  fields.time = field[2];
  fields.field8 = field[7];
  fields.field9 = field[8];
  fields.field10 = field[9];
  const std::string_view samples = field[20];
  // Without a '#', find gives npos and the whole field is taken.
  fields.samples = samples.substr(0, samples.find('#'));
  fields.field22 = field[21];
  fields.field21 = samples;
  return count;
}

bool HoldsSentenceToken(const OrgLineText& fields) {
  const std::string_view end = kAfterSamples.substr(0, kAfterSamples.size() - 1);  // "#0", less the comma
  // The sizes are compared first, so the substr calls below stay in range: "12.5#0" against "12.5"
  // is 6 = 4 + 2.
  return fields.field21.size() == fields.field22.size() + end.size() &&
         fields.field21.substr(0, fields.field22.size()) == fields.field22 &&
         fields.field21.substr(fields.field22.size()) == end;
}

OrgDateTime DateTimeOfSentence(std::string_view text) {
  if (text.size() < kDateLength) return {{}, text};
  // Below 18 characters the two overlap: 12 characters give a date of 0 to 9 and a time of 4 to
  // 11.
  return {text.substr(0, kDateLength), text.substr(text.size() - kTimeLength)};
}

OrgDateTime DateTimeOfHeader(std::string_view text) {
  return {text.substr(0, kDateLength), text.size() > kTimeLength ? text.substr(text.size() - kTimeLength) : text};
}

int32_t AtoiSaturated(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate the magnitude, stopping growth once it is past any limit.
  constexpr int64_t kPastLimit = int64_t{std::numeric_limits<int32_t>::max()} + 2;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // The cap, 2147483649, lies beyond both limits, so either sign still saturates below, and the
    // next multiplication by 10 cannot overflow 64 bits.
    if (magnitude > kPastLimit) magnitude = kPastLimit;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
