// The DBT frame decoder: gives meaning to the payloads the scanner hands out.
//
// Payload layout (little-endian; byte k is frame byte 3 + k):
//   0-2  header bytes (not used)   3-4  data length D   5  frame type
// Sample frame (type 0): bytes 10-12 and 13-15 are the raw 24-bit samples of
// channels H and L (value = raw / 100); bytes 16-17 and 18-19 count A and B
// three-byte entries after byte 19, which must all lie in the payload.
// Header frame (type 3): bytes 6-133 are a 128-byte block (missing bytes
// count as zero) holding the two channels' values as doubles (block bytes
// 8-15 and 16-23) and NUL-ended texts: record number at 32, date and time
// at 52, two texts at 82 and 102. It turns both sample lists into one ORG
// record line per channel and empties them. Every other frame changes
// nothing.
//
// The sample lists belong to the caller and carry over between calls (and
// between files): only a header frame empties them. They hold the raw
// samples; both always hold the same number.
#ifndef TESSIVAL_DBT_DBT_FRAME_DECODER_H_
#define TESSIVAL_DBT_DBT_FRAME_DECODER_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline constexpr uint8_t kDbtSampleFrame = 0;
inline constexpr uint8_t kDbtHeaderFrame = 3;

// The header frame's half of DecodeDbtFrame (the payload's type is 3). The
// DBT driver makes the same lines with MakeDbtHeaderLines and writes the
// samples' texts itself; this whole-line form is the reference its tests
// and the fuzz targets compare with.
void DecodeDbtHeaderFrame(const uint8_t* payload, int32_t payloadLength, std::string& hLine, std::string& lLine,
                          std::vector<uint32_t>& hSamples, std::vector<uint32_t>& lSamples);

// One channel's line of a header frame without its sample list text, which
// belongs just before the last `tail` bytes of `line`. For a caller that
// writes the samples' texts straight to their destination.
struct DbtLineWithoutSamples {
  std::string line;
  size_t tail = 0;
};

// The lines DecodeDbtHeaderFrame would make with both lists empty, for the
// header payload (type 3) at `payload`; it leaves the lists to the caller.
void MakeDbtHeaderLines(const uint8_t* payload, int32_t payloadLength, DbtLineWithoutSamples& hLine,
                        DbtLineWithoutSamples& lLine);

// Appends "%.2f" of `value` exactly as C's printf writes it in the C locale,
// whatever the user's locale: nan, -nan, inf and -inf as glibc spells them.
void AppendFixed2(std::string& out, double value);

namespace dbt_detail {

// Payload positions.
inline constexpr int32_t kMinPayload = 6;  // up to and including the frame type
inline constexpr int32_t kLengthAt = 3;
inline constexpr int32_t kTypeAt = 5;
inline constexpr int32_t kHSampleAt = 10;
inline constexpr int32_t kLSampleAt = 13;
inline constexpr int32_t kCountAAt = 16;
inline constexpr int32_t kCountBAt = 18;
inline constexpr int32_t kEntriesAt = 20;
inline constexpr int32_t kEntrySize = 3;
// A sample frame's data must reach its entry counts.
inline constexpr int32_t kMinSampleDataLength = 12;

inline uint32_t U16At(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
// A u24 with a fourth readable byte after it: one load.
inline uint32_t U24InWordAt(const uint8_t* p) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word & 0xFFFFFF;
}

}  // namespace dbt_detail

// The sample frame's half of DecodeDbtFrame: appends the frame's two
// samples when the payload is a well-formed sample frame, else does nothing.
inline void DecodeDbtSampleFrame(const uint8_t* payload, int32_t payloadLength, std::vector<uint32_t>& hSamples,
                                 std::vector<uint32_t>& lSamples) {
  using namespace dbt_detail;
  if (payloadLength < kEntriesAt || payload[kTypeAt] != kDbtSampleFrame ||
      U16At(payload + kLengthAt) < static_cast<uint32_t>(kMinSampleDataLength)) {
    return;
  }
  const int64_t entries = int64_t{U16At(payload + kCountAAt)} + U16At(payload + kCountBAt);
  if (payloadLength < kEntriesAt + kEntrySize * entries) return;
  // Both samples are followed by at least the entry counts.
  hSamples.push_back(U24InWordAt(payload + kHSampleAt));
  lSamples.push_back(U24InWordAt(payload + kLSampleAt));
}

// Decodes one payload of `payloadLength` bytes. `hLine` and `lLine` come in
// empty and stay empty unless the frame is a header frame; then each holds
// its channel's line, CR LF included. The reference form of decoding: the
// DBT driver takes the two halves apart (DecodeDbtSampleFrame, and
// MakeDbtHeaderLines for header frames) so that sample texts go straight
// into its output buffers.
inline void DecodeDbtFrame(const uint8_t* payload, int32_t payloadLength, std::string& hLine, std::string& lLine,
                           std::vector<uint32_t>& hSamples, std::vector<uint32_t>& lSamples) {
  if (payloadLength > dbt_detail::kTypeAt && payload[dbt_detail::kTypeAt] == kDbtHeaderFrame) {
    DecodeDbtHeaderFrame(payload, payloadLength, hLine, lLine, hSamples, lSamples);
  } else {
    DecodeDbtSampleFrame(payload, payloadLength, hSamples, lSamples);
  }
}

#endif  // TESSIVAL_DBT_DBT_FRAME_DECODER_H_
