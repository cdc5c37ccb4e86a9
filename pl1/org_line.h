// The ORG record line: 36 comma-separated fields and CR LF, no quoting.
//
//   "%d,%s,%s,,,,,%s,%s,%s,,,,,,,,,,,%s#0,%s,,,,,,,,,,,,,,\r\n"
//
// Both converters fill it: the PL1 converter from a sentence's tokens, the
// DBT decoder from a header frame. Texts are byte strings copied unchanged.
#ifndef TESSIVAL_PL1_ORG_LINE_H_
#define TESSIVAL_PL1_ORG_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

struct OrgRecordFields {
  int32_t recordNumber = 0;  // field 1
  std::string_view date;     // field 2
  std::string_view time;     // field 3
  std::string_view field8;
  std::string_view field9;
  std::string_view field10;
  std::string_view samples;  // field 21, before its "#0"
  std::string_view field22;
};

// Appends one whole line, CR LF included.
void AppendOrgRecordLine(std::string& out, const OrgRecordFields& fields);

// Appends "%d" of `value`.
void AppendDecimal(std::string& out, int32_t value);

// Appends "%.3f" of raw / 100. Every sample is a whole number of hundredths,
// so the text is the hundredths with a point before the last two digits and
// a trailing 0: 1234 gives 12.340, 5 gives 0.050.
void AppendSampleValue(std::string& out, uint32_t raw);

// The sample list text: each value as AppendSampleValue, joined with "*".
// (Pulse records carry 16-bit samples, DBT frames 24-bit ones.)
void AppendSampleListText(std::string& out, const uint32_t* raws, size_t count);
void AppendSampleListText(std::string& out, const uint16_t* raws, size_t count);

// The integer at the start of `text` as C's atoi reads it: leading white
// space, an optional sign, decimal digits; 0 when there are none. A value
// past the 32-bit range gives the nearest limit, as the Windows runtime's
// atoi does, rather than wrapping.
int32_t AtoiSaturated(std::string_view text);

#endif  // TESSIVAL_PL1_ORG_LINE_H_
