// A DBT file converted while the samples carried to it are still to come:
// its first lines wait for them, the rest goes ahead, and the files and
// what it carries on are those of converting it with the samples in hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbt/convert_dbt_file.h"
#include "tests/dbt_plain_conversion.h"
#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

using dbt_test::HeaderFrame;
using dbt_test::PlainConversionOf;
using dbt_test::SampleFrame;
using Samples = std::vector<uint32_t>;

constexpr size_t kWindow = dbt_test::kPlainWindow;

// When the samples carried in come: before the file's first line, only
// once it waits for them, or never (the batch stopped before).
enum class Arrival { kBefore, kLater, kNever };

class CarriedIn : public IDbtCarriedIn {
 public:
  CarriedIn(Samples h, Samples l, Arrival arrival) : m_h(std::move(h)), m_l(std::move(l)), m_arrival(arrival) {}
  bool TryTake(Samples& h, Samples& l) override {
    if (m_arrival != Arrival::kBefore) return false;
    return Give(h, l);
  }
  bool Wait(Samples& h, Samples& l) override {
    ++waits;
    if (m_arrival == Arrival::kNever) return false;
    return Give(h, l);
  }
  void CarryOn(Samples& h, Samples& l) override { carriedOn.push_back({h, l}); }

  int waits = 0;
  std::vector<std::pair<Samples, Samples>> carriedOn;

 private:
  bool Give(Samples& h, Samples& l) {
    EXPECT_FALSE(m_bGiven) << "taken twice";
    m_bGiven = true;
    h = m_h;
    l = m_l;
    return true;
  }
  Samples m_h, m_l;
  Arrival m_arrival;
  bool m_bGiven = false;
};

// Frames spread over three windows, a header frame in each, so that with
// several jobs the file is read in ranges.
std::string ThreeWindows() {
  std::string file(3 * kWindow, '\0');
  const std::string frames = SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4);
  for (size_t at : {size_t{0}, kWindow + 10, 2 * kWindow - 5}) file.replace(at, frames.size(), frames);
  return file;
}

TEST(DbtCarriedIn, FilesAndWhatGoesOnAreThoseOfTheSamplesInHand) {
  struct Case {
    const char* name;
    std::string bytes;
    unsigned jobs;
  };
  const Case cases[] = {
      {"samples before the first header frame", SampleFrame(5, 6) + HeaderFrame(1) + SampleFrame(7, 8) +
                                                    HeaderFrame(2) + SampleFrame(9, 9), 1},
      {"a header frame first", HeaderFrame(3) + SampleFrame(1, 1), 1},
      // What came in goes on, with the file's samples after it.
      {"no header frame", SampleFrame(1, 2) + SampleFrame(3, 4), 1},
      {"read in ranges", ThreeWindows(), 4},
  };
  const std::pair<Samples, Samples> carried[] = {{{}, {}}, {{42, 7}, {43, 8}}};
  for (const Case& c : cases) {
    for (Arrival arrival : {Arrival::kBefore, Arrival::kLater}) {
      for (const auto& [hIn, lIn] : carried) {
        SCOPED_TRACE(std::string(c.name) + (arrival == Arrival::kBefore ? ", in hand" : ", later") + ", " +
                     std::to_string(hIn.size()) + " carried");
        test::TempDir dir;
        const std::string path = dir / "a.dbt";
        test::WriteFile(path, c.bytes);
        Samples hs = hIn, ls = lIn;
        const auto [h, l] = PlainConversionOf(path, hs, ls);

        CarriedIn in(hIn, lIn, arrival);
        DbtCarryOver carry;
        carry.m_pCarriedIn = &in;
        test::RecordingFrontEnd reporter;
        ConversionOptions options;
        options.jobs = c.jobs;
        EXPECT_EQ(ConvertDbtFile(reporter, carry, path, options), EntryOutcome::kConverted);
        EXPECT_TRUE(test::ReadFile(dir / "a_H.org") == h);
        EXPECT_TRUE(test::ReadFile(dir / "a_L.org") == l);
        EXPECT_EQ(in.carriedOn, (std::vector<std::pair<Samples, Samples>>{{hs, ls}}));
        EXPECT_EQ(in.waits, arrival == Arrival::kBefore && !h.empty() ? 0 : 1);
        // Nothing is left beside them: the temporaries behind a held line go.
        EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "a_H.org", "a_L.org"}));
      }
    }
  }
}

// A file that fails carries nothing on (the batch hands on what came in);
// one whose carried samples never come leaves no file.
TEST(DbtCarriedIn, FailuresAndSamplesThatNeverCome) {
  struct Case {
    const char* name;
    std::string bytes;
    Arrival arrival;
    bool cutShort;  // shortened by another program once it is read
    EntryOutcome outcome;
    size_t carriedOn;  // calls
  };
  const std::string frames = SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4);
  const Case cases[] = {
      {"empty", "", Arrival::kLater, false, EntryOutcome::kDbtCannotOpen, 0},
      {"cut short, samples in hand", ThreeWindows(), Arrival::kBefore, true, EntryOutcome::kDbtCannotView, 0},
      {"cut short, samples later", ThreeWindows(), Arrival::kLater, true, EntryOutcome::kDbtCannotView, 0},
      // What follows its last header frame went on before it waited.
      {"never come", frames, Arrival::kNever, false, EntryOutcome::kUnmarked, 1},
      {"never come, no header frame", SampleFrame(1, 2), Arrival::kNever, false, EntryOutcome::kUnmarked, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "a.dbt";
    test::WriteFile(path, c.bytes);
    bool refused = false;
    test::ActingFrontEnd reporter([&](const std::string& at) {
      if (c.cutShort && at == path) refused = !test::ShortenFile(path, kWindow + 5);
    });
    CarriedIn in({42}, {43}, c.arrival);
    DbtCarryOver carry;
    carry.m_pCarriedIn = &in;
    const EntryOutcome outcome = ConvertDbtFile(reporter, carry, path, ConversionOptions{});
    if (refused) GTEST_SKIP() << test::kNoShortening;
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(in.carriedOn.size(), c.carriedOn);
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.dbt"});
    EXPECT_EQ(reporter.problems.size(), c.outcome == EntryOutcome::kUnmarked ? 0u : 1u);
  }
}

}  // namespace
