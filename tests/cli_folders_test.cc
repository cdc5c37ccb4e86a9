// End-to-end: folders through the command: -r walks those given for the
// waveform files under them, and -d makes a missing output folder, only
// once nothing else stops the command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

using test::RunTessival;

const std::string kMark = "成功转换：";
const std::string kTry = std::string("Try '") + test::kCommandName + " --help' for more information.\n";
// What the walk puts between a folder and the names in it.
const std::string kSep = test::kOnWindows ? "\\" : "/";

std::string Records() { return test::Pl1TwoSentenceFile(); }
std::string Org() { return test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2; }

// The ORG file beside `pl1`.
std::string OrgOf(const std::string& pl1) { return pl1.substr(0, pl1.size() - 3) + "org"; }

// A tree with waveform files at several depths, other files beside them, a
// link to a folder outside (not followed) and a link to a file (taken).
struct Tree {
  std::vector<std::string> inputs;  // every waveform file made, by its path from the top
  bool links = false;
};

Tree MakeTree(const test::TempDir& dir) {
  Tree tree;
  for (const char* folder : {"data", "data/sub", "data/sub/deeper", "data/b.dir", "outside", "empty"}) {
    test::MakeFolder(dir / folder);
  }
  for (const char* file : {"data/b.pl1", "data/a.pl1", "data/sub/c.pl1", "data/sub/deeper/d.pl1", "data/b.dir/e.pl1",
                           "outside/o.pl1"}) {
    test::WriteFile(dir / file, Records());
    tree.inputs.push_back(file);
  }
  test::WriteFile(dir / "data/notes.txt", "notes\n");
  test::WriteFile(dir / "list.txt", "data/sub\ndata/a.pl1\n");
  test::WriteFile(dir / "data/sub/old.org", "an ORG file of an earlier run\r\n");
  tree.links = test::MakeSymlink("../outside", dir / "data/link") &&
               test::MakeSymlink("../outside/o.pl1", dir / "data/l.pl1");
  return tree;
}

TEST(CliRecursive, WalksTheFoldersGivenForTheirWaveformFiles) {
  const std::string nothing =
      "tessival: nothing to convert: no name given, nor any file in the folders walked, is a waveform file (.pl1, "
      ".cab or .dbt)\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> converted;  // in row order, as the rows name them
    std::string err;
    bool needsLinks = false;
  };
  const std::string d = "data" + kSep;
  const Case cases[] = {
      // Rows in byte order of the paths, whatever order the walk found them in.
      {"a_folder",
       {"-r", "data"},
       0,
       {d + "a.pl1", d + "b.dir" + kSep + "e.pl1", d + "b.pl1", d + "l.pl1", d + "sub" + kSep + "c.pl1",
        d + "sub" + kSep + "deeper" + kSep + "d.pl1"},
       "",
       true},
      {"a_folder_ending_in_a_separator_and_a_file",
       {"--recursive", "data/sub/", "data/a.pl1"},
       0,
       {"data/a.pl1", "data/sub/c.pl1", "data/sub/deeper" + kSep + "d.pl1"},
       ""},
      {"an_empty_folder", {"-r", "empty"}, 1, {}, nothing},
      // A folder in a list is walked with -r; without it, it is one more name
      // that is not a waveform file (a list is not looked at name by name).
      {"a_folder_in_a_list",
       {"-r", "--files-from=list.txt"},
       0,
       {"data/a.pl1", "data/sub" + kSep + "c.pl1", "data/sub" + kSep + "deeper" + kSep + "d.pl1"},
       ""},
      {"a_folder_in_a_list_without_recursive",
       {"--files-from=list.txt"},
       0,
       {"data/a.pl1"},
       "tessival: data/sub: skipped: not a waveform file (.pl1, .cab or .dbt)\n"},
      // A folder and a name that is not a waveform file: nothing to convert
      // either way.
      {"an_empty_folder_and_another_name", {"-r", "empty", "data/notes.txt"}, 1, {},
       "tessival: data/notes.txt: skipped: not a waveform file (.pl1, .cab or .dbt)\n" + nothing},
  };
  std::string leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Tree tree = MakeTree(dir);
    if (c.needsLinks && !tree.links) {
      leftOut += std::string(" ") + c.name;
      continue;
    }
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    std::string rows;
    for (const std::string& path : c.converted) rows += kMark + path + "\n";
    EXPECT_EQ(r.out, rows);
    EXPECT_EQ(r.err, c.err);
    // Each input converted has its ORG file beside it, and only those.
    std::map<std::string, bool> converted;
    for (std::string path : c.converted) {
      for (char& ch : path) {
        if (ch == '\\') ch = '/';
      }
      converted[path] = true;
    }
    for (const std::string& input : tree.inputs) {
      EXPECT_EQ(test::ReadFile(dir / input), Records()) << input;
      if (converted.count(input) != 0) {
        EXPECT_EQ(test::ReadFile(dir / OrgOf(input)), Org()) << input;
      } else {
        EXPECT_FALSE(test::FileExists(dir / OrgOf(input))) << input;
      }
    }
    // Through the link to a file, the ORG file is made beside the link.
    if (converted.count("data/l.pl1") != 0) {
      EXPECT_EQ(test::KindAt(dir / "data/l.org"), "file");
    }
    EXPECT_EQ(test::ReadFile(dir / "data/notes.txt"), "notes\n");
    EXPECT_EQ(test::ReadFile(dir / "data/sub/old.org"), "an ORG file of an earlier run\r\n");
    EXPECT_EQ(test::NamesIn(dir / "empty"), std::vector<std::string>{});
  }
  if (!leftOut.empty()) GTEST_SKIP() << test::kNoSymlinks << leftOut;
}

// Rights are not weighed for root, whom the system lets write everywhere.
bool RightsHold() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() != 0;
#endif
}
// What the system says of a right refused (the cases that need it run on
// POSIX only).
std::string Denied() { return std::strerror(EACCES); }
constexpr const char* kNoRights =
    "left out, as file rights do not hold here (root may write everywhere; Windows keeps none in a mode):";

TEST(CliRecursive, AFolderThatCannotBeReadIsNamedAndFailsTheBatch) {
  if (!RightsHold()) GTEST_SKIP() << kNoRights << " a folder that cannot be read";
  test::TempDir dir;
  const Tree tree = MakeTree(dir);
  test::SetMode(dir / "data/sub", 0);
  const test::CommandResult r = RunTessival({"-r", "data"}, dir.Path());
  test::SetMode(dir / "data/sub", 0755);
  EXPECT_EQ(r.status, 1);
  std::string rows;
  for (const char* path : {"data/a.pl1", "data/b.dir/e.pl1", "data/b.pl1"}) rows += kMark + path + "\n";
  if (tree.links) rows += kMark + "data/l.pl1\n";
  EXPECT_EQ(r.out, rows);
  EXPECT_EQ(r.err,
            "tessival: data/sub: cannot read the folder: " + Denied() + "\n");
  EXPECT_FALSE(test::FileExists(dir / "data/sub/c.org"));
  EXPECT_EQ(test::ReadFile(dir / "data/sub/c.pl1"), Records());
}

#ifndef _WIN32
unsigned FolderModeMade() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~static_cast<unsigned>(mask);
}
#endif

// A missing DIR is made with its parents, but only once nothing else stops
// the command: a refused run leaves no folder behind.
TEST(CliOutputDir, MissingFolderIsMadeOnceEveryCheckHasPassed) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> made;  // the folders there afterwards (besides "in")
    const char* orgAt;              // "" for none
  };
  const Case cases[] = {
      {"with_its_parents", {"-d", "new/deeper", "in/a.pl1"}, 0, kMark + "in/a.pl1\n", "", {"new", "new/deeper"},
       "new/deeper/a.org"},
      {"ending_in_a_separator", {"-d", "new/", "in/a.pl1"}, 0, kMark + "in/a.pl1\n", "", {"new"}, "new/a.org"},
      {"not_for_a_report_that_cannot_be_made",
       {"-d", "new", "--report=nofolder/r.json", "in/a.pl1"},
       2,
       "",
       "tessival: nofolder/r.json: cannot write the report: " + test::SystemText(test::Cause::kNoSuchFolder) + "\n",
       {},
       ""},
      {"not_for_a_list_that_cannot_be_read",
       {"-d", "new", "--files-from=missing.txt"},
       2,
       "",
       "tessival: missing.txt: cannot read the list of files: " + test::SystemText(test::Cause::kNoSuchFile) + "\n",
       {},
       ""},
      {"not_for_a_usage_error",
       {"-d", "new", "-j", "1025", "in/a.pl1"},
       2,
       "",
       "tessival: invalid number of jobs '1025' (a whole number, at most 1024; 0: one per core)\n" + kTry,
       {},
       ""},
      // Nothing to convert is no refusal: the folder is there for the next run.
      {"with_nothing_to_convert", {"-d", "new", "in/notes.txt"}, 1, "",
       "tessival: in/notes.txt: skipped: not a waveform file (.pl1, .cab or .dbt)\n"
       "tessival: nothing to convert: no name given is a waveform file (.pl1, .cab or .dbt)\n",
       {"new"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::MakeFolder(dir / "in");
    test::WriteFile(dir / "in/a.pl1", Records());
    test::WriteFile(dir / "in/notes.txt", "notes\n");
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> top = {"in"};
    for (const std::string& folder : c.made) {
      if (folder.find('/') == std::string::npos) top.push_back(folder);
      EXPECT_EQ(test::KindAt(dir / folder), "folder") << folder;
#ifndef _WIN32
      EXPECT_EQ(test::ModeOf(dir / folder), FolderModeMade()) << folder;
#endif
    }
    std::sort(top.begin(), top.end());
    EXPECT_EQ(test::NamesIn(dir.Path()), top);
    EXPECT_EQ(test::NamesIn(dir / "in"), (std::vector<std::string>{"a.pl1", "notes.txt"}));
    EXPECT_EQ(test::ReadFile(dir / "in/a.pl1"), Records());
    if (*c.orgAt != '\0') {
      EXPECT_EQ(test::ReadFile(dir / c.orgAt), Org());
    }
  }
}

TEST(CliOutputDir, FolderWhereNoFileCanBeMadeIsRefusedBeforeTheBatch) {
  if (!RightsHold()) GTEST_SKIP() << kNoRights << " an output folder that cannot be written";
  const std::string denied = Denied();
  const struct {
    const char* dir;
    std::string err;
  } cases[] = {
      {"ro", "tessival: ro: cannot use as the output folder: cannot make files there: " + denied + "\n"},
      {"ro/new/deeper", "tessival: ro/new/deeper: cannot use as the output folder: cannot make it in ro: " + denied +
                            "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    test::TempDir dir;
    test::MakeFolder(dir / "ro");
    test::WriteFile(dir / "a.pl1", Records());
    test::SetMode(dir / "ro", 0555);
    const test::CommandResult r = RunTessival({"-d", c.dir, "a.pl1", "missing.pl1"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::NamesIn(dir / "ro"), std::vector<std::string>{});
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.pl1", "ro"}));
    EXPECT_EQ(test::ReadFile(dir / "a.pl1"), Records());
    test::SetMode(dir / "ro", 0755);
  }
}

// --relative keeps each input's path below DIR: same-named inputs of
// different folders no longer meet, an absolute path keeps its whole path,
// and one that holds ".." is refused.
TEST(CliOutputDir, RelativeKeepsEachInputsPathBelowTheFolder) {
  test::TempDir dir;
  const std::string absolute = dir / "in/a.pl1";
  // Below out/, the absolute path less its root.
  const std::string absolutePlace = test::kOnWindows ? absolute.substr(0, 1) + absolute.substr(2) : absolute.substr(1);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> orgs;  // below out/
  };
  const Case cases[] = {
      {"paths_kept",
       {"-d", "out", "--relative", "in/x/a.pl1", "in/a.pl1"},
       0,
       kMark + "in/a.pl1\n" + kMark + "in/x/a.pl1\n",
       "",
       {"in/a.org", "in/x/a.org"}},
      {"paths_kept_with_jobs",
       {"-j4", "-d", "out", "--relative", "in/x/a.pl1", "in/a.pl1", "in/c.cab"},
       0,
       kMark + "in/a.pl1\n" + kMark + "out" + kSep + "in/c.pl1\n" + kMark + "in/x/a.pl1\n",
       "tessival: in/c.cab: warning: its other files stay in out" + kSep + "in/: readme.txt\n",
       {"in/a.org", "in/c.org", "in/x/a.org"}},
      {"a_cabinet_extracted_below", {"-d", "out", "--relative", "in/c.cab"}, 0, kMark + "out" + kSep + "in/c.pl1\n",
       "tessival: in/c.cab: warning: its other files stay in out" + kSep + "in/: readme.txt\n", {"in/c.org"}},
      {"an_absolute_path", {"-d", "out", "--relative", absolute}, 0, kMark + absolute + "\n", "",
       {OrgOf(absolutePlace)}},
      {"a_parent_step_refused",
       {"-d", "out", "--relative", "in/x/../a.pl1", "in/x/a.pl1"},
       1,
       "in/x/../a.pl1\n" + kMark + "in/x/a.pl1\n",
       "tessival: in/x/../a.pl1: not converted: its path holds '..', which --relative cannot keep below the output "
       "folder\n",
       {"in/x/a.org"}},
      {"not_without_an_output_folder", {"--relative", "in/a.pl1"}, 2, "",
       "tessival: option '--relative' needs -d (--output-dir)\n" + kTry, {}},
  };
  test::CabContents cabinet;
  cabinet.files = {{"c.pl1", Records()}, {"readme.txt", "about\n"}};
  const std::string cab = test::BuildStoredCabinet(cabinet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir run;
    // The absolute path names the first folder's input; the others are
    // made alike in each run's own folder.
    for (const test::TempDir* at : {&dir, &run}) {
      if (test::KindAt(*at / "in") == "folder") continue;
      test::MakeFolder(*at / "in");
      test::MakeFolder(*at / "in/x");
      test::WriteFile(*at / "in/a.pl1", Records());
      test::WriteFile(*at / "in/x/a.pl1", Records());
      test::WriteFile(*at / "in/c.cab", cab);
    }
    const test::CommandResult r = RunTessival(c.args, run.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const std::string& org : c.orgs) EXPECT_EQ(test::ReadFile(run / ("out/" + org)), Org()) << org;
    if (c.orgs.empty()) {
      EXPECT_FALSE(test::FileExists(run / "out"));
    }
    // The inputs are only read, and nothing is written beside them.
    EXPECT_EQ(test::NamesIn(run / "in"), (std::vector<std::string>{"a.pl1", "c.cab", "x"}));
    EXPECT_EQ(test::NamesIn(run / "in/x"), std::vector<std::string>{"a.pl1"});
    EXPECT_EQ(test::ReadFile(run / "in/a.pl1"), Records());
    EXPECT_EQ(test::ReadFile(run / "in/c.cab"), cab);
  }
  EXPECT_EQ(test::NamesIn(dir / "in"), (std::vector<std::string>{"a.pl1", "c.cab", "x"}));
}

}  // namespace
