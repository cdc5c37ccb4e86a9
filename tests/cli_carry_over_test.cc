// End-to-end: the built tessival command's --carry-over, which says which
// DBT files the samples after a file's last header frame go to.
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
using dbt_test::Line;
using dbt_test::SampleFrame;

// What standard output shows before the name of each converted input.
const std::string kMark = "成功转换：";

// Each file leaves samples after its last header frame: 3 and 4 after
// x/a.dbt, 9 and 10 after x/b.dbt; y/c.dbt's own come before its header.
const std::string kA = SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4);
// The middle link: it can take samples from x/a.dbt and give its own 9 and 10 onwards. A sample
// number reads as hundredths in the ORG line, 9 as 0.090 and 10 as 0.100, so each value shows
// which frame it came from.
const std::string kB = SampleFrame(5, 6) + HeaderFrame(2) + SampleFrame(9, 10);
// Ends with its header, so it leaves nothing to carry.
const std::string kC = SampleFrame(7, 8) + HeaderFrame(3);

struct CarryCase {
  const char* name;
  // Run inside the test rather than while the table is built, because making a link can fail on
  // some systems and must then skip that case alone.
  std::function<void(const test::TempDir&)> setup;
  std::vector<std::string> args;  // the options and names, --report and -j added
  std::string carryOver;          // as the report names it
  std::string out;
  // Only the files listed are compared; batch_named, for one, leaves out the L files.
  std::map<std::string, std::string> files;  // ORG files and inputs afterwards
};

// Two files share x and one is alone in y, so a chain within a folder and one across folders give
// different ORG lines.
void ThreeFiles(const test::TempDir& d) {
  test::MakeFolder(d / "x");
  test::MakeFolder(d / "y");
  test::WriteFile(d / "x/a.dbt", kA);
  test::WriteFile(d / "x/b.dbt", kB);
  test::WriteFile(d / "y/c.dbt", kC);
}

// Copies the three strings while globals are initialised, so it has to stay below their
// definitions.
const std::map<std::string, std::string> kInputs = {{"x/a.dbt", kA}, {"x/b.dbt", kB}, {"y/c.dbt", kC}};

// Adds the inputs, so that each case also checks they are unchanged. Inserting leaves an existing
// key alone: an entry the case itself gives for an input would win.
std::map<std::string, std::string> With(std::map<std::string, std::string> files) {
  files.insert(kInputs.begin(), kInputs.end());
  return files;
}

std::vector<CarryCase> Cases() {
  // Sorted by name, whatever the order of the arguments: batch_named passes them reversed and
  // expects these same rows.
  const std::string rows = kMark + "x/a.dbt\n" + kMark + "x/b.dbt\n" + kMark + "y/c.dbt\n";
  // First in the chain, x/a.dbt receives nothing, so its ORG files are the same in every mode, as
  // long as no other spelling of a path sorts ahead of it.
  const std::map<std::string, std::string> aFiles = {{"x/a_H.org", Line(1, "0.010", "1.50")},
                                                     {"x/a_L.org", Line(1, "0.020", "-1.00")}};
  auto files = [&](std::map<std::string, std::string> more) {
    more.insert(aFiles.begin(), aFiles.end());
    return With(more);
  };
  // Two files tell the modes apart. x/b_H.org reads 0.030*0.050 when sample 3 of x/a.dbt is
  // carried in, and 0.050 under none. y/c_H.org reads 0.090*0.070 under batch, but 0.070 under
  // folder and none.
  return {
      {"batch_is_the_default_and_crosses_folders",
       ThreeFiles,
       {"x/a.dbt", "x/b.dbt", "y/c.dbt"},
       "batch",
       rows,
       files({{"x/b_H.org", Line(2, "0.030*0.050", "2.50")},
              {"x/b_L.org", Line(2, "0.040*0.060", "-2.00")},
              {"y/c_H.org", Line(3, "0.090*0.070", "3.50")},
              {"y/c_L.org", Line(3, "0.100*0.080", "-3.00")}})},
      {"batch_named",
       ThreeFiles,
       {"--carry-over=batch", "y/c.dbt", "x/b.dbt", "x/a.dbt"},
       "batch",
       rows,
       files({{"x/b_H.org", Line(2, "0.030*0.050", "2.50")}, {"y/c_H.org", Line(3, "0.090*0.070", "3.50")}})},
      // x/b.dbt's last samples stay out of y/c.dbt, another folder.
      {"folder_stops_at_the_folder",
       ThreeFiles,
       {"--carry-over", "folder", "x/a.dbt", "x/b.dbt", "y/c.dbt"},
       "folder",
       rows,
       files({{"x/b_H.org", Line(2, "0.030*0.050", "2.50")},
              {"x/b_L.org", Line(2, "0.040*0.060", "-2.00")},
              {"y/c_H.org", Line(3, "0.070", "3.50")},
              {"y/c_L.org", Line(3, "0.080", "-3.00")}})},
      // One folder however it is spelled: ./x/b.dbt sorts first and carries
      // into y/../x/a.dbt.
      {"folder_as_the_system_resolves_it",
       ThreeFiles,
       {"--carry-over=folder", "y/../x/a.dbt", "./x/b.dbt", "y/c.dbt"},
       "folder",
       kMark + "./x/b.dbt\n" + kMark + "y/../x/a.dbt\n" + kMark + "y/c.dbt\n",
       With({{"x/b_H.org", Line(2, "0.050", "2.50")},
             {"x/a_H.org", Line(1, "0.090*0.010", "1.50")},
             {"x/a_L.org", Line(1, "0.100*0.020", "-1.00")},
             {"y/c_H.org", Line(3, "0.070", "3.50")}})},
      {"folder_through_a_link",
       [](const test::TempDir& d) {
         ThreeFiles(d);
         // l leads to x, so l/b.dbt and x/a.dbt lie in one folder under two names. l/b.dbt sorts
         // first, so its sample 9 goes into x/a_H.org as 0.090*0.010, while its own ORG files are
         // found in x.
         test::MakeSymlinkForCase("x", d / "l");
       },
       {"--carry-over=folder", "l/b.dbt", "x/a.dbt", "y/c.dbt"},
       "folder",
       kMark + "l/b.dbt\n" + kMark + "x/a.dbt\n" + kMark + "y/c.dbt\n",
       With({{"x/b_H.org", Line(2, "0.050", "2.50")},
             {"x/a_H.org", Line(1, "0.090*0.010", "1.50")},
             {"y/c_H.org", Line(3, "0.070", "3.50")}})},
      {"none_converts_each_file_alone",
       ThreeFiles,
       {"--carry-over=none", "x/a.dbt", "x/b.dbt", "y/c.dbt"},
       "none",
       rows,
       files({{"x/b_H.org", Line(2, "0.050", "2.50")},
              {"x/b_L.org", Line(2, "0.060", "-2.00")},
              {"y/c_H.org", Line(3, "0.070", "3.50")},
              {"y/c_L.org", Line(3, "0.080", "-3.00")}})},
  };
}

// Makes googletest show the case's name in its messages instead of the raw bytes of the struct.
void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

class CliCarryOver : public ::testing::TestWithParam<CarryCase> {};

// One thread and several give the same files, rows and report: a chain of
// each folder is a lane of its own.
TEST_P(CliCarryOver, ChainsFilesRowsAndReport) {
  const CarryCase& c = GetParam();
  for (const char* jobs : {"-j1", "-j4"}) {
    SCOPED_TRACE(jobs);
    // A new folder for each thread count, so the second run cannot pass on files the first one
    // wrote.
    test::TempDir dir;
    try {
      c.setup(dir);
    } catch (const test::NoSymlinks&) {
      // Skipping returns from the whole test, so the other thread count is not tried either.
      GTEST_SKIP() << test::kNoSymlinks << " " << c.name;
    }
    std::vector<std::string> args = c.args;
    // These options follow the file names, so the command has to accept options after operands.
    args.push_back(jobs);
    args.push_back("--report=r.json");
    const test::CommandResult r = test::RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    // Samples that no later file takes up, such as 9 and 10 of x/b.dbt under folder, must not
    // cause a message.
    EXPECT_EQ(r.err, "");
    for (const auto& [name, content] : c.files) {
      SCOPED_TRACE(name);
      // Stops at a missing file, so its content is not compared.
      ASSERT_TRUE(test::FileExists(dir / name));
      EXPECT_EQ(test::ReadFile(dir / name), content);
    }
    // Malformed JSON makes parse throw, which googletest reports as a failure.
    const nlohmann::json report = nlohmann::json::parse(test::ReadFile(dir / "r.json"));
    // The mode is reported even when no option was given: the first case passes none and expects
    // "batch".
    EXPECT_EQ(report["carry_over"], c.carryOver);
    EXPECT_EQ(report["dry_run"], false);
    // Holds because every case names three inputs; a case with another number would need its own
    // count.
    EXPECT_EQ(report["totals"]["converted"], 3);
    EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});
  }
}

// The names become parts of test names, hence underscores and no spaces; each must be unique.
INSTANTIATE_TEST_SUITE_P(CarryOver, CliCarryOver, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A word the option does not know is a usage error, before anything is
// read or written.
TEST(CliCarryOverUsage, UnknownModeIsRefused) {
  // A longer word, an empty one and one in the wrong case: only the exact spelling counts.
  for (const char* value : {"--carry-over=folders", "--carry-over=", "--carry-over=Batch"}) {
    SCOPED_TRACE(value);
    test::TempDir dir;
    test::WriteFile(dir / "a.dbt", kA);
    const test::CommandResult r = test::RunTessival({value, "a.dbt"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The part after the equals sign, as the message quotes it. For "--carry-over=" the cut falls
    // at the very end of the string, which substr allows, and gives an empty word shown as ''.
    const std::string word = std::string(value).substr(std::string("--carry-over=").size());
    EXPECT_EQ(r.err, "tessival: invalid carry-over '" + word + "' (one of 'batch', 'folder', 'none')\nTry '" +
                         test::kCommandName + " --help' for more information.\n");
    // Neither an ORG file nor a temporary may appear beside the input.
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.dbt"});
    EXPECT_EQ(test::ReadFile(dir / "a.dbt"), kA);
  }
}

}  // namespace
