// End-to-end: the tessival command on cabinets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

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

// An ORG name hard-linked to the cabinet itself is detached: the cabinet
// keeps its bytes, and the ORG file is written under that name anew.
TEST(CliCab, OrgFileHardLinkedToTheCabinetIsDetached) {
  test::TempDir dir;
  test::WriteFile(dir / "x.cab", Cabinet({{"x.pl1", TwoSentences()}}));
  const std::string cabBytes = test::ReadFile(dir / "x.cab");
  ASSERT_EQ(::link((dir / "x.cab").c_str(), (dir / "x.org").c_str()), 0);
  const test::CommandResult r = RunTessival({"x.cab"}, dir.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kMark + "x.pl1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(dir / "x.cab"), cabBytes);
  EXPECT_EQ(test::ReadFile(dir / "x.org"), kLine1 + kLine2);
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"x.cab", "x.org"}));
}

}  // namespace
