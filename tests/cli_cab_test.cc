// End-to-end: the tessival command on cabinets.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  test::MakeFolder(dir / "src");
  test::MakeFolder(dir / "D");
  test::WriteFile(dir / "src/a.pl1", TwoSentences());
  test::WriteFile(dir / "src/readme.txt", "about\r\n");
  if (!test::MakeGcabCabinet(dir / "src", dir / "D/a.cab", "-z", {"a.pl1", "readme.txt"})) {
    GTEST_SKIP() << test::kNoGcabCabinet;
  }
  const std::string cabBytes = test::ReadFile(dir / "D/a.cab");

  const test::CommandResult r = RunTessival({"D/a.cab"}, dir.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kMark + "D/a.pl1\n");
  EXPECT_EQ(r.err, "tessival: D/a.cab: warning: its other files stay in D/: readme.txt\n");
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
  test::CabContents contents;
  contents.files = std::move(files);
  return test::BuildStoredCabinet(contents);
}

class CliCabTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliCabTest, ReportsWhyACabinetWasNotConverted) {
  const CliCase& c = GetParam();
  test::TempDir dir;
  test::MakeFolder(dir / "w");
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
                "tessival: w/n.pl1: " + test::SystemText(test::Cause::kNoSuchFile) + "\n"
                "tessival: w/n.pl1: the cabinet w/n.cab holds no n.pl1; its files: other.txt; this run extracted and "
                "left in w/: other.txt\n",
                {"w/n.org"}},
        CliCase{"CabinetSet",
                {{"w/s.cab", [] {
                    test::CabContents contents;
                    contents.files = {{"s.pl1", TwoSentences(), 0x20, test::kDosDate20190304, test::kDosTime050608,
                                       0xFFFE}};
                    contents.flags = 2;
                    return test::BuildStoredCabinet(contents);
                  }()}},
                {"w/s.cab"},
                1,
                "w/s.cab\n",
                "tessival: w/s.cab: not extracted: the cabinet is part of a cabinet set, continued in next.cab; sets "
                "are not extracted\n",
                {"w/s.pl1", "w/s.org"}}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.label; });

// A cabinet written on a Chinese Windows stores its names in GBK without
// the UTF-8 flag; --name-encoding chooses another code page, or none.
TEST(CliCab, ReadsStoredNamesInTheChosenEncoding) {
  const std::string gbkName = "\xCF\xDF\xC2\xB7.pl1";  // 线路.pl1
  const struct {
    const char* label;
    std::vector<std::string> options;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> namesAfter;
    // Windows names its files in UTF-16, which cannot hold stored bytes
    // that are not a text: the kept name differs there.
    bool sameOnWindows = true;
  } cases[] = {
      {"default", {}, 0, kMark + "w/线路.pl1\n", "", {"线路.cab", "线路.org"}},
      {"code page named", {"--name-encoding=GBK"}, 0, kMark + "w/线路.pl1\n", "", {"线路.cab", "线路.org"}},
      {"bytes kept",
       {"--name-encoding=bytes"},
       1,
       "w/线路.pl1\n",
       "tessival: w/线路.pl1: " + test::SystemText(test::Cause::kNoSuchFile) + "\n" +
           // Bytes that are not UTF-8 are shown by their values (C2 B7
           // happens to be: a middle dot).
           "tessival: w/线路.pl1: w/线路.cab holds \\xCF\\xDF\xC2\xB7.pl1, not 线路.pl1; was it renamed?; this run "
           "extracted and left in w/: \\xCF\\xDF\xC2\xB7.pl1\n",
       {gbkName, "线路.cab"},
       false},
      {"unknown encoding",
       {"--name-encoding=no-such-code-page"},
       2,
       "",
       std::string("tessival: unknown name encoding 'no-such-code-page' (a code page such as 936, or bytes)\n") +
           "Try '" + test::kCommandName + " --help' for more information.\n",
       {"线路.cab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    test::MakeFolder(dir / "w");
    test::WriteFile(dir / "w/线路.cab", Cabinet({{gbkName, TwoSentences()}}));
    std::vector<std::string> args = c.options;
    args.push_back("w/线路.cab");
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.sameOnWindows || !test::kOnWindows) {
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(test::NamesIn(dir / "w"), c.namesAfter);
    }
    if (c.status == 0) {
      EXPECT_EQ(test::ReadFile(dir / "w/线路.org"), kLine1 + kLine2);
    }
  }
}

// A code page that spells NUL or '.' with other bytes (UTF-7 spells NUL as
// "+AAA-") would let a stored name pass the checks and then be cut short by
// the system: "..+AAA-x" reads as "..\0x", which is no ".." part, and
// opens as "..". Such an encoding is refused before anything is read, and
// the file three folders up stays as it was, also with -f.
TEST(CliCab, EncodingThatDoesNotKeepAsciiIsRefused) {
  // The same code page by the name each system knows it by.
  const std::string utf7 = test::kOnWindows ? "65000" : "UTF-7";
  test::TempDir dir;
  test::MakeFolder(dir / "a");
  test::MakeFolder(dir / "a/b");
  test::MakeFolder(dir / "a/b/D");
  test::WriteFile(dir / "victim.txt", "the user's file\r\n");
  test::WriteFile(dir / "a/b/D/t.cab", Cabinet({{"..+AAA-x\\..+AAA-y\\..+AAA-z\\victim.txt", "overwritten"},
                                                {"t.pl1", TwoSentences()}}));
  const std::string cab = test::ReadFile(dir / "a/b/D/t.cab");
  for (const char* force : {"", "-f"}) {
    SCOPED_TRACE(force);
    std::vector<std::string> args = {"--name-encoding=" + utf7, "a/b/D/t.cab"};
    if (*force != '\0') args.insert(args.begin(), force);
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // A system without that code page says it does not know it.
    if (r.err.find("unknown name encoding") == std::string::npos || !test::kOnWindows) {
      EXPECT_EQ(r.err, "tessival: unsafe name encoding '" + utf7 +
                           "' (take a code page that keeps ASCII: 936, GBK, SHIFT_JIS, UTF-8..., or bytes)\n"
                           "Try '" + test::kCommandName + " --help' for more information.\n");
    }
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a", "victim.txt"}));
    EXPECT_EQ(test::ReadFile(dir / "victim.txt"), "the user's file\r\n");
    EXPECT_EQ(test::NamesIn(dir / "a/b/D"), std::vector<std::string>{"t.cab"});
    EXPECT_TRUE(test::ReadFile(dir / "a/b/D/t.cab") == cab);
  }
}

// A copy of a cabinet that Windows named "NAME (1).cab" holds NAME.pl1, not
// "NAME (1).pl1": nothing is converted, and the message says what it holds
// and what this run extracted and left beside it.
TEST(CliCab, RenamedCabinetSaysWhatItHolds) {
  const std::string cab = test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_c.cab");
  test::TempDir dir;
  test::WriteFile(dir / "survey_c (1).cab", cab);
  const test::CommandResult r = RunTessival({"survey_c (1).cab"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "survey_c (1).pl1\n");
  EXPECT_EQ(r.err, "tessival: survey_c (1).pl1: " + test::SystemText(test::Cause::kNoSuchFile) +
                       "\ntessival: survey_c (1).pl1: survey_c (1).cab holds survey_c.pl1, not survey_c (1).pl1; "
                       "was it renamed?; this run extracted and left in ./: survey_c.pl1, readme.txt\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"readme.txt", "survey_c (1).cab", "survey_c.pl1"}));
  EXPECT_TRUE(test::ReadFile(dir / "survey_c (1).cab") == cab);
}

// A read-only file at a stored file's name is its owner's protected
// recording: the cabinet is not converted, with -f too, and the file keeps
// its bytes.
TEST(CliCab, ReadOnlyFileAtAStoredNameIsKeptAlsoWithForce) {
  const std::string cab = test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_c.cab");
  const std::string mine = test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_b.pl1");
  for (const char* force : {"", "-f"}) {
    SCOPED_TRACE(force);
    test::TempDir dir;
    test::WriteFile(dir / "survey_c.cab", cab);
    test::WriteFile(dir / "survey_c.pl1", mine);
    test::SetMode(dir / "survey_c.pl1", 0444);
    std::vector<std::string> args = {"survey_c.cab"};
    if (*force != '\0') args.insert(args.begin(), force);
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "survey_c.cab\n");
    EXPECT_EQ(r.err, "tessival: survey_c.cab: not extracted: survey_c.pl1 is read-only and holds other bytes than "
                     "the stored file of that name; it was left untouched (move it away, or make it writable if "
                     "the cabinet's is to replace it)\n");
    EXPECT_TRUE(test::ReadFile(dir / "survey_c.pl1") == mine);
    EXPECT_TRUE(test::ReadFile(dir / "survey_c.cab") == cab);
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"survey_c.cab", "survey_c.pl1"}));
    test::SetMode(dir / "survey_c.pl1", 0644);
  }
}

// A cabinet's member of an ORG file's name meets that ORG file in a way the
// batch cannot see before the cabinet is read: whichever of the two this
// run put in place first stays, and the other is refused, also with -f,
// with one thread or many.
TEST(CliCab, MemberAndOrgFileOfOneNameNeverReplaceEachOther) {
  const std::string member = "a member of the cabinet\r\n";
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    bool orgIsMember;  // b.org holds the member, else b.pl1's ORG lines
  } cases[] = {
      {"the member first", {"a.cab", "b.pl1"}, 1, kMark + "a.pl1\nb.pl1\n",
       "tessival: a.cab: warning: its other files stay in ./: b.org\n"
       "tessival: b.pl1: not converted: the ORG file b.org was written by this run already, for another input; it "
       "was left as it is\n",
       true},
      {"the ORG file first, with -f", {"-f", "c.cab", "b.pl1"}, 1, kMark + "b.pl1\nc.cab\n",
       "tessival: c.cab: not extracted: b.org was written by this run already, for another input, and holds other "
       "bytes than the stored file of that name; it was left as it is\n",
       false},
  };
  for (const char* jobs : {"-j1", "-j8"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(jobs) + ", " + c.label);
      test::TempDir dir;
      test::WriteFile(dir / "a.cab", Cabinet({{"a.pl1", TwoSentences()}, {"b.org", member}}));
      test::WriteFile(dir / "c.cab", Cabinet({{"c.pl1", TwoSentences()}, {"b.org", member}}));
      test::WriteFile(dir / "b.pl1", TwoSentences());
      const std::string a = test::ReadFile(dir / "a.cab");
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), jobs);
      const test::CommandResult r = RunTessival(args, dir.Path());
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(test::ReadFile(dir / "b.org"), c.orgIsMember ? member : kLine1 + kLine2);
      EXPECT_EQ(test::ReadFile(dir / "b.pl1"), TwoSentences());
      EXPECT_TRUE(test::ReadFile(dir / "a.cab") == a);
    }
  }
}

// An ORG name hard-linked to the cabinet itself is detached: the cabinet
// keeps its bytes, and the ORG file is written under that name anew.
// Windows cannot do that while the cabinet is held: no name of a file that
// is open without delete sharing can be removed or replaced (nor, by a
// plain move, of any open file), and the cabinet stays held without sharing
// until its extracted file is gone, so that no other run extracts over it.
// There the ORG file is refused with the system's reason, and nothing is
// lost: the name keeps the cabinet, and the extracted file goes.
TEST(CliCab, OrgFileHardLinkedToTheCabinetIsNeverWrittenThrough) {
  test::TempDir dir;
  test::WriteFile(dir / "x.cab", Cabinet({{"x.pl1", TwoSentences()}}));
  const std::string cabBytes = test::ReadFile(dir / "x.cab");
  test::MakeHardLink(dir / "x.cab", dir / "x.org");
  const test::CommandResult r = RunTessival({"x.cab"}, dir.Path());
  if (test::kOnWindows) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "x.pl1\n");
    EXPECT_EQ(r.err, "tessival: x.pl1: not converted: cannot create x.org: " +
                         test::SystemText(test::Cause::kHeldOpen) + "\n");
    EXPECT_EQ(test::ReadFile(dir / "x.org"), cabBytes);
  } else {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kMark + "x.pl1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::ReadFile(dir / "x.org"), kLine1 + kLine2);
  }
  EXPECT_EQ(test::ReadFile(dir / "x.cab"), cabBytes);
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"x.cab", "x.org"}));
}

// --- What an extraction may and may not do to the files beside the cabinet.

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
    test::MakeFolder(dir / "ref");
    test::WriteFile(dir / ("ref/" + c.name), c.userBytes);
    ASSERT_EQ(RunTessival({c.name}, dir / "ref").status, 0);

    test::MakeFolder(dir / "w");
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
    std::vector<std::string> expected = {"a.cab", c.name};
    for (const std::string& out : c.outputs) {
      expected.push_back(out);
      EXPECT_EQ(test::ReadFile(dir / ("w/" + out)), test::ReadFile(dir / ("ref/" + out))) << out;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::NamesIn(dir / "w"), expected);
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
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.cab", "a.org", "b.org", "b.pl1"}));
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
    EXPECT_EQ(r.err, "tessival: a.cab: warning: its other files stay in ./: notes.txt\n");
    EXPECT_EQ(test::ReadFile(dir / "a.org"), kLine1 + kLine2);
    EXPECT_EQ(test::ReadFile(dir / "notes.txt"), "kept\r\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.cab", "a.org", "notes.txt"}));
  }
  EXPECT_TRUE(test::ReadFile(dir / "a.cab") == cab);
}

// --- Runs overlapping, on a large cabinet, a run held in the middle of it
// where its temporary is armed (interrupted runs: cli_interrupt_test.cc).

// The pulse record file in the large cabinet: large, and with sentences
// dense, so that the run held has most of its extraction or conversion
// still to do.
constexpr uint64_t kLargePl1Bytes = 256u << 20;

const std::string kEarlierOrg = "the ORG file of an earlier run\r\n";

// `D/a.cab` holding a large `a.pl1`, and `ref/a.cab`, a copy to compare with.
class CliCabLarge : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every case sends the run signals.
    if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
    test::MakeFolder(m_dir / "src");
    test::MakeFolder(m_dir / "D");
    test::MakeFolder(m_dir / "ref");
    test::WriteLargePl1(m_dir / "src/a.pl1", kLargePl1Bytes);
    if (!test::MakeGcabCabinet(m_dir / "src", m_dir / "ref/a.cab", "", {"a.pl1"})) {
      GTEST_SKIP() << test::kNoGcabCabinet;
    }
    test::WriteFile(m_dir / "D/a.cab", test::ReadFile(m_dir / "ref/a.cab"));
  }

  // The cabinet is as it was.
  bool CabinetKept() const { return test::ReadFile(m_dir / "D/a.cab") == test::ReadFile(m_dir / "ref/a.cab"); }

  // src/a.org: the ORG file of the pulse record file converted alone.
  std::string ReferenceOrg() const {
    EXPECT_EQ(RunTessival({"a.pl1"}, m_dir / "src").status, 0);
    return m_dir / "src/a.org";
  }

  test::TempDir m_dir;
};

// A second run on a cabinet that a first run is extracting or converting is
// refused and leaves the ORG file of an earlier run alone, and the first run
// completes as if it had been alone.
TEST_F(CliCabLarge, SecondRunOnTheSameCabinetIsRefused) {
  if (test::kOnWindows) GTEST_SKIP() << "holds a run through the pause of the interrupt clean-up's tests, which is POSIX's";
#ifndef _WIN32
  const std::string referenceOrg = ReferenceOrg();
  struct Case {
    const char* label;
    std::string reached;  // the file whose temporary shows the first run got there
  } cases[] = {{"while extracting", "a.pl1"}, {"while converting", "a.org"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::WriteFile(m_dir / "D/a.org", kEarlierOrg);
    // The first run is held where it has the temporary, for as long as the
    // second takes.
    test::TemporaryPause pause({c.reached});
    test::StartedProgram first(TESSIVAL_BINARY, {"D/a.cab"}, m_dir.Path());
    ASSERT_TRUE(test::WaitForTemporaries(first, pause, m_dir / "D"));
    const test::CommandResult second = RunTessival({"D/a.cab"}, m_dir.Path());
    EXPECT_EQ(test::ReadFile(m_dir / "D/a.org"), kEarlierOrg);
    pause.Release();
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "D/a.cab\n");
    EXPECT_EQ(second.err, "tessival: D/a.cab: not extracted: the cabinet is in use by another run (it is locked); "
                          "try again once that run has finished\n");
    const int status = first.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(first.Out(), kMark + "D/a.pl1\n");
    EXPECT_EQ(first.Err(), "");
    EXPECT_TRUE(test::ReadFile(m_dir / "D/a.org") == test::ReadFile(referenceOrg));
    EXPECT_EQ(test::NamesIn(m_dir / "D"), (std::vector<std::string>{"a.cab", "a.org"}));
    EXPECT_TRUE(CabinetKept());
  }
#endif
}

}  // namespace
