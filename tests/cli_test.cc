// End-to-end: the built tessival command on files in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

using test::Pl1Sample;
using test::Pl1Sentence;
using test::RunTessival;

const std::string kMark = "成功转换：";
const std::string kTry = "Try 'tessival --help' for more information.\n";

TEST(Cli, UsageAndInformation) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "Usage: tessival [OPTION]... FILE...\n", ""},
      {{"--version"}, 0, "tessival 1.0.0.1\n", ""},
      {{}, 2, "", "tessival: missing file operand\n" + kTry},
      {{"--frobnicate", "a.pl1"}, 2, "", "tessival: unrecognized option '--frobnicate'\n" + kTry},
      {{"-x"}, 2, "", "tessival: invalid option -- 'x'\n" + kTry},
      {{"--"}, 2, "", "tessival: missing file operand\n" + kTry},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status) << c.args.size();
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    if (c.outStart.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
  }
}

const std::string& kLine1 = test::kTwoSentenceOrgLine1;
const std::string& kLine2 = test::kTwoSentenceOrgLine2;

std::string TwoSentences() { return test::Pl1TwoSentenceFile(); }

TEST(Cli, ConvertsRelativePathsAndPrintsRowsInListOrder) {
  test::TempDir dir;
  ::mkdir((dir / "w").c_str(), 0755);
  test::WriteFile(dir / "w/b.pl1", TwoSentences());
  test::WriteFile(dir / "w/a.pl1", Pl1Sentence("1,x,a,b,c,5,6,7,8"));
  const test::CommandResult r = RunTessival({"w/b.pl1", "w/a.pl1", "--", "-dash.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "-dash.pl1\n" + kMark + "w/a.pl1\n" + kMark + "w/b.pl1\n");
  EXPECT_EQ(r.err, "tessival: -dash.pl1: No such file or directory\n");
  EXPECT_EQ(test::ReadFile(dir / "w/b.org"), kLine1 + kLine2);
  EXPECT_EQ(test::ReadFile(dir / "w/a.org"), "1,,x,,,,,6,7,8,,,,,,,,,,,5#0,5,,,,,,,,,,,,,,\r\n");
  EXPECT_EQ(test::ReadFile(dir / "w/b.pl1"), TwoSentences());
}

TEST(Cli, AllConvertedExitsZeroAndSaysWhyAnEntryWasSkipped) {
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", TwoSentences());
  const test::CommandResult r = RunTessival({"a.cab", "a.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kMark + "a.pl1\n");
  EXPECT_EQ(r.err, "tessival: a.cab: skipped: a.pl1 has the same base name and is converted instead\n");
}

TEST(Cli, RefusesAnOrgFileThatIsTheInput) {
  test::TempDir dir;
  test::WriteFile(dir / "x.org", TwoSentences());
  const test::CommandResult r = RunTessival({"x.org"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "x.org\n");
  EXPECT_EQ(r.err, "tessival: x.org: not converted: the ORG file x.org would be the input file itself; it was left "
                   "untouched\n");
  EXPECT_EQ(test::ReadFile(dir / "x.org"), TwoSentences());
}

// A pulse record file of `sentences` sentences, each with two samples
// before it: an ORG file of about 80 bytes a sentence.
std::string ManySentences(int sentences) {
  std::string records;
  for (int i = 0; i < sentences; ++i) {
    records += Pl1Sample(100 + i) + Pl1Sample(7) + Pl1Sentence(std::to_string(i) + ",2018-07-16 08:30:05,a,b,c,12.5,x,y,z");
  }
  return records;
}

// A full disk (every file limited to 4 KiB): the ORG file that cannot be
// written ends the batch with status 3, leaves the ORG file that was there
// as it was and no temporary, and the later files are not visited.
TEST(Cli, FileErrorStopsTheBatchWithStatusThree) {
  constexpr uint64_t kLimitKiB = 4;
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", TwoSentences());
  test::WriteFile(dir / "b.pl1", ManySentences(200));  // some 16 KB of ORG lines
  test::WriteFile(dir / "c.pl1", TwoSentences());
  test::WriteFile(dir / "b.org", "the ORG file of an earlier run\r\n");
  const test::CommandResult r = test::RunTessivalWithFileSizeLimit(kLimitKiB, {"c.pl1", "b.pl1", "a.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, kMark + "a.pl1\n");
  EXPECT_EQ(r.err, "tessival: b.org: cannot write: File too large (the remaining files were not converted)\n");
  EXPECT_EQ(test::ReadFile(dir / "a.org"), kLine1 + kLine2);
  EXPECT_EQ(test::ReadFile(dir / "b.org"), "the ORG file of an earlier run\r\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "a.pl1", "b.org", "b.pl1", "c.pl1"}));
}

}  // namespace
