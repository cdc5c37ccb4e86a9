#include "batch/batch_lanes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Which entries share a lane, as the lanes' first entries, for batches in
// a folder holding p/, p/sub/, q/ and a link l -> p. Paths are written
// relative to that folder.
struct LanesCase {
  const char* name;
  std::vector<std::string> entries;
  std::string outputFolder;  // "" for none
  std::vector<size_t> lanes;
  bool throughLink = false;
  CarryOver carryOver = CarryOver::kBatch;
  // The DBT chains (CarryChains), where the case is about them.
  std::vector<size_t> chains = {};
};

void PrintTo(const LanesCase& c, std::ostream* os) { *os << c.name; }

const LanesCase kLanesCases[] = {
    {"pulse record files alone", {"p/a.pl1", "p/b.pl1", "q/c.pl1"}, "", {0, 1, 2}},
    // The files of a DBT chain hand their samples on, so each is a lane.
    {"DBT files in any folder and case", {"p/a.dbt", "p/b.pl1", "q/c.DBT"}, "", {0, 1, 2}},
    {"a cabinet with what lies in its folder and below",
     {"p/a.cab", "p/b.pl1", "p/sub/c.pl1", "q/d.pl1", "p/sub/e.cab"},
     "",
     {0, 0, 0, 3, 0}},
    {"a cabinet below does not reach up", {"p/a.pl1", "p/sub/b.cab", "p/sub/c.pl1"}, "", {0, 1, 1}},
    {"one folder named in other ways", {"l/a.pl1", "p/b.cab", "q/../p/c.dbt", "p/./d.pl1"}, "", {0, 0, 0, 0}, true},
    {"cabinets in other folders", {"p/a.cab", "q/b.cab"}, "", {0, 1}},
    // With an output folder every entry writes into it.
    {"an output folder with a cabinet", {"p/a.pl1", "q/b.cab", "q/c.pl1"}, "q/", {0, 0, 0}},
    {"an output folder without one", {"p/a.pl1", "q/b.pl1"}, "q/", {0, 1}},
    {"one chain of DBT files by default", {"p/a.dbt", "p/b.pl1", "q/c.DBT"}, "", {0, 1, 2}, false,
     CarryOver::kBatch, {0, 1, 0}},
    // A folder however it is named; another folder a chain of its own.
    {"a chain of DBT files per folder", {"p/a.dbt", "q/b.dbt", "l/c.dbt", "q/../p/d.dbt", "p/e.pl1"}, "",
     {0, 1, 2, 3, 4}, true, CarryOver::kFolder, {0, 1, 0, 0, 4}},
    {"no chain without carry-over", {"p/a.dbt", "p/b.dbt"}, "", {0, 1}, false, CarryOver::kNone, {0, 1}},
    // A cabinet's folder still joins what the chains leave apart.
    {"a cabinet joins a folder's DBT files", {"p/a.cab", "p/b.dbt", "p/c.dbt"}, "", {0, 0, 0}, false,
     CarryOver::kNone, {0, 1, 2}},
};

class BatchLanesMeet : public ::testing::TestWithParam<LanesCase> {};

TEST_P(BatchLanesMeet, ThroughCabinetFoldersNotDbtChains) {
  const LanesCase& c = GetParam();
  test::TempDir dir;
  test::MakeFolder(dir / "p");
  test::MakeFolder(dir / "p/sub");
  test::MakeFolder(dir / "q");
  // Only the case named through the link needs it; Wine makes none.
  if (c.throughLink && !test::MakeSymlink("p", dir / "l")) {
    GTEST_SKIP() << "no symbolic links here (Wine makes none)";
  }
  const std::string d = dir.Path() + "/";
  InputList entries;
  for (const std::string& entry : c.entries) entries.push_back(d + entry);
  ConversionOptions options;
  if (!c.outputFolder.empty()) options.outputFolder = d + c.outputFolder;
  options.carryOver = c.carryOver;
  EXPECT_EQ(BatchLanes(entries, options), c.lanes);
  if (!c.chains.empty()) {
    EXPECT_EQ(CarryChains(entries, options), c.chains);
  }
}

std::string LanesCaseName(const ::testing::TestParamInfo<LanesCase>& info) {
  std::string name = info.param.name;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchLanesMeet, ::testing::ValuesIn(kLanesCases), LanesCaseName);

// The relative names can meet dir's absolute one only when resolved against the working folder, so
// the test moves there first. It moves back before comparing, so that a wrong result does not
// leave later tests in the temporary folder.
TEST(BatchLanes, RelativeEntriesMeetAbsoluteOnes) {
  test::TempDir dir;
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  const std::vector<size_t> lanes = BatchLanes({"a.cab", dir / "b.pl1", "./c.pl1"}, ConversionOptions{});
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(lanes, (std::vector<size_t>{0, 0, 0}));
}

// An entry whose ORG file is another entry's input (a hard link) meets it,
// whichever comes first; an ORG file of bytes of its own meets nothing.
TEST(BatchLanes, AnOrgFileThatIsAnotherInputMeetsIt) {
  test::TempDir dir;
  for (const char* name : {"a.pl1", "b.pl1", "c.dbt", "d.pl1", "e.pl1"}) test::WriteFile(dir / name, "x");
  test::MakeHardLink(dir / "e.pl1", dir / "a.org");
  test::MakeHardLink(dir / "b.pl1", dir / "c_L.org");
  test::WriteFile(dir / "d.org", "x");
  ConversionOptions options;
  options.jobs = 4;
  EXPECT_EQ(BatchLanes({dir / "a.pl1", dir / "b.pl1", dir / "c.dbt", dir / "d.pl1", dir / "e.pl1"}, options),
            (std::vector<size_t>{0, 1, 1, 3, 0}));
}

}  // namespace
