// Replays the kept inputs under tests/fixtures/. Each is taken as the fuzz
// target of its kind takes it (a .pl1 or .dbt fixture through its layout
// byte, fuzz/fuzz_layout.h; a .cab fixture is the cabinet itself) and
// converted in a fresh folder through one batch: it must not crash (the
// sanitizer build catches bad reads and writes), must leave its input as it
// was, and must come to the outcome named for it below, with the ORG bytes
// that something other than the run itself gives: for a DBT file the plain
// restatement of the conversion (tests/dbt_plain_conversion.h), for a pulse
// record file a run on one thread, against which a run on several is
// compared (the writing thread, and the ranges where the file has several).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "core/conversion_options.h"
#include "core/entry_outcome.h"
#include "fuzz/fuzz_layout.h"
#include "tests/dbt_plain_conversion.h"
#include "tests/test_support.h"

namespace {

// What a kept input comes to; every fixture is named here, so that one
// kept without saying what it must give fails.
struct Expected {
  const char* fixture;
  EntryOutcome outcome;
  // A cabinet's: the files it leaves beside itself (name -> bytes), and how
  // the one problem it tells the front end begins (the folder written DIR),
  // up to the cabinet library's own words, which differ between systems.
  std::map<std::string, std::string> left = {};
  std::string problem = "";
};

const Expected kExpected[] = {
    // Its data ends inside the pulse record file: the file stored before it
    // is left, nothing of that one, which is named.
    {"cab_file_cut_short.cab",
     EntryOutcome::kUnmarked,
     {{"a.txt", "first\r\n"}},
     "DIR/cab_file_cut_short.cab: not extracted: cannot extract \"b.pl1\": "},
    {"dbt_header_after_cut_frame_at_window_end.dbt", EntryOutcome::kConverted},
    {"dbt_lf_past_window_end.dbt", EntryOutcome::kConverted},
    {"dbt_longest_frame_across_window_end.dbt", EntryOutcome::kConverted},
    {"dbt_sync_split_at_window_end.dbt", EntryOutcome::kConverted},
    {"pl1_samples_across_view_end.pl1", EntryOutcome::kConverted},
    {"pl1_zero_record_amid_last_block.pl1", EntryOutcome::kConverted},
};

// Threads for the run a pulse record file's one-thread run is compared
// with: more than one, so that the lines go through the writing thread.
constexpr unsigned kManyJobs = 4;

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TESSIVAL_FIXTURES)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// What one batch of the input alone gave: its outcome and row, what it
// told the front end (the folder's path written DIR), and every file it
// left beside the input.
struct Outcome {
  std::vector<EntryOutcome> outcomes;
  std::vector<std::string> rows;
  std::vector<std::string> problems;
  std::vector<std::string> systemErrors;
  std::map<std::string, std::string> made;  // name -> bytes
};

std::string WithoutFolder(std::string text, const std::string& folder) {
  for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "DIR");
  return text;
}

// Converts `name` in `dir`, which holds it alone, and removes what the run
// made.
Outcome Convert(const test::TempDir& dir, const std::string& name, unsigned jobs) {
  test::RecordingFrontEnd frontEnd;
  ConversionOptions options;
  options.jobs = jobs;
  CBatchDriver driver(frontEnd, options);
  driver.ImportPaths({dir / name});
  driver.ConvertAll();
  Outcome run;
  run.outcomes = frontEnd.outcomes;
  for (const std::string& row : frontEnd.finished) run.rows.push_back(WithoutFolder(row, dir.Path()));
  for (const std::string& problem : frontEnd.problems) run.problems.push_back(WithoutFolder(problem, dir.Path()));
  for (const std::string& error : frontEnd.systemErrors) {
    run.systemErrors.push_back(WithoutFolder(error, dir.Path()));
  }
  for (const std::string& made : test::NamesIn(dir.Path())) {
    if (made == name) continue;
    run.made[made] = test::ReadFile(dir / made);
    std::filesystem::remove_all(test::FsPath(dir / made));
  }
  return run;
}

// The ORG files a DBT file gives, by name, as the plain restatement reads
// its frames; a converted file has both, even with no line.
std::map<std::string, std::string> PlainDbtOrgs(const std::string& path, const std::string& name) {
  std::vector<uint32_t> hs;
  std::vector<uint32_t> ls;
  const auto [h, l] = dbt_test::PlainConversionOf(path, hs, ls);
  const std::string base = name.substr(0, name.size() - 4);
  return {{base + "_H.org", h}, {base + "_L.org", l}};
}

// The names and sizes of the files, for a message (the bytes run long).
std::string Listed(const std::map<std::string, std::string>& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  return text;
}

class FixtureReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureReplay, ComesToItsOutcomeAndLeavesTheInputAlone) {
  const std::string& name = GetParam();
  const auto expected = std::find_if(std::begin(kExpected), std::end(kExpected),
                                     [&](const Expected& e) { return e.fixture == name; });
  ASSERT_NE(expected, std::end(kExpected)) << name << ": a kept fixture is given its outcome in kExpected";
  const std::string kept = test::ReadFile(std::string(TESSIVAL_FIXTURES) + "/" + name);
  const auto* bytes = reinterpret_cast<const uint8_t*>(kept.data());
  const std::string kind = Extension(name);
  std::string input;
  if (kind == "pl1") {
    input = fuzz::LayOut(fuzz::InputKind::kPl1, bytes, kept.size());
  } else if (kind == "dbt") {
    input = fuzz::LayOut(fuzz::InputKind::kDbt, bytes, kept.size());
  } else if (kind == "cab") {
    input = kept;
  } else {
    FAIL() << name << ": a fixture is a .pl1, .dbt or .cab file";
  }

  test::TempDir dir;
  const std::string path = dir / name;
  test::WriteFile(path, input);
  const Outcome run = Convert(dir, name, 1);
  // Not EXPECT_EQ: the inputs run to hundreds of KiB.
  EXPECT_TRUE(test::ReadFile(path) == input) << name << ": the input was changed";
  ASSERT_EQ(run.outcomes, std::vector<EntryOutcome>{expected->outcome}) << name;
  const bool converted = IsConverted(expected->outcome);
  EXPECT_EQ(run.rows, std::vector<std::string>{(converted ? MarkOf(expected->outcome) : "") + ("DIR/" + name)});
  if (converted) {
    EXPECT_EQ(run.problems, std::vector<std::string>{});
    EXPECT_EQ(run.systemErrors, std::vector<std::string>{});
  } else {
    // A failure says why.
    EXPECT_FALSE(run.problems.empty() && run.systemErrors.empty()) << name;
  }

  if (kind == "dbt") {
    const std::map<std::string, std::string> plain =
        converted ? PlainDbtOrgs(path, name) : std::map<std::string, std::string>{};
    EXPECT_TRUE(run.made == plain) << name << ": made " << Listed(run.made) << "where the plain reading gives "
                                   << Listed(plain);
  } else if (kind == "pl1") {
    if (converted) {
      EXPECT_EQ(run.made.size(), 1u) << Listed(run.made);
      EXPECT_EQ(run.made.count(name.substr(0, name.size() - 3) + "org"), 1u) << Listed(run.made);
    } else {
      EXPECT_TRUE(run.made.empty()) << Listed(run.made);
    }
    const Outcome many = Convert(dir, name, kManyJobs);
    EXPECT_EQ(many.outcomes, run.outcomes);
    EXPECT_EQ(many.rows, run.rows);
    EXPECT_EQ(many.problems, run.problems);
    EXPECT_EQ(many.systemErrors, run.systemErrors);
    EXPECT_TRUE(many.made == run.made) << name << ": -j" << kManyJobs << " made " << Listed(many.made)
                                       << "where -j1 made " << Listed(run.made);
    EXPECT_TRUE(test::ReadFile(path) == input) << name << ": the input was changed";
  } else {
    EXPECT_EQ(run.made, expected->left);
    ASSERT_EQ(run.problems.size(), expected->problem.empty() ? 0u : 1u);
    if (!expected->problem.empty()) {
      EXPECT_EQ(run.problems[0].rfind(expected->problem, 0), 0u) << run.problems[0];
    }
  }
}

// Each fixture gave an outcome here: a name in kExpected that no file has
// is a fixture lost.
TEST(FixtureList, EveryOutcomeNamedHasItsFixture) {
  const std::vector<std::string> names = FixtureNames();
  for (const Expected& e : kExpected) {
    EXPECT_TRUE(std::find(names.begin(), names.end(), e.fixture) != names.end()) << e.fixture << " is not kept";
  }
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureReplay, ::testing::ValuesIn(FixtureNames()), TestName);

}  // namespace
