// End-to-end: the tessival command on cabinets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

using test::Pl1Sample;
using test::Pl1Sentence;
using test::RunTessival;

const std::string kMark = "成功转换：";
const std::string& kLine1 = test::kTwoSentenceOrgLine1;
const std::string& kLine2 = test::kTwoSentenceOrgLine2;

std::string TwoSentences() { return test::Pl1TwoSentenceFile(); }

TEST(CliCab, ConvertsTheCabinetsPulseRecordFileAndRemovesIt) {
  test::TempDir dir;
  ::mkdir((dir / "src").c_str(), 0755);
  ::mkdir((dir / "D").c_str(), 0755);
  test::WriteFile(dir / "src/a.pl1", TwoSentences());
  test::WriteFile(dir / "src/readme.txt", "about\r\n");
  ASSERT_EQ(std::system(("cd " + dir.Path() + "/src && gcab -c -z ../D/a.cab a.pl1 readme.txt").c_str()), 0);
  const std::string cabBytes = test::ReadFile(dir / "D/a.cab");

  const test::CommandResult r = RunTessival({"D/a.cab"}, dir.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kMark + "D/a.pl1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(dir / "D/a.org"), kLine1 + kLine2);
  EXPECT_FALSE(test::FileExists(dir / "D/a.pl1"));
  EXPECT_EQ(test::ReadFile(dir / "D/readme.txt"), "about\r\n");
  EXPECT_EQ(test::ReadFile(dir / "D/a.cab"), cabBytes);
}

struct CliCase {
  const char* label;
  std::map<std::string, std::string> inputs;  // name -> bytes
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::vector<std::string> absentAfter;
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.label; }

std::string Cabinet(std::vector<test::CabEntry> files) {
  test::CabSpec spec;
  spec.files = std::move(files);
  return test::BuildStoredCabinet(spec);
}

class CliCabTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliCabTest, ReportsWhyACabinetWasNotConverted) {
  const CliCase& c = GetParam();
  test::TempDir dir;
  ::mkdir((dir / "w").c_str(), 0755);
  for (const auto& [name, bytes] : c.inputs) test::WriteFile(dir / name, bytes);
  const test::CommandResult r = RunTessival(c.args, dir.Path());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  for (const auto& [name, bytes] : c.inputs) EXPECT_EQ(test::ReadFile(dir / name), bytes) << name;
  for (const std::string& name : c.absentAfter) EXPECT_FALSE(test::FileExists(dir / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliCabTest,
    ::testing::Values(
        CliCase{"NotACabinetAndTheNextFileStillConverts",
                {{"bad.cab", std::string(64, 'x')}, {"good.pl1", TwoSentences()}},
                {"good.pl1", "bad.cab"},
                1,
                "bad.cab\n" + kMark + "good.pl1\n",
                "tessival: bad.cab: not extracted: not a cabinet\n",
                {"bad.org", "bad.pl1"}},
        CliCase{"StoredNameLeadingOut",
                {{"w/e.cab", Cabinet({{"..\\e.pl1", TwoSentences()}})}},
                {"w/e.cab"},
                1,
                "w/e.cab\n",
                "tessival: w/e.cab: not extracted: the stored name \"..\\e.pl1\" leads out of the cabinet's folder\n",
                {"e.pl1", "w/e.pl1", "w/e.org"}},
        CliCase{"CabinetWithoutItsPulseRecordFile",
                {{"w/n.cab", Cabinet({{"other.txt", "o"}})}},
                {"w/n.cab"},
                1,
                "w/n.pl1\n",
                "tessival: w/n.pl1: No such file or directory\n",
                {"w/n.org"}},
        CliCase{"CabinetSet",
                {{"w/s.cab", [] {
                    test::CabSpec spec;
                    spec.files = {{"s.pl1", TwoSentences(), 0x20, test::kDosDate20190304, test::kDosTime050608,
                                   0xFFFE}};
                    spec.flags = 2;
                    return test::BuildStoredCabinet(spec);
                  }()}},
                {"w/s.cab"},
                1,
                "w/s.cab\n",
                "tessival: w/s.cab: not extracted: the cabinet is part of a cabinet set, continued in next.cab; sets "
                "are not extracted\n",
                {"w/s.pl1", "w/s.org"}}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.label; });

// --- What an extraction may and may not do to the files beside the cabinet.

// Names of the entries of `folder` (not descending), sorted.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The user's own b.pl1 or c.dbt beside a cabinet that holds a different file
// of that name: the extraction stops before it, and the batch's other inputs
// are converted from the user's bytes, as a run without the cabinet does.
TEST(CliCab, DifferentFileBesideTheCabinetIsNeverReplaced) {
  const std::string userPl1 = test::Pl1Sentence("5,2018-07-16 08:30:05,a,b,c,7.5,u,v,w") + Pl1Sample(9);
  const std::string userDbt(300, '\x5A');
  struct Case {
    const char* label;
    std::string name;       // the file the cabinet and the user both have
    std::string userBytes;
    std::vector<std::string> outputs;  // what converting the user's file gives
  } cases[] = {
      {"pulse record file", "b.pl1", userPl1, {"b.org"}},
      {"DBT frame stream", "c.dbt", userDbt, {"c_H.org", "c_L.org"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    ::mkdir((dir / "ref").c_str(), 0755);
    test::WriteFile(dir / ("ref/" + c.name), c.userBytes);
    ASSERT_EQ(RunTessival({c.name}, dir / "ref").status, 0);

    ::mkdir((dir / "w").c_str(), 0755);
    // The cabinet's own file of that name comes first: nothing is written
    // before it is refused.
    const std::string cab = Cabinet({{c.name, TwoSentences()}, {"a.pl1", TwoSentences()}});
    test::WriteFile(dir / "w/a.cab", cab);
    test::WriteFile(dir / ("w/" + c.name), c.userBytes);
    const test::CommandResult r = RunTessival({"a.cab", c.name}, dir / "w");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a.cab\n" + kMark + c.name + "\n");
    EXPECT_NE(r.err.find("tessival: a.cab: not extracted: " + c.name), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-f"), std::string::npos) << r.err;
    EXPECT_TRUE(test::ReadFile(dir / "w/a.cab") == cab);
    EXPECT_TRUE(test::ReadFile(dir / ("w/" + c.name)) == c.userBytes);
    std::set<std::string> expected = {"a.cab", c.name};
    for (const std::string& out : c.outputs) {
      expected.insert(out);
      EXPECT_EQ(test::ReadFile(dir / ("w/" + out)), test::ReadFile(dir / ("ref/" + out))) << out;
    }
    EXPECT_EQ(NamesIn(dir / "w"), expected);
  }
}

// -f replaces the user's different file with the cabinet's (what the user
// asked for); the batch then converts what the folder holds.
TEST(CliCab, ForceReplacesADifferentFileBesideTheCabinet) {
  test::TempDir dir;
  const std::string cab = Cabinet({{"b.pl1", TwoSentences()}, {"a.pl1", TwoSentences()}});
  test::WriteFile(dir / "a.cab", cab);
  test::WriteFile(dir / "b.pl1", Pl1Sample(9));
  const test::CommandResult r = RunTessival({"-f", "a.cab", "b.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kMark + "a.pl1\n" + kMark + "b.pl1\n");
  EXPECT_TRUE(test::ReadFile(dir / "b.pl1") == TwoSentences());
  EXPECT_EQ(test::ReadFile(dir / "a.org"), kLine1 + kLine2);
  EXPECT_EQ(test::ReadFile(dir / "b.org"), kLine1 + kLine2);
  EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"a.cab", "a.org", "b.pl1", "b.org"}));
}

// Running the same cabinet again finds its files as they were extracted,
// read-only ones included, and converts as the first run did.
TEST(CliCab, SameCabinetRunsAgain) {
  test::TempDir dir;
  const std::string cab = Cabinet({{"a.pl1", TwoSentences()}, {"notes.txt", "kept\r\n", 0x21}});
  test::WriteFile(dir / "a.cab", cab);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const test::CommandResult r = RunTessival({"a.cab"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kMark + "a.pl1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::ReadFile(dir / "a.org"), kLine1 + kLine2);
    EXPECT_EQ(test::ReadFile(dir / "notes.txt"), "kept\r\n");
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"a.cab", "a.org", "notes.txt"}));
  }
  EXPECT_TRUE(test::ReadFile(dir / "a.cab") == cab);
}

}  // namespace
