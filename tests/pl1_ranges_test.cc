// A pulse record file scanned by several threads at once (-j): the ORG
// bytes, the lines and the samples counted are those of one thread, with
// sentences and samples placed at the edges of the ranges the threads
// take; and the failures end as they do on one thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/conversion_options.h"
#include "core/spare_threads.h"
#include "pl1/convert_pl1_file.h"
#include "pl1/convert_pl1_in_ranges.h"
#include "tests/test_support.h"

namespace {

using test::Pl1Record;
using test::Pl1Sample;
using test::Pl1Sentence;

// A range: eight blocks of 512 records (spelled out, not the product's
// constants, so that a change of them is seen here).
constexpr int kRange = 8 * 512;

// Records by position; every other record is a sample of its position.
struct Layout {
  int records;
  std::map<int, std::string> special;
};

std::string Build(const Layout& layout) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(layout.records) * 512);
  for (int i = 0; i < layout.records; ++i) {
    const auto it = layout.special.find(i);
    bytes += it != layout.special.end() ? it->second : Pl1Sample(static_cast<uint32_t>(i % 60000));
  }
  return bytes;
}

std::string Good(int n) { return Pl1Sentence(std::to_string(n) + ",20240102030405,a,b,c,t5_" + std::to_string(n) + ",6,7,8"); }
const std::string kShort = Pl1Sentence("1,2,3,4,5,6,7,8");  // 8 tokens: no line
const std::string kSkipped = Pl1Record(0x82000000, "");
const std::string kZero = test::Pl1ZeroRecord();

// What one conversion gave.
struct Result {
  std::string org;
  uint64_t lines = 0;
  uint64_t samples = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> problems;
  std::vector<std::string> systemErrors;
  bool converted = false;
};

class Recorder : public test::RecordingFrontEnd {
 public:
  void OutputWritten(const std::string&, uint64_t, uint64_t lines, uint64_t samples) override {
    m_lines = lines;
    m_samples = samples;
  }
  void Warning(const std::string& path, ReasonCode, const std::string& message) override {
    warnings.push_back(path + ": " + message);
  }
  uint64_t m_lines = 0;
  uint64_t m_samples = 0;
  std::vector<std::string> warnings;
};

Result Convert(const std::string& path, unsigned jobs, CSpareThreads* spare = nullptr) {
  Recorder recorder;
  ConversionOptions options;
  options.jobs = jobs;
  options.spareThreads = spare;
  Result r;
  r.converted = ConvertPl1File(recorder, path, options) == EntryOutcome::kConverted;
  const std::string org = path.substr(0, path.size() - 3) + "org";
  if (test::FileExists(org)) r.org = test::ReadFile(org);
  ::unlink(org.c_str());
  r.lines = recorder.m_lines;
  r.samples = recorder.m_samples;
  r.warnings = recorder.warnings;
  r.problems = recorder.problems;
  r.systemErrors = recorder.systemErrors;
  return r;
}

// Samples that do not fit in memory fail the entry with -j as with -j1,
// whether the threads could be started or not. (First in this file: the
// room is counted from what the process holds, and the threads of the
// tests after it leave their stacks cached in the process.)
TEST(Pl1Ranges, SamplesThatDoNotFitFailTheEntry) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a child process with an address space limit (fork, setrlimit), which Windows lacks";
  if (test::kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit cannot make the samples' "
                    "growth fail";
  }
  const test::TempDir dir;
  const std::string big = dir / "a.pl1";
  // Two million zero records (each a sample of value 0) and a last block
  // of samples, far more than the room below holds.
  constexpr uint64_t kZeroBytes = uint64_t{1} << 30;
  test::MakeSparseFile(big, kZeroBytes);
  test::WriteAt(big, kZeroBytes, Build({512, {}}));
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE("-j" + std::to_string(jobs));
    const std::string outcome = test::InChildProcess([&] {
      test::RecordingFrontEnd frontEnd;
      ConversionOptions options;
      options.jobs = jobs;
      if (!test::LimitAddressSpace(uint64_t{4} << 20)) return std::string("no limit");
      const EntryOutcome result = ConvertPl1File(frontEnd, big, options);
      std::string text = result == EntryOutcome::kUnmarked ? "not converted\n" : "converted\n";
      for (const std::string& problem : frontEnd.problems) text += problem.substr(0, problem.find(" before")) + "\n";
      return text;
    });
    EXPECT_EQ(outcome, "not converted\n" + big + ": not converted: out of memory: the samples\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.pl1"});
  }
}

TEST(Pl1Ranges, SameOrgBytesAsOneThread) {
  struct Case {
    const char* name;
    Layout layout;
  };
  const Case cases[] = {
      {"sentences_first_in_ranges", {4 * kRange, {{0, Good(0)}, {kRange, Good(1)}, {2 * kRange, Good(2)}, {3 * kRange, Good(3)}}}},
      {"sentences_last_in_ranges",
       {4 * kRange, {{kRange - 1, Good(0)}, {2 * kRange - 1, Good(1)}, {3 * kRange - 1, Good(2)}, {4 * kRange - 1, Good(3)}}}},
      {"first_line_in_a_later_range", {4 * kRange, {{5, kShort}, {kRange, kShort}, {2 * kRange + 1, Good(0)}, {2 * kRange + 9, Good(1)}}}},
      {"samples_carried_over_ranges", {5 * kRange, {{3, Good(0)}, {4 * kRange + 2, Good(1)}, {4 * kRange + 3, Good(2)}}}},
      {"short_and_skipped_at_the_edges",
       {4 * kRange,
        {{10, Good(0)}, {kRange - 1, kShort}, {kRange, kShort}, {kRange + 1, Good(1)}, {2 * kRange - 1, kSkipped},
         {2 * kRange, kSkipped}, {3 * kRange, kShort}, {3 * kRange + 7, Good(2)}}}},
      {"only_one_line", {3 * kRange, {{2 * kRange, Good(0)}}}},
      {"no_line", {3 * kRange, {{0, kShort}, {kRange, kShort}}}},
      {"count_ends_inside_the_last_block",
       {3 * kRange + 700, {{1, Good(0)}, {3 * kRange, Good(1)}, {3 * kRange + 600, Good(2)}, {3 * kRange + 690, kZero},
                           {3 * kRange + 691, kZero}}}},
      {"many_lines_per_range", {3 * kRange, [] {
         std::map<int, std::string> m;
         for (int i = 0; i < 3 * kRange; i += 97) m[i] = Good(i);
         return m;
       }()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    const std::string path = dir / "big.pl1";
    test::WriteFile(path, Build(c.layout));
    const Result one = Convert(path, 1);
    ASSERT_TRUE(one.converted);
    for (unsigned jobs : {2u, 3u, 16u}) {
      SCOPED_TRACE("-j" + std::to_string(jobs));
      const Result many = Convert(path, jobs);
      EXPECT_TRUE(many.converted);
      EXPECT_TRUE(many.org == one.org) << many.org.size() << " bytes against " << one.org.size();
      EXPECT_EQ(many.lines, one.lines);
      EXPECT_EQ(many.samples, one.samples);
      EXPECT_EQ(many.warnings, one.warnings);
      EXPECT_TRUE(many.problems.empty());
    }
    // One thread of its own and three a batch has idle, which it gives back.
    CSpareThreads spare;
    spare.SetIdle(3);
    const Result lent = Convert(path, 1, &spare);
    EXPECT_TRUE(lent.org == one.org) << lent.org.size() << " bytes against " << one.org.size();
    EXPECT_EQ(lent.lines, one.lines);
    EXPECT_EQ(spare.Borrow(10), 3u);
  }
}

// The ranges whose threads began to wait for their slots, as the
// conversion's observer tells them (on the scanning threads, under the
// ranges' lock: it only records).
class SlotWaits {
 public:
  SlotWaits() { SetPl1SlotWaitObserverForTests(&Observe); }
  ~SlotWaits() { SetPl1SlotWaitObserverForTests(nullptr); }
  SlotWaits(const SlotWaits&) = delete;
  SlotWaits& operator=(const SlotWaits&) = delete;

  // Waits until a thread waits for the slot of `range`. False when none
  // began to within the patience, which only a thread that never waits
  // runs out.
  static bool WaitFor(int32_t range) {
    constexpr auto kPatience = std::chrono::minutes(1);
    std::unique_lock<std::mutex> lock(s_mutex);
    return s_waited.wait_for(lock, kPatience, [range] { return s_ranges.count(range) != 0; });
  }

 private:
  static void Observe(int32_t range) {
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_ranges.insert(range);
    s_waited.notify_all();
  }

  static inline std::mutex s_mutex;
  static inline std::condition_variable s_waited;
  static inline std::set<int32_t> s_ranges;
};

// The join held back (the front end holds each of its progress reports):
// the threads run ahead until every slot is taken, wait, and are woken one
// by one as the join frees their slots. Each report, made as the join has
// taken range r, is held until a thread waits for the first range past
// the slots, r + 1 + 4, so that every such range is seen to wait; a thread
// never woken would hold up the join for ever: the conversion is given a
// minute.
TEST(Pl1Ranges, ThreadsWaitingForSlotsAreWokenAsTheJoinGoesOn) {
  constexpr int kRanges = 12;  // more than the 2 threads' 4 slots
  constexpr int kThreads = 2;
  constexpr int kSlots = 2 * kThreads;
  constexpr uint64_t kRangeBytes = uint64_t{kRange} * 512;
  const test::TempDir dir;
  const std::string path = dir / "big.pl1";
  std::map<int, std::string> special;
  for (int r = 0; r < kRanges; ++r) special[r * kRange + 5] = Good(r);
  test::WriteFile(path, Build({kRanges * kRange, special}));
  const Result one = Convert(path, 1);
  ASSERT_TRUE(one.converted);

  class HeldFrontEnd : public Recorder {
   public:
    void Progress(const std::string&, uint64_t done, uint64_t) override {
      // The first report comes before any thread runs.
      if (done == 0) return;
      const int32_t waiting = static_cast<int32_t>(done / kRangeBytes) + 1 + kSlots;
      if (waiting >= kRanges) return;
      // Once a wait was missed the rest are only listed: the patience is
      // not spent again for each.
      if (!m_notWaited.empty() || !SlotWaits::WaitFor(waiting)) m_notWaited.push_back(waiting);
    }
    // Ranges that no thread was seen to wait for, though the join waited.
    std::vector<int32_t> m_notWaited;
  };
  const SlotWaits waits;
  auto done = std::make_shared<std::promise<std::pair<std::string, std::vector<int32_t>>>>();
  auto org = done->get_future();
  std::thread([path, done] {
    HeldFrontEnd frontEnd;
    ConversionOptions options;
    options.jobs = kThreads;
    const bool converted = ConvertPl1File(frontEnd, path, options) == EntryOutcome::kConverted;
    done->set_value({converted ? test::ReadFile(path.substr(0, path.size() - 3) + "org") : "not converted",
                     frontEnd.m_notWaited});
  }).detach();
  // Past the holds' own patience, which a conversion whose threads never
  // wait uses up.
  if (org.wait_for(std::chrono::minutes(3)) != std::future_status::ready) {
    // The threads cannot be ended: the program is.
    std::fprintf(stderr, "the conversion did not end within three minutes: a thread waiting for a slot was never woken\n");
    std::_Exit(1);
  }
  const auto [bytes, notWaited] = org.get();
  EXPECT_EQ(notWaited, std::vector<int32_t>{});
  EXPECT_TRUE(bytes == one.org);
}

TEST(SpareThreads, LendsNoMoreThanAreIdle) {
  CSpareThreads spare;
  EXPECT_EQ(spare.Borrow(4), 0u);  // none idle yet
  spare.SetIdle(5);
  {
    const CBorrowedThreads first(&spare, 3);
    EXPECT_EQ(first.Count(), 3u);
    const CBorrowedThreads second(&spare, 3);
    EXPECT_EQ(second.Count(), 2u);  // what the first left
    spare.SetIdle(1);               // work came: fewer idle than lent
    EXPECT_EQ(spare.Borrow(1), 0u);
  }
  spare.SetIdle(5);
  EXPECT_EQ(spare.Borrow(9), 5u);  // all given back
  const CBorrowedThreads none(nullptr, 3);
  EXPECT_EQ(none.Count(), 0u);
}

// Another program truncates the input at the first progress report; with
// -j the blocks are read after it, so the first one gone fails the entry.
TEST(Pl1Ranges, FileThatShrinksIsNotConverted) {
  struct Case {
    const char* name;
    uint64_t shortened;
    const char* record;       // the record named with -j1
    const char* recordMany;   // and with -j
  };
  const Case cases[] = {
      {"at_the_end_of_the_first_range", 8 * 262144, "record 4096 cannot", "record 4096 cannot"},
      {"inside_the_first_block", 1000, "record 512 cannot", "record 0 cannot"},
  };
  for (const Case& c : cases) {
    for (unsigned jobs : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + " -j" + std::to_string(jobs));
      const test::TempDir dir;
      const std::string path = dir / "shrinks.pl1";
      test::WriteFile(path, Build({3 * kRange, {{0, Good(0)}, {kRange + 5, Good(1)}, {2 * kRange + 5, Good(2)}}}));
      bool refused = false;
      test::ActingFrontEnd frontEnd([&](const std::string&) {
        refused = !test::ShortenFile(path, c.shortened);
        EXPECT_TRUE(!refused || test::kOnWindows);
      });
      ConversionOptions options;
      options.jobs = jobs;
      const EntryOutcome outcome = ConvertPl1File(frontEnd, path, options);
      if (refused) GTEST_SKIP() << test::kNoShortening;
      EXPECT_EQ(outcome, EntryOutcome::kUnmarked);
      EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"shrinks.pl1"});
      EXPECT_EQ(frontEnd.systemErrors,
                std::vector<std::string>{path + ": the file became shorter while it was being read"});
      ASSERT_EQ(frontEnd.problems.size(), 1u);
      EXPECT_NE(frontEnd.problems[0].find(jobs == 1 ? c.record : c.recordMany), std::string::npos)
          << frontEnd.problems[0];
    }
  }
}

}  // namespace
