#include "dbt/dbt_frame_decoder.h"

#include <algorithm>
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

  std::string sampleText;
  std::string valueText;
  AppendSampleListText(sampleText, hSamples.data(), hSamples.size());
  AppendFixed2(valueText, BlockDouble(block, kHValueAt));
  fields.samples = sampleText;
  fields.field22 = valueText;
  AppendOrgRecordLine(hLine, fields);

  sampleText.clear();
  valueText.clear();
  AppendSampleListText(sampleText, lSamples.data(), lSamples.size());
  AppendFixed2(valueText, BlockDouble(block, kLValueAt));
  fields.samples = sampleText;
  fields.field22 = valueText;
  AppendOrgRecordLine(lLine, fields);

  hSamples.clear();
  lSamples.clear();
}
