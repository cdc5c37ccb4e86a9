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

// Raws below this are split in two groups of four digits; the high one is
// the whole part less its last two digits. (Every 24-bit raw is below it.)
constexpr uint32_t kTwoGroupLimit = 100000000;
constexpr uint32_t kGroup = 10000;
// The longest whole part past that: 42949672.
constexpr size_t kMaxWholeDigits = 8;
constexpr size_t kFractionText = 4;  // '.', two digits, '0'
// What the low group gives: two digits, '.', two digits, '0', '*'.
constexpr size_t kLowGroupText = 7;

// For each four-digit group g: the digits of g as the start of a number
// (no leading zeros; none at all for 0), low byte first, with their count
// in byte 4; and the text g ends a sample with when it is the low group:
// its first two digits, '.', its last two, '0' and the '*' that separates
// the sample from the next.
struct DigitTable {
  uint64_t high[kGroup];
  uint64_t low[kGroup];
};

constexpr DigitTable MakeDigitTable() {
  DigitTable t{};
  for (uint32_t g = 0; g < kGroup; ++g) {
    const uint64_t d[4] = {'0' + g / 1000, '0' + g / 100 % 10, '0' + g / 10 % 10, '0' + g % 10};
    const uint32_t length = g >= 1000 ? 4 : g >= 100 ? 3 : g >= 10 ? 2 : g >= 1 ? 1 : 0;
    uint64_t high = uint64_t{length} << 32;
    for (uint32_t k = 0; k < length; ++k) high |= d[4 - length + k] << (8 * k);
    t.high[g] = high;
    t.low[g] = d[0] | d[1] << 8 | uint64_t{'.'} << 16 | d[2] << 24 | d[3] << 32 | uint64_t{'0'} << 40 |
               uint64_t{'*'} << 48;
  }
  return t;
}

constexpr DigitTable kDigits = MakeDigitTable();
constexpr int kLengthShift = 32;
// A raw below this has no high group, and its low group starts with a 0
// that is not written (0.050, not 00.050).
constexpr uint32_t kLeadingZeroBelow = 1000;

void Store4(char* p, uint32_t bytes) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  std::memcpy(p, &bytes, sizeof bytes);
}

void Store8(char* p, uint64_t bytes) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  std::memcpy(p, &bytes, sizeof bytes);
}

// Writes the text of `raw` and a '*' at `p` (kDbtSampleSlack bytes of room
// past them); returns their end. Two table look-ups rather than a division
// per digit, and no branch on the number's size: a list can hold millions
// of samples.
char* FormatSample(char* p, uint32_t raw) {
  if (raw < kTwoGroupLimit) [[likely]] {
    const uint32_t high = raw / kGroup;
    const uint32_t low = raw - high * kGroup;
    const uint64_t highText = kDigits.high[high];
    Store4(p, static_cast<uint32_t>(highText));
    p += highText >> kLengthShift;
    const uint32_t skip = raw < kLeadingZeroBelow;
    Store8(p, kDigits.low[low] >> (8 * skip));
    return p + kLowGroupText - skip;
  }
  const uint32_t whole = raw / 100;
  p = std::to_chars(p, p + kMaxWholeDigits, whole).ptr;
  // The low group's last two digits and what follows them.
  Store8(p, kDigits.low[raw - whole * 100] >> 16);
  return p + kFractionText + 1;
}

static_assert(kMaxWholeDigits + kFractionText + 1 == kDbtSampleRoom, "the longest text and its '*'");
static_assert(8 - (kLowGroupText - 1) <= kDbtSampleSlack && 8 - (kFractionText + 1) <= kDbtSampleSlack,
              "the word stores' reach past a text's end");

// Puts the sample list text into `line` just before its last `tail` bytes.
void SpliceSamples(std::string& line, size_t tail, const std::vector<uint32_t>& raws) {
  if (raws.empty()) return;
  const size_t at = line.size() - tail;
  const std::string after = line.substr(at);
  line.resize(at + raws.size() * kDbtSampleRoom + kDbtSampleSlack);
  char* end = FormatDbtSamples(line.data() + at, raws.data(), raws.size());
  line.resize(static_cast<size_t>(end - line.data()) - 1);  // less the last '*'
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

char* FormatDbtSamples(char* out, const uint32_t* raws, size_t count) {
  // Walked by locals: the stores through `out` could otherwise alias them.
  for (const uint32_t* const end = raws + count; raws != end; ++raws) out = FormatSample(out, *raws);
  return out;
}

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

void MakeDbtHeaderLines(const uint8_t* payload, int32_t payloadLength, DbtLineWithoutSamples& hLine,
                        DbtLineWithoutSamples& lLine) {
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

  std::string valueText;
  for (auto [out, at] : {std::pair{&hLine, kHValueAt}, std::pair{&lLine, kLValueAt}}) {
    valueText.clear();
    AppendFixed2(valueText, BlockDouble(block, at));
    fields.field22 = valueText;
    out->line.clear();
    AppendOrgRecordLine(out->line, fields);
    out->tail = kAfterSamples + valueText.size() + kAfterField22;
  }
}

void DecodeDbtHeaderFrame(const uint8_t* payload, int32_t payloadLength, std::string& hLine, std::string& lLine,
                          std::vector<uint32_t>& hSamples, std::vector<uint32_t>& lSamples) {
  DbtLineWithoutSamples h;
  DbtLineWithoutSamples l;
  MakeDbtHeaderLines(payload, payloadLength, h, l);
  SpliceSamples(h.line, h.tail, hSamples);
  SpliceSamples(l.line, l.tail, lSamples);
  hLine += h.line;
  lLine += l.line;
  hSamples.clear();
  lSamples.clear();
}
