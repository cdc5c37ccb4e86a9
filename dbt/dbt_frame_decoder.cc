#include "dbt/dbt_frame_decoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "org/org_line.h"
#include "org/sample_text.h"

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
// What a header frame's lines carry in field 10.
constexpr std::string_view kField10 = "0.00";
// "%.2f" of the largest double: 309 digits, the point, two decimals and a
// sign, with room to spare.
constexpr size_t kMaxFixed2Text = 330;

// Puts the sample list text into `line` just before its last `tail` bytes.
void SpliceSamples(std::string& line, size_t tail, const std::vector<uint32_t>& raws) {
  if (raws.empty()) return;
  const size_t at = line.size() - tail;
  const std::string after = line.substr(at);
  line.resize(at);
  AppendSampleListText(line, raws.data(), raws.size());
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

  const OrgDateTime dateTime = DateTimeOfHeader(BlockText(block, kDateTimeAt));
  OrgRecordFields fields;
  fields.recordNumber = AtoiSaturated(BlockText(block, kRecordNumberAt));
  fields.date = dateTime.date;
  fields.time = dateTime.time;
  fields.field8 = BlockText(block, kFirstTextAt);
  fields.field9 = BlockText(block, kSecondTextAt);
  fields.field10 = kField10;

  std::string valueText;
  for (auto [out, at] : {std::pair{&hLine, kHValueAt}, std::pair{&lLine, kLValueAt}}) {
    valueText.clear();
    AppendFixed2(valueText, BlockDouble(block, at));
    fields.field22 = valueText;
    out->line.clear();
    out->tail = AppendOrgRecordLine(out->line, fields);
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
