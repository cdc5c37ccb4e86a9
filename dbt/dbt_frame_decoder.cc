#include "dbt/dbt_frame_decoder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "pl1/org_line.h"

namespace {

// The header block: payload bytes 6 to 133.
constexpr int32_t kBlockAt = 6;
constexpr int32_t kBlockSize = 128;
// Block positions.
constexpr int32_t kHValueAt = 8;
constexpr int32_t kLValueAt = 16;
constexpr int32_t kRecordNumberAt = 32;
constexpr int32_t kDateTimeAt = 52;
constexpr int32_t kFirstTextAt = 82;
constexpr int32_t kSecondTextAt = 102;
// The date and time text gives its first 10 bytes as the date and its last
// 8 as the time (its whole self when shorter).
constexpr size_t kDateLength = 10;
constexpr size_t kTimeLength = 8;
// What a header frame's lines carry in field 10.
constexpr std::string_view kField10 = "0.00";
// "%.2f" of the largest double: 309 digits, the point, two decimals and a
// sign, with room to spare.
constexpr size_t kMaxFixed2Text = 330;

// What follows the samples on an ORG record line: "#0,", field 22, the 14
// empty fields and CR LF.
constexpr size_t kAfterSamples = 3;
constexpr size_t kAfterField22 = 16;

// The longest sample text, of a 32-bit raw: 42949672.950.
constexpr size_t kMaxSampleText = 12;
// Formatting stores whole 4-byte words, so it needs this much room past
// the text's end.
constexpr size_t kStoreSlack = 4;
// Raws below this have a whole part of at most six digits: two groups of
// three.
constexpr uint32_t kTwoGroupLimit = 100000000;

// Texts of 0 to 999, four bytes each, padded with NULs: all three digits,
// and without leading zeros (at least one digit), with its length; and the
// four bytes that end a sample's text for each number of hundredths: '.',
// two digits, '0'.
struct ThreeDigitTable {
  uint32_t full[1000];
  uint32_t trimmed[1000];
  uint8_t trimmedLength[1000];
  uint32_t fraction[100];
};

constexpr uint32_t PackBytes(char a, char b, char c) {
  return static_cast<uint8_t>(a) | uint32_t{static_cast<uint8_t>(b)} << 8 | uint32_t{static_cast<uint8_t>(c)} << 16;
}

constexpr ThreeDigitTable MakeThreeDigitTable() {
  ThreeDigitTable t{};
  for (uint32_t i = 0; i < 1000; ++i) {
    const char d0 = static_cast<char>('0' + i / 100);
    const char d1 = static_cast<char>('0' + i / 10 % 10);
    const char d2 = static_cast<char>('0' + i % 10);
    t.full[i] = PackBytes(d0, d1, d2);
    t.trimmed[i] = i >= 100 ? PackBytes(d0, d1, d2) : i >= 10 ? PackBytes(d1, d2, 0) : PackBytes(d2, 0, 0);
    t.trimmedLength[i] = i >= 100 ? 3 : i >= 10 ? 2 : 1;
    if (i < 100) t.fraction[i] = PackBytes('.', d1, d2) | uint32_t{'0'} << 24;
  }
  return t;
}

constexpr ThreeDigitTable kThreeDigits = MakeThreeDigitTable();

void Store4(char* p, uint32_t bytes) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  std::memcpy(p, &bytes, sizeof bytes);
}

// Writes the sample text of `raw` at `p` (with kStoreSlack bytes of room
// past it); returns its end. Table look-ups rather than digit-by-digit
// division: a list can hold millions of samples.
char* FormatSample(char* p, uint32_t raw) {
  const uint32_t whole = raw / 100;
  const uint32_t fraction = kThreeDigits.fraction[raw - whole * 100];
  if (raw >= kTwoGroupLimit) {
    p = std::to_chars(p, p + kMaxSampleText, whole).ptr;
  } else if (whole >= 1000) {
    const uint32_t high = whole / 1000;
    Store4(p, kThreeDigits.trimmed[high]);
    p += kThreeDigits.trimmedLength[high];
    Store4(p, kThreeDigits.full[whole - high * 1000]);
    p += 3;
  } else {
    Store4(p, kThreeDigits.trimmed[whole]);
    p += kThreeDigits.trimmedLength[whole];
  }
  Store4(p, fraction);
  return p + 4;
}

// Puts the sample list text into `line` just before its last `tail` bytes.
void SpliceSamples(std::string& line, size_t tail, const std::vector<uint32_t>& raws) {
  if (raws.empty()) return;
  const std::string after = line.substr(line.size() - tail);
  const size_t at = line.size() - tail;
  // Room for the longest texts, cut back afterwards: cheaper than measuring
  // every text first.
  line.resize(at + raws.size() * (kMaxSampleText + 1) + kStoreSlack);
  // Held in locals: the stores through `p` could otherwise alias them.
  const uint32_t* raw = raws.data();
  const uint32_t* const end = raw + raws.size();
  char* p = FormatSample(line.data() + at, *raw++);
  for (; raw != end; ++raw) {
    *p++ = '*';
    p = FormatSample(p, *raw);
  }
  line.resize(static_cast<size_t>(p - line.data()));
  line += after;
}

// A text starts at `at` and ends before the first NUL, or at the block's end.
std::string_view BlockText(const uint8_t* block, int32_t at) {
  const char* text = reinterpret_cast<const char*>(block + at);
  const size_t room = static_cast<size_t>(kBlockSize - at);
  const void* nul = std::memchr(text, 0, room);
  return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room};
}

double BlockDouble(const uint8_t* block, int32_t at) {
  // The file's doubles are little-endian, as is every machine this runs on.
  double value;
  std::memcpy(&value, block + at, sizeof value);
  return value;
}

}  // namespace

void AppendDbtSampleListText(std::string& out, const std::vector<uint32_t>& raws) {
  SpliceSamples(out, 0, raws);
}

void AppendFixed2(std::string& out, double value) {
  char text[kMaxFixed2Text];
  // to_chars is locale-independent and prints the exact decimal value
  // rounded as printf rounds it.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  out.append(text, static_cast<size_t>(r.ptr - text));
}

void DecodeDbtHeaderFrame(const uint8_t* payload, int32_t payloadLength, std::string& hLine, std::string& lLine,
                          std::vector<uint32_t>& hSamples, std::vector<uint32_t>& lSamples) {
  uint8_t block[kBlockSize] = {};
  const int32_t present = std::clamp(payloadLength - kBlockAt, 0, kBlockSize);
  std::memcpy(block, payload + kBlockAt, static_cast<size_t>(present));

  const std::string_view dateTime = BlockText(block, kDateTimeAt);
  OrgRecordFields fields;
  fields.recordNumber = AtoiSaturated(BlockText(block, kRecordNumberAt));
  fields.date = dateTime.substr(0, kDateLength);
  fields.time = dateTime.size() > kTimeLength ? dateTime.substr(dateTime.size() - kTimeLength) : dateTime;
  fields.field8 = BlockText(block, kFirstTextAt);
  fields.field9 = BlockText(block, kSecondTextAt);
  fields.field10 = kField10;

  // Each line is made with its samples left out, and they are formatted
  // straight into it: a list can hold a great many.
  std::string valueText;
  AppendFixed2(valueText, BlockDouble(block, kHValueAt));
  fields.field22 = valueText;
  AppendOrgRecordLine(hLine, fields);
  SpliceSamples(hLine, kAfterSamples + valueText.size() + kAfterField22, hSamples);

  valueText.clear();
  AppendFixed2(valueText, BlockDouble(block, kLValueAt));
  fields.field22 = valueText;
  AppendOrgRecordLine(lLine, fields);
  SpliceSamples(lLine, kAfterSamples + valueText.size() + kAfterField22, lSamples);

  hSamples.clear();
  lSamples.clear();
}
