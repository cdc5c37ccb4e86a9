// The frame scanner's outcome table, on byte strings.
#include "dbt/dbt_frame_scanner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/dbt_test_frames.h"

namespace {

using dbt_test::Frame;
using dbt_test::Payload;
using test::U16;

constexpr int32_t kUntouched = -7;  // copy.length before the call
constexpr uint8_t kFill = 0xCC;     // destination bytes before the call

std::string Noise(size_t n) { return std::string(n, 'x'); }

// Data of `n` bytes that varies, so that a checksum over it means something.
std::string Data(size_t n) {
  std::string d;
  for (size_t i = 0; i < n; ++i) d += static_cast<char>((i * 131 + 17) % 251 + 1);
  return d;
}

// A frame whose byte `at` (counted from the '$') is replaced by `value`.
std::string Damaged(const std::string& data, size_t at, char value) {
  std::string f = Frame(data);
  f[at] = value;
  return f;
}

std::string WithLength(uint32_t n) { return "$DE" + dbt_test::kHead + U16(n) + Noise(20); }

const std::string kMinimal("$DE\x01\x02\x03\x01\x00\x5A*\x5A\r\n", 13);

struct ScanCase {
  const char* name;
  std::string bytes;
  int32_t result;
  std::string payload;  // empty: nothing copied
  uint32_t capacity = 8192;
};

std::vector<ScanCase> Cases() {
  const std::string d10 = Data(10);
  return {
      {"minimal_frame", kMinimal, 13, std::string("\x01\x02\x03\x01\x00\x5A", 6)},
      {"noise_before_frame", Noise(7) + kMinimal, 20, std::string("\x01\x02\x03\x01\x00\x5A", 6)},
      {"lf_missing", kMinimal.substr(0, 12), 0, ""},
      {"noise_then_lf_missing", Noise(5) + kMinimal.substr(0, 12), 5, ""},
      {"only_terminator_missing", Noise(3) + Frame(d10).substr(0, 18), 3, ""},
      {"fewer_than_12_after_sync", Noise(4) + std::string("$DE\x01\x02\x03\x05\x00", 8), 4, ""},
      {"sync_at_very_end", Noise(20) + "$DE", 20, ""},
      {"length_zero", Noise(2) + WithLength(0), 5, ""},
      {"length_8181", Noise(2) + WithLength(8181), 5, ""},
      {"length_ffff", WithLength(0xFFFF), 3, ""},
      {"length_8180_accepted", Noise(1) + Frame(Data(8180)), 1 + 8192, Payload(Data(8180))},
      // The same limits on a frame at the very start, with its envelope whole.
      {"length_8180_at_start", Frame(Data(8180)), 8192, Payload(Data(8180))},
      {"length_8181_whole_at_start", Frame(Data(8181)), 3, ""},
      {"length_zero_whole_at_start", Frame(""), 3, ""},
      {"star_missing", Damaged(d10, 18, '+'), 3, ""},
      {"cr_missing", Damaged(d10, 20, '\n'), 3, ""},
      {"lf_wrong", Damaged(d10, 21, '\r'), 3, ""},
      {"checksum_wrong", Damaged(d10, 19, static_cast<char>(dbt_test::Xor(d10) ^ 1)), 3, ""},
      // The checksum covers only the data bytes: other bytes may be anything.
      // A damaged sync with the rest of the envelope whole is no frame, at
      // the start (where all three bytes are compared at once) and after
      // other bytes (where the sync is searched for). The bytes end in LF:
      // all consumed.
      {"sync_second_byte_damaged_at_start", Damaged(d10, 1, 'X'), 22, ""},
      {"sync_third_byte_nul_at_start", Damaged(d10, 2, '\0'), 22, ""},
      {"sync_second_byte_damaged_after_noise", Noise(2) + Damaged(d10, 1, 'X'), 24, ""},
      {"sync_third_byte_nul_after_noise", Noise(2) + Damaged(d10, 2, '\0'), 24, ""},
      {"checksum_ignores_head", Frame(d10, "\xFF\xFE\xFD"), 22, Payload(d10, "\xFF\xFE\xFD")},
      // Word-wise and byte-wise parts of the checksum.
      {"data_of_9", Frame(Data(9)), 21, Payload(Data(9))},
      {"data_of_16", Frame(Data(16)), 28, Payload(Data(16))},
      {"data_of_17_bad_sum", Damaged(Data(17), 26, static_cast<char>(dbt_test::Xor(Data(17)) ^ 0x80)), 3, ""},
      {"hundred_zeros", std::string(100, '\0'), 100, ""},
      {"two_bytes", "$D", 0, ""},
      {"empty", "", 0, ""},
      {"trailing_dollar_d_kept", std::string(10, '\0') + "$D", 10, ""},
      {"trailing_dollar_consumed", std::string(11, '\0') + "$", 12, ""},
      {"three_bytes_ending_dollar_d", "x$D", 1, ""},
      {"dollar_before_sync", "$$DE" + Frame(d10).substr(3), 1 + 22, Payload(d10)},
      {"false_start", "$DX$D$DE" + Frame(d10).substr(3), 5 + 22, Payload(d10)},
      // Only the first sync is looked at, even when a valid frame follows.
      {"first_sync_bad_length", WithLength(0) + kMinimal, 3, ""},
      {"capacity_cuts_copy", Frame(d10), 22, Payload(d10).substr(0, 4), 4},
  };
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanDbtFrameTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanDbtFrameTest, ResultAndCopy) {
  const ScanCase& c = GetParam();
  std::vector<uint8_t> destination(8192, kFill);
  DbtFrameCopy copy;
  copy.length = kUntouched;
  copy.capacity = c.capacity;
  copy.data = destination.data();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
  EXPECT_EQ(ScanDbtFrame(bytes, static_cast<int32_t>(c.bytes.size()), &copy), c.result);
  if (c.payload.empty()) {
    EXPECT_EQ(copy.length, kUntouched);
    EXPECT_EQ(std::count(destination.begin(), destination.end(), kFill), 8192);
  } else {
    ASSERT_EQ(copy.length, static_cast<int32_t>(c.payload.size()));
    EXPECT_EQ(std::string(destination.begin(), destination.begin() + copy.length), c.payload);
    EXPECT_EQ(destination[static_cast<size_t>(copy.length)], kFill);  // nothing written past it
  }
  // The in-place scan finds the same.
  const DbtFrameSpan span = LocateDbtFrame(bytes, static_cast<int32_t>(c.bytes.size()));
  EXPECT_EQ(span.resume, c.result);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ScanDbtFrameTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Offering the bytes again from each result, as the driver does, walks a
// stream frame by frame and past damage.
TEST(ScanDbtFrameSequence, ResumesWhereItSays) {
  const std::string inner = Frame(Data(5));
  // A frame with a wrong checksum whose data hold another, valid frame.
  std::string outerData = "ab" + inner + "cd";
  std::string outer = Frame(outerData);
  outer[outer.size() - 3] ^= 1;
  const std::string stream = outer + Noise(3) + kMinimal;

  std::vector<std::string> payloads;
  std::vector<int32_t> resumes;
  std::vector<uint8_t> destination(8192);
  size_t p = 0;
  while (p < stream.size()) {
    DbtFrameCopy copy{0, 8192, destination.data()};
    const int32_t d = ScanDbtFrame(reinterpret_cast<const uint8_t*>(stream.data()) + p,
                                   static_cast<int32_t>(stream.size() - p), &copy);
    resumes.push_back(d);
    if (copy.length != 0) payloads.emplace_back(destination.begin(), destination.begin() + copy.length);
    if (d == 0) break;
    p += static_cast<size_t>(d);
  }
  // Past the outer sync; to the end of the inner frame (head, length and
  // "ab" before it); past the outer frame's tail and the noise to the end.
  EXPECT_EQ(resumes, (std::vector<int32_t>{3, 5 + 2 + static_cast<int32_t>(inner.size()), 2 + 4 + 3 + 13}));
  EXPECT_EQ(payloads, (std::vector<std::string>{Payload(Data(5)), std::string("\x01\x02\x03\x01\x00\x5A", 6)}));
}

// A frame whose LF is still to come is offered again and found once it is
// there.
TEST(ScanDbtFrameSequence, IncompleteFrameFoundWhenComplete) {
  std::vector<uint8_t> destination(8192);
  DbtFrameCopy copy{0, 8192, destination.data()};
  const auto* bytes = reinterpret_cast<const uint8_t*>(kMinimal.data());
  EXPECT_EQ(ScanDbtFrame(bytes, 12, &copy), 0);
  EXPECT_EQ(copy.length, 0);
  EXPECT_EQ(ScanDbtFrame(bytes, 13, &copy), 13);
  EXPECT_EQ(copy.length, 6);
}

}  // namespace
