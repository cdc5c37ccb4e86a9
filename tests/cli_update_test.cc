// End-to-end: the built tessival command's -u (--update), which leaves
// alone the entries whose ORG files are newer than their inputs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

using dbt_test::HeaderFrame;
using dbt_test::Line;
using dbt_test::SampleFrame;

const std::string kMark = "成功转换：";
// What an ORG file held before the run: a conversion replaces it.
const std::string kEarlier = "an earlier ORG line\r\n";
// The inputs' last-write time, and ORG files written after or before.
constexpr int64_t kInputTime = 1000000000;
constexpr int64_t kNewer = kInputTime + 100;
constexpr int64_t kOlder = kInputTime - 100;

const std::string kDbtA = SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4);
const std::string kDbtB = SampleFrame(5, 6) + HeaderFrame(2);

void Put(const test::TempDir& d, const std::string& name, const std::string& bytes, int64_t time) {
  test::WriteFile(d / name, bytes);
  test::SetModifiedTime(d / name, time);
}

void Pl1(const test::TempDir& d, const std::string& name) { Put(d, name, test::Pl1TwoSentenceFile(), kInputTime); }
void Dbt(const test::TempDir& d, const std::string& name, const std::string& bytes, std::optional<int64_t> orgs) {
  Put(d, name, bytes, kInputTime);
  if (!orgs) return;
  const std::string base = name.substr(0, name.size() - 4);
  Put(d, base + "_H.org", kEarlier, *orgs);
  Put(d, base + "_L.org", kEarlier, *orgs);
}
void TwoFolders(const test::TempDir& d) {
  test::MakeFolder(d / "x");
  test::MakeFolder(d / "y");
}

struct UpdateCase {
  const char* name;
  std::function<void(const test::TempDir&)> setup;
  std::vector<std::string> args;  // -u, --report and -j added
  int status;
  std::string out;
  std::string err;
  std::vector<std::string> outcomes;  // the report's, in list order
  // Files left exactly as they were (the inputs always are).
  std::vector<std::string> untouched;
  // ORG files written by the run: their bytes, or nullopt for any but the
  // earlier ones.
  std::map<std::string, std::optional<std::string>> written;
  // With -v: how the closing summary, the last line of stderr, begins (its
  // time varies).
  std::string summary = {};
};

std::vector<UpdateCase> Cases() {
  const std::string pl1Org = test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2;
  return {
      {"newer_org_left_alone",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         Put(d, "a.org", kEarlier, kNewer);
       },
       {"a.pl1"},
       0,
       "",
       "",
       {"up_to_date"},
       {"a.org"},
       {}},
      {"older_org_converted",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         Put(d, "a.org", kEarlier, kOlder);
       },
       {"a.pl1"},
       0,
       kMark + "a.pl1\n",
       "",
       {"converted"},
       {},
       {{"a.org", pl1Org}}},
      // Which came first cannot be told.
      {"equal_times_converted",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         Put(d, "a.org", kEarlier, kInputTime);
       },
       {"a.pl1"},
       0,
       kMark + "a.pl1\n",
       "",
       {"converted"},
       {},
       {{"a.org", pl1Org}}},
      {"only_the_stale_entries_converted",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         Put(d, "a.org", kEarlier, kNewer);
         Pl1(d, "b.pl1");
         Pl1(d, "c.pl1");
         Put(d, "c.org", kEarlier, kNewer);
       },
       {"c.pl1", "b.pl1", "a.pl1"},
       0,
       kMark + "b.pl1\n",
       "",
       {"up_to_date", "converted", "up_to_date"},
       {"a.org", "c.org"},
       {{"b.org", pl1Org}}},
      {"verbose_names_what_it_left_alone",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         Put(d, "a.org", kEarlier, kNewer);
       },
       {"-v", "a.pl1"},
       0,
       "",
       "tessival: a.pl1: up to date\n",
       {"up_to_date"},
       {"a.org"},
       {},
       "0 converted, 1 up to date, 0 B read, 0 B written, "},
      // Both files of a DBT file must be there.
      {"dbt_with_one_org_file_converted",
       [](const test::TempDir& d) {
         Put(d, "d.dbt", kDbtB, kInputTime);
         Put(d, "d_H.org", kEarlier, kNewer);
       },
       {"d.dbt"},
       0,
       kMark + "d.dbt\n",
       "",
       {"converted"},
       {},
       {{"d_H.org", Line(2, "0.050", "2.50")}, {"d_L.org", Line(2, "0.060", "-2.00")}}},
      // y/b.dbt is stale: what x/a.dbt carries into it must be made again,
      // so the whole chain is converted.
      {"chain_converted_whole",
       [](const test::TempDir& d) {
         TwoFolders(d);
         Dbt(d, "x/a.dbt", kDbtA, kNewer);
         Dbt(d, "y/b.dbt", kDbtB, kOlder);
       },
       {"x/a.dbt", "y/b.dbt"},
       0,
       kMark + "x/a.dbt\n" + kMark + "y/b.dbt\n",
       "",
       {"converted", "converted"},
       {},
       {{"x/a_H.org", Line(1, "0.010", "1.50")}, {"y/b_H.org", Line(2, "0.030*0.050", "2.50")}}},
      {"chain_up_to_date_as_a_whole",
       [](const test::TempDir& d) {
         TwoFolders(d);
         Dbt(d, "x/a.dbt", kDbtA, kNewer);
         Dbt(d, "y/b.dbt", kDbtB, kNewer);
       },
       {"x/a.dbt", "y/b.dbt"},
       0,
       "",
       "",
       {"up_to_date", "up_to_date"},
       {"x/a_H.org", "x/a_L.org", "y/b_H.org", "y/b_L.org"},
       {}},
      // Chains by folder: the other folder's chain is left alone.
      {"chain_of_each_folder",
       [](const test::TempDir& d) {
         TwoFolders(d);
         Dbt(d, "x/a.dbt", kDbtA, kNewer);
         Dbt(d, "y/b.dbt", kDbtB, kOlder);
       },
       {"--carry-over=folder", "x/a.dbt", "y/b.dbt"},
       0,
       kMark + "y/b.dbt\n",
       "",
       {"up_to_date", "converted"},
       {"x/a_H.org", "x/a_L.org"},
       {{"y/b_H.org", Line(2, "0.050", "2.50")}}},
      {"chain_of_one_folder_converted_whole",
       [](const test::TempDir& d) {
         TwoFolders(d);
         Dbt(d, "x/a.dbt", kDbtA, kNewer);
         Dbt(d, "x/b.dbt", kDbtB, kOlder);
       },
       {"--carry-over=folder", "x/a.dbt", "x/b.dbt"},
       0,
       kMark + "x/a.dbt\n" + kMark + "x/b.dbt\n",
       "",
       {"converted", "converted"},
       {},
       {{"x/a_H.org", Line(1, "0.010", "1.50")}, {"x/b_H.org", Line(2, "0.030*0.050", "2.50")}}},
      {"no_chain_without_carry_over",
       [](const test::TempDir& d) {
         TwoFolders(d);
         Dbt(d, "x/a.dbt", kDbtA, kNewer);
         Dbt(d, "x/b.dbt", kDbtB, kOlder);
       },
       {"--carry-over=none", "x/a.dbt", "x/b.dbt"},
       0,
       kMark + "x/b.dbt\n",
       "",
       {"up_to_date", "converted"},
       {"x/a_H.org", "x/a_L.org"},
       {{"x/b_H.org", Line(2, "0.050", "2.50")}}},
      // A cabinet's ORG file is compared with the cabinet: nothing is
      // extracted when it is newer.
      {"cabinet_newer_org_left_alone",
       [](const test::TempDir& d) {
         Put(d, "survey_c.cab", test::ReadFile(TESSIVAL_SOURCE_DIR "/examples/survey_c.cab"), kInputTime);
         Put(d, "survey_c.org", kEarlier, kNewer);
       },
       {"survey_c.cab"},
       0,
       "",
       "",
       {"up_to_date"},
       {"survey_c.org"},
       {}},
      {"cabinet_older_org_converted",
       [](const test::TempDir& d) {
         Put(d, "survey_c.cab", test::ReadFile(TESSIVAL_SOURCE_DIR "/examples/survey_c.cab"), kInputTime);
         Put(d, "survey_c.org", kEarlier, kOlder);
       },
       {"survey_c.cab"},
       0,
       kMark + "survey_c.pl1\n",
       "tessival: survey_c.cab: warning: its other files stay in ./: readme.txt\n",
       {"converted"},
       {},
       {{"survey_c.org", std::nullopt}}},
      // A link at the ORG file's name is no ORG file of the input's: the run
      // meets it as it always does.
      {"link_at_org_name_not_up_to_date",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         Put(d, "elsewhere.org", kEarlier, kNewer);
         test::MakeSymlinkForCase("elsewhere.org", d / "a.org");
       },
       {"a.pl1"},
       1,
       "a.pl1\n",
       "tessival: a.pl1: not converted: the ORG file a.org is a symbolic link; it was left untouched (-f replaces "
       "the link itself, never what it leads to)\n",
       {"not_converted"},
       {"a.org", "elsewhere.org"},
       {}},
  };
}

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class CliUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(CliUpdate, ConvertsOnlyWhatIsStale) {
  const UpdateCase& c = GetParam();
  for (const char* jobs : {"-j1", "-j3"}) {
    SCOPED_TRACE(jobs);
    test::TempDir dir;
    try {
      c.setup(dir);
    } catch (const test::NoSymlinks&) {
      GTEST_SKIP() << test::kNoSymlinks << " " << c.name;
    }
    const std::map<std::string, std::string> before = test::SnapshotOf(dir.Path());
    std::vector<std::string> args = {"-u", jobs, "--report=r.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CommandResult r = test::RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    std::string err = r.err;
    if (!c.summary.empty()) {
      const size_t last = err.rfind('\n', err.size() - 2) + 1;
      const std::string summary = err.substr(last);
      EXPECT_EQ(summary.substr(0, c.summary.size()), c.summary);
      EXPECT_TRUE(summary.ends_with(" s\n")) << summary;
      err.resize(last);
    }
    EXPECT_EQ(err, c.err);
    const std::map<std::string, std::string> after = test::SnapshotOf(dir.Path());
    std::set<std::string> untouched(c.untouched.begin(), c.untouched.end());
    for (const auto& [name, what] : before) {
      if (name.ends_with(".pl1") || name.ends_with(".dbt") || name.ends_with(".cab")) untouched.insert(name);
    }
    for (const std::string& name : untouched) {
      SCOPED_TRACE(name);
      EXPECT_EQ(after.at(name), before.at(name));
    }
    for (const auto& [name, bytes] : c.written) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(test::FileExists(dir / name));
      if (bytes) {
        EXPECT_EQ(test::ReadFile(dir / name), *bytes);
      } else {
        EXPECT_NE(test::ReadFile(dir / name), kEarlier);
      }
    }
    const nlohmann::json report = nlohmann::json::parse(test::ReadFile(dir / "r.json"));
    std::vector<std::string> outcomes;
    for (const nlohmann::json& entry : report["entries"]) {
      outcomes.push_back(entry["outcome"]);
      // An entry left alone prints no row.
      if (entry["outcome"] == "up_to_date") {
        EXPECT_TRUE(entry["row"].is_null());
      }
    }
    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(report["totals"]["up_to_date"],
              std::count(c.outcomes.begin(), c.outcomes.end(), std::string("up_to_date")));
    EXPECT_EQ(report["exit_status"], c.status);
    EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Update, CliUpdate, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A second run with -u over what the first converted converts nothing and
// changes nothing: the walk-through of a re-run over an archive.
TEST(CliUpdateRerun, SecondRunLeavesEverythingAlone) {
  test::TempDir dir;
  test::MakeFolder(dir / "x");
  test::WriteFile(dir / "x/a.pl1", test::Pl1TwoSentenceFile());
  test::WriteFile(dir / "x/l.dbt", kDbtA);
  test::WriteFile(dir / "x/m.dbt", kDbtB);
  // Inputs from the past: the outputs written now are newer on any clock.
  for (const char* name : {"x/a.pl1", "x/l.dbt", "x/m.dbt"}) test::SetModifiedTime(dir / name, kInputTime);
  const std::vector<std::string> args = {"-u", "x/a.pl1", "x/l.dbt", "x/m.dbt"};
  const test::CommandResult first = test::RunTessival(args, dir.Path());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, kMark + "x/a.pl1\n" + kMark + "x/l.dbt\n" + kMark + "x/m.dbt\n");
  const std::map<std::string, std::string> converted = test::SnapshotOf(dir.Path());
  const test::CommandResult second = test::RunTessival(args, dir.Path());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(test::SnapshotOf(dir.Path()), converted);
}

}  // namespace
