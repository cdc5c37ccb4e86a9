// End-to-end: the built tessival command's -n (--dry-run), which prints
// what each entry would come to and leaves the folders exactly as they
// were.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

using dbt_test::HeaderFrame;
using dbt_test::SampleFrame;

// Stamped on an input so that an ORG file written later in the same setup counts as newer than it.
constexpr int64_t kInputTime = 1000000000;

// `name` may carry a folder part, such as x/m.pl1; the cases make that folder first.
void Pl1(const test::TempDir& d, const std::string& name) { test::WriteFile(d / name, test::Pl1TwoSentenceFile()); }

// One command line and the plan expected from it. Refusals are expected in `out` among the other
// plan lines, while `err` takes the messages on names set aside or dropped.
struct DryRunCase {
  const char* name;
  // May throw test::NoSymlinks, which the test turns into a skip, so links can be made here
  // without asking first whether the system allows them.
  std::function<void(const test::TempDir&)> setup;
  // The test puts -n before these and a -j option after them, so a case must not close its options
  // with `--`.
  std::vector<std::string> args;  // -n added
  int status;
  std::string out;
  std::string err;
};

// The name of each case becomes part of a test name, so it must be unique and made of letters,
// digits and underscores. Expected lines follow the order of the batch, not that of the arguments:
// l.dbt, typed first below, is printed last.
std::vector<DryRunCase> Cases() {
  const std::string symlinkRefused =
      "is a symbolic link; it was left untouched (-f replaces the link itself, never what it leads to)";
  return {
      {"each_kind_into_its_files",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         test::WriteFile(d / "l.dbt", SampleFrame(1, 2) + HeaderFrame(1));
         test::MakeFolder(d / "D");
         test::WriteFile(d / "D/c.cab", test::ReadFile(TESSIVAL_SOURCE_DIR "/examples/survey_c.cab"));
       },
       {"l.dbt", "a.pl1", "D/c.cab"},
       0,
       "D/c.cab: would extract into D/ and convert D/c.pl1 into D/c.org\n"
       "a.pl1: would convert into a.org\n"
       "l.dbt: would convert into l_H.org and l_L.org\n",
       ""},
      {"into_the_output_folder",
       [](const test::TempDir& d) {
         // With -d both entries lead into out: a.pl1 gives out/a.org, and the cabinet's c.pl1
         // would be extracted to out/c.pl1 instead of beside the cabinet.
         Pl1(d, "a.pl1");
         test::MakeFolder(d / "out");
         test::WriteFile(d / "c.cab", test::ReadFile(TESSIVAL_SOURCE_DIR "/examples/survey_c.cab"));
       },
       {"-d", "out", "c.cab", "a.pl1"},
       0,
       std::string("a.pl1: would convert into out") + test::kJoin + "a.org\n" +
           std::string("c.cab: would extract into out") + test::kJoin + " and convert out" + test::kJoin + "c.pl1 into out" + test::kJoin +
           "c.org\n",
       ""},
      {"a_cabinet_beside_its_folder",
       [](const test::TempDir& d) {
         // For a cabinet named without a folder the plan says ./ for the place, yet c.pl1 and
         // c.org appear without that prefix.
         test::WriteFile(d / "c.cab", test::ReadFile(TESSIVAL_SOURCE_DIR "/examples/survey_c.cab"));
       },
       {"c.cab"},
       0,
       "c.cab: would extract into ./ and convert c.pl1 into c.org\n",
       ""},
      // The refusals in the run's own words, each with status 1 as the run
      // would give.
      {"read_only_org_file",
       [](const test::TempDir& d) {
         // -f is given and the entry is still refused: force does not reach a read-only ORG file.
         Pl1(d, "r.pl1");
         test::WriteFile(d / "r.org", "kept\r\n");
         test::MakeReadOnly(d / "r.org");
       },
       {"-f", "r.pl1"},
       1,
       "r.pl1: not converted: the ORG file r.org is read-only; it was left untouched\n",
       ""},
      {"link_at_org_name",
       [](const test::TempDir& d) {
         // Nothing named elsewhere is made, so the link dangles; the refusal has to come from the
         // link itself, not from a file behind it. One blocked name, l_H.org, refuses the whole
         // entry although l_L.org is free.
         test::MakeSymlinkForCase("elsewhere", d / "l_H.org");
         test::WriteFile(d / "l.dbt", SampleFrame(1, 2) + HeaderFrame(1));
       },
       {"l.dbt"},
       1,
       "l.dbt: not converted: the ORG file l_H.org " + symlinkRefused + "\n",
       ""},
      {"link_at_org_name_with_force",
       [](const test::TempDir& d) {
         // The same kind of link as in the case before, but -f lets a run replace it, so the plan
         // is a conversion. The link must still be there afterwards.
         Pl1(d, "l.pl1");
         test::MakeSymlinkForCase("elsewhere", d / "l.org");
       },
       {"-f", "l.pl1"},
       0,
       "l.pl1: would convert into l.org\n",
       ""},
      {"org_name_leads_to_the_input",
       [](const test::TempDir& d) {
         // Unlike a link to elsewhere, one that leads back to the input is refused even with -f.
         Pl1(d, "i.pl1");
         test::MakeSymlinkForCase("i.pl1", d / "i.org");
       },
       {"-f", "i.pl1"},
       1,
       "i.pl1: not converted: the ORG file i.org would be the input file itself; it was left untouched\n",
       ""},
      {"org_names_meet_in_the_output_folder",
       [](const test::TempDir& d) {
         // x/m.pl1 and y/m.pl1 both come to m.org in out, so each is refused in a line naming the
         // other; z.pl1 shares no name and keeps its plan.
         test::MakeFolder(d / "x");
         test::MakeFolder(d / "y");
         test::MakeFolder(d / "out");
         Pl1(d, "x/m.pl1");
         Pl1(d, "y/m.pl1");
         Pl1(d, "z.pl1");
       },
       {"-d", "out", "y/m.pl1", "x/m.pl1", "z.pl1"},
       1,
       std::string("x/m.pl1: not converted: y/m.pl1 would write the same ORG file out") + test::kJoin +
           "m.org; neither is converted\n" +
           std::string("y/m.pl1: not converted: x/m.pl1 would write the same ORG file out") + test::kJoin +
           "m.org; neither is converted\n" +
           std::string("z.pl1: would convert into out") + test::kJoin + "z.org\n",
       ""},
      {"missing_input",
       [](const test::TempDir& d) { Pl1(d, "a.pl1"); },
       {"a.pl1", "missing.dbt"},
       1,
       "a.pl1: would convert into a.org\n"
       "missing.dbt: not converted: cannot read: " + test::SystemText(test::Cause::kNoSuchFile) + "\n",
       ""},
      // Names set aside and dropped are told as a run tells them.
      {"skipped_and_dropped_names_on_stderr",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         // The content is no cabinet, which does not matter: a.pl1 has the same base name, so this
         // one is dropped. Neither message on stderr raises the status above 0.
         test::WriteFile(d / "a.cab", "not read");
         test::WriteFile(d / "notes.txt", "notes");
       },
       {"notes.txt", "a.cab", "a.pl1"},
       0,
       "a.pl1: would convert into a.org\n",
       "tessival: notes.txt: skipped: not a waveform file (.pl1, .cab or .dbt)\n"
       "tessival: a.cab: skipped: a.pl1 has the same base name and is converted instead\n"},
      {"up_to_date_with_update",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         // Must follow the writing of a.pl1, which would set a fresh time again. a.org, written
         // next, is then newer and the entry up to date; b.pl1 has no ORG file and is still
         // planned.
         test::SetModifiedTime(d / "a.pl1", kInputTime);
         test::WriteFile(d / "a.org", "earlier\r\n");
         Pl1(d, "b.pl1");
       },
       {"-u", "a.pl1", "b.pl1"},
       0,
       "a.pl1: up to date\n"
       "b.pl1: would convert into b.org\n",
       ""},
      {"quiet_prints_only_refusals",
       [](const test::TempDir& d) {
         // -q drops the line for a.pl1 but keeps the refusal of r.pl1 and its status 1.
         Pl1(d, "a.pl1");
         Pl1(d, "r.pl1");
         test::WriteFile(d / "r.org", "kept\r\n");
         test::MakeReadOnly(d / "r.org");
       },
       {"-q", "a.pl1", "r.pl1"},
       1,
       "r.pl1: not converted: the ORG file r.org is read-only; it was left untouched\n",
       ""},
      // A run would remove what a run that did not finish left; a plan
      // leaves it.
      {"leftover_temporary_left_alone",
       [](const test::TempDir& d) {
         Pl1(d, "a.pl1");
         test::WriteFile(d / ".a.org.tessival-AbC123", "half an ORG file");
       },
       {"a.pl1"},
       0,
       "a.pl1: would convert into a.org\n",
       ""},
  };
}

// Has to stay in the namespace of DryRunCase, where GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const DryRunCase& c, std::ostream* os) { *os << c.name; }

class CliDryRun : public ::testing::TestWithParam<DryRunCase> {};

// Compares a snapshot of the folder taken after the setup with one after each run, so files, links
// and leftovers made by the setup must all survive unchanged.
TEST_P(CliDryRun, PrintsThePlanAndChangesNothing) {
  const DryRunCase& c = GetParam();
  test::TempDir dir;
  try {
    c.setup(dir);
  } catch (const test::NoSymlinks&) {
    GTEST_SKIP() << test::kNoSymlinks << " " << c.name;
  }
  const std::map<std::string, std::string> before = test::SnapshotOf(dir.Path());
  std::vector<std::string> args = {"-n"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Both runs share one folder: the second starts from the same state because the first may change
  // nothing. The expected text is the same for either thread count, so the lines must keep their
  // order with four jobs.
  for (const char* jobs : {"-j1", "-j4"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> withJobs = args;
    withJobs.push_back(jobs);
    const test::CommandResult r = test::RunTessival(withJobs, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::SnapshotOf(dir.Path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(DryRun, CliDryRun, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// With --report the plan's report is the one file written, to a file or to
// the standard output (which then holds no lines).
TEST(CliDryRunReport, WritesOnlyThePlansReport) {
  for (const bool toStdout : {false, true}) {
    SCOPED_TRACE(toStdout ? "--report=-" : "--report=plan.json");
    test::TempDir dir;
    Pl1(dir, "a.pl1");
    Pl1(dir, "r.pl1");
    test::WriteFile(dir / "r.org", "kept\r\n");
    test::MakeReadOnly(dir / "r.org");
    test::WriteFile(dir / "l.dbt", SampleFrame(1, 2) + HeaderFrame(1));
    // Taken before the run, so plan.json is not in it.
    const std::map<std::string, std::string> before = test::SnapshotOf(dir.Path());
    // The carry-over choice is given to see it repeated in the report's carry_over field below.
    const test::CommandResult r = test::RunTessival(
        {"-n", "--carry-over=none", toStdout ? "--report=-" : "--report=plan.json", "a.pl1", "l.dbt", "r.pl1"},
        dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> after = test::SnapshotOf(dir.Path());
    if (!toStdout) {
      // The lines as without a report.
      EXPECT_EQ(r.out,
                "a.pl1: would convert into a.org\n"
                "l.dbt: would convert into l_H.org and l_L.org\n"
                "r.pl1: not converted: the ORG file r.org is read-only; it was left untouched\n");
      // Does two jobs: it proves that the report was written, and takes it out so that the rest
      // can be compared with `before`.
      ASSERT_EQ(after.erase("plan.json"), 1u);
    }
    EXPECT_EQ(after, before);
    // With --report=- the whole of stdout is parsed, so a plan line mixed into it would make the
    // parse throw and fail the test.
    const nlohmann::json report =
        nlohmann::json::parse(toStdout ? r.out : test::ReadFile(dir / "plan.json"));
    EXPECT_EQ(report["dry_run"], true);
    EXPECT_EQ(report["carry_over"], "none");
    EXPECT_EQ(report["exit_status"], 1);
    // Stops the test here if entries are lacking, since indexing a const JSON array past its end
    // is undefined.
    ASSERT_EQ(report["entries"].size(), 3u);
    const nlohmann::json& a = report["entries"][0];
    EXPECT_EQ(a["outcome"], "would_convert");
    EXPECT_EQ(a["would_write"], nlohmann::json::parse(R"([{"path": "a.org"}])"));
    // The plan goes into would_write; outputs stays an empty array because nothing was written.
    EXPECT_EQ(a["outputs"], nlohmann::json::array());
    EXPECT_TRUE(a["row"].is_null());
    EXPECT_EQ(report["entries"][1]["would_write"],
              nlohmann::json::parse(R"([{"path": "l_H.org"}, {"path": "l_L.org"}])"));
    const nlohmann::json& refused = report["entries"][2];
    EXPECT_EQ(refused["outcome"], "not_converted");
    // A refused entry lacks the key altogether, rather than holding an empty list.
    EXPECT_FALSE(refused.contains("would_write"));
    EXPECT_EQ(refused["reasons"], nlohmann::json::parse(R"([{"code": "read_only_target", "text": "r.pl1: not converted: the ORG file r.org is read-only; it was left untouched"}])"));
    // a.pl1 and l.dbt make the 2, r.pl1 the 1. A planned conversion is counted apart from a
    // finished one, so converted stays 0.
    EXPECT_EQ(report["totals"]["would_convert"], 2);
    EXPECT_EQ(report["totals"]["not_converted"], 1);
    EXPECT_EQ(report["totals"]["converted"], 0);
  }
}

}  // namespace
