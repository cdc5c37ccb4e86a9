// The DBT frame scanner: finds the first frame in a run of bytes, checks its
// envelope and hands out its payload.
//
// A frame is "$DE", three header bytes, a 16-bit little-endian data length N
// (1..8180), N data bytes, '*', the XOR of the data bytes, CR, LF: N + 12
// bytes. Its payload is the N + 5 bytes from the first header byte on.
//
// The scanner keeps nothing between calls. Its result is the position from
// which the caller offers the bytes again (with more appended when there are
// more): bytes before it were either a frame, now handed out, or not a usable
// frame. Only the first sync in the bytes is looked at per call.
#ifndef TESSIVAL_DBT_DBT_FRAME_SCANNER_H_
#define TESSIVAL_DBT_DBT_FRAME_SCANNER_H_

#include <bit>
#include <cstdint>
#include <cstring>

inline constexpr uint8_t kDbtSync[3] = {'$', 'D', 'E'};
inline constexpr int32_t kDbtSyncSize = 3;
// Sync, header bytes and length: the bytes needed to know a frame's size.
inline constexpr int32_t kDbtFrameHeadSize = 8;
// Head plus '*', checksum, CR and LF: a frame is N plus this long.
inline constexpr int32_t kDbtFrameOverhead = 12;
// The longest data, so that a whole frame is at most 8192 bytes.
inline constexpr int32_t kDbtMaxDataLength = 8180;
inline constexpr int32_t kDbtMaxFrameSize = kDbtMaxDataLength + kDbtFrameOverhead;
// The payload starts after the sync and holds the header bytes, the length
// and the data.
inline constexpr int32_t kDbtPayloadOffset = kDbtSyncSize;
inline constexpr int32_t kDbtPayloadExtra = 5;

// Where a caller wants the payload copied.
struct DbtFrameCopy {
  int32_t length = 0;     // out: payload bytes copied; written only when a frame was found
  uint32_t capacity = 0;  // in: size of `data`
  uint8_t* data = nullptr;
};

// Scans `count` bytes at `bytes`. When a valid frame is found, copies
// min(N + 5, capacity) payload bytes into copy->data, sets copy->length and
// returns the position after the frame's LF. Otherwise leaves *copy alone
// and returns:
//   0          fewer than 3 bytes, or a frame starting at 0 not yet complete
//   count - 2  no sync, but the bytes end in "$D" (a sync may be split)
//   count      no sync otherwise
//   i          the first sync is at i and fewer than 12 bytes follow it, or
//              its frame runs past the end of the bytes
//   i + 3      the frame at i has a length out of range, a missing '*', CR
//              or LF, or a wrong checksum: its sync is passed over
int32_t ScanDbtFrame(const uint8_t* bytes, int32_t count, DbtFrameCopy* copy);

// What one scan found, without copying: the payload stays in the scanned
// bytes. ScanDbtFrame is this plus the copy.
struct DbtFrameSpan {
  int32_t resume = 0;         // ScanDbtFrame's result
  int32_t payloadOffset = 0;  // where the payload starts in the scanned bytes
  int32_t payloadLength = 0;  // N + 5, or 0 when no frame was found
};

namespace dbt_detail {

// The XOR of the `n` data bytes of the frame at `frame` (its data start
// at byte 8). Eight bytes at a time; the last partial word is loaded so that
// it ends with the data, reaching back into bytes of the frame that precede
// them, and those are shifted out.
inline uint8_t XorFrameData(const uint8_t* frame, int32_t n) {
  const uint8_t* p = frame + kDbtFrameHeadSize;
  uint64_t wide = 0;
  uint64_t word;
  // Four independent lanes for the long runs, then single words.
  uint64_t lanes[4] = {0, 0, 0, 0};
  for (; n >= 32; n -= 32, p += 32) {
    for (int k = 0; k < 4; ++k) {
      std::memcpy(&word, p + 8 * k, sizeof word);
      lanes[k] ^= word;
    }
  }
  wide = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
  for (; n >= 8; n -= 8, p += 8) {
    std::memcpy(&word, p, sizeof word);
    wide ^= word;
  }
  if (n > 0) {
    static_assert(kDbtFrameHeadSize >= 8, "the reach back stays inside the frame");
    static_assert(std::endian::native == std::endian::little, "the shift drops the lowest addresses");
    std::memcpy(&word, p + n - 8, sizeof word);
    // Little-endian: the bytes that belong to the data are the high ones.
    wide ^= word >> (8 * (8 - n));
  }
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  return static_cast<uint8_t>(wide);
}

inline uint64_t Load64(const uint8_t* p) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// "$DE" as the low three bytes of a little-endian word, and a frame's last
// four bytes ('*', checksum, CR, LF) with the checksum masked out.
inline constexpr uint32_t kSyncWord = '$' | 'D' << 8 | 'E' << 16;
inline constexpr uint32_t kTailMask = 0xFFFF00FF;
inline constexpr uint32_t kTailWord = '*' | uint32_t{'\r'} << 16 | uint32_t{'\n'} << 24;

// The position of the first "$DE" in [0, count - 3], or -1.
inline int32_t FindSync(const uint8_t* bytes, int32_t count) {
  const int32_t last = count - kDbtSyncSize;  // last position a sync can start at
  int32_t i = 0;
  while (i <= last) {
    // Frames usually follow one another, so the first byte is tried before
    // a search is started.
    const uint8_t* dollar = bytes[i] == kDbtSync[0]
                                ? bytes + i
                                : static_cast<const uint8_t*>(std::memchr(bytes + i, kDbtSync[0],
                                                                          static_cast<size_t>(last - i + 1)));
    if (dollar == nullptr) return -1;
    i = static_cast<int32_t>(dollar - bytes);
    if (dollar[1] == kDbtSync[1] && dollar[2] == kDbtSync[2]) return i;
    ++i;
  }
  return -1;
}

}  // namespace dbt_detail

// The scan itself, inline so that a caller's frame loop pays no call per
// frame.
inline DbtFrameSpan LocateDbtFrame(const uint8_t* bytes, int32_t count) {
  DbtFrameSpan span;
  // Frames usually follow one another: a whole frame right at the start,
  // its sync and length read in one load, takes the short way.
  if (count >= kDbtFrameOverhead) {
    const uint64_t head = dbt_detail::Load64(bytes);
    const int32_t n = static_cast<int32_t>(head >> 48);
    if ((head & 0xFFFFFF) == dbt_detail::kSyncWord && static_cast<uint32_t>(n - 1) < uint32_t{kDbtMaxDataLength} &&
        n <= count - kDbtFrameOverhead) {
      const uint32_t tail = dbt_detail::Load32(bytes + kDbtFrameHeadSize + n);
      if ((tail & dbt_detail::kTailMask) != dbt_detail::kTailWord ||
          dbt_detail::XorFrameData(bytes, n) != static_cast<uint8_t>(tail >> 8)) {
        span.resume = kDbtSyncSize;
        return span;
      }
      span.resume = n + kDbtFrameOverhead;
      span.payloadOffset = kDbtPayloadOffset;
      span.payloadLength = n + kDbtPayloadExtra;
      return span;
    }
  }
  if (count < kDbtSyncSize) return span;
  // Frames usually follow one another: a sync right at the start, with a
  // whole frame head behind it, skips the search.
  int32_t i = 0;
  if (count < kDbtFrameOverhead || dbt_detail::Load32(bytes) % (1u << 24) != dbt_detail::kSyncWord) {
    i = dbt_detail::FindSync(bytes, count);
    if (i < 0) {
      const bool splitSync = bytes[count - 2] == kDbtSync[0] && bytes[count - 1] == kDbtSync[1];
      span.resume = splitSync ? count - 2 : count;
      return span;
    }
  }
  span.resume = i;
  if (count - i < kDbtFrameOverhead) return span;
  const uint8_t* f = bytes + i;
  const int32_t n = f[6] | (f[7] << 8);
  if (n == 0 || n > kDbtMaxDataLength) {
    span.resume = i + kDbtSyncSize;
    return span;
  }
  if (n + kDbtFrameOverhead > count - i) return span;
  // '*', the checksum, CR and LF in one load; the checksum byte is masked
  // out and compared on its own.
  const uint32_t tail = dbt_detail::Load32(f + kDbtFrameHeadSize + n);
  if ((tail & dbt_detail::kTailMask) != dbt_detail::kTailWord ||
      dbt_detail::XorFrameData(f, n) != static_cast<uint8_t>(tail >> 8)) {
    span.resume = i + kDbtSyncSize;
    return span;
  }
  span.resume = i + n + kDbtFrameOverhead;
  span.payloadOffset = i + kDbtPayloadOffset;
  span.payloadLength = n + kDbtPayloadExtra;
  return span;
}

#endif  // TESSIVAL_DBT_DBT_FRAME_SCANNER_H_
