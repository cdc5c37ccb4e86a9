// The pass rules of the DBT scan, shared by the one-thread driver and the
// ranges, which must find exactly the same frames.
#ifndef TESSIVAL_DBT_DBT_SCAN_PASS_H_
#define TESSIVAL_DBT_DBT_SCAN_PASS_H_

#include <cstdint>

// One scanning pass over `total` bytes; returns how many at its end are left
// unconsumed. The pass goes on only while the last scan consumed fewer bytes
// than are still left.
template <typename Scan>
int32_t ScanDbtPass(const uint8_t* bytes, int32_t total, Scan scan) {
  int32_t p = 0;
  int32_t r = total;
  for (;;) {
    const int32_t d = scan(bytes + p, r);
    if (d >= r) return 0;
    if (d == 0) return r;
    p += d;
    r -= d;
    if (d >= r) return r;
  }
}

// At the end of the data the carried bytes are scanned until a scan consumes
// nothing or nothing is left, so that no complete frame is lost.
template <typename Scan>
void ScanDbtRest(const uint8_t* bytes, int32_t total, Scan scan) {
  int32_t p = 0;
  int32_t r = total;
  while (r > 0) {
    const int32_t d = scan(bytes + p, r);
    if (d == 0 || d >= r) return;
    p += d;
    r -= d;
  }
}

#endif  // TESSIVAL_DBT_DBT_SCAN_PASS_H_
