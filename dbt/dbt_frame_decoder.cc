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

// Raws below this have a whole part of at most six digits: two groups of
// three. (Every 24-bit raw is below it.)
constexpr uint32_t kTwoGroupLimit = 100000000;
// The longest whole part past that: 42949672.
constexpr size_t kMaxWholeDigits = 8;
constexpr size_t kFractionText = 4;  // '.', two digits, '0'

// Texts of 0 to 999, three digits each with leading zeros, low byte first;
// and for each number of hundredths the five bytes that end a sample's text
// and separate it from the next: '.', two digits, '0', '*'.
struct DigitTable {
  uint32_t three[1000];
  uint64_t fraction[100];
};

constexpr DigitTable MakeDigitTable() {
  DigitTable t{};
  for (uint32_t i = 0; i < 1000; ++i) {
    const uint32_t d0 = '0' + i / 100;
    const uint32_t d1 = '0' + i / 10 % 10;
    const uint32_t d2 = '0' + i % 10;
    t.three[i] = d0 | d1 << 8 | d2 << 16;
    if (i < 100) t.fraction[i] = '.' | d1 << 8 | d2 << 16 | uint64_t{'0'} << 24 | uint64_t{'*'} << 32;
  }
  return t;
}

constexpr DigitTable kDigits = MakeDigitTable();

void Store8(char* p, uint64_t bytes) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  std::memcpy(p, &bytes, sizeof bytes);
}

// The number of decimal digits of `whole` (< 1000000), 1 for 0.
uint32_t DigitCount(uint32_t whole) {
  return 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000) + (whole >= 10000) + (whole >= 100000);
}

// Writes the text of `raw` and a '*' at `p` (kDbtSampleSlack bytes of room
// past them); returns their end. No division by ten per digit and no
// branch on the number's size: a list can hold millions of samples.
char* FormatSample(char* p, uint32_t raw) {
  const uint32_t whole = raw / 100;
  const uint64_t fraction = kDigits.fraction[raw - whole * 100];
  if (raw < kTwoGroupLimit) [[likely]] {
    const uint32_t high = whole / 1000;
    // Six digits with leading zeros, the first in the lowest byte; the
    // zeros are shifted out.
    const uint64_t six = kDigits.three[high] | uint64_t{kDigits.three[whole - high * 1000]} << 24;
    const uint32_t digits = DigitCount(whole);
    Store8(p, six >> (8 * (6 - digits)));
    p += digits;
  } else {
    p = std::to_chars(p, p + kMaxWholeDigits, whole).ptr;
  }
  Store8(p, fraction);
  return p + kFractionText + 1;
}

static_assert(kMaxWholeDigits + kFractionText + 1 == kDbtSampleRoom, "the longest text and its '*'");
static_assert(kDbtSampleSlack >= 8 - (kFractionText + 1), "the last store's reach past the '*'");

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
