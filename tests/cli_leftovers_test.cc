// End-to-end: what a run that was killed or failed leaves behind, and what
// the runs after it do with it. A temporary of one of a run's own outputs
// that no run holds is removed and told; one that a run still writes is
// left alone and told; a cabinet's pulse record file that an extraction
// made is removed by the run that made it, also when the extraction fails,
// and otherwise by the next run on the cabinet, by the note beside it, but
// never once the user changed or replaced it; a temporary that cannot be
// removed is named. The inputs, and the files beside them, stay as they
// were.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

const std::string kMark = "成功转换：";
const std::string kJoin = test::kJoin;
const std::string kRemovedTemporary = ": warning: removed a temporary left by a run that did not finish\n";
const std::string kTemporaryInUse = ": warning: left alone: another run is still writing this temporary\n";
const std::string kRemovedExtracted = ": warning: removed a file left by an extraction that did not finish\n";
// What the files planted beside the outputs hold.
const std::string kLeftBytes = "half an output of a run that did not finish";
const std::string kCabinetOthers = "tessival: D/c.cab: warning: its other files stay in D/: readme.txt\n";

std::string Example(const std::string& name) {
  return test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/" + name);
}

// c.cab: its pulse record file, then a text file.
std::string Cabinet() {
  test::CabContents layout;
  layout.files = {{"c.pl1", Example("survey_a.pl1")}, {"readme.txt", "about\r\n"}};
  return test::BuildStoredCabinet(layout);
}

// Every file and folder below `root` by its path ('/' between its parts):
// a file's bytes, a folder as "/", a report as "<report>" (it holds the
// time the run took).
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(test::FsPath(root))) {
    std::string name = test::Utf8Path(std::filesystem::relative(item.path(), test::FsPath(root)));
    std::replace(name.begin(), name.end(), '\\', '/');
    if (item.is_directory()) {
      tree[name] = "/";
    } else {
      tree[name] = name.ends_with(".json") ? "<report>" : test::ReadFile(root + "/" + name);
    }
  }
  return tree;
}

void MakeFiles(const test::TempDir& dir, const std::vector<std::string>& folders,
               const std::map<std::string, std::string>& files) {
  for (const std::string& folder : folders) test::MakeFolder(dir / folder);
  for (const auto& [name, bytes] : files) test::WriteFile(dir / name, bytes);
}

// A clean run of `args` on `files`: what the case's run must give beside
// what it tells of the leftovers.
struct Reference {
  test::CommandResult result;
  std::map<std::string, std::string> tree;
};
Reference CleanRun(const std::vector<std::string>& folders, const std::map<std::string, std::string>& files,
                   const std::vector<std::string>& args) {
  test::TempDir dir;
  MakeFiles(dir, folders, files);
  Reference reference;
  reference.result = test::RunTessival(args, dir.Path());
  reference.tree = Tree(dir.Path());
  return reference;
}

// A file or folder put where an output is written before the run, named
// as a temporary is, or nearly.
struct Planted {
  std::string path;     // in the case's folder
  bool held = false;    // held as a run holds a temporary it is writing (test::HeldFile)
  bool folder = false;  // a folder of that name
  bool stays = false;   // no leftover of the run's outputs: left as it is, and not told
};

struct TemporaryCase {
  const char* label;
  std::vector<std::string> folders;
  std::map<std::string, std::string> inputs;
  std::vector<std::string> args;
  std::vector<Planted> planted;
  std::string err;  // in place of the clean run's
};

std::vector<TemporaryCase> TemporaryCases() {
  const std::string pl1 = Example("survey_a.pl1");
  return {
      {"the ORG file of a pulse record file",
       {},
       {{"a.pl1", pl1}},
       {"a.pl1"},
       {{".a.org.tessival-AbC123"}},
       "tessival: .a.org.tessival-AbC123" + kRemovedTemporary},
      {"one that a run still writes is left alone, beside one that no run holds",
       {},
       {{"a.pl1", pl1}},
       {"a.pl1"},
       {{".a.org.tessival-Run001", true, false, true}, {".a.org.tessival-Old001"}},
       "tessival: .a.org.tessival-Old001" + kRemovedTemporary + "tessival: .a.org.tessival-Run001" + kTemporaryInUse},
      {"both ORG files of a DBT file",
       {},
       {{"d.dbt", Example("survey_line.dbt")}},
       {"d.dbt"},
       {{".d_L.org.tessival-L00001"}, {".d_H.org.tessival-H00001"}},
       "tessival: .d_H.org.tessival-H00001" + kRemovedTemporary + "tessival: .d_L.org.tessival-L00001" +
           kRemovedTemporary},
      {"a cabinet's extracted files and its ORG file",
       {"D"},
       {{"D/c.cab", Cabinet()}},
       {"D/c.cab"},
       {{"D/.c.pl1.tessival-Cab001"}, {"D/.readme.txt.tessival-Txt001"}, {"D/.c.org.tessival-Org001"}},
       "tessival: D/.c.pl1.tessival-Cab001" + kRemovedTemporary + "tessival: D/.readme.txt.tessival-Txt001" +
           kRemovedTemporary + kCabinetOthers + "tessival: D/.c.org.tessival-Org001" + kRemovedTemporary},
      {"in the output folder, and none beside the input",
       {"x", "out"},
       {{"x/a.pl1", pl1}},
       {"-d", "out", "x/a.pl1"},
       {{"out/.a.org.tessival-Out001"}, {"x/.a.org.tessival-Inp001", false, false, true}},
       "tessival: out" + kJoin + ".a.org.tessival-Out001" + kRemovedTemporary},
      {"the report, told before the batch",
       {},
       {{"a.pl1", pl1}},
       {"--report=r.json", "a.pl1"},
       {{".r.json.tessival-Rep001"}},
       "tessival: .r.json.tessival-Rep001" + kRemovedTemporary},
      {"names that only look like temporaries of its outputs",
       {},
       {{"a.pl1", pl1}},
       {"a.pl1"},
       {{".a.org.tessival-AbC12", false, false, true},
        {".a.org.tessival-AbC1234", false, false, true},
        {".a.org.tessival-AbC12-", false, false, true},
        {"a.org.tessival-AbC123", false, false, true},
        {".b.org.tessival-AbC123", false, false, true},
        {".a.pl1.tessival-AbC123", false, false, true},
        {".a.org.tessival-Dir001", false, true, true}},
       ""},
  };
}

// A temporary of one of its outputs that no run holds (a run killed
// outright left it) is removed before the output is made, and told; one
// that a run holds is left alone, and told too. Names of another shape,
// of outputs it does not write, or in another folder are nothing of its
// own. Everything else is what a clean run gives.
TEST(CliLeftovers, TemporariesOfItsOwnOutputsThatNoRunHoldsAreRemoved) {
  for (const char* jobs : {"-j1", "-j8"}) {
    for (const TemporaryCase& c : TemporaryCases()) {
      SCOPED_TRACE(std::string(jobs) + ", " + c.label);
      std::vector<std::string> args = {jobs};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Reference reference = CleanRun(c.folders, c.inputs, args);
      ASSERT_EQ(reference.result.status, 0) << reference.result.err;

      test::TempDir dir;
      MakeFiles(dir, c.folders, c.inputs);
      std::map<std::string, std::string> expected = reference.tree;
      std::vector<std::unique_ptr<test::HeldFile>> held;
      for (const Planted& p : c.planted) {
        if (p.folder) {
          test::MakeFolder(dir / p.path);
        } else {
          test::WriteFile(dir / p.path, kLeftBytes);
          if (p.held) held.push_back(std::make_unique<test::HeldFile>(dir / p.path));
        }
        if (p.stays) expected[p.path] = p.folder ? "/" : kLeftBytes;
      }
      const test::CommandResult r = test::RunTessival(args, dir.Path());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, reference.result.out);
      EXPECT_EQ(r.err, c.err);
      held.clear();
      EXPECT_EQ(Tree(dir.Path()), expected);
    }
  }
}

// The extraction stops at a file after the cabinet's pulse record file:
// the files put in place before stay, but for that one, which was made
// only to be converted, and no note of it is left. Once the cause is gone,
// the next run converts as a clean one.
TEST(CliLeftovers, AFailedExtractionRemovesThePulseRecordFileItMade) {
  const std::string pl1 = Example("survey_a.pl1");
  const struct {
    const char* label;
    std::vector<test::CabEntry> stored;
    std::vector<std::string> folders;
    std::map<std::string, std::string> before;  // beside the cabinet, or in the output folder
    std::vector<std::string> options;
    std::string err;
    std::string then;  // removed before the next run; "": none converts
  } cases[] = {
      {"a file of other bytes after it",
       {{"c.pl1", pl1}, {"b.txt", "the cabinet's\r\n"}},
       {"D"},
       {{"D/b.txt", "the user's own\r\n"}},
       {},
       "tessival: D/c.cab: not extracted: D/b.txt holds other bytes than the stored file of that name; it was left "
       "untouched (move it away, or use -f, which replaces your file with the cabinet's; yours is lost)\n",
       "D/b.txt"},
      {"a file of other bytes in the output folder",
       {{"c.pl1", pl1}, {"b.txt", "the cabinet's\r\n"}},
       {"D", "out"},
       {{"out/b.txt", "the user's own\r\n"}},
       {"-d", "out"},
       "tessival: D/c.cab: not extracted: out" + kJoin + "b.txt holds other bytes than the stored file of that name; it was "
       "left untouched (move it away, or use -f, which replaces your file with the cabinet's; yours is lost)\n",
       "out/b.txt"},
      {"a stored name that leads out of the folder",
       {{"c.pl1", pl1}, {"..\\e.txt", "e"}},
       {"D"},
       {},
       {},
       "tessival: D/c.cab: not extracted: the stored name \"..\\e.txt\" leads out of the cabinet's folder\n",
       ""},
  };
  for (const char* jobs : {"-j1", "-j8"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(jobs) + ", " + c.label);
      test::CabContents layout;
      layout.files = c.stored;
      std::map<std::string, std::string> files = c.before;
      files["D/c.cab"] = test::BuildStoredCabinet(layout);
      std::vector<std::string> args = {jobs};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back("D/c.cab");
      test::TempDir dir;
      MakeFiles(dir, c.folders, files);
      std::map<std::string, std::string> expected = files;
      for (const std::string& folder : c.folders) expected[folder] = "/";

      const test::CommandResult r = test::RunTessival(args, dir.Path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "D/c.cab\n");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(Tree(dir.Path()), expected);
      if (std::string(c.then).empty()) continue;

      files.erase(c.then);
      const Reference reference = CleanRun(c.folders, files, args);
      std::filesystem::remove(test::FsPath(dir / c.then));
      const test::CommandResult next = test::RunTessival(args, dir.Path());
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(next.out, reference.result.out);
      EXPECT_EQ(next.err, reference.result.err);
      EXPECT_EQ(Tree(dir.Path()), reference.tree);
    }
  }
}

#ifndef _WIN32
// Each `{OUTPUT}` in `text` as the name of the temporary of OUTPUT among
// `temporaries`.
std::string WithTemporaries(std::string text, const std::vector<std::string>& temporaries) {
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
    const size_t close = text.find('}', open);
    const std::string output = text.substr(open + 1, close - open - 1);
    std::string name = "(no temporary of " + output + ")";
    for (const std::string& t : temporaries) {
      if (test::IsTemporaryOf(t, output)) name = t;
    }
    text.replace(open, close - open + 1, name);
  }
  return text;
}

// Starts `args` in `dir`, holds the run once the temporaries of `awaited`
// are armed in `folder`, and kills it outright there, as SIGKILL or a power
// loss ends a run: nothing is removed.
::testing::AssertionResult KillAtTemporaries(const std::string& dir, const std::vector<std::string>& args,
                                             const std::vector<std::string>& awaited, const std::string& folder) {
  test::TemporaryPause pause(awaited);
  test::StartedProgram run(TESSIVAL_BINARY, args, dir);
  return test::InterruptAtTemporaries(run, pause, folder, SIGKILL);
}

struct KilledCase {
  const char* label;
  std::vector<std::string> folders;
  std::map<std::string, std::string> inputs;
  std::vector<std::string> args;
  std::string folder;                // the outputs', in the case's folder
  std::vector<std::string> awaited;  // the outputs the run is killed at
  // Besides the temporaries, what the killed run leaves in `folder`.
  std::vector<std::string> alsoLeft;
  std::string err;  // of the next run; {OUTPUT}: the temporary of OUTPUT left
};

std::vector<KilledCase> KilledCases() {
  const std::string pl1 = Example("survey_a.pl1");
  const std::string note = ".c.pl1.extracted-by-tessival";
  return {
      {"a pulse record file",
       {},
       {{"a.pl1", pl1}},
       {"a.pl1"},
       "",
       {"a.org"},
       {},
       "tessival: {a.org}" + kRemovedTemporary},
      {"a DBT file",
       {},
       {{"d.dbt", Example("survey_line.dbt")}},
       {"d.dbt"},
       "",
       {"d_H.org", "d_L.org"},
       {},
       "tessival: {d_H.org}" + kRemovedTemporary + "tessival: {d_L.org}" + kRemovedTemporary},
      {"a cabinet, killed while extracting its pulse record file",
       {"D"},
       {{"D/c.cab", Cabinet()}},
       {"D/c.cab"},
       "D",
       {"c.pl1"},
       {},
       "tessival: D/{c.pl1}" + kRemovedTemporary + kCabinetOthers},
      {"a cabinet, killed while converting",
       {"D"},
       {{"D/c.cab", Cabinet()}},
       {"D/c.cab"},
       "D",
       {"c.org"},
       {note, "c.pl1", "readme.txt"},
       "tessival: D/c.pl1" + kRemovedExtracted + kCabinetOthers + "tessival: D/{c.org}" + kRemovedTemporary},
      {"a cabinet extracted into the output folder, killed while converting",
       {"D", "out"},
       {{"D/c.cab", Cabinet()}},
       {"-d", "out", "D/c.cab"},
       "out",
       {"c.org"},
       {note, "c.pl1", "readme.txt"},
       "tessival: out/c.pl1" + kRemovedExtracted +
           "tessival: D/c.cab: warning: its other files stay in out/: "
           "readme.txt\ntessival: out/{c.org}" +
           kRemovedTemporary},
  };
}
#endif

// A run killed outright (the pause holds it where its temporaries are
// armed, then SIGKILL) leaves its temporaries, and a cabinet's run the
// pulse record file it extracted with the note of it. The next run removes
// each and says so, and gives what a clean run gives.
TEST(CliLeftovers, WhatAKilledRunLeftTheNextRunRemoves) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  for (const char* jobs : {"-j1", "-j8"}) {
    for (const KilledCase& c : KilledCases()) {
      SCOPED_TRACE(std::string(jobs) + ", " + c.label);
      std::vector<std::string> args = {jobs};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Reference reference = CleanRun(c.folders, c.inputs, args);
      ASSERT_EQ(reference.result.status, 0) << reference.result.err;

      test::TempDir dir;
      MakeFiles(dir, c.folders, c.inputs);
      const std::string folder = c.folder.empty() ? dir.Path() : dir / c.folder;
      ASSERT_TRUE(KillAtTemporaries(dir.Path(), args, c.awaited, folder));
      const std::vector<std::string> temporaries = test::TemporariesIn(folder);
      ASSERT_EQ(temporaries.size(), c.awaited.size());
      std::vector<std::string> left = temporaries;
      left.insert(left.end(), c.alsoLeft.begin(), c.alsoLeft.end());
      // The inputs in that folder stay too.
      const std::string within = c.folder.empty() ? "" : c.folder + "/";
      for (const auto& [name, bytes] : c.inputs) {
        if (name.rfind(within, 0) == 0) left.push_back(name.substr(within.size()));
      }
      std::sort(left.begin(), left.end());
      EXPECT_EQ(test::NamesIn(folder), left);

      const test::CommandResult r = test::RunTessival(args, dir.Path());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, reference.result.out);
      EXPECT_EQ(r.err, WithTemporaries(c.err, temporaries));
      EXPECT_EQ(Tree(dir.Path()), reference.tree);
    }
  }
#endif
}

// What the user did with the pulse record file that a killed run extracted
// makes it theirs: written to, or put back as a copy of the same bytes, it
// is not the note's file any more, and stays; one the user removed is
// nothing to remove. The note goes either way, and the extraction then
// meets the file as any file of the user's.
TEST(CliLeftovers, AFileTheUserChangedSinceTheKilledRunIsTheUsers) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  const std::string pl1 = Example("survey_a.pl1");
  const struct {
    const char* label;
    std::function<void(const std::string& path)> meanwhile;  // on D/c.pl1
    int status;
    std::string out;
    std::string err;       // {c.org}: the temporary the killed run left
    std::string pl1After;  // "-": none
    bool orgMade;
  } cases[] = {
      {"written to",
       [](const std::string& path) { test::WriteFile(path, test::ReadFile(path) + test::Pl1ZeroRecord()); }, 1,
       "D/c.cab\n",
       "tessival: D/c.cab: not extracted: D/c.pl1 holds other bytes than the stored file of that name; it was left "
       "untouched (move it away, or use -f, which replaces your file with the cabinet's; yours is lost)\n",
       pl1 + test::Pl1ZeroRecord(), false},
      {"replaced by a copy of the same bytes",
       [](const std::string& path) {
         const std::string bytes = test::ReadFile(path);
         std::filesystem::remove(path);
         test::WriteFile(path, bytes);
       },
       0, kMark + "D/c.pl1\n", kCabinetOthers + "tessival: D/{c.org}" + kRemovedTemporary, pl1, true},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }, 0, kMark + "D/c.pl1\n",
       kCabinetOthers + "tessival: D/{c.org}" + kRemovedTemporary, "-", true},
  };
  const std::string org = CleanRun({"D"}, {{"D/c.cab", Cabinet()}}, {"D/c.cab"}).tree.at("D/c.org");
  for (const char* jobs : {"-j1", "-j8"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(jobs) + ", " + c.label);
      test::TempDir dir;
      MakeFiles(dir, {"D"}, {{"D/c.cab", Cabinet()}});
      ASSERT_TRUE(KillAtTemporaries(dir.Path(), {jobs, "D/c.cab"}, {"c.org"}, dir / "D"));
      const std::vector<std::string> temporaries = test::TemporariesIn(dir / "D");
      ASSERT_TRUE(test::FileExists(dir / "D/.c.pl1.extracted-by-tessival"));
      c.meanwhile(dir / "D/c.pl1");

      const test::CommandResult r = test::RunTessival({jobs, "D/c.cab"}, dir.Path());
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, WithTemporaries(c.err, temporaries));
      std::map<std::string, std::string> expected = {{"D", "/"}, {"D/c.cab", Cabinet()}, {"D/readme.txt", "about\r\n"}};
      if (c.pl1After != "-") expected["D/c.pl1"] = c.pl1After;
      if (c.orgMade) {
        expected["D/c.org"] = org;
      } else {
        // Nothing was about to write c.org: its temporary waits for a run
        // that does.
        for (const std::string& t : temporaries) expected["D/" + t] = test::ReadFile(dir / ("D/" + t));
      }
      EXPECT_EQ(Tree(dir.Path()), expected);
    }
  }
#endif
}

// What bears the note's name but is no note of the user's runs (another
// form, a name that leads out of the folder, another user's file) makes the
// run remove nothing: the file is left as it is, and told, and the
// pulse record file there is the user's, converted and kept.
TEST(CliLeftovers, WhatIsNoNoteOfTheUsersRunsIsLeftAsItIs) {
  const std::string note = "D/.c.pl1.extracted-by-tessival";
  const std::string pl1 = Example("survey_a.pl1");
  const struct {
    const char* label;
    // Makes the note, and what else the case needs, in the case's folder;
    // false when it cannot be made here.
    std::function<bool(const test::TempDir& dir)> make;
  } cases[] = {
      {"a file of another form",
       [&](const test::TempDir& dir) {
         test::WriteFile(dir / note, "a.pl1 was extracted here\n");
         return true;
       }},
      {"a note naming a file outside the folder",
       [&](const test::TempDir& dir) {
         test::WriteFile(dir / note, "tessival extraction note 1\n1 2 7 3 ../victim.pl1\n");
         return true;
       }},
#ifndef _WIN32
      // A note of a killed run, with the true stamp of the file it made,
      // given to another user.
      {"another user's note",
       [&](const test::TempDir& dir) {
         if (::geteuid() != 0 || !KillAtTemporaries(dir.Path(), {"D/c.cab"}, {"c.org"}, dir / "D")) return false;
         for (const std::string& t : test::TemporariesIn(dir / "D")) std::filesystem::remove(dir / ("D/" + t));
         return ::chown((dir / note).c_str(), 65534, 65534) == 0;
       }},
#endif
  };
  const Reference reference = CleanRun({"D"}, {{"D/c.cab", Cabinet()}}, {"D/c.cab"});
  std::string leftOut;
  for (const char* jobs : {"-j1", "-j8"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(jobs) + ", " + c.label);
      test::TempDir dir;
      MakeFiles(dir, {"D"}, {{"D/c.cab", Cabinet()}, {"victim.pl1", "the user's own\r\n"}});
      if (!c.make(dir)) {
        leftOut += std::string(" ") + jobs + ", " + c.label + ";";
        continue;
      }
      if (!test::FileExists(dir / "D/c.pl1")) test::WriteFile(dir / "D/c.pl1", pl1);
      const std::string noteBytes = test::ReadFile(dir / note);

      const test::CommandResult r = test::RunTessival({jobs, "D/c.cab"}, dir.Path());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, kMark + "D/c.pl1\n");
      EXPECT_EQ(r.err,
                "tessival: " + note + ": warning: left as it is: not a note of this user's runs\n" + kCabinetOthers);
      std::map<std::string, std::string> expected = reference.tree;
      expected["D/c.pl1"] = pl1;
      expected[note] = noteBytes;
      expected["victim.pl1"] = "the user's own\r\n";
      EXPECT_EQ(Tree(dir.Path()), expected);
    }
  }
  if (!leftOut.empty()) GTEST_SKIP() << "left out, as they need the superuser and signals:" << leftOut;
}

// A run that is still writing an output holds its temporary: another run
// that writes the same output (into the same output folder, from another
// input) leaves it alone and says so, and the first one ends as it would
// have.
TEST(CliLeftovers, ATemporaryARunStillWritesIsLeftAlone) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  const std::string pl1 = Example("survey_a.pl1");
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    test::TempDir dir;
    MakeFiles(dir, {"x", "y", "out"}, {{"x/a.pl1", pl1}, {"y/a.pl1", pl1}});
    const Reference reference = CleanRun({"x", "out"}, {{"x/a.pl1", pl1}}, {jobs, "-d", "out", "x/a.pl1"});
    test::TemporaryPause pause({"a.org"});
    test::StartedProgram first(TESSIVAL_BINARY, {jobs, "-d", "out", "x/a.pl1"}, dir.Path());
    ASSERT_TRUE(test::WaitForTemporaries(first, pause, dir / "out"));
    const std::vector<std::string> temporaries = test::TemporariesIn(dir / "out");
    ASSERT_EQ(temporaries.size(), 1u);

    const test::CommandResult second = test::RunTessival({jobs, "-d", "out", "y/a.pl1"}, dir.Path());
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, kMark + "y/a.pl1\n");
    EXPECT_EQ(second.err, "tessival: out/" + temporaries[0] + kTemporaryInUse);
    EXPECT_EQ(test::TemporariesIn(dir / "out"), temporaries);

    pause.Release();
    const int status = first.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << first.Err();
    EXPECT_EQ(first.Out(), kMark + "x/a.pl1\n");
    EXPECT_EQ(first.Err(), "");
    std::map<std::string, std::string> expected = reference.tree;
    expected["y"] = "/";
    expected["y/a.pl1"] = pl1;
    EXPECT_EQ(Tree(dir.Path()), expected);
  }
#endif
}

#ifndef _WIN32
// The command and its arguments as a user for whom a folder without write
// permission is read-only indeed: the superuser writes into any folder, so
// it runs as nobody then.
constexpr const char* kSetpriv = "/usr/bin/setpriv";
std::vector<std::string> AsAUser(const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (::geteuid() == 0) command = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  command.push_back(TESSIVAL_BINARY);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}
#endif

// The output folder turns read-only while a file's outputs are written:
// putting them in place fails, and so does removing their temporaries,
// which the message names (and, for a cabinet, the pulse record file that
// stays). Once the folder may be written again, the next run removes what
// was left, says so, and gives what a clean run gives.
TEST(CliLeftovers, AFolderTurnedReadOnlyNamesTheTemporaryItCannotRemove) {
  if (test::kOnWindows) GTEST_SKIP() << "needs POSIX folder modes and users, which Windows lacks";
#ifndef _WIN32
  if (::geteuid() == 0 && ::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs setpriv, to run as another user";
  const std::string denied = "Permission denied";
  const std::string leftTemporary = " could not be removed: " + denied;
  const struct {
    const char* label;
    std::map<std::string, std::string> inputs;  // in "in"
    std::vector<std::string> names;             // of them, as the command is given them
    std::vector<std::string> awaited;
    int status;
    std::string out;
    std::string err;      // {OUTPUT}: its temporary; ENDING: how a file error ends the batch
    std::string nextErr;  // of the next run
  } cases[] = {
      {"a pulse record file",
       {{"a.pl1", Example("survey_a.pl1")}},
       {"in/a.pl1"},
       {"a.org"},
       3,
       "",
       "tessival: out/a.org: cannot rename into place: " + denied + "; the temporary out/{a.org}" + leftTemporary +
           " ENDING\n",
       "tessival: out/{a.org}" + kRemovedTemporary},
      {"a DBT file",
       {{"d.dbt", Example("survey_line.dbt")}},
       {"in/d.dbt"},
       {"d_H.org", "d_L.org"},
       3,
       "",
       "tessival: out/d_H.org: cannot rename into place: " + denied + "; the temporary out/{d_H.org}" + leftTemporary +
           "; the temporary out/{d_L.org}" + leftTemporary + " ENDING\n",
       "tessival: out/{d_H.org}" + kRemovedTemporary + "tessival: out/{d_L.org}" + kRemovedTemporary},
      {"a cabinet while extracting",
       {{"c.cab", Cabinet()}},
       {"in/c.cab"},
       {"c.pl1"},
       1,
       "in/c.cab\n",
       "tessival: in/c.cab: not extracted: cannot put out/c.pl1 in place: " + denied + "; the temporary out/{c.pl1}" +
           leftTemporary + "\n",
       "tessival: out/{c.pl1}" + kRemovedTemporary +
           "tessival: in/c.cab: warning: its other files stay in out/: readme.txt\n"},
      {"a cabinet while converting",
       {{"c.cab", Cabinet()}},
       {"in/c.cab"},
       {"c.org"},
       3,
       "",
       "tessival: in/c.cab: warning: its other files stay in out/: readme.txt\n"
       "tessival: out/c.pl1: warning: cannot remove: " +
           denied +
           "; a later run on a cabinet of this name removes it\n"
           "tessival: out/c.org: cannot rename into place: " +
           denied + "; the temporary out/{c.org}" + leftTemporary + " ENDING\n",
       "tessival: out/c.pl1" + kRemovedExtracted +
           "tessival: in/c.cab: warning: its other files stay in out/: readme.txt\ntessival: out/{c.org}" +
           kRemovedTemporary},
      // A cabinet writes into the output folder: the batch runs on one lane,
      // in list order, also with -j.
      {"a cabinet after another file of the batch",
       {{"b.pl1", Example("survey_b.pl1")}, {"c.cab", Cabinet()}},
       {"in/b.pl1", "in/c.cab"},
       {"c.org"},
       3,
       kMark + "in/b.pl1\n",
       "tessival: in/c.cab: warning: its other files stay in out/: readme.txt\n"
       "tessival: out/c.pl1: warning: cannot remove: " +
           denied +
           "; a later run on a cabinet of this name removes it\n"
           "tessival: out/c.org: cannot rename into place: " +
           denied + "; the temporary out/{c.org}" + leftTemporary + " ENDING\n",
       "tessival: out/c.pl1" + kRemovedExtracted +
           "tessival: in/c.cab: warning: its other files stay in out/: readme.txt\ntessival: out/{c.org}" +
           kRemovedTemporary},
  };
  for (const char* jobs : {"-j1", "-j8"}) {
    const std::string ending = std::string(jobs) == "-j1" ? "(the remaining files were not converted)"
                                                          : "(the files not yet started were not converted)";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(jobs) + ", " + c.label);
      std::map<std::string, std::string> files;
      for (const auto& [name, bytes] : c.inputs) files["in/" + name] = bytes;
      std::vector<std::string> args = {jobs, "-d", "out"};
      args.insert(args.end(), c.names.begin(), c.names.end());
      const Reference reference = CleanRun({"in", "out"}, files, args);
      test::TempDir dir;
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
      MakeFiles(dir, {"in", "out"}, files);
      ASSERT_EQ(::chmod((dir / "out").c_str(), 0777), 0);

      const std::vector<std::string> command = AsAUser(args);
      test::TemporaryPause pause(c.awaited);
      test::StartedProgram run(command[0], {command.begin() + 1, command.end()}, dir.Path());
      ASSERT_TRUE(test::WaitForTemporaries(run, pause, dir / "out"));
      const std::vector<std::string> temporaries = test::TemporariesIn(dir / "out");
      ASSERT_EQ(::chmod((dir / "out").c_str(), 0555), 0);
      pause.Release();
      const int status = run.Wait();
      ASSERT_EQ(::chmod((dir / "out").c_str(), 0777), 0);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.status);
      EXPECT_EQ(run.Out(), c.out);
      std::string err = WithTemporaries(c.err, temporaries);
      if (const size_t at = err.find("ENDING"); at != std::string::npos) err.replace(at, 6, ending);
      EXPECT_EQ(run.Err(), err);
      EXPECT_EQ(test::TemporariesIn(dir / "out"), temporaries);
      for (const auto& [name, bytes] : files) EXPECT_TRUE(test::ReadFile(dir / name) == bytes) << name;

      const test::CommandResult next = test::RunProgram(command[0], {command.begin() + 1, command.end()}, dir.Path());
      EXPECT_EQ(next.status, 0);
      EXPECT_EQ(next.out, reference.result.out);
      EXPECT_EQ(next.err, WithTemporaries(c.nextErr, temporaries));
      EXPECT_EQ(Tree(dir.Path()), reference.tree);
    }
  }
#endif
}

}  // namespace
