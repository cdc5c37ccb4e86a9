// End-to-end: the command as typed in a console. On Windows, cmd and
// PowerShell leave wildcards to the program and write name lists in their
// own encodings; the same lines typed into sh on POSIX, where the shell
// expands and a list holds the names' bytes, give the same batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

const std::string kMark = "成功转换：";
const std::string kJoin = test::kJoin;
std::string Org() { return test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2; }

// Every file and folder below `root` by its path ('/' between its parts):
// a file's bytes, a folder as "/".
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(test::FsPath(root))) {
    std::string name = test::Utf8Path(std::filesystem::relative(item.path(), test::FsPath(root)));
    if (test::kOnWindows) std::replace(name.begin(), name.end(), '\\', '/');
    tree[name] = item.is_directory() ? "/" : test::ReadFile(root + "/" + name);
  }
  return tree;
}

// The tree after a run that wrote `orgs` (paths as in Tree) into `before`.
std::map<std::string, std::string> With(std::map<std::string, std::string> before,
                                        const std::vector<std::string>& orgs) {
  for (const std::string& org : orgs) before[org] = Org();
  return before;
}

std::string Converted(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += kMark + row + "\n";
  return out;
}

// Wildcards in the file operands match in their last part, in the order
// the batch sorts; quoted ones, those in an option's value and a pattern
// that matches nothing are left as typed (the last then missing).
TEST(CliConsole, WildcardsOfFileOperandsAreExpanded) {
  const std::string missingPl1 = "tessival: *.pl1: " + test::SystemText(test::Cause::kNoSuchFile) + "\n";
  const std::string missingDbt =
      "tessival: *.dbt: not converted: cannot read: " + test::SystemText(test::Cause::kNoSuchFile) + "\n";
  struct Case {
    const char* label;
    std::string typed;  // after the command's name; on POSIX '\' is '/'
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> orgs;
    bool windowsOnly = false;  // sh expands what the command leaves
  } cases[] = {
      {"any_run", "*.pl1", 0, Converted({"a.pl1", "b.pl1"}), "", {"a.org", "b.org"}},
      {"one_character", "?.pl1", 0, Converted({"a.pl1", "b.pl1"}), "", {"a.org", "b.org"}},
      {"beside_a_name", "b.pl1 a*", 0, Converted({"a.pl1", "b.pl1"}), "", {"a.org", "b.org"}},
      {"in_a_folder", "data\\*.pl1", 0, Converted({"data" + kJoin + "d.pl1"}), "", {"data/d.org"}},
      {"after_a_quoted_folder", "\"my data\"\\*.pl1", 0, Converted({"my data" + kJoin + "e.pl1"}), "",
       {"my data/e.org"}},
      {"chinese_names", "数据\\*一.pl1", 0, Converted({"数据" + kJoin + "路 一.pl1"}), "", {"数据/路 一.org"}},
      {"quoted_left_as_typed", "\"*.pl1\"", 1, "*.pl1\n", missingPl1, {}},
      {"matching_nothing", "*.dbt a.pl1", 1, "转换失败_getFileAtrribute：*.dbt\n" + kMark + "a.pl1\n", missingDbt,
       {"a.org"}},
      // Windows compares names in any case, POSIX byte for byte.
      test::kOnWindows ? Case{"letters_in_any_case", "*.PL1", 0, Converted({"a.pl1", "b.pl1"}), "", {"a.org", "b.org"}}
                       : Case{"letters_in_any_case", "*.PL1", 1, "*.PL1\n",
                              "tessival: *.PL1: " + test::SystemText(test::Cause::kNoSuchFile) + "\n", {}},
      {"in_an_option_value", "-d o* a.pl1", 2, "",
       "tessival: o*: cannot make the output folder: " + test::SystemText(test::Cause::kWildcardName) + "\n", {},
       true},
      {"after_the_end_of_options", "-- ?.pl1", 0, Converted({"a.pl1", "b.pl1"}), "", {"a.org", "b.org"}},
  };
  for (const Case& c : cases) {
    if (c.windowsOnly && !test::kOnWindows) continue;
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    for (const char* folder : {"data", "my data", "数据", "out"}) test::MakeFolder(dir / folder);
    for (const char* pl1 : {"a.pl1", "b.pl1", "data/d.pl1", "my data/e.pl1", "数据/路 一.pl1"}) {
      test::WriteFile(dir / pl1, test::Pl1TwoSentenceFile());
    }
    const std::map<std::string, std::string> before = Tree(dir.Path());
    std::string typed = c.typed;
    if (!test::kOnWindows) std::replace(typed.begin(), typed.end(), '\\', '/');
    const test::CommandResult r = test::RunTessivalAsTyped(typed, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Tree(dir.Path()), With(before, c.orgs));
  }
}

// Paths the command joins to a folder take the system's separator: rows,
// messages and the report of a batch with an output folder.
TEST(CliConsole, JoinedPathsTakeTheSystemsSeparator) {
  test::TempDir dir;
  for (const char* folder : {"x", "y", "out"}) test::MakeFolder(dir / folder);
  for (const char* pl1 : {"x/a.pl1", "x/b.pl1", "y/b.pl1"}) test::WriteFile(dir / pl1, test::Pl1TwoSentenceFile());
  test::CabContents cabinet;
  cabinet.files = {{"c.pl1", test::Pl1TwoSentenceFile()}};
  test::WriteFile(dir / "x/c.cab", test::BuildStoredCabinet(cabinet));
  const std::map<std::string, std::string> before = Tree(dir.Path());
  const test::CommandResult r = test::RunTessival(
      {"-d", "out", "--report=out/r.json", "x/a.pl1", "x/b.pl1", "x/c.cab", "y/b.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kMark + "x/a.pl1\nx/b.pl1\n" + kMark + "out" + kJoin + "c.pl1\ny/b.pl1\n");
  const std::string meet = " would write the same ORG file out" + kJoin + "b.org; neither is converted\n";
  EXPECT_EQ(r.err, "tessival: x/b.pl1: not converted: y/b.pl1" + meet + "tessival: y/b.pl1: not converted: x/b.pl1" +
                       meet);
  const nlohmann::json report = nlohmann::json::parse(test::ReadFile(dir / "out/r.json"));
  std::vector<std::string> rows;
  std::vector<std::string> outputs;
  for (const auto& entry : report["entries"]) {
    rows.push_back(entry["row"].is_null() ? "null" : entry["row"].get<std::string>());
    for (const auto& output : entry["outputs"]) outputs.push_back(output["path"]);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{kMark + "x/a.pl1", "x/b.pl1", kMark + "out" + kJoin + "c.pl1", "y/b.pl1"}));
  EXPECT_EQ(outputs, (std::vector<std::string>{"out" + kJoin + "a.org", "out" + kJoin + "c.org"}));
  std::map<std::string, std::string> after = Tree(dir.Path());
  after.erase("out/r.json");
  EXPECT_EQ(after, With(before, {"out/a.org", "out/c.org"}));
}

// Lists as Windows writes them: PowerShell 5's `>` in UTF-16 with its mark,
// `dir /b >` in the console's code page (936 in the Chinese set-up the
// tests run in). A line that cannot be read stops the command before
// anything is read, naming it. On POSIX a list holds the names' bytes.
TEST(CliConsole, NameListsAreReadAsWindowsWritesThem) {
  const auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  // 数据\路 一.pl1 in code page 936.
  const std::string gbk = "\xCA\xFD\xBE\xDD\\\xC2\xB7 \xD2\xBB.pl1";
  const std::string both = Converted({"a.pl1", "数据\\路 一.pl1"});
  const std::vector<std::string> bothOrgs = {"a.org", "数据/路 一.org"};
  struct Case {
    const char* label;
    std::string list;
    bool fromStdin;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> orgs;
  };
  std::vector<Case> cases;
  if (test::kOnWindows) {
    cases = {
        {"powershell_utf16", utf16(u"a.pl1\r\n数据\\路 一.pl1\r\n"), false, 0, both, "", bothOrgs},
        {"powershell_utf16_piped", utf16(u"a.pl1\r\n数据\\路 一.pl1\r\n"), true, 0, both, "", bothOrgs},
        {"console_code_page", "a.pl1\r\n" + gbk + "\r\n", false, 0, both, "", bothOrgs},
        {"utf8_before_the_code_page", "a.pl1\r\n数据\\路 一.pl1\r\n", false, 0, both, "", bothOrgs},
        {"line_not_of_the_code_page", "a.pl1\r\n\r\n" + gbk + "\x81\r\n", false, 2, "",
         "tessival: list.txt: line 3: neither UTF-8 nor text of code page 936\n", {}},
        {"utf16_lone_surrogate", utf16(u"a.pl1\r\n\xD800.pl1\r\n"), true, 2, "",
         "tessival: standard input: line 2: not UTF-16, though the list begins with its mark (a lone "
         "surrogate)\n",
         {}},
    };
  } else {
    // Bytes that would be text of code page 936 are the names of files.
    cases = {
        {"bytes_as_they_stand", "a.pl1\n" + gbk + "\n", false, 0, Converted({"a.pl1", gbk}), "",
         {"a.org", "\xCA\xFD\xBE\xDD\\\xC2\xB7 \xD2\xBB.org"}},
    };
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    test::MakeFolder(dir / "数据");
    test::WriteFile(dir / "a.pl1", test::Pl1TwoSentenceFile());
    test::WriteFile(dir / (test::kOnWindows ? "数据/路 一.pl1" : gbk), test::Pl1TwoSentenceFile());
    test::WriteFile(dir / "list.txt", c.list);
    const std::map<std::string, std::string> before = Tree(dir.Path());
    const test::CommandResult r =
        c.fromStdin ? test::RunProgramWithInput(TESSIVAL_BINARY, {"--files-from=-"}, dir.Path(), dir / "list.txt")
                    : test::RunTessival({"--files-from=list.txt"}, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Tree(dir.Path()), With(before, c.orgs));
  }
}

}  // namespace
