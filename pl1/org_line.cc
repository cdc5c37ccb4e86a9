/*
 * Builds ORG text by appending to the caller's string, leaving what it already holds in place. The
 * record line joins texts that are already formatted and converts only the record number itself.
 * Both sample widths share one template that writes straight into the enlarged string.
 * AtoiSaturated goes the other way, from text to number.
 */
#include "pl1/org_line.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "pl1/sample_text.h"

namespace {

void Append(std::string& out, std::string_view text) { out.append(text.data(), text.size()); }

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void AppendDecimal(std::string& out, int32_t value) {
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

void AppendSampleValue(std::string& out, uint32_t raw) { AppendSampleListText(out, &raw, 1); }

namespace {

template <class TRaw>
void AppendSamples(std::string& out, const TRaw* raws, size_t count) {
  // Without a value there is no '*' to cut, and the last resize would remove a character the
  // caller had.
  if (count == 0) return;
  // Room for the longest texts, cut back afterwards: cheaper than measuring
  // every text first.
  const size_t start = out.size();
  out.resize(start + count * kSampleTextRoom + kSampleTextSlack);
  char* end = FormatSampleTexts(out.data() + start, raws, count);
  out.resize(static_cast<size_t>(end - out.data()) - 1);  // less the last '*'
}

}  // namespace

void AppendSampleListText(std::string& out, const uint32_t* raws, size_t count) { AppendSamples(out, raws, count); }

void AppendSampleListText(std::string& out, const uint16_t* raws, size_t count) { AppendSamples(out, raws, count); }

void AppendOrgRecordLine(std::string& out, const OrgRecordFields& f) {
  AppendDecimal(out, f.recordNumber);
  out += ',';
  Append(out, f.date);
  out += ',';
  Append(out, f.time);
  // Five commas end field 3 and leave fields 4 to 7 empty.
  out.append(",,,,,");
  Append(out, f.field8);
  out += ',';
  Append(out, f.field9);
  out += ',';
  Append(out, f.field10);
  out.append(",,,,,,,,,,,");
  Append(out, f.samples);
  out.append("#0,");
  Append(out, f.field22);
  out.append(",,,,,,,,,,,,,,\r\n");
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
    // Clamping after each digit keeps the next multiplication within 64 bits however long the text
    // is. The clamp, 2147483649, is still below the minimum once negated, while -2147483648 itself
    // passes unchanged.
    if (magnitude > kPastLimit) magnitude = kPastLimit;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
