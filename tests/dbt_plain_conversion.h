// The DBT conversion restated plainly, for the tests that compare the
// converter's ORG files with it (the DBT driver's, the kept fixtures').
#ifndef TESSIVAL_TESTS_DBT_PLAIN_CONVERSION_H_
#define TESSIVAL_TESTS_DBT_PLAIN_CONVERSION_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace dbt_test {

// The reading units, spelled out rather than taken from the reader, so that
// a change of them is seen: the chunk a pass scans and the reader's window.
inline constexpr size_t kPlainChunk = 8192;
inline constexpr size_t kPlainWindow = 512 * 1024;

// The conversion restated plainly from the documented formats and reading
// rules, sharing no code with the product, so that a fault shared by the
// driver and its scanner or decoder cannot hide: every chunk gathered with
// the bytes carried before it, each pass scanned byte by byte there, and the
// bytes carried at the data end scanned until nothing more is consumed. The
// driver scans in place and must find exactly the same frames.
class PlainConversion {
 public:
  PlainConversion(std::vector<uint32_t>& hs, std::vector<uint32_t>& ls) : m_hs(hs), m_ls(ls) {}

  void Run(const std::string& file) {
    // Window 0 is read, and each further one that starts before the data
    // end (one past the last non-zero byte); bytes past the file read as 0.
    size_t dataEnd = file.size();
    while (dataEnd > 0 && file[dataEnd - 1] == '\0') --dataEnd;
    size_t windows = 1;
    while (windows * kPlainWindow < dataEnd) ++windows;
    std::string bytes = file;
    bytes.resize(windows * kPlainWindow, '\0');

    // A pass goes on while the last scan consumed fewer bytes than are left.
    std::string carried;
    for (size_t at = 0; at < bytes.size(); at += kPlainChunk) {
      const std::string gathered = carried + bytes.substr(at, kPlainChunk);
      EXPECT_LE(gathered.size(), 2 * kPlainChunk);  // the accumulation buffer
      int32_t p = 0;
      int32_t r = static_cast<int32_t>(gathered.size());
      for (;;) {
        const int32_t d = Scan(gathered, p, r);
        if (d >= r) {
          p += r;
          r = 0;
          break;
        }
        if (d == 0) break;
        p += d;
        r -= d;
        if (d >= r) break;
      }
      carried = gathered.substr(static_cast<size_t>(p));
    }
    for (int32_t p = 0, r = static_cast<int32_t>(carried.size()); r > 0;) {
      const int32_t d = Scan(carried, p, r);
      if (d == 0 || d >= r) break;
      p += d;
      r -= d;
    }
  }

  std::string h, l;

 private:
  static uint32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }
  static uint32_t U24(const uint8_t* p) { return U16(p) | p[2] << 16; }

  // The `count` bytes at `from`: what the scanner's contract says it returns;
  // a frame found is decoded.
  int32_t Scan(const std::string& bytes, int32_t from, int32_t count) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + from;
    if (count < 3) return 0;
    int32_t i = 0;
    while (i + 3 <= count && !(b[i] == '$' && b[i + 1] == 'D' && b[i + 2] == 'E')) ++i;
    if (i + 3 > count) return b[count - 2] == '$' && b[count - 1] == 'D' ? count - 2 : count;
    if (count - i < 12) return i;
    const uint8_t* f = b + i;
    const int32_t n = static_cast<int32_t>(U16(f + 6));
    if (n < 1 || n > 8180) return i + 3;
    if (n + 12 > count - i) return i;
    uint8_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum ^= f[8 + k];
    if (f[8 + n] != '*' || f[9 + n] != sum || f[10 + n] != '\r' || f[11 + n] != '\n') return i + 3;
    Decode(f + 3, static_cast<uint32_t>(n) + 5);
    return i + n + 12;
  }

  void Decode(const uint8_t* payload, uint32_t length) {
    if (payload[5] == 0) {
      if (length < 20 || U16(payload + 3) < 12 || length < 20 + 3 * (U16(payload + 16) + U16(payload + 18))) return;
      m_hs.push_back(U24(payload + 10));
      m_ls.push_back(U24(payload + 13));
    } else if (payload[5] == 3) {
      std::string block(reinterpret_cast<const char*>(payload + 6), std::min<size_t>(length - 6, 128));
      block.resize(128, '\0');
      auto text = [&block](size_t at) { return block.substr(at, block.find('\0', at) - at); };
      const std::string dateTime = text(52);
      const long record = std::strtol(text(32).c_str(), nullptr, 10);
      const std::string fields = std::to_string(std::clamp<long>(record, INT32_MIN, INT32_MAX)) + "," +
                                 dateTime.substr(0, 10) + "," +
                                 (dateTime.size() > 8 ? dateTime.substr(dateTime.size() - 8) : dateTime) + ",,,,," +
                                 text(82) + "," + text(102) + ",0.00,,,,,,,,,,,";
      for (auto [out, samples, at] : {std::tuple{&h, &m_hs, 8}, std::tuple{&l, &m_ls, 16}}) {
        std::string list;
        char printed[400];  // "%.2f" of the largest double fits
        for (uint32_t raw : *samples) {
          std::snprintf(printed, sizeof printed, "%.3f", raw / 100.0);
          list += (list.empty() ? "" : "*") + std::string(printed);
        }
        double value;
        std::memcpy(&value, block.data() + at, sizeof value);
        std::snprintf(printed, sizeof printed, "%.2f", value);
        *out += fields + list + "#0," + printed + ",,,,,,,,,,,,,,\r\n";
        samples->clear();
      }
    }
  }

  std::vector<uint32_t>& m_hs;
  std::vector<uint32_t>& m_ls;
};

inline std::pair<std::string, std::string> PlainConversionOf(const std::string& path, std::vector<uint32_t>& hs,
                                                             std::vector<uint32_t>& ls) {
  PlainConversion conversion(hs, ls);
  conversion.Run(test::ReadFile(path));
  return {conversion.h, conversion.l};
}

}  // namespace dbt_test

#endif  // TESSIVAL_TESTS_DBT_PLAIN_CONVERSION_H_
