#include "batch/input_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/dialog_texts.h"
#include "batch/batch_lanes.h"
#include "batch/input_list.h"
#include "tests/test_support.h"

namespace {

// The kind a name is of, by the kind's name; "" for none.
std::string KindNameOf(const std::string& path) {
  const InputKind* kind = KindOf(path);
  return kind != nullptr ? std::string(KindName(*kind)) : "";
}

TEST(InputKinds, KindOfTellsByTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* kind;
  } cases[] = {
      {"a.pl1", "pl1"},  {"D:\\w\\A.PL1", "pl1"}, {"a.Cab", "cab"},   {"x/b.dBt", "dbt"},
      {".pl1", "pl1"},   {"a.pl1.cab", "cab"},    {"a.cab.pl1", "pl1"}, {"a.txt", ""},
      {"apl1", ""},      {"pl1", ""},             {"a.pl1x", ""},     {"a.pl1 ", ""},
      {"a.org", ""},     {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KindNameOf(c.path), c.kind) << "'" << c.path << "'";
}

// The marks a kind gives are texts of the list's (core/entry_outcome.h), and
// every kind can convert.
TEST(InputKinds, EachKindConvertsAndMarksWithMarksOfItsOwn) {
  for (const InputKind& kind : InputKinds()) {
    SCOPED_TRACE(std::string(kind.extension));
    EXPECT_NE(std::find(kind.marks.begin(), kind.marks.end(), EntryOutcome::kConverted), kind.marks.end());
    for (EntryOutcome outcome : kind.marks) EXPECT_NE(MarkOf(outcome), nullptr);
    EXPECT_NE(kind.convert, nullptr);
    EXPECT_NE(kind.orgFiles, nullptr);
    EXPECT_FALSE(kind.help.empty());
  }
  EXPECT_EQ(NotAWaveformFileText(), "not a waveform file (.pl1, .cab or .dbt)");
}

// The dialog's filter is its own text ("*.cab;*.pl1;*.dbt", in the order the
// user has always seen), and offers exactly the kinds of the table.
TEST(InputKinds, TheDialogsFileFilterOffersEveryKind) {
  const std::string pattern = dialog_texts::kFilterPattern;
  std::set<std::string> offered;
  for (size_t at = 0; at <= pattern.size();) {
    const size_t end = std::min(pattern.find(';', at), pattern.size());
    offered.insert(pattern.substr(at, end - at));
    at = end + 1;
  }
  std::set<std::string> kinds;
  for (const InputKind& kind : InputKinds()) kinds.insert("*" + std::string(kind.extension));
  EXPECT_EQ(offered, kinds);
  EXPECT_NE(std::string(dialog_texts::kFilterName).find("(" + pattern + ")"), std::string::npos);
}

// The scripts beside the command are bash, and run where it is.
constexpr const char* kNoBash = "runs the scripts beside the command, which are bash scripts for Linux";

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper;
}

std::vector<std::string> Lines(const std::string& text, char end = '\n') {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t stop = std::min(text.find(end, at), text.size());
    lines.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return lines;
}

// A file completed after `tessival` is one of a kind of the table, in any
// case, or a folder on the way to one.
TEST(InputKinds, TheBashCompletionOffersEveryKindInAnyCase) {
  if (test::kOnWindows) GTEST_SKIP() << kNoBash;
  test::TempDir dir;
  test::MakeFolder(dir / "sub");
  std::vector<std::string> expected{"sub"};
  for (const InputKind& kind : InputKinds()) {
    for (const std::string& name : {"low" + std::string(kind.extension), "UP" + Upper(kind.extension)}) {
      test::WriteFile(dir / name, "");
      expected.push_back(name);
    }
  }
  for (const char* other : {"notes.txt", "a.org", "pl1", "a.pl1x"}) test::WriteFile(dir / other, "");
  const test::CommandResult r = test::RunProgram(
      "/bin/bash",
      {"-c", ". \"$1\"; COMP_WORDS=(tessival ''); COMP_CWORD=1; COMPREPLY=(); _tessival; printf '%s\\n' \"${COMPREPLY[@]}\"",
       "_", TESSIVAL_SOURCE_DIR "/package/tessival.bash-completion"},
      dir.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> offered = Lines(r.out);
  std::sort(offered.begin(), offered.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(offered, expected);
}

// tools/split_batch.sh keeps in one task what one run puts on one lane, so
// that its tasks together do what that run does: for each kind, entries of
// it in a folder, a folder below it and another, with entries of the kinds
// that meet none by their kind beside the first, cut into as many tasks as
// there are entries. Entries on one lane share a task, and entries of
// different lanes, dealt out to tasks still empty, do not; a name of no
// kind goes to the first task.
TEST(InputKinds, TheSplitToolKeepsTogetherWhatTheLanesJoin) {
  if (test::kOnWindows) GTEST_SKIP() << kNoBash;
  test::TempDir dir;
  const std::string root = test::Utf8Path(std::filesystem::canonical(test::FsPath(dir.Path())));
  InputList entries;
  for (const InputKind& kind : InputKinds()) {
    const std::string base = root + "/" + std::string(KindName(kind));
    for (const char* folder : {"", "/a", "/a/sub", "/b"}) test::MakeFolder(base + folder);
    entries.push_back(base + "/a/one" + std::string(kind.extension));
    entries.push_back(base + "/a/sub/two" + std::string(kind.extension));
    entries.push_back(base + "/b/THREE" + Upper(kind.extension));
    for (const InputKind& other : InputKinds()) {
      if (&other != &kind && other.lanes == LaneRule::kNone) {
        entries.push_back(base + "/a/beside-" + std::string(KindName(other)) + std::string(other.extension));
      }
    }
  }
  const std::string notAWaveform = root + "/notes.txt";
  std::string list;
  for (const std::string& entry : entries) list += entry + '\0';
  test::WriteFile(dir / "names", list + notAWaveform + '\0');
  const size_t given = entries.size();
  SortAndRemoveDuplicates(entries);
  ASSERT_EQ(entries.size(), given) << "the batch would drop some of its entries";
  // The tasks are processes apart: a chain's files, which hand their
  // samples on, stay in one as well as a lane's.
  std::vector<size_t> lanes = BatchLanes(entries, ConversionOptions{});
  const std::vector<size_t> chains = CarryChains(entries, ConversionOptions{});
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      const size_t together = std::min(lanes[i], lanes[chains[i]]);
      for (size_t j = 0; j < entries.size(); ++j) {
        if ((lanes[j] == lanes[i] || lanes[j] == lanes[chains[i]]) && lanes[j] != together) {
          lanes[j] = together;
          joined = true;
        }
      }
    }
  }

  const test::CommandResult r =
      test::RunProgram("/bin/bash",
                       {TESSIVAL_SOURCE_DIR "/tools/split_batch.sh", std::to_string(entries.size()), dir / "tasks",
                        dir / "names"},
                       dir.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, size_t> taskOf;
  const std::vector<std::string> tasks = Lines(r.out);
  for (size_t t = 0; t < tasks.size(); ++t) {
    for (const std::string& name : Lines(test::ReadFile(tasks[t]), '\0')) taskOf[name] = t;
  }
  ASSERT_EQ(taskOf.size(), entries.size() + 1);
  EXPECT_EQ(taskOf[notAWaveform], 0u);
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
      EXPECT_EQ(taskOf[entries[i]] == taskOf[entries[j]], lanes[i] == lanes[j]) << entries[i] << " and " << entries[j];
    }
  }
}

}  // namespace
