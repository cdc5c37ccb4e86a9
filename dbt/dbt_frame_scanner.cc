/*
 * Copies out the payload that LocateDbtFrame finds, cut to the caller's capacity.
 */
#include "dbt/dbt_frame_scanner.h"

int32_t ScanDbtFrame(const uint8_t* bytes, int32_t count, DbtFrameCopy* copy) {
  const DbtFrameSpan span = LocateDbtFrame(bytes, count);
  if (span.payloadLength != 0) {
    const uint32_t n = static_cast<uint32_t>(span.payloadLength) < copy->capacity
                           ? static_cast<uint32_t>(span.payloadLength)
                           : copy->capacity;
    // With a capacity of 0 the length becomes 0, yet the result still passes the frame.
    copy->length = static_cast<int32_t>(n);
    if (n != 0) std::memcpy(copy->data, bytes + span.payloadOffset, n);
  }
  return span.resume;
}
