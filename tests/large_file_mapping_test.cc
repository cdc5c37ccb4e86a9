/*
 * Builds pulse record files in temporary folders and checks how CLargeFileMapping opens them,
 * counts their records and hands the records out. Open does the counting: it takes the blocks
 * before the last as full and searches the last one by bisection for where its non-zero records
 * end. GetRecord then moves a one-block view over the file. Front ends that record calls show
 * which errors were reported and which views were made. Code that watches the probes must set its
 * observer before Open.
 */
#include "pl1/large_file_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "pl1/pulse_record.h"
#include "tests/test_support.h"

namespace {

using test::Pl1Sample;
using test::Pl1ZeroRecord;

// A record is 512 bytes, so a block of 512 records is 512 * 512 = 262144 bytes. The offsets and
// counts expected below rest on both constants agreeing with the mapping.
constexpr int kPerBlock = 512;
constexpr uint64_t kBlock = 262144;

std::string NonZero() { return Pl1Sample(1); }

// A block of 512 records: record i is non-zero unless zero(i).
std::string Block(const std::function<bool(int)>& zero) {
  std::string bytes;
  for (int i = 0; i < kPerBlock; ++i) bytes += zero(i) ? Pl1ZeroRecord() : NonZero();
  return bytes;
}

struct CountCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A function rather than a string, so that the bytes are built when the case runs and not when
  // the tests are registered.
  std::function<std::string()> contents;
  int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failure messages, in
// place of the raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountRecordsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountRecordsTest, Counts) {
  test::TempDir dir;
  const std::string path = dir / "in.pl1";
  test::WriteFile(path, GetParam().contents());
  test::RecordingFrontEnd frontEnd;
  CLargeFileMapping<CESPulse> input(frontEnd);
  ASSERT_TRUE(input.Open(path));
  EXPECT_EQ(input.GetCount(), GetParam().expected);
  EXPECT_TRUE(frontEnd.systemErrors.empty());
}

// Full blocks, then one whose first k records are non-zero and the rest zero. The expected count
// is blocksBefore * 512 + k: with 1 and 256 that is 768.
std::string KNonZeroThenZero(int blocksBefore, int k) {
  std::string bytes;
  for (int b = 0; b < blocksBefore; ++b) bytes += Block([](int) { return false; });
  return bytes + Block([k](int i) { return i >= k; });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountRecordsTest,
    ::testing::Values(
        CountCase{"EmptyFile", [] { return std::string(); }, 0},
        CountCase{"OneRecord", [] { return NonZero(); }, 1},
        CountCase{"FullBlock", [] { return Block([](int) { return false; }); }, 512},
        CountCase{"ThreeHundredOfABlock", [] { return KNonZeroThenZero(0, 300); }, 300},
        // Record 1 is bytes 512-999 and 24 zero bytes of padding.
        CountCase{"PartialRecordWithData", [] { return NonZero() + std::string(487, '\0') + "x"; }, 2},
        CountCase{"PartialRecordAllZero", [] { return NonZero() + std::string(488, '\0'); }, 1},
        // Only the last block is searched: zero records before it count.
        CountCase{"ZeroFirstBlockCounts",
                  [] { return std::string(kBlock, '\0') + std::string(kBlock, '\0'); }, 512},
        // The probes decide on blocks that are not cleanly separated.
        CountCase{"OnlyRecord255Zero", [] { return Block([](int i) { return i == 255; }); }, 255},
        CountCase{"OnlyRecord100Zero", [] { return Block([](int i) { return i == 100; }); }, 512},
        CountCase{"SecondBlockEmpty", [] { return KNonZeroThenZero(1, 0); }, 512},
        CountCase{"SecondBlockOne", [] { return KNonZeroThenZero(1, 1); }, 513},
        CountCase{"SecondBlock256", [] { return KNonZeroThenZero(1, 256); }, 768},
        CountCase{"SecondBlock511", [] { return KNonZeroThenZero(1, 511); }, 1023},
        CountCase{"SecondBlockFull", [] { return KNonZeroThenZero(1, 512); }, 1024}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

// Covers both ends, k = 0 (an empty block) and k = 512 (a full one). The mapping lives for one
// pass of the loop only, so the file is let go before the next pass rewrites it.
TEST(CountRecords, ClosedSeparationGivesKForEveryK) {
  test::TempDir dir;
  const std::string path = dir / "in.pl1";
  for (int k = 0; k <= kPerBlock; ++k) {
    test::WriteFile(path, KNonZeroThenZero(0, k));
    test::RecordingFrontEnd frontEnd;
    CLargeFileMapping<CESPulse> input(frontEnd);
    ASSERT_TRUE(input.Open(path));
    EXPECT_EQ(input.GetCount(), k) << "k = " << k;
  }
}

TEST(CountRecords, ProbesInBinarySearchOrder) {
  test::TempDir dir;
  const std::string path = dir / "in.pl1";
  test::WriteFile(path, KNonZeroThenZero(0, 300));
  test::RecordingFrontEnd frontEnd;
  CLargeFileMapping<CESPulse> input(frontEnd);
  std::vector<int32_t> probes;
  input.SetProbeObserver([&](int32_t index) { probes.push_back(index); });
  ASSERT_TRUE(input.Open(path));
  // The range starts as 0 to 511. Record 255 is non-zero, so the search goes on in 256 to 511 with
  // 383; that is zero, so it goes on in 256 to 382 with 319. After 300 proves zero the range is
  // empty, and 299 is probed once more at the end.
  EXPECT_EQ(probes, (std::vector<int32_t>{255, 383, 319, 287, 303, 295, 299, 301, 300, 299}));
  EXPECT_EQ(input.GetCount(), 300);
}

// Counts the views made, through the progress call each one reports.
class ViewCountingFrontEnd : public test::RecordingFrontEnd {
 public:
  // The second argument is taken as the file offset of the view just made.
  void Progress(const std::string&, uint64_t done, uint64_t) override { viewOffsets.push_back(done); }
  std::vector<uint64_t> viewOffsets;
};

TEST(GetRecord, MapsOneViewPerBlockInOrder) {
  test::TempDir dir;
  const std::string path = dir / "in.pl1";
  std::string bytes;
  // Each record carries its index plus one, so a record read from the wrong place shows as a wrong
  // sample. The three records past two full blocks make the last view a partial one.
  for (int i = 0; i < 2 * kPerBlock + 3; ++i) bytes += Pl1Sample(static_cast<uint32_t>(i + 1));
  test::WriteFile(path, bytes);
  ViewCountingFrontEnd frontEnd;
  CLargeFileMapping<CESPulse> input(frontEnd);
  ASSERT_TRUE(input.Open(path));
  ASSERT_EQ(input.GetCount(), 2 * kPerBlock + 3);
  frontEnd.viewOffsets.clear();  // counting viewed the last block
  for (int32_t i = 0; i < input.GetCount(); ++i) {
    const CESPulse* record = input.GetRecord(i);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->RawSample(), static_cast<uint32_t>(i + 1));
  }
  // 1027 reads in rising order make three views: neighbours in a block share one.
  EXPECT_EQ(frontEnd.viewOffsets, (std::vector<uint64_t>{0, kBlock, 2 * kBlock}));
}

TEST(GetRecord, ReadsPastTwoGibibytesAtTheRightOffsets) {
  test::TempDir dir;
  const std::string path = dir / "big.pl1";
  const uint64_t blocks = 3 * 4096 + 1;  // 3 GiB and one block, sparse
  test::MakeSparseFile(path, blocks * kBlock);
  // The offset does not fit a signed 32-bit integer, so arithmetic cut to that width would read
  // elsewhere. The 1 is widened before the shift for the same reason.
  const uint64_t high = (uint64_t{1} << 31) + 7 * 512;  // record 4194311
  test::WriteAt(path, high, Pl1Sample(4242));
  test::WriteAt(path, (blocks - 1) * kBlock, Pl1Sample(77) + Pl1Sample(78));
  test::RecordingFrontEnd frontEnd;
  CLargeFileMapping<CESPulse> input(frontEnd);
  ASSERT_TRUE(input.Open(path));
  // 12288 full blocks of 512 and two records make 6291458. The holes of the sparse file read as
  // zeros, yet they count, since they lie before the last block.
  EXPECT_EQ(input.GetCount(), static_cast<int32_t>((blocks - 1) * kPerBlock + 2));
  EXPECT_EQ(input.GetRecord(static_cast<int32_t>(high / 512))->RawSample(), 4242u);
  EXPECT_EQ(input.GetRecord(input.GetCount() - 1)->RawSample(), 78u);
}

TEST(Open, RefusesMoreRecordsThanTheCountHolds) {
  test::TempDir dir;
  const std::string path = dir / "huge.pl1";
  try {
    // The count is an int32_t, whose largest value is 2^31 - 1.
    test::MakeSparseFile(path, (uint64_t{1} << 31) * 512 + 1);  // 2^31 records and a byte
  } catch (const std::exception&) {
    GTEST_SKIP() << "the temporary file system cannot hold a 1 TiB sparse file";
  }
  test::RecordingFrontEnd frontEnd;
  CLargeFileMapping<CESPulse> input(frontEnd);
  EXPECT_FALSE(input.Open(path));
  // Must hold before problems[0] is read below.
  ASSERT_EQ(frontEnd.problems.size(), 1u);
  EXPECT_NE(frontEnd.problems[0].find("too many records"), std::string::npos) << frontEnd.problems[0];
}

TEST(Open, ReportsTheSystemsReason) {
  test::TempDir dir;
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "missing.pl1", test::SystemText(test::Cause::kNoSuchFile)},
      {dir.Path(), test::SystemText(test::Cause::kIsAFolder)},
  };
  for (const Case& c : cases) {
    test::RecordingFrontEnd frontEnd;
    CLargeFileMapping<CESPulse> input(frontEnd);
    EXPECT_FALSE(input.Open(c.path));
    EXPECT_EQ(frontEnd.systemErrors, std::vector<std::string>{c.path + ": " + c.reason});
    // A failed open must not create the file either.
    EXPECT_FALSE(test::FileExists(dir / "missing.pl1"));
  }
}

// Another program truncates the file while its records are counted: the
// count would be a guess, so the file is refused, the reason shown, and
// nothing is held.
TEST(Open, FileThatBecameShorterWhileCountedIsRefused) {
  test::TempDir dir;
  const std::string path = dir / "in.pl1";
  std::string bytes;
  for (int b = 0; b < 3; ++b) bytes += Block([](int) { return false; });
  test::WriteFile(path, bytes);
  test::RecordingFrontEnd frontEnd;
  CLargeFileMapping<CESPulse> input(frontEnd);
  bool refused = false;
  // Runs at every probe, while Open is still counting. The cut leaves one block of three, so the
  // block being searched no longer exists in the file.
  input.SetProbeObserver([&](int32_t) { refused = !test::ShortenFile(path, kBlock); });
  const bool opened = input.Open(path);
  if (refused && test::kOnWindows) GTEST_SKIP() << test::kNoShortening;
  EXPECT_FALSE(opened);
  EXPECT_EQ(frontEnd.systemErrors,
            std::vector<std::string>{path + ": the file became shorter while it was being read"});
  // Opened while the first object is still alive, so it is the failed Open, not the destructor,
  // that must have released the file.
  CLargeFileMapping<CESPulse> again(frontEnd);
  EXPECT_TRUE(again.Open(path));  // the first let go of it
  EXPECT_EQ(again.GetCount(), kPerBlock);
}

TEST(Open, HoldsTheFileAgainstASecondOpener) {
  test::TempDir dir;
  const std::string path = dir / "in.pl1";
  test::WriteFile(path, NonZero());
  test::RecordingFrontEnd frontEnd;
  CLargeFileMapping<CESPulse> first(frontEnd);
  CLargeFileMapping<CESPulse> second(frontEnd);
  ASSERT_TRUE(first.Open(path));
  EXPECT_FALSE(second.Open(path));
  // The refusal is reported once, and the successful open before it added nothing.
  EXPECT_EQ(frontEnd.systemErrors.size(), 1u);
  first.Close();
  EXPECT_TRUE(second.Open(path));
}

}  // namespace
