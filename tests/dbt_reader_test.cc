// The windowed reader: data end, which windows are read, chunks.
#include "dbt/dbt_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_error.h"
#include "tests/test_support.h"

namespace {

constexpr uint64_t kWindow = CDbtReader::kWindowSize;
constexpr uint32_t kChunk = 8192;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;

// Everything delivered by reading from MapView(0) to the end.
struct Delivery {
  std::vector<uint32_t> sizes;  // of the reads that returned true
  std::string bytes;
  uint32_t lastDelivered = 99;  // `delivered` of the read that returned false
};

Delivery ReadAll(CDbtReader& reader) {
  Delivery d;
  std::vector<uint8_t> chunk(kChunk);
  uint32_t n = 0;
  while (reader.Read(chunk.data(), kChunk, n)) {
    d.sizes.push_back(n);
    d.bytes.append(reinterpret_cast<const char*>(chunk.data()), n);
  }
  d.lastDelivered = n;
  return d;
}

Delivery ReadAllInPlace(CDbtReader& reader) {
  Delivery d;
  const uint8_t* data = nullptr;
  uint32_t n = 0;
  while (reader.ReadInPlace(kChunk, data, n)) {
    d.sizes.push_back(n);
    d.bytes.append(reinterpret_cast<const char*>(data), n);
  }
  d.lastDelivered = n;
  return d;
}

struct WindowCase {
  const char* name;
  std::string content;
  uint64_t dataEnd;
  uint64_t windowsMapped;
  uint64_t windowsRead;
};

std::string Bytes(uint64_t n, char c) { return std::string(static_cast<size_t>(n), c); }

std::string WithByte(std::string s, uint64_t at, char c) {
  s[static_cast<size_t>(at)] = c;
  return s;
}

std::vector<WindowCase> WindowCases() {
  const uint64_t block = CDbtReader::kDataEndBlock;
  return {
      {"one_nonzero_byte", "\x7F", 1, 1, 1},
      {"one_zero_byte", std::string(1, '\0'), 0, 1, 1},
      // The final byte counts like every other.
      {"ten_nonzero", Bytes(10, 'a'), 10, 1, 1},
      {"nonzero_zero_zero_nonzero_last", std::string("ab\0\0c", 5), 5, 1, 1},
      {"zeros_close_the_file", std::string("ab\0\0\0", 5), 2, 1, 1},
      {"all_zero", Bytes(3 * kWindow, '\0'), 0, 3, 1},
      // Only the final byte is non-zero, and it is the first of window 1.
      {"final_byte_opens_window_1", WithByte(Bytes(kWindow + 1, '\0'), kWindow, 'z'), kWindow + 1, 2, 2},
      {"one_past_window_all_zero", Bytes(kWindow + 1, '\0'), 0, 2, 1},
      {"between_one_and_two_windows", Bytes(kWindow + 5000, 'b'), kWindow + 5000, 2, 2},
      {"exactly_two_windows", Bytes(2 * kWindow, 'c'), 2 * kWindow, 2, 2},
      {"data_ends_at_window_end", Bytes(kWindow, 'd') + Bytes(kWindow + 10, '\0'), kWindow, 3, 1},
      {"data_ends_one_into_window_1", Bytes(kWindow + 1, 'd') + Bytes(kWindow, '\0'), kWindow + 1, 3, 2},
      {"data_in_window_0_zeros_into_window_2", Bytes(1000, 'e') + Bytes(2 * kWindow, '\0'), 1000, 3, 1},
      // The backward search crosses its blocks.
      {"last_nonzero_first_of_last_block", WithByte(Bytes(3 * block + 77, '\0'), 2 * block + 77, 'f'),
       2 * block + 78, 1, 1},
      {"last_nonzero_last_of_block_before", WithByte(Bytes(3 * block + 77, '\0'), 2 * block + 76, 'f'),
       2 * block + 77, 1, 1},
  };
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class DbtReaderWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(DbtReaderWindows, DataEndAndWindowsRead) {
  const WindowCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir / "in.dbt";
  test::WriteFile(path, c.content);
  // What the reads deliver: whole windows, zeros past the end of the file.
  std::string expected = c.content;
  expected.resize(static_cast<size_t>(c.windowsRead * kWindow), '\0');

  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "ReadInPlace" : "Read");
    CDbtReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.DataEnd(), c.dataEnd);
    EXPECT_EQ(reader.MappedSize(), c.windowsMapped * kWindow);
    ASSERT_TRUE(reader.MapView(0));
    const Delivery d = inPlace ? ReadAllInPlace(reader) : ReadAll(reader);
    EXPECT_EQ(d.sizes, std::vector<uint32_t>(static_cast<size_t>(c.windowsRead * kWindow / kChunk), kChunk));
    EXPECT_EQ(d.lastDelivered, 0u);
    EXPECT_TRUE(d.bytes == expected);
    EXPECT_FALSE(reader.Failed());  // the data ended
    reader.Close();
  }
  EXPECT_EQ(test::ReadFile(path), c.content);  // never written
}

INSTANTIATE_TEST_SUITE_P(Files, DbtReaderWindows, ::testing::ValuesIn(WindowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DbtReader, RefusesWhatIsNoInput) {
  test::TempDir dir;
  test::WriteFile(dir / "empty.dbt", "");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {{"missing", dir / "missing.dbt"}, {"empty", dir / "empty.dbt"}, {"folder", dir.Path()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDbtReader reader;
    EXPECT_FALSE(reader.Open(c.path));
    EXPECT_FALSE(reader.MapView(0));
    uint32_t n = 7;
    uint8_t chunk[16];
    EXPECT_FALSE(reader.Read(chunk, sizeof chunk, n));
    EXPECT_EQ(n, 0u);
    reader.Close();
    reader.Close();  // safe in any state
  }
  EXPECT_FALSE(test::FileExists(dir / "missing.dbt"));
}

TEST(DbtReader, MapViewInsideAWindow) {
  test::TempDir dir;
  const std::string path = dir / "in.dbt";
  std::string content(2 * kWindow + 10, 'q');
  content[kWindow + 100] = 'S';
  test::WriteFile(path, content);
  CDbtReader reader;
  ASSERT_TRUE(reader.Open(path));
  ASSERT_TRUE(reader.MapView(kWindow + 100));
  EXPECT_EQ(reader.ViewBase(), kWindow);
  EXPECT_EQ(reader.ViewPos(), 100u);
  std::vector<uint8_t> chunk(kChunk);
  uint32_t n = 0;
  ASSERT_TRUE(reader.Read(chunk.data(), kChunk, n));
  EXPECT_EQ(chunk[0], 'S');
  for (int i = 1; i < 63; ++i) ASSERT_TRUE(reader.Read(chunk.data(), kChunk, n));
  // The 64th read ends exactly at the window's end, then window 2 follows.
  ASSERT_TRUE(reader.Read(chunk.data(), kChunk, n));
  EXPECT_EQ(n, kChunk - 100);
  EXPECT_EQ(reader.ViewBase(), 2 * kWindow);
  EXPECT_EQ(reader.ViewPos(), 0u);

  // Past the last window: refused, and the view in place is kept.
  EXPECT_FALSE(reader.MapView(3 * kWindow));
  EXPECT_EQ(reader.ViewBase(), 2 * kWindow);
  EXPECT_TRUE(reader.MapView(3 * kWindow - 1));
}

// Another program truncates the file while it is read: reading stops at the
// first window whose bytes are gone, and says that it failed rather than
// that the data ended. A window still wholly in the file is read.
TEST(DbtReader, FileThatBecameShorterFailsTheReading) {
  struct Case {
    const char* name;
    uint64_t shortened;
    uint64_t windowsRead;  // before the failure
  };
  const Case cases[] = {
      {"first_window_gone", kWindow / 2, 0},
      {"second_window_gone", kWindow, 1},
      {"third_window_cut", 2 * kWindow + 10, 2},
  };
  for (const Case& c : cases) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? " ReadInPlace" : " Read"));
      test::TempDir dir;
      const std::string path = dir / "in.dbt";
      const std::string content(3 * kWindow, 'w');
      test::WriteFile(path, content);
      CDbtReader reader;
      ASSERT_TRUE(reader.Open(path));
      if (!test::ShortenFile(path, c.shortened)) {
        ASSERT_TRUE(test::kOnWindows);
        GTEST_SKIP() << test::kNoShortening;
      }
      if (c.windowsRead == 0) {
        EXPECT_FALSE(reader.MapView(0));
        EXPECT_EQ(platform::LastErrorCode(), platform::FileShrankErrorCode());
        continue;
      }
      ASSERT_TRUE(reader.MapView(0));
      const Delivery d = inPlace ? ReadAllInPlace(reader) : ReadAll(reader);
      EXPECT_EQ(d.bytes.size(), c.windowsRead * kWindow);
      EXPECT_EQ(d.lastDelivered, 0u);
      EXPECT_TRUE(reader.Failed());
      EXPECT_EQ(reader.FailureCode(), platform::FileShrankErrorCode());
      reader.Close();
      EXPECT_FALSE(reader.Failed());
    }
  }
}

// Another program truncates the file while its last window is read, after
// the window was viewed: the reading ends as at the data end, and only
// StillWhole tells that the bytes read cannot be trusted. Read in place out
// of a mapping, the bytes that are gone show as zeros rather than ending
// the process.
TEST(DbtReader, FileCutShortInsideTheWindowBeingReadIsNotWhole) {
  for (bool fromMapping : {true, false}) {
    SCOPED_TRACE(fromMapping ? "in place from a mapping" : "copied");
    test::TempDir dir;
    const std::string path = dir / "in.dbt";
    const std::string content(2 * kWindow, 'w');
    const uint64_t kept = kWindow + kWindow / 2;
    test::WriteFile(path, content);
    CDbtReader reader;
    reader.ReadInPlaceFromMapping(fromMapping);
    ASSERT_TRUE(reader.Open(path));
    ASSERT_TRUE(reader.MapView(0));
    std::string bytes;
    const uint8_t* data = nullptr;
    uint32_t n = 0;
    bool shortened = false;
    while (reader.ReadInPlace(kChunk, data, n)) {
      if (!shortened && reader.ViewBase() == kWindow) {
        if (!test::ShortenFile(path, kept)) {
          ASSERT_TRUE(test::kOnWindows);
          GTEST_SKIP() << test::kNoShortening;
        }
        shortened = true;
      }
      bytes.append(reinterpret_cast<const char*>(data), n);
    }
    EXPECT_EQ(bytes.size(), content.size());
    EXPECT_EQ(bytes.substr(0, kept), content.substr(0, kept));
    EXPECT_FALSE(reader.Failed());  // as far as reading tells, the data ended
    EXPECT_FALSE(reader.StillWhole());
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.FailureCode(), platform::FileShrankErrorCode());
  }
}

// Offsets past 4 GiB: a sparse file with a little data beyond them.
TEST(DbtReader, OffsetsPastFourGiB) {
  test::TempDir dir;
  const std::string path = dir / "big.dbt";
  const uint64_t marker = kFourGiB + kWindow + 7;
  test::MakeSparseFile(path, kFourGiB + 2 * kWindow);
  test::WriteAt(path, marker, "MARK");
  CDbtReader reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.DataEnd(), marker + 4);
  EXPECT_EQ(reader.MappedSize(), kFourGiB + 2 * kWindow);
  ASSERT_TRUE(reader.MapView(marker - 3));
  EXPECT_EQ(reader.ViewBase(), kFourGiB + kWindow);
  std::vector<uint8_t> chunk(kChunk);
  uint32_t n = 0;
  ASSERT_TRUE(reader.Read(chunk.data(), kChunk, n));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data()), 7), std::string("\0\0\0MARK", 7));
}

// One reader serves file after file; nothing of one survives Close.
TEST(DbtReader, ReopenStartsAfresh) {
  test::TempDir dir;
  test::WriteFile(dir / "a.dbt", std::string(2 * kWindow, 'a'));
  test::WriteFile(dir / "b.dbt", "b");
  CDbtReader reader;
  ASSERT_TRUE(reader.Open(dir / "a.dbt"));
  ASSERT_TRUE(reader.MapView(kWindow + 5));
  reader.Close();
  ASSERT_TRUE(reader.Open(dir / "b.dbt"));
  EXPECT_EQ(reader.DataEnd(), 1u);
  EXPECT_FALSE(reader.HasView());
  ASSERT_TRUE(reader.MapView(0));
  EXPECT_EQ(ReadAll(reader).bytes, "b" + std::string(kWindow - 1, '\0'));
}

}  // namespace
