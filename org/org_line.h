// The ORG record line: 36 comma-separated fields and CR LF, no quoting.
//
//   "%d,%s,%s,,,,,%s,%s,%s,,,,,,,,,,,%s#0,%s,,,,,,,,,,,,,,\r\n"
//
// Both converters fill it: the PL1 converter from a sentence's tokens, the
// DBT decoder from a header frame. Texts are byte strings copied unchanged.
#ifndef TESSIVAL_ORG_ORG_LINE_H_
#define TESSIVAL_ORG_ORG_LINE_H_

#include <cstddef>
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

// Appends one whole line, CR LF included. Returns how many of its last bytes
// follow field 21's samples ("#0,", field 22, the empty fields, CR LF): a
// caller that leaves `samples` empty may put the sample text in front of
// them, or write the line in two parts around it.
size_t AppendOrgRecordLine(std::string& out, const OrgRecordFields& fields);

// Reading a line back, as written here or by any other program that writes
// the same 36 fields: the texts of the fields this system fills.
inline constexpr size_t kOrgFieldCount = 36;

struct OrgLineText {
  std::string_view recordNumber;  // field 1, as written
  std::string_view date;          // field 2
  std::string_view time;          // field 3
  std::string_view field8;
  std::string_view field9;
  std::string_view field10;
  std::string_view samples;  // field 21 up to its first '#' (our lines end it with "#0")
  std::string_view field22;
  std::string_view field21;  // all of it
};

// Splits the line `bytes` (`length` bytes, its line end left off) at its
// commas. Returns how many fields it has; `fields` is filled, pointing into
// `bytes`, only when that is kOrgFieldCount.
size_t ReadOrgRecordLine(const char* bytes, size_t length, OrgLineText& fields);

// The first line of a pulse record file's conversion holds a token of its
// sentence where the samples go, the token field 22 holds too
// ("...,12.5#0,12.5,..."). True when `fields`, read from a file's first
// line, are such a line's: field 21 is field 22 followed by "#0". No DBT
// line is one: its field 22 has two decimals, its samples three.
bool HoldsSentenceToken(const OrgLineText& fields);

// Fields 2 and 3 come from one text holding a date and a time. The two
// inputs cut it differently, and a short text shows the difference:
struct OrgDateTime {
  std::string_view date;
  std::string_view time;
};
// A pulse record sentence's t1: when it has at least 10 characters, the
// first 10 are the date and the last 8 the time; a shorter one is all time
// and no date.
OrgDateTime DateTimeOfSentence(std::string_view text);
// A DBT header frame's date and time text: the first 10 characters (all of
// a shorter one) are the date, the last 8 (all of one no longer than 8) the
// time.
OrgDateTime DateTimeOfHeader(std::string_view text);

// The integer at the start of `text` as C's atoi reads it: leading white
// space, an optional sign, decimal digits; 0 when there are none. A value
// past the 32-bit range gives the nearest limit, as the Windows runtime's
// atoi does, rather than wrapping.
int32_t AtoiSaturated(std::string_view text);

#endif  // TESSIVAL_ORG_ORG_LINE_H_
