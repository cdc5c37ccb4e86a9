// End-to-end: the built tessival command on files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using test::Pl1Sample;
using test::Pl1Sentence;
using test::RunTessival;

const std::string kMark = "成功转换：";
const std::string kTry = std::string("Try '") + test::kCommandName + " --help' for more information.\n";

TEST(Cli, UsageAndInformation) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, std::string("Usage: ") + test::kCommandName + " [OPTION]... FILE...\n", ""},
      {{"--version"}, 0,
       "tessival 1.0.0.1\nCopyright (c) 2027 The Tessival developers\n"
       "License: MIT (the LICENSE file; in the Debian package /usr/share/doc/tessival/copyright)\n",
       ""},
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
  test::MakeFolder(dir / "w");
  test::WriteFile(dir / "w/b.pl1", TwoSentences());
  test::WriteFile(dir / "w/a.pl1", Pl1Sentence("1,x,a,b,c,5,6,7,8"));
  const test::CommandResult r = RunTessival({"w/b.pl1", "w/a.pl1", "--", "-dash.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "-dash.pl1\n" + kMark + "w/a.pl1\n" + kMark + "w/b.pl1\n");
  EXPECT_EQ(r.err, "tessival: -dash.pl1: " + test::SystemText(test::Cause::kNoSuchFile) + "\n");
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

// Only names the dialog's filter offers are taken; the others are summed up
// in the order given, before the list is sorted and its duplicates dropped,
// are neither read nor given an ORG file, and change no exit status unless
// nothing at all is left to convert.
TEST(Cli, TakesWaveformFilesOnly) {
  const std::string skip = ": skipped: not a waveform file (.pl1, .cab or .dbt)\n";
  const std::string skipped = "tessival: skipped 5 names that are not waveform files (.pl1, .cab or .dbt; -v names each): ";
  const std::string nothing = "tessival: nothing to convert: no name given is a waveform file (.pl1, .cab or .dbt)\n";
  const std::vector<std::string> nearMisses = {"a.pl", "apl1", "a.pl1.bak", "a.dbt~", "a.cab.txt"};
  const std::vector<std::string> nearMissesAfter = {"a.cab.txt", "a.dbt~", "a.pl", "a.pl1.bak", "apl1", "dir"};
  const std::string records = TwoSentences();
  struct Case {
    const char* name;
    std::vector<std::string> files;  // each holds `records`
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> after;  // the folder's names afterwards, and those in its dir/
    std::vector<std::string> afterInDir = {};
    std::vector<std::string> converted = {};  // whose ORG file holds the records
    std::string summary = {};  // how the closing summary (-v) begins, after err
  };
  const Case cases[] = {
      {"others_summed_up_in_the_order_given_before_duplicates",
       {"readme.txt", "photo.jpg", "x.org", "b.pl1"},
       {"readme.txt", "b.cab", "b.pl1", "photo.jpg", "x.org"},
       0,
       kMark + "b.pl1\n",
       "tessival: skipped 3 names that are not waveform files (.pl1, .cab or .dbt; -v names each): readme.txt, "
       "photo.jpg, x.org\n"
       "tessival: b.cab: skipped: b.pl1 has the same base name and is converted instead\n",
       {"b.org", "b.pl1", "dir", "photo.jpg", "readme.txt", "x.org"},
       {},
       {"b.pl1"}},
      {"one_name_reads_as_it_always_did",
       {"readme.txt", "b.pl1"},
       {"readme.txt", "b.pl1"},
       0,
       kMark + "b.pl1\n",
       "tessival: readme.txt" + skip,
       {"b.org", "b.pl1", "dir", "readme.txt"},
       {},
       {"b.pl1"}},
      // Its ORG file would have been ./dirorg, outside its folder.
      {"short_name_in_a_folder", {"dir/ab"}, {"dir/ab"}, 1, "", "tessival: dir/ab" + skip + nothing, {"dir"}, {"ab"}},
      {"more_than_three_then_an_ellipsis_and_nothing_to_convert",
       nearMisses,
       nearMisses,
       1,
       "",
       skipped + "a.pl, apl1, a.pl1.bak, \xE2\x80\xA6\n" + nothing,
       nearMissesAfter},
      {"verbose_names_each",
       nearMisses,
       {"-v", "a.pl", "apl1", "a.pl1.bak", "a.dbt~", "a.cab.txt"},
       1,
       "",
       "tessival: a.pl" + skip + "tessival: apl1" + skip + "tessival: a.pl1.bak" + skip + "tessival: a.dbt~" + skip +
           "tessival: a.cab.txt" + skip + nothing,
       nearMissesAfter,
       {},
       {},
       "0 converted, 5 skipped, 0 B read, 0 B written, "},
      {"quiet_names_none",
       {"a.pl", "apl1", "a.pl1.bak", "a.dbt~", "b.pl1"},
       {"-q", "a.pl", "apl1", "a.pl1.bak", "a.dbt~", "b.pl1"},
       0,
       "",
       "",
       {"a.dbt~", "a.pl", "a.pl1.bak", "apl1", "b.org", "b.pl1", "dir"},
       {},
       {"b.pl1"}},
      // Nothing to convert is said also with -q: it is why the status is 1.
      {"quiet_nothing_to_convert", {"a.pl"}, {"-q", "a.pl"}, 1, "", nothing, {"a.pl", "dir"}},
      // Told on a line of its own, and not among the names summed up.
      {"folder_without_recursive",
       {"dir/a.pl1", "b.pl1", "readme.txt", "x.org"},
       {"readme.txt", "dir", "x.org", "b.pl1"},
       0,
       kMark + "b.pl1\n",
       "tessival: dir: is a folder (use -r to convert the waveform files under it)\n"
       "tessival: skipped 2 names that are not waveform files (.pl1, .cab or .dbt; -v names each): readme.txt, x.org\n",
       {"b.org", "b.pl1", "dir", "readme.txt", "x.org"},
       {"a.pl1"},
       {"b.pl1"}},
      {"extension_letters_in_any_case",
       {"A.PL1", "b.pL1"},
       {"b.pL1", "A.PL1"},
       0,
       kMark + "A.PL1\n" + kMark + "b.pL1\n",
       "",
       {"A.PL1", "A.org", "b.org", "b.pL1", "dir"},
       {},
       {"A.PL1", "b.pL1"}},
      // The filter's "*" matches nothing too; the ORG file stays beside it.
      {"name_that_is_only_the_extension",
       {"dir/.pl1"},
       {"dir/.pl1"},
       0,
       kMark + "dir/.pl1\n",
       "",
       {"dir"},
       {".org", ".pl1"},
       {"dir/.pl1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::MakeFolder(dir / "dir");
    for (const std::string& name : c.files) test::WriteFile(dir / name, records);
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    std::string err = r.err;
    if (!c.summary.empty()) {
      // The time it took ends it, which no test can know.
      const size_t last = err.rfind('\n', err.size() - 2) + 1;
      const std::string summary = err.substr(last);
      EXPECT_EQ(summary.substr(0, c.summary.size()), c.summary);
      EXPECT_EQ(summary.substr(summary.size() - 3), " s\n");
      err.resize(last);
    }
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(test::NamesIn(dir.Path()), c.after);
    EXPECT_EQ(test::NamesIn(dir / "dir"), c.afterInDir);
    for (const std::string& name : c.files) EXPECT_EQ(test::ReadFile(dir / name), records) << name;
    for (const std::string& name : c.converted) {
      EXPECT_EQ(test::ReadFile(dir / (name.substr(0, name.size() - 3) + "org")), kLine1 + kLine2) << name;
    }
  }
}

// What stands at an ORG file's name, through the command: a symbolic link
// is refused unless -f (which replaces the link, never what it leads to), a
// read-only file is refused, and a hard link to another input of the batch
// is detached, so that input is still converted from its own bytes.
TEST(Cli, WhatStandsAtTheOrgName) {
  const std::string other = "another recording\r\n";
  struct Case {
    const char* name;
    std::function<void(const test::TempDir&)> setup;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::map<std::string, std::string> after;  // every name in the folder, and its bytes
  };
  auto linkToOther = [&](const test::TempDir& d) {
    test::WriteFile(d / "other.txt", other);
    test::MakeSymlinkForCase("other.txt", d / "a.org");
  };
  const Case cases[] = {
      {"symbolic_link_refused", linkToOther, {"a.pl1"}, 1, "a.pl1\n",
       "tessival: a.pl1: not converted: the ORG file a.org is a symbolic link; it was left untouched (-f replaces "
       "the link itself, never what it leads to)\n",
       {{"a.org", other}, {"a.pl1", TwoSentences()}, {"other.txt", other}}},
      {"symbolic_link_replaced_with_force", linkToOther, {"-f", "a.pl1"}, 0, kMark + "a.pl1\n", "",
       {{"a.org", kLine1 + kLine2}, {"a.pl1", TwoSentences()}, {"other.txt", other}}},
      {"read_only_refused_even_with_force",
       [&](const test::TempDir& d) {
         test::WriteFile(d / "a.org", other);
         test::MakeReadOnly(d / "a.org");
       },
       {"--force", "a.pl1"}, 1, "a.pl1\n",
       "tessival: a.pl1: not converted: the ORG file a.org is read-only; it was left untouched\n",
       {{"a.org", other}, {"a.pl1", TwoSentences()}}},
      {"hard_link_to_another_input_detached",
       [&](const test::TempDir& d) {
         test::WriteFile(d / "b.pl1", TwoSentences());
         test::MakeHardLink(d / "b.pl1", d / "a.org");
       },
       {"b.pl1", "a.pl1"}, 0, kMark + "a.pl1\n" + kMark + "b.pl1\n", "",
       {{"a.org", kLine1 + kLine2}, {"a.pl1", TwoSentences()}, {"b.org", kLine1 + kLine2}, {"b.pl1", TwoSentences()}}},
  };
  std::string leftOut;
  for (const Case& c : cases) {
    // With -j too: an input linked at another entry's ORG name is held
    // open while it is read (on Windows no other name may replace it then),
    // so the two share a lane.
    for (const char* jobs : {"-j1", "-j4"}) {
      SCOPED_TRACE(std::string(c.name) + " " + jobs);
      test::TempDir dir;
      test::WriteFile(dir / "a.pl1", TwoSentences());
      try {
        c.setup(dir);
      } catch (const test::NoSymlinks&) {
        leftOut += std::string(" ") + c.name + " " + jobs;
        continue;
      }
      std::vector<std::string> args = {jobs};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const test::CommandResult r = RunTessival(args, dir.Path());
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      std::vector<std::string> names;
      for (const auto& [name, bytes] : c.after) {
        EXPECT_EQ(test::ReadFile(dir / name), bytes) << name;
        names.push_back(name);
      }
      EXPECT_EQ(test::NamesIn(dir.Path()), names);
    }
  }
  if (!leftOut.empty()) GTEST_SKIP() << test::kNoSymlinks << leftOut;
}

// A full disk (every file limited to 4 KiB): the ORG file that cannot be
// written ends the batch with status 3, leaves the ORG file that was there
// as it was and no temporary, and the later files are not visited.
TEST(Cli, FileErrorStopsTheBatchWithStatusThree) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoFileSizeLimit;
#ifndef _WIN32
  constexpr uint64_t kLimitKiB = 4;
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", TwoSentences());
  test::WriteFile(dir / "b.pl1", test::Pl1ManySentences(200));  // some 16 KB of ORG lines
  test::WriteFile(dir / "c.pl1", TwoSentences());
  test::WriteFile(dir / "b.org", "the ORG file of an earlier run\r\n");
  // One thread: the later files are not visited (with -j, cli_jobs_test).
  const test::CommandResult r =
      test::RunTessivalWithFileSizeLimit(kLimitKiB, {"-j1", "c.pl1", "b.pl1", "a.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, kMark + "a.pl1\n");
  EXPECT_EQ(r.err, "tessival: b.org: cannot write: File too large (the remaining files were not converted)\n");
  EXPECT_EQ(test::ReadFile(dir / "a.org"), kLine1 + kLine2);
  EXPECT_EQ(test::ReadFile(dir / "b.org"), "the ORG file of an earlier run\r\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "a.pl1", "b.org", "b.pl1", "c.pl1"}));
#endif
}

// A DBT file and a pulse record file named like one of its channel files
// would write the same ORG file; so would two files of one name from two
// folders under -d, and names that the file system takes for one (letters
// in other case on Windows). Neither may silently replace the other's:
// both are refused, however their paths are spelled.
TEST(Cli, InputsWhoseOrgFilesWouldMeetAreRefused) {
  const std::string dbt = test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_line.dbt");
  const std::string kOutB = std::string("out") + test::kJoin + "b.org";
  const auto meets = [](const std::string& other, const std::string& org) {
    return "not converted: " + other + " would write the same ORG file " + org + "; neither is converted\n";
  };
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    std::vector<std::string> orgs;  // the ORG files made, in x/ or out/
    int status = 1;
  };
  const Case cases[] = {
      {"beside them", {"x/e_H.pl1", "x/e.dbt", "x/b.pl1"}, kMark + "x/b.pl1\nx/e.dbt\nx/e_H.pl1\n",
       "tessival: x/e.dbt: " + meets("x/e_H.pl1", "x/e_H.org") + "tessival: x/e_H.pl1: " +
           meets("x/e.dbt", "x/e_H.org"),
       {"x/b.org"}},
      {"spelled another way", {"./x/e_H.pl1", "x/e.dbt"}, "./x/e_H.pl1\nx/e.dbt\n",
       "tessival: ./x/e_H.pl1: " + meets("x/e.dbt", "./x/e_H.org") + "tessival: x/e.dbt: " +
           meets("./x/e_H.pl1", "x/e_H.org"),
       {}},
      {"through the folder above", {"x/../x/e_H.pl1", "x/e.dbt"}, "x/../x/e_H.pl1\nx/e.dbt\n",
       "tessival: x/../x/e_H.pl1: " + meets("x/e.dbt", "x/../x/e_H.org") + "tessival: x/e.dbt: " +
           meets("x/../x/e_H.pl1", "x/e_H.org"),
       {}},
      {"two folders into one", {"-d", "out", "x/b.pl1", "y/b.pl1"}, "x/b.pl1\ny/b.pl1\n",
       "tessival: x/b.pl1: " + meets("y/b.pl1", kOutB) + "tessival: y/b.pl1: " + meets("x/b.pl1", kOutB),
       {}},
      // Windows takes B.org and b.org for one name; POSIX for two.
      test::kOnWindows
          ? Case{"letters in other case", {"-d", "out", "z/B.pl1", "y/b.pl1"}, "y/b.pl1\nz/B.pl1\n",
                 "tessival: y/b.pl1: " + meets("z/B.pl1", kOutB) + "tessival: z/B.pl1: " +
                     meets("y/b.pl1", std::string("out") + test::kJoin + "B.org"),
                 {}}
          : Case{"letters in other case", {"-d", "out", "z/B.pl1", "y/b.pl1"},
                 kMark + "y/b.pl1\n" + kMark + "z/B.pl1\n", "", {"out/B.org", "out/b.org"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    for (const char* folder : {"x", "y", "z", "out"}) test::MakeFolder(dir / folder);
    test::WriteFile(dir / "x/e.dbt", dbt);
    test::WriteFile(dir / "x/e_H.pl1", TwoSentences());
    test::WriteFile(dir / "x/b.pl1", TwoSentences());
    test::WriteFile(dir / "y/b.pl1", TwoSentences());
    test::WriteFile(dir / "z/B.pl1", TwoSentences());
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> inX = {"e.dbt", "e_H.pl1", "b.pl1"};
    std::vector<std::string> inOut;
    for (const std::string& org : c.orgs) (org.rfind("x/", 0) == 0 ? inX : inOut).push_back(org.substr(org.find('/') + 1));
    std::sort(inX.begin(), inX.end());
    EXPECT_EQ(test::NamesIn(dir / "x"), inX);
    EXPECT_EQ(test::NamesIn(dir / "out"), inOut);
    EXPECT_EQ(test::NamesIn(dir / "y"), std::vector<std::string>{"b.pl1"});
    EXPECT_EQ(test::NamesIn(dir / "z"), std::vector<std::string>{"B.pl1"});
    EXPECT_EQ(test::ReadFile(dir / "x/e.dbt"), dbt);
    EXPECT_EQ(test::ReadFile(dir / "x/e_H.pl1"), TwoSentences());
  }
}

}  // namespace
