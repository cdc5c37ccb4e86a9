// End-to-end: the tessival command interrupted by a real signal, for every
// kind of input, with one thread and with many. An interrupt removes every
// temporary and every file the run extracted only to convert it, leaves the
// files of an earlier run and the inputs as they were, and ends the command
// by that signal.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

#ifndef _WIN32
using test::Pl1Sentence;

constexpr size_t kMiB = 1 << 20;
// Inputs of many ranges and windows, so that at any number of threads the
// run is interrupted with most of its work still to do. It is held where
// its temporaries are armed (test::TemporaryPause) until the signal ends it.
constexpr size_t kInputMiB = 128;
// The pulse record file in the cabinet: large, so that the run is held with
// most of its extraction or conversion still to do.
constexpr uint64_t kCabinetPl1Bytes = 256u << 20;

const std::string kEarlierOrg = "the ORG file of an earlier run\r\n";

// What a case's folder holds before the run, beside its input.
enum class Before { kNothing, kSamePl1, kOtherPl1 };

struct InterruptCase {
  const char* label;
  const char* input;                  // in the case's folder: big.pl1, big.dbt or D/a.cab
  std::vector<std::string> outputs;   // the earlier ORG files, in the input's folder
  std::vector<std::string> awaited;   // outputs whose temporaries show the run is where the case wants it
  std::vector<int> signals;
  Before before = Before::kNothing;   // cabinets: an a.pl1 beside the cabinet before the run
  std::vector<std::string> options;
  // Whether a run after the interrupted one converts the input as usual: a
  // file left half-extracted would stand in its way.
  bool thenConverts = false;
};

std::vector<InterruptCase> Cases() {
  const std::vector<int> all = {SIGINT, SIGTERM, SIGHUP};
  return {
      {"pulse record file", "big.pl1", {"big.org"}, {"big.org"}, all, Before::kNothing, {}, false},
      {"DBT file", "big.dbt", {"big_H.org", "big_L.org"}, {"big_H.org", "big_L.org"}, all, Before::kNothing, {}, false},
      {"cabinet while extracting", "D/a.cab", {"a.org"}, {"a.pl1"}, all, Before::kNothing, {}, true},
      // The ORG file's temporary is made once the conversion starts.
      {"cabinet while converting, extracted by the run", "D/a.cab", {"a.org"}, {"a.org"}, {SIGTERM},
       Before::kNothing, {}, false},
      {"cabinet while converting, identical before the run", "D/a.cab", {"a.org"}, {"a.org"}, {SIGTERM},
       Before::kSamePl1, {}, false},
      {"cabinet while converting, other bytes replaced by -f", "D/a.cab", {"a.org"}, {"a.org"}, {SIGTERM},
       Before::kOtherPl1, {"-f"}, false},
  };
}

// The inputs, made once and copied into each case's folder.
class Inputs {
 public:
  // False when the cabinet cannot be made here.
  bool Make() {
    std::string block;
    while (block.size() < kMiB) block += Pl1Sentence("17,2018-07-16 08:30:05,a,b,c,12.5,x1,y1,z1");
    test::WriteRepeated(m_dir / "big.pl1", block, kInputMiB);
    block.clear();
    while (block.size() < kMiB) block += dbt_test::SampleFrame(1, 2) + dbt_test::HeaderFrame(1);
    test::WriteRepeated(m_dir / "big.dbt", block, kInputMiB);
    test::MakeFolder(m_dir / "src");
    test::WriteLargePl1(m_dir / "src/a.pl1", kCabinetPl1Bytes);
    return test::MakeGcabCabinet(m_dir / "src", m_dir / "a.cab", "", {"a.pl1"});
  }
  std::string Bytes(const std::string& input) const {
    return test::ReadFile(m_dir / (input == "D/a.cab" ? std::string("a.cab") : input));
  }
  std::string CabinetPl1() const { return test::ReadFile(m_dir / "src/a.pl1"); }
  // The ORG file of the cabinet's pulse record file converted alone.
  std::string CabinetOrg() const {
    if (!test::FileExists(m_dir / "src/a.org")) {
      EXPECT_EQ(test::RunTessival({"a.pl1"}, m_dir / "src").status, 0);
    }
    return test::ReadFile(m_dir / "src/a.org");
  }

 private:
  test::TempDir m_dir;
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}
#endif

TEST(CliInterrupt, SignalRemovesEveryTemporaryAndLeavesEarlierFiles) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  Inputs inputs;
  if (!inputs.Make()) GTEST_SKIP() << test::kNoGcabCabinet;
  for (const char* jobs : {"-j1", "-j8"}) {
    for (const InterruptCase& c : Cases()) {
      const std::string input = inputs.Bytes(c.input);
      const std::string pl1 = c.before == Before::kNothing ? "" : inputs.CabinetPl1();
      for (int signal : c.signals) {
        SCOPED_TRACE(std::string(jobs) + ", " + c.label + ", signal " + std::to_string(signal));
        test::TempDir dir;
        const bool inCabinetFolder = std::string(c.input).rfind("D/", 0) == 0;
        const std::string folder = inCabinetFolder ? dir / "D" : dir.Path();
        if (inCabinetFolder) test::MakeFolder(folder);
        test::WriteFile(dir / c.input, input);
        std::vector<std::string> names = {std::string(c.input).substr(inCabinetFolder ? 2 : 0)};
        for (const std::string& output : c.outputs) {
          test::WriteFile(folder + "/" + output, kEarlierOrg);
          names.push_back(output);
        }
        if (c.before == Before::kSamePl1) test::WriteFile(folder + "/a.pl1", pl1);
        if (c.before == Before::kOtherPl1) test::WriteFile(folder + "/a.pl1", "other bytes");
        // A pulse record file there before the run stays, with the
        // cabinet's bytes once -f replaced it; one the run made goes.
        if (c.before != Before::kNothing) names.push_back("a.pl1");

        std::vector<std::string> args = c.options;
        args.insert(args.end(), {jobs, c.input});
        test::TemporaryPause pause(c.awaited);
        test::StartedProgram run(TESSIVAL_BINARY, args, dir.Path());
        ASSERT_TRUE(test::InterruptAtTemporaries(run, pause, folder, signal));
        EXPECT_EQ(run.Out(), "");
        EXPECT_EQ(test::NamesIn(folder), Sorted(names));
        for (const std::string& output : c.outputs) EXPECT_EQ(test::ReadFile(folder + "/" + output), kEarlierOrg);
        EXPECT_TRUE(test::ReadFile(dir / c.input) == input);
        if (c.before != Before::kNothing) {
          EXPECT_TRUE(test::ReadFile(folder + "/a.pl1") == pl1);
        }
        if (c.thenConverts) {
          const test::CommandResult r = test::RunTessival({jobs, c.input}, dir.Path());
          EXPECT_EQ(r.status, 0) << r.err;
          EXPECT_EQ(r.out, "成功转换：D/a.pl1\n");
          EXPECT_EQ(test::NamesIn(folder), Sorted(names));
          EXPECT_TRUE(test::ReadFile(folder + "/a.org") == inputs.CabinetOrg());
          EXPECT_TRUE(test::ReadFile(dir / c.input) == input);
        }
      }
    }
  }
#endif
}

// With --report=FILE an interrupt puts the report of the run so far in
// place first: what finished keeps its outcome, what was in progress is not
// converted for the interrupt, the rest is not visited, and the status is
// the signal's. Held where the awaited outputs' temporaries are armed, so
// that those entries are in progress when the signal comes.
TEST(CliInterrupt, SignalWritesTheReportSoFar) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  using Json = nlohmann::json;
  std::string big;
  while (big.size() < kMiB) big += Pl1Sentence("17,2018-07-16 08:30:05,a,b,c,12.5,x1,y1,z1");
  const std::string small = test::Pl1TwoSentenceFile();
  struct Case {
    const char* jobs;
    std::vector<std::string> small;    // converted before the pause (-j1), or not visited after it
    std::vector<std::string> awaited;  // in progress at the signal
    std::map<std::string, std::string> outcomes;
    int signal;
  };
  const std::vector<Case> cases = {
      {"-j1", {"a.pl1", "c.pl1"}, {"b"}, {{"a.pl1", "converted"}, {"b.pl1", "not_converted"}, {"c.pl1", "not_visited"}},
       SIGTERM},
      {"-j1", {"a.pl1"}, {"b"}, {{"a.pl1", "converted"}, {"b.pl1", "not_converted"}}, SIGINT},
      {"-j1", {"c.pl1"}, {"b"}, {{"b.pl1", "not_converted"}, {"c.pl1", "not_visited"}}, SIGHUP},
      // Large, so that the first is still converting when the second is
      // armed.
      {"-j8", {}, {"b", "d"}, {{"b.pl1", "not_converted"}, {"d.pl1", "not_converted"}}, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.jobs) + ", signal " + std::to_string(c.signal));
    test::TempDir dir;
    std::vector<std::string> args = {"-q", c.jobs, "--report=report.json"};
    std::vector<std::string> awaited;
    for (const std::string& name : c.small) test::WriteFile(dir / name, small);
    for (const std::string& stem : c.awaited) {
      if (c.awaited.size() > 1) {
        test::WriteRepeated(dir / (stem + ".pl1"), big, kInputMiB);
      } else {
        test::WriteFile(dir / (stem + ".pl1"), small);
      }
      awaited.push_back(stem + ".org");
    }
    for (const auto& [name, outcome] : c.outcomes) args.push_back(name);
    test::TemporaryPause pause(awaited);
    test::StartedProgram run(TESSIVAL_BINARY, args, dir.Path());
    ASSERT_TRUE(test::InterruptAtTemporaries(run, pause, dir.Path(), c.signal));
    EXPECT_EQ(run.Out(), "");
    EXPECT_EQ(run.Err(), "");
    EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});
    for (const std::string& name : c.small) EXPECT_TRUE(test::ReadFile(dir / name) == small) << name;
    ASSERT_TRUE(test::FileExists(dir / "report.json"));
    const Json report = Json::parse(test::ReadFile(dir / "report.json"));
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_EQ(report["exit_status"], 128 + c.signal);
    ASSERT_EQ(report["entries"].size(), c.outcomes.size());
    size_t at = 0;
    for (const auto& [name, outcome] : c.outcomes) {
      const Json& entry = report["entries"][at++];
      SCOPED_TRACE(name);
      EXPECT_EQ(entry["input"]["path"], name);
      EXPECT_EQ(entry["outcome"], outcome);
      const bool cut = outcome == "not_converted";
      const Json interrupted = {{"code", "interrupted"}, {"text", name + ": not converted: interrupted"}};
      EXPECT_EQ(entry["reasons"], cut ? Json::array({interrupted}) : Json::array());
      EXPECT_EQ(entry["outputs"].size(), outcome == "converted" ? 1u : 0u);
      // Only what finished has its ORG file.
      EXPECT_EQ(test::FileExists(dir / (name.substr(0, name.size() - 4) + ".org")), outcome == "converted");
    }
    EXPECT_EQ(report["totals"]["not_converted"], c.awaited.size());
    EXPECT_EQ(report["totals"]["entries"], c.outcomes.size());
  }
#endif
}

// A report on standard output is not written on an interrupt: a pipe that
// nobody reads would keep the clean-up from ever ending the command. The
// command still ends by the signal, with nothing on stdout and no
// temporary left.
TEST(CliInterrupt, SignalWritesNoReportToStandardOutput) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", test::Pl1TwoSentenceFile());
  test::TemporaryPause pause({"a.org"});
  test::StartedProgram run(TESSIVAL_BINARY, {"--report=-", "a.pl1"}, dir.Path());
  ASSERT_TRUE(test::InterruptAtTemporaries(run, pause, dir.Path(), SIGTERM));
  EXPECT_EQ(run.Out(), "");
  EXPECT_EQ(run.Err(), "");
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.pl1"});
  EXPECT_TRUE(test::ReadFile(dir / "a.pl1") == test::Pl1TwoSentenceFile());
#endif
}

// An interrupt that comes while a thread of the batch has made a temporary
// and not yet armed it waits for that thread: the temporary is removed with
// the others. The run is held there (the pause), sent SIGTERM, and let go
// once the signal has reached the clean-up, which then waits for the lock
// the held thread keeps.
TEST(CliInterrupt, SignalWhileATemporaryIsBeingArmedRemovesItToo) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  // Enough files that every thread of the batch has one in hand.
  constexpr int kFiles = 32;
  const std::string pl1 = test::Pl1TwoSentenceFile();
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    test::TempDir dir;
    std::vector<std::string> args = {"-q", jobs};
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "f" + std::to_string(i) + ".pl1";
      test::WriteFile(dir / name, pl1);
      args.push_back(name);
      names.push_back(name);
    }
    test::TemporaryPause pause;
    test::StartedProgram run(TESSIVAL_BINARY, args, dir.Path());
    ASSERT_TRUE(test::InterruptWhileHeld(run, pause, SIGTERM));
    EXPECT_EQ(run.Err(), "");
    EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});
    for (const std::string& name : names) EXPECT_TRUE(test::ReadFile(dir / name) == pl1) << name;
  }
#endif
}

// The two ORG files of a DBT file are one commit: an interrupt that comes
// between the two renames waits until the second is done, so that H and L
// are both those of the run, never H new beside an L of the run before.
TEST(CliInterrupt, SignalBetweenTheDbtRenamesLetsThePairFinish) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  const std::string dbt = test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_line.dbt");
  test::TempDir reference;
  test::WriteFile(reference / "a.dbt", dbt);
  ASSERT_EQ(test::RunTessival({"a.dbt"}, reference.Path()).status, 0);
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    test::TempDir dir;
    test::WriteFile(dir / "a.dbt", dbt);
    test::WriteFile(dir / "a_H.org", kEarlierOrg);
    test::WriteFile(dir / "a_L.org", kEarlierOrg);
    test::TemporaryPause pause{test::TemporaryPause::BetweenRenames{}};
    test::StartedProgram run(TESSIVAL_BINARY, {jobs, "a.dbt"}, dir.Path());
    ASSERT_TRUE(test::InterruptWhileHeld(run, pause, SIGINT));
    EXPECT_EQ(run.Err(), "");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "a_H.org", "a_L.org"}));
    EXPECT_TRUE(test::ReadFile(dir / "a_H.org") == test::ReadFile(reference / "a_H.org"));
    EXPECT_TRUE(test::ReadFile(dir / "a_L.org") == test::ReadFile(reference / "a_L.org"));
    EXPECT_TRUE(test::ReadFile(dir / "a.dbt") == dbt);
  }
#endif
}

// Only the clean-up's thread may take an interrupt: every other thread of a
// batch on many threads keeps the three signals blocked. (The clean-up's
// own, named "interrupts", waits for them in sigwait, which shows them
// unblocked meanwhile.) Seen while the run is held at its first temporary,
// with the batch's threads that have started by then.
TEST(CliInterrupt, EveryThreadKeepsTheSignalsBlocked) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  constexpr int kFiles = 32;
  test::TempDir dir;
  std::vector<std::string> args = {"-q", "-j8"};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".pl1";
    test::WriteFile(dir / name, test::Pl1TwoSentenceFile());
    args.push_back(name);
  }
  test::TemporaryPause pause;
  test::StartedProgram run(TESSIVAL_BINARY, args, dir.Path());
  ASSERT_TRUE(pause.Reached()) << run.Err();
  const std::vector<test::ThreadMask> masks = test::BlockedSignalsOfEachThread(run);
  pause.Release();
  // However many of the batch's threads have started by then, the main
  // thread and the clean-up's are there.
  EXPECT_GE(masks.size(), 2u);
  int watchers = 0;
  for (const test::ThreadMask& thread : masks) {
    if (thread.name == "interrupts") {
      ++watchers;
      continue;
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      EXPECT_NE(thread.blocked & (uint64_t{1} << (signal - 1)), 0u)
          << thread.name << ": signal " << signal << ", mask " << std::hex << thread.blocked;
    }
  }
  EXPECT_EQ(watchers, 1);
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << run.Err();
#endif
}

}  // namespace
