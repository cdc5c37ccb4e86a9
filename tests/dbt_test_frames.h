// DBT frames and payloads as byte strings, for the DBT tests.
#ifndef TESSIVAL_TESTS_DBT_TEST_FRAMES_H_
#define TESSIVAL_TESTS_DBT_TEST_FRAMES_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/test_support.h"

namespace dbt_test {

inline const std::string kHead = "\x01\x02\x03";  // the three bytes after the sync

inline std::string U24(uint32_t v) { return test::U16(v & 0xFFFF) + std::string(1, static_cast<char>(v >> 16)); }

inline char Xor(const std::string& data) {
  uint8_t x = 0;
  for (char c : data) x ^= static_cast<uint8_t>(c);
  return static_cast<char>(x);
}

// A frame with a correct envelope around `data`.
inline std::string Frame(const std::string& data, const std::string& head = kHead) {
  return "$DE" + head + test::U16(static_cast<uint32_t>(data.size())) + data + "*" + Xor(data) + "\r\n";
}

// The payload the scanner hands out for Frame(data, head).
inline std::string Payload(const std::string& data, const std::string& head = kHead) {
  return head + test::U16(static_cast<uint32_t>(data.size())) + data;
}

// Sample frame data: type 0, four unused bytes, the two raw samples, the
// entry counts and `entries` (3 * (a + b) bytes when well formed).
inline std::string SampleData(uint32_t h, uint32_t l, uint32_t a = 0, uint32_t b = 0, std::string entries = "") {
  if (entries.empty()) entries.assign(3 * (a + b), '\x07');
  return std::string(1, '\0') + "\xAA\xBB\xCC\xDD" + U24(h) + U24(l) + test::U16(a) + test::U16(b) + entries;
}

struct Header {
  double h = 0;
  double l = 0;
  std::string number;
  std::string dateTime;
  std::string first;
  std::string second;
};

// Writes `text` into the block at `at`, cut at the block's end.
inline void Put(std::string& block, size_t at, const std::string& text) {
  block.replace(at, std::min(text.size(), block.size() - at), text.substr(0, block.size() - at));
}

// Header frame data: type 3 and the 128-byte block.
inline std::string HeaderData(const Header& f) {
  std::string block(128, '\0');
  std::memcpy(block.data() + 8, &f.h, 8);
  std::memcpy(block.data() + 16, &f.l, 8);
  Put(block, 32, f.number);
  Put(block, 52, f.dateTime);
  Put(block, 82, f.first);
  Put(block, 102, f.second);
  return "\x03" + block;
}

inline std::string SampleFrame(uint32_t h, uint32_t l) { return Frame(SampleData(h, l)); }

// A header frame with plain values: record `number`, H value number + 0.5,
// L value -number.
inline std::string HeaderFrame(int number, const std::string& dateTime = "2026-12-22 03:04:05") {
  return Frame(HeaderData({number + 0.5, -1.0 * number, std::to_string(number), dateTime, "st1", "ok"}));
}

// The line such a header frame yields, with `samples` in field 21 and
// `value` in field 22.
inline std::string Line(int number, const std::string& samples, const std::string& value,
                        const std::string& date = "2026-12-22", const std::string& time = "03:04:05") {
  return std::to_string(number) + "," + date + "," + time + ",,,,,st1,ok,0.00,,,,,,,,,,," + samples + "#0," + value +
         ",,,,,,,,,,,,,,\r\n";
}

}  // namespace dbt_test

#endif  // TESSIVAL_TESTS_DBT_TEST_FRAMES_H_
