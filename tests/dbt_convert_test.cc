// The DBT conversion driver: chunk and window boundaries, the end of the
// data, carry-over between files, marks and output files.
#include "dbt/convert_dbt_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/batch_driver.h"
#include "dbt/dbt_reader.h"
#include "platform/text_file.h"
#include "tests/dbt_plain_conversion.h"
#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

using dbt_test::Frame;
using dbt_test::HeaderFrame;
using dbt_test::Line;
using dbt_test::PlainConversionOf;
using dbt_test::SampleData;
using dbt_test::SampleFrame;

const std::string kMark = "成功转换：";
const std::string kCannotOpen = "转换失败_getFileAtrribute：";
const std::string kCannotView = "转换失败_createMapViewOfFile：";
const std::string kNoPayloadBuffer = "转换失败orderRead申请内存出错：";

constexpr size_t kChunk = dbt_test::kPlainChunk;
constexpr size_t kWindow = dbt_test::kPlainWindow;  // the reader's window

// A file of `size` zero bytes with `pieces` written at their offsets.
std::string Place(size_t size, const std::vector<std::pair<size_t, std::string>>& pieces) {
  std::string file(size, '\0');
  for (const auto& [at, bytes] : pieces) file.replace(at, bytes.size(), bytes);
  return file;
}

// A valid sample frame of exactly `size` bytes (padded with unused data).
std::string SampleFrameOfSize(uint32_t h, uint32_t l, size_t size) {
  std::string data = SampleData(h, l);
  data.resize(size - 12, '\x11');
  return Frame(data);
}

const size_t kHeaderFrameSize = HeaderFrame(1).size();

struct Outcome {
  std::string entry;
  std::string h, l;
  bool hExists = false, lExists = false;
};

Outcome Convert(CBatchDriver& driver, const std::string& path) {
  Outcome o;
  o.entry = path;
  driver.ConvertEntry(o.entry);
  const std::string base = path.substr(0, path.size() - 4);
  o.hExists = test::FileExists(base + "_H.org");
  o.lExists = test::FileExists(base + "_L.org");
  if (o.hExists) o.h = test::ReadFile(base + "_H.org");
  if (o.lExists) o.l = test::ReadFile(base + "_L.org");
  return o;
}

struct PlacementCase {
  const char* name;
  std::string file;
  std::string h, l;
};

std::vector<PlacementCase> PlacementCases() {
  const std::string s12 = SampleFrame(1, 2);
  const std::string s34 = SampleFrame(3, 4);
  std::vector<PlacementCase> cases;
  cases.push_back({"two_header_frames",
                   Place(12 * kChunk, {{0, s12 + s34 + HeaderFrame(1)},
                                       {9 * kChunk + 10, SampleFrame(5, 6)},
                                       {9 * kChunk + 300, HeaderFrame(2)}}),
                   Line(1, "0.010*0.030", "1.50") + Line(2, "0.050", "2.50"),
                   Line(1, "0.020*0.040", "-1.00") + Line(2, "0.060", "-2.00")});
  cases.push_back({"frame_across_two_chunks", Place(3 * kChunk, {{0, s12}, {kChunk - 100, HeaderFrame(1)}}),
                   Line(1, "0.010", "1.50"), Line(1, "0.020", "-1.00")});
  cases.push_back({"frame_across_two_windows",
                   Place(kWindow + kChunk, {{kWindow - 300, s12}, {kWindow - 60, HeaderFrame(1)}}),
                   Line(1, "0.010", "1.50"), Line(1, "0.020", "-1.00")});
  // A frame across the last chunk of window 0, gathered with bytes carried
  // from the chunk before.
  cases.push_back({"carried_frame_across_windows",
                   Place(kWindow + kChunk, {{kWindow - kChunk - 40, SampleFrameOfSize(7, 8, 4000)},
                                            {kWindow - kChunk - 40 + 4000, SampleFrameOfSize(9, 9, 4100)},
                                            {kWindow - 40, HeaderFrame(1)}}),
                   Line(1, "0.070*0.090", "1.50"), Line(1, "0.080*0.090", "-1.00")});
  // After bytes carried over a window's end, a frame that ends with the
  // first chunk of the new window.
  cases.push_back({"frame_ends_first_chunk_after_window_change",
                   Place(kWindow + 2 * kChunk, {{kWindow - 60, HeaderFrame(1)},
                                                {kWindow - 60 + kHeaderFrameSize,
                                                 SampleFrameOfSize(5, 6, kChunk + 60 - kHeaderFrameSize)},
                                                {kWindow + kChunk + 10, HeaderFrame(2)}}),
                   Line(1, "", "1.50") + Line(2, "0.050", "2.50"), Line(1, "", "-1.00") + Line(2, "0.060", "-2.00")});
  // The sync split as "$D" + "E" is kept for the next pass.
  cases.push_back({"split_sync_dollar_d_then_e", Place(3 * kChunk, {{0, s12}, {kChunk - 2, HeaderFrame(1)}}),
                   Line(1, "0.010", "1.50"), Line(1, "0.020", "-1.00")});
  // Split as "$" + "DE", the lone "$" is consumed and the frame is lost: its
  // samples go to the next header frame.
  cases.push_back({"split_sync_dollar_then_de_missed",
                   Place(3 * kChunk, {{0, s12}, {kChunk - 1, HeaderFrame(1)}, {kChunk + 500, s34 + HeaderFrame(2)}}),
                   Line(2, "0.010*0.030", "2.50"), Line(2, "0.020*0.040", "-2.00")});
  // ... unless an earlier pass end carried the "$": a 4096-byte frame
  // consumed first leaves 4096 bytes, and the pass stops there.
  cases.push_back({"split_sync_found_when_carried",
                   Place(3 * kChunk, {{0, SampleFrameOfSize(9, 8, 4096)}, {kChunk - 1, HeaderFrame(1)}}),
                   Line(1, "0.090", "1.50"), Line(1, "0.080", "-1.00")});
  // Frames in the bytes carried when the data end are decoded: here the
  // last chunk's first scan consumes 4096 bytes and leaves the rest.
  cases.push_back({"frames_carried_at_end_of_data",
                   Place(kWindow - kChunk + 4096 + 2 * kHeaderFrameSize + s34.size(),
                         {{kWindow - kChunk, SampleFrameOfSize(1, 2, 4096)},
                          {kWindow - kChunk + 4096, HeaderFrame(1) + s34 + HeaderFrame(2)}}),
                   Line(1, "0.010", "1.50") + Line(2, "0.030", "2.50"),
                   Line(1, "0.020", "-1.00") + Line(2, "0.040", "-2.00")});
  // An incomplete frame at the very end is dropped.
  cases.push_back({"incomplete_frame_at_end_dropped",
                   Place(kWindow, {{0, s12 + HeaderFrame(1)}, {kWindow - 60, HeaderFrame(2).substr(0, 60)}}),
                   Line(1, "0.010", "1.50"), Line(1, "0.020", "-1.00")});
  // The file's final byte, the LF of its last frame, is the first byte of
  // window 1: that window is read too.
  cases.push_back({"last_lf_opens_window_1",
                   Place(kWindow + 1, {{100, s12}, {kWindow + 1 - kHeaderFrameSize, HeaderFrame(1)}}),
                   Line(1, "0.010", "1.50"), Line(1, "0.020", "-1.00")});
  cases.push_back({"no_frames", std::string(20000, 'x'), "", ""});
  // Damaged frames and frames of other types are skipped.
  std::string badSum = HeaderFrame(7);
  badSum[badSum.size() - 3] ^= 1;
  cases.push_back({"damaged_and_unknown_frames",
                   s12 + badSum + Frame("\x05unknown") + Frame(std::string(1, '\0')) + HeaderFrame(1),
                   Line(1, "0.010", "1.50"), Line(1, "0.020", "-1.00")});
  return cases;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class DbtPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(DbtPlacement, Lines) {
  const PlacementCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir / "a.dbt";
  test::WriteFile(path, c.file);
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd, frontEnd);
  const Outcome o = Convert(driver, path);
  EXPECT_EQ(o.entry, kMark + path);
  EXPECT_EQ(o.h, c.h);
  EXPECT_EQ(o.l, c.l);
  EXPECT_TRUE(o.hExists && o.lExists);
  ASSERT_EQ(frontEnd.refreshes.size(), 1u);
  EXPECT_FALSE(frontEnd.refreshes[0].importEnabled);
  EXPECT_FALSE(frontEnd.refreshes[0].exportEnabled);
  EXPECT_TRUE(frontEnd.problems.empty());
  EXPECT_FALSE(driver.m_carried.dbt.m_dbtReader.HasView());  // closed again
}

INSTANTIATE_TEST_SUITE_P(Frames, DbtPlacement, ::testing::ValuesIn(PlacementCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Samples after the last header frame of one file open the first lines of
// the next, in one batch; dispatch takes .dbt in any case.
TEST(DbtConvert, SamplesCarryOverToTheNextFile) {
  test::TempDir dir;
  test::WriteFile(dir / "a.dbt", SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4) + SampleFrame(5, 6));
  test::WriteFile(dir / "b.DBT", SampleFrame(7, 8) + HeaderFrame(2) + SampleFrame(9, 9));
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  driver.ImportPaths({dir / "b.DBT", dir / "a.dbt"});
  driver.ConvertAll();
  EXPECT_EQ(driver.Entries(), (std::vector<std::string>{kMark + (dir / "a.dbt"), kMark + (dir / "b.DBT")}));
  EXPECT_EQ(test::ReadFile(dir / "a_H.org"), Line(1, "0.010", "1.50"));
  EXPECT_EQ(test::ReadFile(dir / "b_H.org"), Line(2, "0.030*0.050*0.070", "2.50"));
  EXPECT_EQ(test::ReadFile(dir / "b_L.org"), Line(2, "0.040*0.060*0.080", "-2.00"));
  EXPECT_EQ(driver.m_carried.dbt.m_hSamples, (std::vector<uint32_t>{9}));
}

TEST(DbtConvert, InputsWithoutData) {
  struct Case {
    const char* name;
    bool create;  // else missing
    std::string bytes;
  };
  const Case cases[] = {{"missing", false, ""}, {"empty", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "a.dbt";
    if (c.create) test::WriteFile(path, c.bytes);
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd, frontEnd);
    const Outcome o = Convert(driver, path);
    EXPECT_EQ(o.entry, kCannotOpen + path);
    EXPECT_FALSE(o.hExists || o.lExists);
    EXPECT_EQ(test::FileExists(path), c.create);
    EXPECT_EQ(frontEnd.refreshes.size(), 1u);
  }
}

// Address space left to a process whose views must fail: room for the
// reader's 64 KiB block and the heap's growth for it, not for a 512 KiB
// view.
constexpr uint64_t kRoomWithoutAView = 256 * 1024;
// Address space left to a process whose sample lists must fail to grow:
// room for the view, buffers and output files of a conversion, and for
// lists of a few hundred thousand samples.
constexpr uint64_t kRoomForLists = 8 * 1024 * 1024;

std::string Joined(const std::vector<uint32_t>& samples) {
  std::string text;
  for (uint32_t s : samples) text += std::to_string(s) + " ";
  return text;
}

// A file that cannot be opened, or whose first window cannot be viewed (the
// system refuses the mapping: the address space is limited, in a child
// process), is marked and leaves the samples carried from the file before
// exactly as they were.
TEST(DbtConvert, FailuresKeepTheCarriedSamples) {
  struct Case {
    const char* name;
    bool create;
    bool limitAddressSpace;
    std::string mark;
    const char* problem;
  };
  const Case cases[] = {
      {"missing", false, false, kCannotOpen, "cannot read"},
      {"view_refused", true, true, kCannotView, "cannot view"},
  };
  std::string leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.limitAddressSpace && test::kOnWindows) {
      leftOut += std::string(" ") + c.name;
      continue;
    }
    test::TempDir dir;
    const std::string path = dir / "a.dbt";
    if (c.create) test::WriteFile(path, SampleFrame(1, 2) + HeaderFrame(1));
    const std::string outcome = test::InChildProcess([&] {
      test::RecordingFrontEnd frontEnd;
      CBatchDriver driver(frontEnd);
      driver.m_carried.dbt.m_hSamples = {42, 7};
      driver.m_carried.dbt.m_lSamples = {43, 8};
      std::string entry = path;
#ifndef _WIN32
      struct rlimit unlimited;
      ::getrlimit(RLIMIT_AS, &unlimited);
      if (c.limitAddressSpace && !test::LimitAddressSpace(kRoomWithoutAView)) return std::string("no limit");
#endif
      driver.ConvertEntry(entry);
#ifndef _WIN32
      ::setrlimit(RLIMIT_AS, &unlimited);
#endif
      return entry + "\n" + Joined(driver.m_carried.dbt.m_hSamples) + "| " + Joined(driver.m_carried.dbt.m_lSamples) + "\n" +
             (frontEnd.problems.empty() ? "" : frontEnd.problems[0]);
    });
    const std::string expected = c.mark + path + "\n42 7 | 43 8 \n";
    EXPECT_EQ(outcome.substr(0, expected.size()), expected) << outcome;
    EXPECT_NE(outcome.find(c.problem, expected.size()), std::string::npos) << outcome;
    EXPECT_FALSE(test::FileExists(dir / "a_H.org") || test::FileExists(dir / "a_L.org"));
  }
  if (!leftOut.empty()) GTEST_SKIP() << "left out, as Windows cannot limit a process's address space:" << leftOut;
}

// Another program truncates the input while it is converted: the entry
// fails as a file whose first window cannot be viewed does, its outputs go,
// and the samples carried into it go on to the next file as if it had never
// been read.
TEST(DbtConvert, FileThatBecameShorterFailsAndKeepsTheCarriedSamples) {
  const std::string frames = SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4);
  const std::string threeWindows =
      Place(3 * kWindow, {{0, frames}, {kWindow + 10, frames}, {2 * kWindow + 10, frames}});
  const std::string oneWindow = Place(kWindow, {{0, frames}, {kWindow / 2 + 10, frames}});
  struct Case {
    const char* name;
    const std::string& file;
    uint64_t shortened;
  };
  const Case cases[] = {
      {"inside_the_window_being_read", threeWindows, kWindow / 2},
      {"at_the_end_of_the_window_being_read", threeWindows, kWindow},
      {"inside_the_last_window", threeWindows, 2 * kWindow + 100},
      // No window follows that could fail to be viewed.
      {"inside_the_only_window", oneWindow, kWindow / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& file = c.file;
    test::TempDir dir;
    test::WriteFile(dir / "a.dbt", file);
    test::WriteFile(dir / "b.dbt", HeaderFrame(2));
    // Truncated when its first window has been read.
    bool refused = false;
    test::ActingFrontEnd frontEnd([&](const std::string& path) {
      if (path == dir / "a.dbt") {
        refused = !test::ShortenFile(path, c.shortened);
        EXPECT_TRUE(!refused || test::kOnWindows);
      }
    });
    CBatchDriver driver(frontEnd);
    driver.m_carried.dbt.m_hSamples = {42, 7};
    driver.m_carried.dbt.m_lSamples = {43, 8};
    driver.ImportPaths({dir / "a.dbt", dir / "b.dbt"});
    driver.ConvertAll();
    if (refused) GTEST_SKIP() << test::kNoShortening;
    EXPECT_EQ(driver.Entries(), (InputList{kCannotView + (dir / "a.dbt"), kMark + (dir / "b.dbt")}));
    EXPECT_EQ(frontEnd.problems,
              std::vector<std::string>{dir / "a.dbt" + ": not converted: cannot view: the file became shorter while "
                                                       "it was being read; " +
                                       (dir / "a_H.org") + " and " + (dir / "a_L.org") + " were not changed"});
    EXPECT_EQ(test::ReadFile(dir / "b_H.org"), Line(2, "0.420*0.070", "2.50"));
    EXPECT_EQ(test::ReadFile(dir / "b_L.org"), Line(2, "0.430*0.080", "-2.00"));
    EXPECT_EQ(test::ReadFile(dir / "a.dbt"), file.substr(0, c.shortened));  // as the other program left it
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "b.dbt", "b_H.org", "b_L.org"}));
  }
}

// Another program appends to the input while it is converted: the file is
// converted as it was when it was opened, the appended frame (in the same
// window, past the old end) unseen.
TEST(DbtConvert, FileThatGrewIsConvertedAsItWasOpened) {
  class AppendingFrontEnd : public test::RecordingFrontEnd {
   public:
    explicit AppendingFrontEnd(std::string path) : m_path(std::move(path)) {}
    void Progress(const std::string&, uint64_t done, uint64_t total) override {
      if (done == 0) test::WriteAt(m_path, total, SampleFrame(7, 7) + HeaderFrame(2));
    }

   private:
    std::string m_path;
  };
  test::TempDir dir;
  const std::string path = dir / "a.dbt";
  const std::string file = SampleFrame(1, 2) + HeaderFrame(1);
  test::WriteFile(path, file);
  AppendingFrontEnd frontEnd(path);
  CBatchDriver driver(frontEnd);
  const Outcome o = Convert(driver, path);
  EXPECT_EQ(o.entry, kMark + path);
  EXPECT_EQ(o.h, Line(1, "0.010", "1.50"));
  EXPECT_EQ(o.l, Line(1, "0.020", "-1.00"));
  EXPECT_TRUE(driver.m_carried.dbt.m_hSamples.empty());
  EXPECT_EQ(test::ReadFile(path), file + SampleFrame(7, 7) + HeaderFrame(2));
}

// Sample lists that cannot grow (the address space is limited, in a child
// process) fail their entry and leave the carried samples as they were; the
// batch goes on with the next file.
TEST(DbtConvert, SamplesThatDoNotFitFailTheEntryAndTheBatchGoesOn) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a child process with an address space limit (fork, setrlimit), which Windows lacks";
  if (test::kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit cannot make the lists' "
                    "growth fail";
  }
  test::TempDir dir;
  // 1.5 million samples per list, far more than the room below holds.
  const std::string sample = SampleFrame(1, 2);
  std::string big;
  big.reserve(1500000 * sample.size() + kHeaderFrameSize);
  for (int i = 0; i < 1500000; ++i) big += sample;
  big += HeaderFrame(1);
  test::WriteFile(dir / "a.dbt", big);
  test::WriteFile(dir / "b.dbt", SampleFrame(5, 6) + HeaderFrame(2));
  const std::string outcome = test::InChildProcess([&] {
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    driver.m_carried.dbt.m_hSamples = {42, 7};
    driver.m_carried.dbt.m_lSamples = {43, 8};
    driver.ImportPaths({dir / "a.dbt", dir / "b.dbt"});
    if (!test::LimitAddressSpace(kRoomForLists)) return std::string("no limit");
    driver.ConvertAll();
    std::string text;
    for (const std::string& entry : driver.Entries()) text += entry + "\n";
    for (const std::string& problem : frontEnd.problems) text += problem + "\n";
    return text;
  });
  EXPECT_EQ(outcome, kNoPayloadBuffer + (dir / "a.dbt") + "\n" + kMark + (dir / "b.dbt") + "\n" + (dir / "a.dbt") +
                         ": not converted: out of memory: the samples since the last header frame do not fit; " +
                         (dir / "a_H.org") + " and " + (dir / "a_L.org") + " were not changed\n");
  EXPECT_EQ(test::ReadFile(dir / "b_H.org"), Line(2, "0.420*0.070*0.050", "2.50"));
  EXPECT_EQ(test::ReadFile(dir / "b_L.org"), Line(2, "0.430*0.080*0.060", "-2.00"));
  EXPECT_TRUE(test::ReadFile(dir / "a.dbt") == big);
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "b.dbt", "b_H.org", "b_L.org"}));
}

// An output that is refused or cannot be made changes neither output: the
// other one, already there, stays as it was, whichever of the two failed.
TEST(DbtConvert, OutputsThatCannotBeMade) {
  enum class Setup { kHIsLinkToInput, kLIsLinkToInput, kHIsFolder, kLIsFolder, kHIsLink, kLIsReadOnly };
  struct Case {
    const char* name;
    Setup setup;
    const char* problem;
  };
  const Case cases[] = {
      {"h_names_the_input", Setup::kHIsLinkToInput, "/a_H.org would be the input file itself"},
      {"l_names_the_input", Setup::kLIsLinkToInput, "/a_L.org would be the input file itself"},
      {"h_cannot_be_created", Setup::kHIsFolder, "cannot create"},
      {"l_cannot_be_created", Setup::kLIsFolder, "cannot create"},
      {"h_is_a_symbolic_link", Setup::kHIsLink, "/a_H.org is a symbolic link; it was left untouched"},
      {"l_is_read_only", Setup::kLIsReadOnly, "/a_L.org is read-only; it was left untouched"},
  };
  const std::string input = SampleFrame(1, 2) + HeaderFrame(1);
  const std::string earlier = "an earlier ORG file\r\n";
  std::string leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "a.dbt";
    test::WriteFile(path, input);
    test::WriteFile(dir / "elsewhere", earlier);
    const bool hSetUp = c.setup == Setup::kHIsLinkToInput || c.setup == Setup::kHIsFolder || c.setup == Setup::kHIsLink;
    const std::string setUp = dir / (hSetUp ? "a_H.org" : "a_L.org");
    const std::string other = dir / (hSetUp ? "a_L.org" : "a_H.org");
    test::WriteFile(other, earlier);
    bool made = true;  // false: the system makes no symbolic links
    switch (c.setup) {
      case Setup::kHIsLinkToInput: made = test::MakeSymlink(path, setUp); break;
      case Setup::kLIsLinkToInput: test::MakeHardLink(path, setUp); break;
      case Setup::kHIsFolder:
      case Setup::kLIsFolder: test::MakeFolder(setUp); break;
      case Setup::kHIsLink: made = test::MakeSymlink("elsewhere", setUp); break;
      case Setup::kLIsReadOnly:
        test::WriteFile(setUp, earlier);
        test::MakeReadOnly(setUp);
        break;
    }
    if (!made) {
      leftOut += std::string(" ") + c.name;
      continue;
    }
    const std::string before = test::IdentityOf(setUp);
    ASSERT_NE(before, "");
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd, frontEnd);
    std::string entry = path;
    driver.ConvertEntry(entry);
    EXPECT_EQ(entry, path);  // no mark
    EXPECT_TRUE(frontEnd.refreshes.empty());
    ASSERT_EQ(frontEnd.problems.size(), 1u);
    EXPECT_NE(frontEnd.problems[0].find(c.problem), std::string::npos) << frontEnd.problems[0];
    EXPECT_EQ(test::ReadFile(path), input);  // the input is untouched
    EXPECT_EQ(test::ReadFile(other), earlier);
    EXPECT_EQ(test::ReadFile(dir / "elsewhere"), earlier);
    EXPECT_EQ(test::IdentityOf(setUp), before);
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "a_H.org", "a_L.org", "elsewhere"}));
    EXPECT_FALSE(driver.m_carried.dbt.m_dbtReader.HasView());
  }
  if (!leftOut.empty()) GTEST_SKIP() << "left out, as no symbolic links can be made here (Wine makes none):" << leftOut;
}

TEST(DbtConvert, ExistingOutputsAreReplaced) {
  test::TempDir dir;
  test::WriteFile(dir / "a.dbt", SampleFrame(1, 2) + HeaderFrame(1));
  test::WriteFile(dir / "a_H.org", std::string(5000, 'h'));
  test::WriteFile(dir / "a_L.org", std::string(5000, 'l'));
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  const Outcome o = Convert(driver, dir / "a.dbt");
  EXPECT_EQ(o.h, Line(1, "0.010", "1.50"));
  EXPECT_EQ(o.l, Line(1, "0.020", "-1.00"));
}

// H samples of 5 characters and L samples of 9 before one header frame:
// some 6 * `samples` bytes of H, 10 * `samples` of L.
std::string ShortHLongL(int samples) {
  std::string bytes;
  for (int i = 0; i < samples; ++i) bytes += SampleFrame(1, 0x7FFFFF);
  return bytes + HeaderFrame(1);
}

// A write that fails (a file size limit, in a child process) raises the
// file error past the driver; the entry keeps its text and the reader is
// closed. The H file was complete, but neither output changes.
TEST(DbtConvert, WriteFailurePassesOn) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a child process with a file size limit (fork, setrlimit), which Windows lacks";
  constexpr uint64_t kFileSizeLimit = 8192;
  test::TempDir dir;
  test::WriteFile(dir / "a.dbt", ShortHLongL(1200));
  test::WriteFile(dir / "a_H.org", "an earlier H\r\n");
  test::WriteFile(dir / "a_L.org", "an earlier L\r\n");
  const std::string result = test::InChildProcess([&] {
    if (!test::LimitFileSize(kFileSizeLimit)) return std::string("no limit");
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    std::string entry = dir / "a.dbt";
    std::string raised = "no file error";
    try {
      driver.ConvertEntry(entry);
    } catch (const CBatchFileError& e) {
      raised = e.what();
    }
    const CDbtReader& reader = driver.m_carried.dbt.m_dbtReader;
    return raised + "\n" + entry + "\n" + (reader.HasView() ? "view " : "no view ") + std::to_string(reader.Size());
  });
  EXPECT_EQ(result, dir / "a_L.org: cannot write: File too large\n" + (dir / "a.dbt") + "\nno view 0");
  EXPECT_EQ(test::ReadFile(dir / "a_H.org"), "an earlier H\r\n");
  EXPECT_EQ(test::ReadFile(dir / "a_L.org"), "an earlier L\r\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "a_H.org", "a_L.org"}));
}

// When the L file cannot take its name after the H file took its own, the
// file error says so, and the H file is told of as written; no temporary is
// left.
TEST(DbtConvert, FailedSecondRenameNamesTheReplacedFirst) {
  test::TempDir dir;
  test::WriteFile(dir / "a.dbt", SampleFrame(1, 2) + HeaderFrame(1));
  test::WriteFile(dir / "a_H.org", "an earlier H\r\n");
  // A folder takes the L file's name while the conversion runs.
  test::ActingFrontEnd frontEnd([&](const std::string&) { test::MakeFolder(dir / "a_L.org"); });
  CBatchDriver driver(frontEnd);
  std::string entry = dir / "a.dbt";
  try {
    driver.ConvertEntry(entry);
    ADD_FAILURE() << "no file error";
  } catch (const CBatchFileError& e) {
    EXPECT_EQ(e.Path(), dir / "a_L.org");
    EXPECT_STREQ(e.what(), (dir / "a_L.org: cannot rename into place: " + test::SystemText(test::Cause::kIsAFolder) + "; " + (dir / "a_H.org") +
                            " was already replaced")
                               .c_str());
  }
  EXPECT_EQ(entry, dir / "a.dbt");
  EXPECT_EQ(test::ReadFile(dir / "a_H.org"), Line(1, "0.010", "1.50"));
  EXPECT_EQ(frontEnd.outputs, std::vector<std::string>{dir / "a_H.org: " +
                                                       std::to_string(Line(1, "0.010", "1.50").size()) +
                                                       " bytes, 1 lines, 1 samples"});
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "a_H.org", "a_L.org"}));
  EXPECT_FALSE(driver.m_carried.dbt.m_dbtReader.HasView());
}

class ProgressFrontEnd : public test::RecordingFrontEnd {
 public:
  void Progress(const std::string&, uint64_t done, uint64_t total) override { calls.emplace_back(done, total); }
  std::vector<std::pair<uint64_t, uint64_t>> calls;
};

TEST(DbtConvert, ProgressOncePerWindow) {
  test::TempDir dir;
  const size_t size = 2 * kWindow + 10;
  test::WriteFile(dir / "a.dbt", std::string(size, 'x'));
  ProgressFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  Convert(driver, dir / "a.dbt");
  using P = std::pair<uint64_t, uint64_t>;
  EXPECT_EQ(frontEnd.calls, (std::vector<P>{P{0, size}, P{kWindow, size}, P{2 * kWindow, size}}));
}

// Streams of frames of every size, split syncs, damage and noise across
// several windows.
std::string RandomStream(uint32_t seed, size_t size) {
  std::mt19937 random(seed);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::string s;
  int record = 0;
  while (s.size() < size) {
    switch (below(12)) {
      case 0: case 1: case 2: case 3:
        s += SampleFrame(below(1 << 24), below(1 << 24));
        break;
      case 4:
        s += HeaderFrame(++record);
        break;
      case 5:
        s += SampleFrameOfSize(below(1000), below(1000), 20 + 12 + below(8180 - 20));
        break;
      case 6: {  // a damaged frame: one byte changed
        std::string f = below(2) ? HeaderFrame(++record) : SampleFrame(1, 1);
        f[below(static_cast<uint32_t>(f.size()))] ^= static_cast<char>(1 + below(255));
        s += f;
        break;
      }
      case 7:  // sync pieces and noise
        s += std::string(below(3) == 0 ? "$" : below(2) ? "$D" : "$DE") + std::string(below(40), 'n');
        break;
      case 8:
        s += std::string(below(9000), '\0');
        break;
      case 9:
        for (uint32_t i = below(500); i > 0; --i) s += static_cast<char>(random());
        break;
      case 10:  // a frame cut short
        s += HeaderFrame(++record).substr(0, below(140));
        break;
      default:
        s += Frame(std::string(1, static_cast<char>(below(8))) + std::string(below(200), 'd'));
        break;
    }
  }
  return s;
}

TEST(DbtConvert, SameFramesAsChunkedReading) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    test::TempDir dir;
    const std::string path = dir / "a.dbt";
    test::WriteFile(path, RandomStream(seed, 3 * kWindow + seed * 1000));
    std::vector<uint32_t> hs{42}, ls{43};
    const auto [h, l] = PlainConversionOf(path, hs, ls);

    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    driver.m_carried.dbt.m_hSamples = {42};
    driver.m_carried.dbt.m_lSamples = {43};
    const Outcome o = Convert(driver, path);
    EXPECT_EQ(o.entry, kMark + path);
    EXPECT_FALSE(h.empty());
    EXPECT_TRUE(o.h == h);
    EXPECT_TRUE(o.l == l);
    EXPECT_EQ(driver.m_carried.dbt.m_hSamples, hs);
    EXPECT_EQ(driver.m_carried.dbt.m_lSamples, ls);
  }
}

}  // namespace

// Sample lists far longer than the driver formats at a time, with their
// lines crossing the output buffer's flushes and the batches handed to the
// threads that make the lines (up to 65536 samples or 64 KiB of text; a
// longer list is made apart, after those queued before it): the texts come
// out whole and in order. Values of every length, from one digit up.
TEST(DbtConvert, LongListsSameAsChunkedReading) {
  std::mt19937 random(7);
  std::string s;
  int record = 0;
  std::vector<uint32_t> lists = {4095, 4096, 4097, 1, 0, 8193, 30000, 12289, 50000, 60000, 65535, 65536, 65537, 3, 70000};
  // Lines of few samples, many more than a batch's text holds.
  for (int i = 0; i < 1500; ++i) lists.push_back(static_cast<uint32_t>(i % 4));
  lists.push_back(66000);
  for (uint32_t samples : lists) {
    for (uint32_t i = 0; i < samples; ++i) {
      s += SampleFrame((random() & 0xFFFFFF) >> (random() % 24), (random() & 0xFFFFFF) >> (random() % 24));
    }
    s += HeaderFrame(++record);
  }
  test::TempDir dir;
  const std::string path = dir / "a.dbt";
  test::WriteFile(path, s);
  std::vector<uint32_t> hs, ls;
  const auto [h, l] = PlainConversionOf(path, hs, ls);
  ASSERT_GT(h.size(), platform::CStdioFile::kBufferSize);

  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  const Outcome o = Convert(driver, path);
  EXPECT_EQ(o.entry, kMark + path);
  EXPECT_TRUE(o.h == h);
  EXPECT_TRUE(o.l == l);
  EXPECT_TRUE(driver.m_carried.dbt.m_hSamples.empty());
}

// With several threads, a file of several ranges (dbt/convert_dbt_in_ranges.h)
// gives the lines of the chunked reading, carries the same samples on, and
// fails as one thread does when it becomes shorter while it is read.
TEST(DbtConvert, SeveralThreadsSameAsChunkedReading) {
  for (unsigned jobs : {2u, 6u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    test::TempDir dir;
    const std::string path = dir / "a.dbt";
    test::WriteFile(path, RandomStream(20 + jobs, 9 * kWindow + 3000) + std::string(kWindow + 7, '\0'));
    test::WriteFile(dir / "b.dbt", HeaderFrame(500));
    std::vector<uint32_t> hs{42}, ls{43};
    const auto [h, l] = PlainConversionOf(path, hs, ls);
    const auto [hNext, lNext] = PlainConversionOf(dir / "b.dbt", hs, ls);

    test::RecordingFrontEnd frontEnd;
    ConversionOptions options;
    options.jobs = jobs;
    CBatchDriver driver(frontEnd, options);
    driver.m_carried.dbt.m_hSamples = {42};
    driver.m_carried.dbt.m_lSamples = {43};
    const Outcome o = Convert(driver, path);
    EXPECT_EQ(o.entry, kMark + path);
    EXPECT_TRUE(o.h == h);
    EXPECT_TRUE(o.l == l);
    const Outcome next = Convert(driver, dir / "b.dbt");
    EXPECT_EQ(next.h, hNext);
    EXPECT_EQ(next.l, lNext);
  }
}

TEST(DbtConvert, SeveralThreadsFileThatBecameShorterFails) {
  const std::string file = RandomStream(5, 6 * kWindow);
  test::TempDir dir;
  test::WriteFile(dir / "a.dbt", file);
  bool refused = false;
  test::ActingFrontEnd frontEnd([&](const std::string& path) {
    if (path == dir / "a.dbt") refused = !test::ShortenFile(path, 3 * kWindow + 5);
  });
  ConversionOptions options;
  options.jobs = 4;
  CBatchDriver driver(frontEnd, options);
  driver.m_carried.dbt.m_hSamples = {42, 7};
  driver.m_carried.dbt.m_lSamples = {43, 8};
  const Outcome o = Convert(driver, dir / "a.dbt");
  if (refused) GTEST_SKIP() << test::kNoShortening;
  EXPECT_EQ(o.entry, kCannotView + (dir / "a.dbt"));
  EXPECT_EQ(frontEnd.problems,
            std::vector<std::string>{dir / "a.dbt" + ": not converted: cannot view: the file became shorter while "
                                                     "it was being read; " +
                                     (dir / "a_H.org") + " and " + (dir / "a_L.org") + " were not changed"});
  EXPECT_EQ(driver.m_carried.dbt.m_hSamples, (std::vector<uint32_t>{42, 7}));
  EXPECT_EQ(driver.m_carried.dbt.m_lSamples, (std::vector<uint32_t>{43, 8}));
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.dbt"});
}
