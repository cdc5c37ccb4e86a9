/*
 * Checks how BatchLanes groups the entries of a batch: the result holds, for each entry, the index
 * of the first entry in its lane, so equal numbers mean a shared lane. The folders are made for
 * real under a temporary one, and the entries themselves are only names, with no files behind
 * them.
 */
#include "batch/batch_lanes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

// Which entries share a lane, as the lanes' first entries, for batches in
// a folder holding p/, p/sub/, q/ and a link l -> p.
TEST(BatchLanes, EntriesMeetThroughDbtChainsAndCabinetFolders) {
  test::TempDir dir;
  test::MakeFolder(dir / "p");
  test::MakeFolder(dir / "p/sub");
  test::MakeFolder(dir / "q");
  // Where no link can be made, only the case marked throughLink is passed over; the others are
  // still checked before the test reports itself as skipped.
  const bool links = test::MakeSymlink("p", dir / "l");
  const std::string d = dir.Path() + "/";
  struct Case {
    const char* name;
    InputList entries;
    std::string outputFolder;
    std::vector<size_t> lanes;
    bool throughLink = false;
  };
  // To read a row: {0, 1, 0} puts the third entry in the first one's lane and leaves the second
  // alone. In {0, 0, 0, 3, 0} the entry in q/ keeps its own index, 3.
  const Case cases[] = {
      {"pulse record files alone", {d + "p/a.pl1", d + "p/b.pl1", d + "q/c.pl1"}, "", {0, 1, 2}},
      {"DBT files in any folder and case", {d + "p/a.dbt", d + "p/b.pl1", d + "q/c.DBT"}, "", {0, 1, 0}},
      {"a cabinet with what lies in its folder and below",
       {d + "p/a.cab", d + "p/b.pl1", d + "p/sub/c.pl1", d + "q/d.pl1", d + "p/sub/e.cab"},
       "",
       {0, 0, 0, 3, 0}},
      {"a cabinet below does not reach up", {d + "p/a.pl1", d + "p/sub/b.cab", d + "p/sub/c.pl1"}, "", {0, 1, 1}},
      {"one folder named in other ways",
       {d + "l/a.pl1", d + "p/b.cab", d + "q/../p/c.dbt", d + "p/./d.pl1"},
       "",
       {0, 0, 0, 0},
       true},
      {"cabinets in other folders", {d + "p/a.cab", d + "q/b.cab"}, "", {0, 1}},
      // With an output folder every entry writes into it.
      {"an output folder with a cabinet", {d + "p/a.pl1", d + "q/b.cab", d + "q/c.pl1"}, d + "q/", {0, 0, 0}},
      {"an output folder without one", {d + "p/a.pl1", d + "q/b.pl1"}, d + "q/", {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.throughLink && !links) continue;
    ConversionOptions options;
    options.outputFolder = c.outputFolder;
    EXPECT_EQ(BatchLanes(c.entries, options), c.lanes);
  }
  if (!links) GTEST_SKIP() << "the case through a symbolic link was left out: no symbolic links here (Wine makes none)";
}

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

}  // namespace
