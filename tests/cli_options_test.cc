// End-to-end: the tessival command's options (-d, --report, -q, -v,
// --files-from, -0) and the way options are read, through the built command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

using Json = nlohmann::json;
using namespace std::string_literals;
using test::Pl1Sample;
using test::Pl1Sentence;
using test::RunTessival;

const std::string kMark = "成功转换：";
const std::string kJoin = test::kJoin;
// Ends the diagnostics about an option that was misread. A folder or report name that was read
// well but cannot be used also gives status 2, yet its message goes without this line.
const std::string kTry = std::string("Try '") + test::kCommandName + " --help' for more information.\n";
// The bytes of the ORG file that TwoSentences() converts to. The two belong together: wherever an
// input below is TwoSentences(), its output is held against this.
std::string Org() { return test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2; }

// Reasons or warnings as the report writes them: [{"code": ..., "text": ...}].
Json Coded(const std::vector<std::pair<std::string, std::string>>& reasons) {
  Json array = Json::array();
  for (const auto& [code, text] : reasons) array.push_back({{"code", code}, {"text", text}});
  return array;
}

std::string TwoSentences() { return test::Pl1TwoSentenceFile(); }

std::string Cabinet(const std::vector<test::CabEntry>& files) {
  test::CabContents contents;
  contents.files = files;
  return test::BuildStoredCabinet(contents);
}

// Read from the source tree and not from the test's own folder, so that tree must still be in
// place when the test runs.
std::string Example(const std::string& name) {
  return test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/" + name);
}

// Every name in the folder `path` and its bytes.
std::map<std::string, std::string> Contents(const std::string& path) {
  // Keyed by bare name, so the maps of two different folders compare equal when they hold the same
  // files. Each name is read as a file, which makes this fit for flat folders without links; the
  // test that plants links builds its map itself.
  std::map<std::string, std::string> contents;
  for (const std::string& name : test::NamesIn(path)) contents[name] = test::ReadFile(path + "/" + name);
  return contents;
}

// Runs the command with standard input read from the file `input`.
test::CommandResult RunWithInput(const std::string& input, const std::vector<std::string>& args,
                                 const std::string& cwd) {
  return test::RunProgramWithInput(TESSIVAL_BINARY, args, cwd, input);
}

TEST(CliOptions, ReadAsGnuToolsReadThem) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    const char* orgAt;  // where a.org was written: "a.org", "out/a.org", or "" for nowhere
  } cases[] = {
      {{"-qf", "a.pl1"}, 0, "", "", "a.org"},
      {{"-dout", "a.pl1"}, 0, kMark + "a.pl1\n", "", "out/a.org"},
      {{"-d", "out", "a.pl1"}, 0, kMark + "a.pl1\n", "", "out/a.org"},
      {{"--output-dir=out/", "a.pl1"}, 0, kMark + "a.pl1\n", "", "out/a.org"},
      {{"--output-dir", "out", "a.pl1"}, 0, kMark + "a.pl1\n", "", "out/a.org"},
      {{"a.pl1", "--out=out"}, 0, kMark + "a.pl1\n", "", "out/a.org"},
      {{"-qdout", "a.pl1"}, 0, "", "", "out/a.org"},
      {{"-fdout", "a.pl1", "-q"}, 0, "", "", "out/a.org"},
      {{"--", "-d"},
       1,
       "",
       "tessival: -d: skipped: not a waveform file (.pl1, .cab or .dbt)\n"
       "tessival: nothing to convert: no name given is a waveform file (.pl1, .cab or .dbt)\n",
       ""},
      {{"--f", "a.pl1"}, 2, "", "tessival: option '--f' is ambiguous; possibilities: '--force' '--files-from'\n" + kTry,
       ""},
      {{"a.pl1", "-d"}, 2, "", "tessival: option requires an argument -- 'd'\n" + kTry, ""},
      {{"a.pl1", "--output-dir"}, 2, "", "tessival: option '--output-dir' requires an argument\n" + kTry, ""},
      {{"--report"}, 2, "", "tessival: option '--report' requires an argument\n" + kTry, ""},
      {{"--force=yes", "a.pl1"}, 2, "", "tessival: option '--force' doesn't allow an argument\n" + kTry, ""},
      {{"-qx", "a.pl1"}, 2, "", "tessival: invalid option -- 'x'\n" + kTry, ""},
      {{"-d", "a.pl1/below", "a.pl1"}, 2, "",
       "tessival: a.pl1/below: cannot use as the output folder: a.pl1: " + test::SystemText(test::Cause::kNotAFolder) +
           "\n",
       ""},
      {{"-d", "a.pl1", "a.pl1"}, 2, "", "tessival: a.pl1: cannot use as the output folder: " + test::SystemText(test::Cause::kNotAFolder) + "\n", ""},
      {{"-d", "", "a.pl1"}, 2, "", "tessival: '': cannot use as the output folder: " + test::SystemText(test::Cause::kEmptyName) + "\n", ""},
      {{"--report=a.org", "a.pl1"}, 2, "", "tessival: a.org: cannot use as the report: it is an ORG file's name\n",
       ""},
      {{"--files-from=", "a.pl1"}, 2, "",
       "tessival: option '--files-from' needs a file name ('-': standard input)\n" + kTry, ""},
      {{"--report=", "a.pl1"}, 2, "", "tessival: option '--report' needs a file name ('-': standard output)\n" + kTry,
       ""},
      {{"a.pl1", "--report", ""}, 2, "", "tessival: option '--report' needs a file name ('-': standard output)\n" + kTry,
       ""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& arg : c.args) label += arg + " ";
    SCOPED_TRACE(label);
    test::TempDir dir;
    test::MakeFolder(dir / "out");
    test::WriteFile(dir / "a.pl1", TwoSentences());
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::ReadFile(dir / "a.pl1"), TwoSentences());
    for (const char* at : {"a.org", "out/a.org"}) {
      if (std::string(at) == c.orgAt) {
        EXPECT_EQ(test::ReadFile(dir / at), Org()) << at;
      } else {
        EXPECT_FALSE(test::FileExists(dir / at)) << at;
      }
    }
  }
}

// The texts are searched for as they stand, short and long spelling joined by a comma, so a new
// layout of the help needs this list changed with it.
TEST(CliOptions, HelpNamesEveryOption) {
  test::TempDir dir;
  const test::CommandResult help = RunTessival({"-h"}, dir.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(RunTessival({"--help"}, dir.Path()).out, help.out);
  for (const char* option : {"-d, --output-dir=DIR", "-f, --force", "--files-from=FILE", "-0, --null",
                             "--report=FILE", "-q, --quiet", "-v, --verbose", "-h, --help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// The inputs' folder may not be written, and is not: the ORG files, a
// cabinet's extracted files and the DBT outputs all go into the output
// folder, with the bytes a run beside the inputs writes.
TEST(CliOutputDir, ConvertsAReadOnlyFolderIntoTheOutputFolder) {
  if (test::kOnWindows) GTEST_SKIP() << "needs POSIX folder modes and users, which Windows lacks";
#ifndef _WIN32
  // Its mode is widened next because the command may run as another user, who must be able to pass
  // through this folder to reach the inputs and the output folder.
  test::TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  // Written twice, into in/ and into beside/. The copy in beside/ is converted in place and
  // supplies the expected bytes; the copy in in/ is the one converted through -d.
  const std::map<std::string, std::string> inputs = {
      {"a.pl1", TwoSentences()},
      {"c.cab", Cabinet({{"c.pl1", TwoSentences()}, {"readme.txt", "about\r\n"}})},
      {"d.dbt", Example("survey_line.dbt")},
  };
  test::MakeFolder(dir / "in");
  test::MakeFolder(dir / "beside");
  test::MakeFolder(dir / "out");
  // Open to all, since the user the command may be run as does not own this folder.
  ASSERT_EQ(::chmod((dir / "out").c_str(), 0777), 0);
  for (const auto& [name, bytes] : inputs) {
    test::WriteFile(dir / ("in/" + name), bytes);
    test::WriteFile(dir / ("beside/" + name), bytes);
  }
  ASSERT_EQ(RunTessival({"beside/a.pl1", "beside/c.cab", "beside/d.dbt"}, dir.Path()).status, 0);
  // What the run beside the inputs added: everything in the folder less the inputs themselves. The
  // expected bytes thus come from the command, and what is tested is that -d changes where files
  // go and not what is in them.
  std::map<std::string, std::string> expected = Contents(dir / "beside");
  for (const auto& [name, bytes] : inputs) expected.erase(name);

  // Comes after the inputs are written, which the mode would otherwise forbid to an ordinary user.
  // From here until the mode is restored there is no ASSERT: a failing one would return from the
  // test and leave the folder read-only.
  ASSERT_EQ(::chmod((dir / "in").c_str(), 0555), 0);
  // The superuser writes into any folder: the command runs as nobody then,
  // for whom the folder is read-only indeed.
  std::vector<std::string> args = {"-d", "out", "in/d.dbt", "in/c.cab", "in/a.pl1"};
  test::CommandResult r;
  if (::geteuid() == 0) {
    // Put in front because setpriv reads its own options up to the first operand, the program to
    // run; all that follows, here from -d on, goes to that program.
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", TESSIVAL_BINARY});
    r = test::RunProgram("/usr/bin/setpriv", args, dir.Path());
  } else {
    r = RunTessival(args, dir.Path());
  }
  ::chmod((dir / "in").c_str(), 0755);
  EXPECT_EQ(r.status, 0);
  // Rows come sorted by input name although the arguments were given in the reverse order. The
  // cabinet's row names the waveform where it was extracted, in out/, while the other rows name
  // their inputs in in/.
  EXPECT_EQ(r.out, kMark + "in/a.pl1\n" + kMark + "out/c.pl1\n" + kMark + "in/d.dbt\n");
  EXPECT_EQ(r.err, "tessival: in/c.cab: warning: its other files stay in out/: readme.txt\n");
  EXPECT_EQ(Contents(dir / "in"), inputs);
  EXPECT_EQ(Contents(dir / "out"), expected);
  // The comparison before this would also hold if both runs lacked the same file, so the names are
  // spelled out too. The extracted c.pl1 is not among them: it is gone once converted, while
  // readme.txt stays.
  EXPECT_EQ(test::NamesIn(dir / "out"),
            (std::vector<std::string>{"a.org", "c.org", "d_H.org", "d_L.org", "readme.txt"}));
#endif
}

// Inputs whose ORG files would meet in the output folder are all refused
// before anything is written (a cabinet is not even extracted), each named
// with the other, and the rest of the batch goes on.
TEST(CliOutputDir, InputsWhoseOrgFilesWouldMeetAreRefused) {
  test::TempDir dir;
  for (const char* folder : {"x", "y", "z", "out"}) test::MakeFolder(dir / folder);
  const std::map<std::string, std::string> inputs = {
      {"x/a.pl1", TwoSentences()},
      {"y/a.pl1", TwoSentences()},
      {"x/c.cab", Cabinet({{"c.pl1", TwoSentences()}})},
      {"y/c.pl1", TwoSentences()},
      {"x/e.dbt", Example("survey_line.dbt")},
      {"y/e_H.pl1", TwoSentences()},
      {"z/b.pl1", TwoSentences()},
  };
  std::vector<std::string> args = {"-d", "out"};
  for (const auto& [name, bytes] : inputs) {
    test::WriteFile(dir / name, bytes);
    args.push_back(name);
  }
  const test::CommandResult r = RunTessival(args, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "x/a.pl1\nx/c.cab\nx/e.dbt\ny/a.pl1\ny/c.pl1\ny/e_H.pl1\n" + kMark + "z/b.pl1\n");
  const std::string neither = "; neither is converted\n";
  EXPECT_EQ(r.err, "tessival: x/a.pl1: not converted: y/a.pl1 would write the same ORG file out" + kJoin + "a.org" + neither +
                       "tessival: x/c.cab: not converted: y/c.pl1 would write the same ORG file out" + kJoin + "c.org" + neither +
                       "tessival: x/e.dbt: not converted: y/e_H.pl1 would write the same ORG file out" + kJoin + "e_H.org" +
                       neither +
                       "tessival: y/a.pl1: not converted: x/a.pl1 would write the same ORG file out" + kJoin + "a.org" + neither +
                       "tessival: y/c.pl1: not converted: x/c.cab would write the same ORG file out" + kJoin + "c.org" + neither +
                       "tessival: y/e_H.pl1: not converted: x/e.dbt would write the same ORG file out" + kJoin + "e_H.org" +
                       neither);
  EXPECT_EQ(Contents(dir / "out"), (std::map<std::string, std::string>{{"b.org", Org()}}));
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(test::ReadFile(dir / name), bytes) << name;
}

// What stands in the output folder is treated as beside the inputs: a link
// is refused unless -f, a read-only ORG file is refused, a cabinet's file of
// other bytes stops its extraction.
TEST(CliOutputDir, WhatStandsInTheOutputFolderIsKept) {
  const std::string other = "an earlier file\r\n";
  struct Case {
    const char* label;
    const char* input;
    std::string inputBytes;
    std::vector<std::string> flags;
    void (*setup)(const test::TempDir&, const std::string&);
    int status;
    std::string out;
    std::string err;
    std::map<std::string, std::string> after;  // the output folder's names and bytes
  } cases[] = {
      {"link_refused", "in/a.pl1", TwoSentences(), {},
       [](const test::TempDir& d, const std::string&) { test::MakeSymlinkForCase("elsewhere", d / "out/a.org"); },
       1, "in/a.pl1\n",
       "tessival: in/a.pl1: not converted: the ORG file out/a.org is a symbolic link; it was left untouched (-f "
       "replaces the link itself, never what it leads to)\n",
       {{"a.org", ""}}},
      {"link_replaced_with_force", "in/a.pl1", TwoSentences(), {"-f"},
       [](const test::TempDir& d, const std::string&) { test::MakeSymlinkForCase("elsewhere", d / "out/a.org"); },
       0, kMark + "in/a.pl1\n", "", {{"a.org", Org()}}},
      {"read_only_refused", "in/a.pl1", TwoSentences(), {"-f"},
       [](const test::TempDir& d, const std::string& o) {
         test::WriteFile(d / "out/a.org", o);
         test::MakeReadOnly(d / "out/a.org");
       },
       1, "in/a.pl1\n", "tessival: in/a.pl1: not converted: the ORG file out" + kJoin + "a.org is read-only; it was left untouched\n",
       {{"a.org", other}}},
      {"cabinet_file_of_other_bytes_kept", "in/c.cab", Cabinet({{"readme.txt", "new"}, {"c.pl1", TwoSentences()}}), {},
       [](const test::TempDir& d, const std::string& o) { test::WriteFile(d / "out/readme.txt", o); }, 1, "in/c.cab\n",
       "tessival: in/c.cab: not extracted: out" + kJoin + "readme.txt holds other bytes than the stored file of that name; it was "
       "left untouched (move it away, or use -f, which replaces your file with the cabinet's; yours is lost)\n",
       {{"readme.txt", other}}},
  };
  std::string leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    test::MakeFolder(dir / "in");
    test::MakeFolder(dir / "out");
    test::WriteFile(dir / c.input, c.inputBytes);
    try {
      c.setup(dir, other);
    } catch (const test::NoSymlinks&) {
      leftOut += std::string(" ") + c.label;
      continue;
    }
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"-d", "out", c.input});
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::map<std::string, std::string> after;
    for (const std::string& name : test::NamesIn(dir / "out")) {
      const std::string path = dir / ("out/" + name);
      after[name] = test::KindAt(path) == "link" ? "" : test::ReadFile(path);
    }
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(test::ReadFile(dir / c.input), c.inputBytes);
    EXPECT_EQ(test::NamesIn(dir / "in"), (std::vector<std::string>{std::string(c.input).substr(3)}));
  }
  if (!leftOut.empty()) GTEST_SKIP() << test::kNoSymlinks << leftOut;
}

// The report's documented shape, read from the README's table: each field
// with its type, "optional" for those that may be missing.
struct Field {
  std::set<std::string> types;
  bool optional = false;
};

// Finds the table by its exact heading and reads rows until the first line that is not one. For a
// field a.b with the type "string or null, optional" it stores under a.b the types string and
// null, and optional as true. If the heading is reworded the map stays empty, and ExpectShape then
// calls the report's fields undocumented.
std::map<std::string, Field> DocumentedShape() {
  std::istringstream readme(test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/README.md"));
  std::map<std::string, Field> shape;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| field | type | what it holds |") {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| `", 0) != 0) break;
    // A row opens with a bar, a space and a backquote, so the name starts at index 3 and runs to
    // the next backquote.
    const size_t nameEnd = line.find('`', 3);
    const std::string name = line.substr(3, nameEnd - 3);
    const size_t typeAt = line.find("| ", nameEnd) + 2;
    std::string type = line.substr(typeAt, line.find(" |", typeAt) - typeAt);
    Field field;
    // Cut off before the alternatives are split, or the last one would keep the suffix and become
    // a type that TypeOf never returns.
    if (const size_t comma = type.find(", optional"); comma != std::string::npos) {
      field.optional = true;
      type = type.substr(0, comma);
    }
    // Splits at " or ", stepping over its 4 characters. The last alternative, or a type that
    // stands alone, has no separator behind it and runs to the end.
    for (size_t at = 0;;) {
      const size_t orAt = type.find(" or ", at);
      field.types.insert(type.substr(at, orAt == std::string::npos ? std::string::npos : orAt - at));
      if (orAt == std::string::npos) break;
      at = orAt + 4;
    }
    shape[name] = field;
  }
  return shape;
}

std::string TypeOf(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_string()) return "string";
  // Asked before is_number, which is true of integers too and would hide them.
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "number";
  if (value.is_boolean()) return "boolean";
  if (value.is_array()) return "array";
  return "object";
}

// Every field of `value` (at `path`) is documented with its type, and every
// documented field that is not optional is there.
void ExpectShape(const Json& value, const std::string& path, const std::map<std::string, Field>& shape) {
  // Walks the value along with its path: members add ".name", array elements add "[]", so the path
  // of the first entry's input is entries[].input.path, the same for all entries. Each object is
  // checked both ways, its members against the table and the table's rows against its members.
  // Strings, numbers and nulls end the walk.
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      const std::string at = path.empty() ? key : path + "." + key;
      const auto field = shape.find(at);
      if (field == shape.end()) {
        ADD_FAILURE() << "undocumented field " << at;
        // Reported once and not entered, so the fields inside an undocumented object do not each
        // add a failure of their own.
        continue;
      }
      // A whole number is a number too.
      std::string type = TypeOf(member);
      // Works one way only: 3 passes where number is documented, but 1.5 does not pass where
      // integer is.
      if (type == "integer" && field->second.types.count(type) == 0) type = "number";
      EXPECT_EQ(field->second.types.count(type), 1u) << at << " is " << TypeOf(member);
      ExpectShape(member, at, shape);
    }
    for (const auto& [name, field] : shape) {
      const std::string prefix = path.empty() ? "" : path + ".";
      if (name.rfind(prefix, 0) != 0 || field.optional) continue;
      const std::string rest = name.substr(prefix.size());
      // Leaves the direct members of this object. At the path totals the row totals.bytes leaves
      // bytes, which is looked for; at entries[] the row entries[].input.path leaves input.path,
      // which is looked for once the walk reaches input. An optional object that is absent is
      // never walked, so its fields are not missed.
      if (rest.find('.') != std::string::npos || rest.find("[]") != std::string::npos) continue;
      EXPECT_TRUE(value.contains(rest)) << "missing field " << name;
    }
  } else if (value.is_array()) {
    for (const Json& element : value) {
      const auto field = shape.find(path + "[]");
      if (field == shape.end()) {
        // Objects may do without a row for the elements, since their fields have rows of their
        // own. Plain values have nothing else to document them.
        if (!element.is_object()) ADD_FAILURE() << "undocumented elements of " << path;
      } else {
        EXPECT_EQ(field->second.types.count(TypeOf(element)), 1u) << path << "[]";
      }
      ExpectShape(element, path + "[]", shape);
    }
  }
}

// Counts line ends and not lines: bytes behind the last CR LF add nothing, and empty input gives
// 0. The step of 2 passes over the pair just counted.
uint64_t LinesIn(const std::string& bytes) {
  uint64_t lines = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  return lines;
}

// One batch with every outcome, its files limited in size so that the
// large input's ORG file cannot be written (status 3; the next entry is not
// visited): its report has the documented shape and tells each entry as the
// rows and diagnostics do. Its ORG files hold other numbers of lines than
// of samples, and each entry that ran took its time.
TEST(CliReport, TellsEveryEntryInTheDocumentedShape) {
  if (test::kOnWindows) {
    GTEST_SKIP() << "needs a file name that is not UTF-8, which Windows cannot hold, and " << test::kNoFileSizeLimit;
  }
  constexpr uint64_t kLimitKiB = 32;
  const std::string badName = "b\xff.pl1";  // not UTF-8
  test::TempDir dir;
  const std::map<std::string, std::string> inputs = {
      {"a.cab", Cabinet({{"a.pl1", TwoSentences()}})},
      {"a.pl1", test::Pl1ManySentences(3)},  // 3 lines, the last two of 2 samples each
      {badName, TwoSentences()},
      {"c.dbt", ""},
      {"d.pl1", test::Pl1ManySentences(1000)},  // some 80 KB of ORG lines
      {"e.pl1", TwoSentences()},
      {"notes.txt", "notes"},
  };
  for (const auto& [name, bytes] : inputs) test::WriteFile(dir / name, bytes);
  const test::CommandResult r = test::RunTessivalWithFileSizeLimit(
      kLimitKiB, {"-j1", "--report=report.json", "notes.txt", "e.pl1", "d.pl1", "c.dbt", badName, "a.pl1", "a.cab"},
      dir.Path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, kMark + "a.pl1\n" + kMark + badName + "\n转换失败_getFileAtrribute：c.dbt\n");
  const std::string notWaveform = "notes.txt: skipped: not a waveform file (.pl1, .cab or .dbt)";
  const std::string dropped = "a.cab: skipped: a.pl1 has the same base name and is converted instead";
  const std::string empty = "c.dbt: not converted: the file is empty";
  const std::string fileError = "d.org: cannot write: File too large (the remaining files were not converted)";
  EXPECT_EQ(r.err, "tessival: " + notWaveform + "\ntessival: " + dropped + "\ntessival: " + empty +
                       "\ntessival: " + fileError + "\n");
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(test::ReadFile(dir / name), bytes) << name;
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.cab", "a.org", "a.pl1", "b\xff.org", badName,
                                                                  "c.dbt", "d.pl1", "e.pl1", "notes.txt",
                                                                  "report.json"}));

  const Json report = Json::parse(test::ReadFile(dir / "report.json"));
  ExpectShape(report, "", DocumentedShape());
  EXPECT_EQ(report["format"], "tessival report");
  EXPECT_EQ(report["version"], 2);
  EXPECT_EQ(report["exit_status"], 3);
  EXPECT_EQ(report["errors"], Json::array());
  struct Expected {
    std::string input;
    Json kind;
    std::string outcome;
    Json row;
    Json keptInstead;
    std::vector<std::pair<std::string, std::string>> reasons;  // code, text
    std::vector<std::string> outputs;
    uint64_t samples;  // of each output
  };
  const Json null;
  const Expected expected[] = {
      {"notes.txt", null, "not_a_waveform_file", null, null, {{"not_a_waveform_file", notWaveform}}, {}, 0},
      {"a.cab", "cab", "dropped", null, "a.pl1", {{"same_base_name", dropped}}, {}, 0},
      {"a.pl1", "pl1", "converted", kMark + "a.pl1", null, {}, {"a.org"}, 4},
      {badName, "pl1", "converted", kMark + badName, null, {}, {"b\xff.org"}, 2},
      {"c.dbt", "dbt", "not_converted", "转换失败_getFileAtrribute：c.dbt", null, {{"empty_file", empty}}, {}, 0},
      {"d.pl1", "pl1", "not_converted", null, null, {{"write_failed", fileError}}, {}, 0},
      {"e.pl1", "pl1", "not_visited", null, null, {}, {}, 0},
  };
  const Json& entries = report["entries"];
  ASSERT_EQ(entries.size(), std::size(expected));
  uint64_t bytes = 0;
  uint64_t lines = 0;
  double seconds = 0;
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Json& entry = entries[i];
    SCOPED_TRACE(e.input);
    // Invalid bytes are mended for the string; the hex keeps them exactly.
    const Json mend = Json::parse(Json(e.input).dump(-1, ' ', false, Json::error_handler_t::replace));
    EXPECT_EQ(entry["input"]["path"], mend);
    if (e.input == badName) {
      EXPECT_EQ(entry["input"]["path"], "b\xEF\xBF\xBD.pl1");
      EXPECT_EQ(entry["input"]["path_hex"], "62ff2e706c31");
      EXPECT_EQ(entry["row_hex"], "e68890e58a9fe8bdace68da2efbc9a62ff2e706c31");
    } else {
      EXPECT_FALSE(entry["input"].contains("path_hex"));
      EXPECT_FALSE(entry.contains("row_hex"));
    }
    EXPECT_EQ(entry["kind"], e.kind);
    EXPECT_EQ(entry["outcome"], e.outcome);
    if (e.row.is_null()) {
      EXPECT_TRUE(entry["row"].is_null());
    } else {
      EXPECT_EQ(entry["row"], Json::parse(e.row.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    const Json keptInstead = e.keptInstead.is_null() ? null : Json{{"path", e.keptInstead}};
    EXPECT_EQ(entry["kept_instead"], keptInstead);
    EXPECT_EQ(entry["reasons"], Coded(e.reasons));
    EXPECT_EQ(entry["warnings"], Json::array());
    EXPECT_TRUE(entry["member"].is_null());
    EXPECT_EQ(entry["extracted"], Json::array());
    ASSERT_EQ(entry["outputs"].size(), e.outputs.size());
    for (size_t k = 0; k < e.outputs.size(); ++k) {
      const Json& output = entry["outputs"][k];
      const std::string written = test::ReadFile(dir / e.outputs[k]);
      if (e.input == badName) {
        EXPECT_EQ(written, Org());
      }
      EXPECT_EQ(output["bytes"], written.size());
      EXPECT_EQ(output["lines"], LinesIn(written));
      // The first line carries a token; each later one the two samples
      // before it.
      EXPECT_EQ(output["samples"], e.samples);
      if (e.outputs[k] == "b\xff.org") {
        EXPECT_EQ(output["path_hex"], "62ff2e6f7267");
      }
      bytes += written.size();
      lines += LinesIn(written);
    }
    EXPECT_EQ(entry["samples"], e.samples * e.outputs.size());
    // An entry that ran took some time; one that did not, none.
    const bool ran = e.outcome == "converted" || e.outcome == "not_converted";
    EXPECT_EQ(entry["seconds"].get<double>() > 0.0, ran) << entry["seconds"];
    EXPECT_GE(entry["seconds"].get<double>(), 0.0);
    seconds += entry["seconds"].get<double>();
  }
  const Json& totals = report["totals"];
  EXPECT_EQ(totals["entries"], 7);
  EXPECT_EQ(totals["converted"], 2);
  EXPECT_EQ(totals["not_converted"], 2);
  EXPECT_EQ(totals["dropped"], 1);
  EXPECT_EQ(totals["not_visited"], 1);
  EXPECT_EQ(totals["not_a_waveform_file"], 1);
  EXPECT_EQ(totals["outputs"], 2);
  EXPECT_EQ(totals["bytes"], bytes);
  EXPECT_EQ(totals["lines"], lines);
  EXPECT_EQ(totals["lines"], 5);
  EXPECT_EQ(totals["samples"], 6);
  EXPECT_NEAR(totals["seconds"].get<double>(), seconds, 1e-9);
}

// --report=-: the report is the standard output, and holds what the rows
// would have said; a DBT file's two outputs and a cabinet's warning are in
// it, and the report file of an earlier run is replaced only when complete.
// The report takes its name once the batch is done, replacing what bears
// it: a name the run reads (a list of files) or writes (a picture) is
// refused before the batch, and a file a cabinet holds is not extracted at
// the report's name, where the report would replace it.
TEST(CliReport, NeverTakesTheNameOfWhatTheRunReadsOrWrites) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> namesAfter;
    bool needsPictures = false;
  } cases[] = {
      {"the list of files", {"--files-from=list", "--report=list"}, 2, "",
       "tessival: list: cannot use as the report: it is the list of files list\n",
       {"a.pl1", "c.cab", "list"}},
      {"the list of files spelled another way", {"--files-from=list", "--report=./list"}, 2, "",
       "tessival: ./list: cannot use as the report: it is the list of files list\n",
       {"a.pl1", "c.cab", "list"}},
      {"a picture of the run", {"--plot", "--report=a.png", "a.pl1"}, 2, "",
       "tessival: a.png: cannot use as the report: it is the picture a.png of a.pl1\n",
       {"a.pl1", "c.cab", "list"}, true},
      {"a file a cabinet holds", {"--report=notes.txt", "c.cab"}, 1, "c.cab\n",
       "tessival: c.cab: not extracted: the stored file notes.txt would take the name of notes.txt, which this "
       "run's report takes at its end; it was not extracted\n",
       {"a.pl1", "c.cab", "list", "notes.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsPictures && test::kOnWindows) continue;
    test::TempDir dir;
    test::WriteFile(dir / "a.pl1", TwoSentences());
    test::WriteFile(dir / "list", "a.pl1\n");
    test::WriteFile(dir / "c.cab", Cabinet({{"notes.txt", "the cabinet's notes"}, {"c.pl1", TwoSentences()}}));
    const std::string cab = test::ReadFile(dir / "c.cab");
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::NamesIn(dir.Path()), c.namesAfter);
    EXPECT_EQ(test::ReadFile(dir / "list"), "a.pl1\n");
    EXPECT_EQ(test::ReadFile(dir / "a.pl1"), TwoSentences());
    EXPECT_TRUE(test::ReadFile(dir / "c.cab") == cab);
    if (test::FileExists(dir / "notes.txt")) {
      EXPECT_EQ(test::ReadFile(dir / "notes.txt").substr(0, 1), "{");
    }
  }
}

TEST(CliReport, ToStandardOutputInsteadOfTheRows) {
  test::TempDir dir;
  test::WriteFile(dir / "c.cab", Cabinet({{"c.pl1", TwoSentences()}, {"readme.txt", "about"}}));
  test::WriteFile(dir / "d.dbt", Example("survey_line.dbt"));
  const test::CommandResult r = RunTessival({"--report=-", "d.dbt", "c.cab"}, dir.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tessival: c.cab: warning: its other files stay in ./: readme.txt\n");
  const Json report = Json::parse(r.out);
  ExpectShape(report, "", DocumentedShape());
  ASSERT_EQ(report["entries"].size(), 2u);
  const Json& cab = report["entries"][0];
  EXPECT_EQ(cab["row"], kMark + "c.pl1");
  EXPECT_EQ(cab["input"]["path"], "c.cab");
  EXPECT_EQ(cab["warnings"], Coded({{"files_stay", "c.cab: warning: its other files stay in ./: readme.txt"}}));
  // The cabinet is the entry's input; the member converted and the file
  // that stays are named apart from the warning's text.
  EXPECT_EQ(cab["member"], Json({{"path", "c.pl1"}}));
  EXPECT_EQ(cab["extracted"], Json::array({{{"path", "readme.txt"}}}));
  const Json& dbt = report["entries"][1];
  ASSERT_EQ(dbt["outputs"].size(), 2u);
  uint64_t samples = 0;
  for (size_t k = 0; k < 2; ++k) {
    const std::string name = k == 0 ? "d_H.org" : "d_L.org";
    const std::string written = test::ReadFile(dir / name);
    EXPECT_EQ(dbt["outputs"][k]["path"], name);
    EXPECT_EQ(dbt["outputs"][k]["bytes"], written.size());
    EXPECT_EQ(dbt["outputs"][k]["lines"], LinesIn(written));
    EXPECT_GT(dbt["outputs"][k]["samples"].get<uint64_t>(), 0u);
    samples += dbt["outputs"][k]["samples"].get<uint64_t>();
  }
  EXPECT_EQ(dbt["samples"], samples);
  EXPECT_EQ(report["interrupted"], false);
  EXPECT_EQ(report["exit_status"], 0);

  // A link at the report's name is refused before anything is converted.
  if (!test::MakeSymlink("elsewhere", dir / "report.json")) {
    GTEST_SKIP() << test::kNoSymlinks << " a link at the report's name";
  }
  const test::CommandResult linked = RunTessival({"--report=report.json", "-d", ".", "c.cab"}, dir.Path());
  EXPECT_EQ(linked.status, 2);
  EXPECT_EQ(linked.out, "");
  EXPECT_EQ(linked.err, "tessival: report.json: cannot write the report: is a symbolic link; it was left untouched "
                        "(-f replaces the link itself, never what it leads to)\n");
}

// The entries come in list order, each dropped one before the entry kept
// instead, also when the two are one name given twice.
TEST(CliReport, DroppedEntryComesBeforeTheOneKept) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> entries;  // input, outcome
  };
  const Case cases[] = {
      {"one_name_twice", {"a.pl1", "a.pl1"}, {{"a.pl1", "dropped"}, {"a.pl1", "converted"}}},
      {"same_base_name", {"a.pl1", "a.cab"}, {{"a.cab", "dropped"}, {"a.pl1", "converted"}}},
      {"among_others", {"b.pl1", "a.pl1", "a.cab", "a.pl1"},
       {{"a.cab", "dropped"}, {"a.pl1", "dropped"}, {"a.pl1", "converted"}, {"b.pl1", "converted"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "a.pl1", TwoSentences());
    test::WriteFile(dir / "b.pl1", TwoSentences());
    test::WriteFile(dir / "a.cab", Cabinet({{"a.pl1", TwoSentences()}}));
    std::vector<std::string> args = {"-q", "--report=-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 0);
    const Json report = Json::parse(r.out);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Json& entry : report["entries"]) entries.emplace_back(entry["input"]["path"], entry["outcome"]);
    EXPECT_EQ(entries, c.entries);
    for (const Json& entry : report["entries"]) {
      if (entry["outcome"] == "dropped") {
        EXPECT_EQ(entry["kept_instead"]["path"], "a.pl1");
      }
    }
    EXPECT_EQ(test::ReadFile(dir / "a.org"), Org());
    EXPECT_EQ(test::ReadFile(dir / "a.pl1"), TwoSentences());
    EXPECT_EQ(test::ReadFile(dir / "a.cab"), Cabinet({{"a.pl1", TwoSentences()}}));
  }
}

// When the L file of a DBT file cannot take its name after the H file took
// its own (a folder put there between the two renames), the batch ends
// with the file error, and the report lists the H file that was replaced
// among the entry's outputs, on one thread as on several.
TEST(CliReport, SecondDbtRenameFailingListsTheReplacedFirst) {
  if (test::kOnWindows) GTEST_SKIP() << "holds the run between the renames through POSIX pipes";
#ifndef _WIN32
  const std::string dbt = Example("survey_line.dbt");
  test::TempDir reference;
  test::WriteFile(reference / "a.dbt", dbt);
  const test::CommandResult whole = RunTessival({"--report=-", "a.dbt"}, reference.Path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const Json h = Json::parse(whole.out)["entries"][0]["outputs"][0];
  ASSERT_EQ(h["path"], "a_H.org");
  const std::string fileError = "a_L.org: cannot rename into place: " + test::SystemText(test::Cause::kIsAFolder) +
                                "; a_H.org was already replaced";
  struct Case {
    const char* jobs;
    std::string notStarted;  // what the diagnostic adds
  };
  const Case cases[] = {{"-j1", " (the remaining files were not converted)"},
                        {"-j8", " (the files not yet started were not converted)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    test::TempDir dir;
    test::WriteFile(dir / "a.dbt", dbt);
    test::WriteFile(dir / "a_H.org", "an earlier H\r\n");
    test::TemporaryPause pause{test::TemporaryPause::BetweenRenames{}};
    test::StartedProgram run(TESSIVAL_BINARY, {c.jobs, "--report=report.json", "a.dbt"}, dir.Path());
    ASSERT_TRUE(pause.Reached()) << run.Err();
    test::MakeFolder(dir / "a_L.org");
    pause.Release();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(run.Out(), "");
    EXPECT_EQ(run.Err(), "tessival: " + fileError + c.notStarted + "\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "a_H.org", "a_L.org", "report.json"}));
    EXPECT_TRUE(test::ReadFile(dir / "a_H.org") == test::ReadFile(reference / "a_H.org"));
    EXPECT_EQ(test::KindAt(dir / "a_L.org"), "folder");
    EXPECT_TRUE(test::ReadFile(dir / "a.dbt") == dbt);
    const Json report = Json::parse(test::ReadFile(dir / "report.json"));
    ExpectShape(report, "", DocumentedShape());
    const Json& entry = report["entries"][0];
    EXPECT_EQ(entry["outcome"], "not_converted");
    EXPECT_EQ(entry["reasons"], Coded({{"write_failed", fileError + c.notStarted}}));
    EXPECT_EQ(entry["outputs"], Json::array({h}));
    EXPECT_EQ(report["totals"]["outputs"], 1);
    EXPECT_EQ(report["totals"]["bytes"], h["bytes"]);
    EXPECT_EQ(report["exit_status"], 3);
  }
#endif
}

// Names handed over in a file or on standard input, with spaces, line ends
// (NUL-separated only) and Chinese characters.
TEST(CliFilesFrom, TakesTheNamesOfAList) {
  // A Windows file name cannot hold a line end: the NUL-separated list goes
  // without that name there.
  const std::string lineBreak = test::kOnWindows ? "" : "line\nbreak.pl1";
  std::vector<std::string> names = {"with space.pl1", "第一 记录.pl1"};
  if (!lineBreak.empty()) names.push_back(lineBreak);
  std::vector<std::string> nulConverted = {"with space.pl1", "第一 记录.pl1"};
  if (!lineBreak.empty()) nulConverted.insert(nulConverted.begin(), lineBreak);
  const std::string nulList = "with space.pl1\0"s + (lineBreak.empty() ? "" : lineBreak + "\0"s) + "第一 记录.pl1\0"s;
  // A list as Notepad writes it: a byte-order mark, lines ended by CR LF.
  // No Windows file name holds a CR, and Windows takes the names it lists;
  // elsewhere a CR may be part of a name, and the bytes are kept.
  const std::string windowsList = "\xEF\xBB\xBFwith space.pl1\r\n第一 记录.pl1\r\n";
  const std::vector<std::string> windowsListConverted =
      test::kOnWindows ? std::vector<std::string>{"with space.pl1", "第一 记录.pl1"} : std::vector<std::string>{};
  const std::string windowsListErr =
      test::kOnWindows ? ""
                       : "tessival: skipped 2 names that are not waveform files (.pl1, .cab or .dbt; -v names "
                         "each): \xEF\xBB\xBFwith space.pl1\\x0D, 第一 记录.pl1\\x0D\n"
                         "tessival: nothing to convert: no name given is a waveform file (.pl1, .cab or .dbt)\n";
  const int windowsListStatus = test::kOnWindows ? 0 : 1;
  struct Case {
    const char* label;
    std::string list;  // written to list.txt
    std::vector<std::string> args;
    bool fromStdin;
    int status;
    std::vector<std::string> converted;  // in row order
    std::string err;
  } cases[] = {
      {"lines_from_a_file", "with space.pl1\n\n第一 记录.pl1\n", {"--files-from=list.txt"}, false, 0,
       {"with space.pl1", "第一 记录.pl1"}, ""},
      {"nul_separated_from_stdin", nulList, {"--files-from", "-", "-0"}, true, 0, nulConverted, ""},
      {"after_the_operands", "第一 记录.pl1", {"with space.pl1", "--files-from=list.txt"}, false, 0,
       {"with space.pl1", "第一 记录.pl1"}, ""},
      {"empty_list_converts_nothing", "", {"--files-from=list.txt"}, false, 0, {}, ""},
      {"windows_lines_from_a_file", windowsList, {"--files-from=list.txt"}, false, windowsListStatus,
       windowsListConverted, windowsListErr},
      {"windows_lines_from_stdin", windowsList, {"--files-from=-"}, true, windowsListStatus, windowsListConverted,
       windowsListErr},
      {"a_line_end_splits_a_name", "line\nbreak.pl1\n", {"--files-from=list.txt"}, false, 1, {},
       "tessival: line: skipped: not a waveform file (.pl1, .cab or .dbt)\n"
       "tessival: break.pl1: " + test::SystemText(test::Cause::kNoSuchFile) + "\n"},
      {"missing_list", "", {"--files-from=missing.txt", "with space.pl1"}, false, 2, {},
       "tessival: missing.txt: cannot read the list of files: " + test::SystemText(test::Cause::kNoSuchFile) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    for (const std::string& name : names) test::WriteFile(dir / name, TwoSentences());
    test::WriteFile(dir / "list.txt", c.list);
    const test::CommandResult r =
        c.fromStdin ? RunWithInput(dir / "list.txt", c.args, dir.Path()) : RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status);
    std::string rows;
    for (const std::string& name : c.converted) rows += kMark + name + "\n";
    if (std::string(c.label) == "a_line_end_splits_a_name") rows = "break.pl1\n";
    EXPECT_EQ(r.out, rows);
    EXPECT_EQ(r.err, c.err);
    for (const std::string& name : names) {
      EXPECT_EQ(test::ReadFile(dir / name), TwoSentences()) << name;
      const std::string org = dir / (name.substr(0, name.size() - 3) + "org");
      const bool wanted = std::find(c.converted.begin(), c.converted.end(), name) != c.converted.end();
      EXPECT_EQ(test::FileExists(org), wanted) << org;
      if (wanted) {
        EXPECT_EQ(test::ReadFile(org), Org()) << org;
      }
    }
  }
}

// No file name holds a NUL byte, and the system would take a name only up to
// it: "a.pl1\0x.pl1" would be read as a pulse record file and written over
// as "a.org"... in the output folder under the name "a.pl1". A list line
// holding one refuses the list, naming the line, before anything is read.
TEST(CliFilesFrom, NameHoldingNulIsRefused) {
  for (const bool fromStdin : {false, true}) {
    SCOPED_TRACE(fromStdin ? "standard input" : "a file");
    test::TempDir dir;
    test::MakeFolder(dir / "out");
    test::WriteFile(dir / "a.pl1", TwoSentences());
    test::WriteFile(dir / "out/a.pl1", "a recording of the user's");
    test::WriteFile(dir / "notes.txt", "notes\n");
    test::WriteFile(dir / "out/notes.txt", "notes\n");
    test::WriteFile(dir / "list", "b.pl1\na.pl1\0x.pl1\nnotes.txt\0y.pl1\n"s);
    const std::vector<std::string> args = {"-d", "out", fromStdin ? "--files-from=-" : "--files-from=list"};
    const test::CommandResult r =
        fromStdin ? RunWithInput(dir / "list", args, dir.Path()) : RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("tessival: ") + (fromStdin ? "standard input" : "list") +
                         ": line 2: a name holds a NUL byte (names ended by NUL need -0)\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.pl1", "list", "notes.txt", "out"}));
    EXPECT_EQ(test::NamesIn(dir / "out"), (std::vector<std::string>{"a.pl1", "notes.txt"}));
    EXPECT_EQ(test::ReadFile(dir / "out/a.pl1"), "a recording of the user's");
    EXPECT_EQ(test::ReadFile(dir / "out/notes.txt"), "notes\n");
    EXPECT_EQ(test::ReadFile(dir / "a.pl1"), TwoSentences());
  }
}

// A list larger than the memory the command may use stops it before
// anything is read or written, as a list that cannot be read does (status
// 2), from a file or from standard input, however its names end. The
// command runs under an address space limit (prlimit), the list a sparse
// file.
TEST(CliFilesFrom, ListLargerThanMemoryStopsTheCommand) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoAddressSpaceLimit;
  if (test::kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here";
  // Room for the command's code, libraries and buffers, and for far fewer
  // names than the list's bytes could hold.
  constexpr uint64_t kAddressSpace = uint64_t{512} << 20;
  constexpr uint64_t kListBytes = uint64_t{3} << 30;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool fromStdin;
    std::string listName;  // as the message names it
  };
  const Case cases[] = {
      {"lines_of_a_file", {"a.pl1", "--files-from=big.list"}, false, "big.list"},
      {"nul_separated", {"a.pl1", "-0", "--files-from=big.list"}, false, "big.list"},
      {"standard_input", {"a.pl1", "--files-from=-"}, true, "standard input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "a.pl1", TwoSentences());
    test::MakeSparseFile(dir / "big.list", kListBytes);
    std::vector<std::string> args = {"--as=" + std::to_string(kAddressSpace), TESSIVAL_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CommandResult r = c.fromStdin ? test::RunProgramWithInput("/usr/bin/prlimit", args, dir.Path(),
                                                                          dir / "big.list")
                                              : test::RunProgram("/usr/bin/prlimit", args, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tessival: " + c.listName + ": cannot read the list of files: out of memory\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.pl1", "big.list"}));
    EXPECT_EQ(test::ReadFile(dir / "a.pl1"), TwoSentences());
    EXPECT_EQ(std::filesystem::file_size(dir / "big.list"), kListBytes);
  }
}

// A plain run prints the warnings beside the diagnostics; -q silences the
// warnings but leaves the diagnostics; -v adds each converted file's
// statistics.
TEST(CliQuietVerbose, WhatEachPrints) {
  test::TempDir dir;
  const std::string cut = TwoSentences() + std::string(100, '\x01');
  test::WriteFile(dir / "a.pl1", cut);
  test::WriteFile(dir / "b.pl1", Pl1Sample(5) + Pl1Sample(6));
  test::WriteFile(dir / "c.cab", Cabinet({{"c.pl1", TwoSentences()}, {"readme.txt", "about"}, {"x.txt", "x"}}));
  const std::vector<std::string> files = {"c.cab", "b.pl1", "a.pl1", "missing.pl1"};
  const std::string rows = kMark + "a.pl1\n" + kMark + "b.pl1\n" + kMark + "c.pl1\nmissing.pl1\n";
  const std::string missing = "tessival: missing.pl1: " + test::SystemText(test::Cause::kNoSuchFile) + "\n";
  const std::string warnings =
      "tessival: a.pl1: warning: its size (3172 bytes) is not a whole number of 512-byte records: its last record "
      "is cut short\n"
      "tessival: b.pl1: warning: no ORG line: the file holds no sentence of 9 fields or more; b.org is empty\n"
      "tessival: c.cab: warning: its other files stay in ./: readme.txt, x.txt\n";

  std::vector<std::string> args = files;
  const test::CommandResult plain = RunTessival(args, dir.Path());
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, rows);
  EXPECT_EQ(plain.err, warnings + missing);

  args.insert(args.begin(), "-q");
  const test::CommandResult quiet = RunTessival(args, dir.Path());
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, missing);

  args.insert(args.begin(), "--verbose");  // the last of -q and -v counts
  EXPECT_EQ(RunTessival(args, dir.Path()).err, missing);

  args = files;
  args.insert(args.begin(), "-v");
  const test::CommandResult verbose = RunTessival(args, dir.Path());
  EXPECT_EQ(verbose.status, 1);
  EXPECT_EQ(verbose.out, rows);
  std::vector<std::string> lines;
  std::istringstream err(verbose.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  const std::string org = test::ReadFile(dir / "a.org");
  const std::vector<std::string> starts = {
      "tessival: a.pl1: warning: its size (3172 bytes) is not a whole number of 512-byte records: its last record "
      "is cut short",
      "tessival: a.pl1: 2 lines, 2 samples, 3172 bytes read, " + std::to_string(org.size()) + " bytes written, ",
      "tessival: b.pl1: warning: no ORG line: the file holds no sentence of 9 fields or more; b.org is empty",
      "tessival: b.pl1: 0 lines, 0 samples, 1024 bytes read, 0 bytes written, ",
      "tessival: c.cab: warning: its other files stay in ./: readme.txt, x.txt",
      // The pulse record file it held is what was converted, not the
      // cabinet's compressed bytes.
      "tessival: c.cab: 2 lines, 2 samples, 3072 bytes read, " + std::to_string(org.size()) + " bytes written, ",
      "tessival: missing.pl1: " + test::SystemText(test::Cause::kNoSuchFile),
      // Read: a.pl1, b.pl1 and what c.cab held; written: two ORG files.
      "3 converted, 1 not converted, 7.3 kB read, " + std::to_string(2 * org.size()) + " B written, ",
  };
  ASSERT_EQ(lines.size(), starts.size()) << verbose.err;
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, starts[i].size()), starts[i]);
    if (lines[i].find(" bytes read, ") != std::string::npos) {
      EXPECT_EQ(lines[i].substr(lines[i].size() - 5), " MB/s") << lines[i];
    }
    if (i + 1 == starts.size()) {
      EXPECT_EQ(lines[i].substr(lines[i].size() - 2), " s") << lines[i];
    }
  }
  EXPECT_EQ(test::ReadFile(dir / "a.pl1"), cut);
}

// What the system would call "Resource temporarily unavailable" and
// "Invalid argument" is said plainly.
TEST(CliMessages, LockedAndNonRegularInputs) {
  if (test::kOnWindows) GTEST_SKIP() << "needs named pipes and flock, which Windows lacks";
#ifndef _WIN32
  test::TempDir dir;
  test::WriteFile(dir / "held.pl1", TwoSentences());
  ASSERT_EQ(::mkfifo((dir / "pipe.pl1").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo.dbt").c_str(), 0644), 0);
  const int held = ::open((dir / "held.pl1").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const test::CommandResult r = RunTessival({"held.pl1", "pipe.pl1", "fifo.dbt"}, dir.Path());
  ::close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "转换失败_getFileAtrribute：fifo.dbt\nheld.pl1\npipe.pl1\n");
  EXPECT_EQ(r.err,
            "tessival: fifo.dbt: not converted: cannot read: not a regular file (a pipe, device or socket)\n"
            "tessival: held.pl1: in use (locked by another program or another run of tessival); try again once that "
            "has finished\n"
            "tessival: pipe.pl1: not a regular file (a pipe, device or socket)\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"fifo.dbt", "held.pl1", "pipe.pl1"}));
#endif
}

}  // namespace
