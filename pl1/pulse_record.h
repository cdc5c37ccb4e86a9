// The pulse record: 512 bytes, a tag word and kind-dependent contents.
#ifndef TESSIVAL_PL1_PULSE_RECORD_H_
#define TESSIVAL_PL1_PULSE_RECORD_H_

#include <cstddef>
#include <cstdint>

struct CESPulse {
  static constexpr size_t kSize = 512;
  // Bytes 0-3 tag the record's kind (unsigned 32-bit, little-endian).
  static constexpr uint32_t kTagSentence = 0x81000000;
  static constexpr uint32_t kTagSkipped1 = 0x82000000;
  static constexpr uint32_t kTagSkipped2 = 0x84000000;
  static constexpr uint32_t kTagSkipped3 = 0x88000000;
  // A sentence's text starts here and runs to the first NUL or the record's end.
  static constexpr size_t kTextOffset = 4;
  static constexpr size_t kMaxTextLength = kSize - kTextOffset;
  // A sample record's raw value (unsigned 16-bit, little-endian).
  static constexpr size_t kSampleOffset = 4;

  uint8_t bytes[kSize];

  uint32_t Tag() const {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  }
  uint16_t RawSample() const { return static_cast<uint16_t>(bytes[kSampleOffset] | bytes[kSampleOffset + 1] << 8); }

  // What a converter does with the record: every tag but the sentence's
  // and the three skipped ones marks a sample.
  enum class Kind { kSentence, kSkipped, kSample };
  Kind KindOfRecord() const {
    switch (Tag()) {
      case kTagSentence:
        return Kind::kSentence;
      case kTagSkipped1:
      case kTagSkipped2:
      case kTagSkipped3:
        return Kind::kSkipped;
      default:
        return Kind::kSample;
    }
  }
};

static_assert(sizeof(CESPulse) == CESPulse::kSize, "a pulse record is exactly 512 bytes");

#endif  // TESSIVAL_PL1_PULSE_RECORD_H_
