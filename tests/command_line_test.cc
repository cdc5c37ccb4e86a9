// A Windows command line split as its C runtime splits it, and the
// wildcards the console leaves to the command expanded in one argument.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Argument {
  std::string text;
  bool wildcards;
  bool operator==(const Argument& other) const { return text == other.text && wildcards == other.wildcards; }
};

void PrintTo(const Argument& a, std::ostream* os) { *os << "{" << a.text << (a.wildcards ? ", wildcards}" : "}"); }

std::vector<Argument> Split(const std::string& line) {
  std::vector<Argument> split;
  for (const platform::CommandArgument& a : platform::SplitCommandLine(line)) split.push_back({a.text, a.wildcards});
  return split;
}

TEST(CommandLine, SplitsAsTheCRuntimeDoes) {
  struct Case {
    const char* line;
    std::vector<Argument> arguments;
  } cases[] = {
      {"tessival-cli", {}},
      {"tessival-cli   ", {}},
      {"tessival-cli a.pl1\tb.pl1  c.pl1", {{"a.pl1", false}, {"b.pl1", false}, {"c.pl1", false}}},
      // The program's name keeps its backslashes and may hold blanks.
      {"\"C:\\Program Files\\t\\tessival-cli.exe\" a.pl1", {{"a.pl1", false}}},
      {"tessival-cli \"with space.pl1\" \"\"", {{"with space.pl1", false}, {"", false}}},
      {"tessival-cli C:\\data\\a.pl1 \\\\share\\x\\", {{"C:\\data\\a.pl1", false}, {"\\\\share\\x\\", false}}},
      // 2N backslashes before a quote: N, and the quote closes; 2N+1: N and
      // a quote.
      {"tessival-cli \"C:\\my data\\\\\" b", {{"C:\\my data\\", false}, {"b", false}}},
      {"tessival-cli a\\\"b \\\\\\\"c", {{"a\"b", false}, {"\\\"c", false}}},
      {"tessival-cli \"a\"\"b\" \"c\"d", {{"a\"b", false}, {"cd", false}}},
      // Wildcards typed outside quotes are the command's to expand; one
      // typed inside quotes keeps the whole argument as it stands.
      {"tessival-cli *.pl1 data\\?.cab", {{"*.pl1", true}, {"data\\?.cab", true}}},
      {"tessival-cli \"*.pl1\" \"my data\"\\*.pl1 \"a*\"b*",
       {{"*.pl1", false}, {"my data\\*.pl1", true}, {"a*b*", false}}},
      {"tessival-cli -d out* --files-from=*.txt", {{"-d", false}, {"out*", true}, {"--files-from=*.txt", true}}},
      {"tessival-cli 数据\\*.pl1", {{"数据\\*.pl1", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Split(c.line), c.arguments);
  }
}

TEST(CommandLine, ExpandsWildcardsInTheLastPart) {
  test::TempDir dir;
  for (const char* name : {"a.pl1", "b.PL1", "ab.pl1", ".hidden.pl1", "noext", "数据.pl1", "x.cab"}) {
    test::WriteFile(dir / name, "");
  }
  test::MakeFolder(dir / "sub.d");
  test::WriteFile(dir / "sub.d/c.pl1", "");
  const std::string d = dir.Path() + "/";
  // Windows compares names in any case; POSIX byte for byte.
  const std::vector<std::string> upperToo = test::kOnWindows ? std::vector<std::string>{d + "b.PL1"}
                                                              : std::vector<std::string>{};
  auto with = [](std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
  };
  struct Case {
    const char* label;
    std::string text;
    bool wildcards;
    std::vector<std::string> names;
  } cases[] = {
      {"any_run", d + "*.pl1", true, with({d + ".hidden.pl1", d + "a.pl1", d + "ab.pl1", d + "数据.pl1"}, upperToo)},
      {"one_character", d + "?.pl1", true, with({d + "a.pl1"}, upperToo)},
      // '?' is one character, not one byte.
      {"two_characters", d + "??.pl1", true, {d + "ab.pl1", d + "数据.pl1"}},
      {"folders_too", d + "s*", true, {d + "sub.d"}},
      {"every_name", d + "*.*", true,
       with({d + ".hidden.pl1", d + "a.pl1", d + "ab.pl1", d + "b.PL1", d + "noext", d + "sub.d", d + "x.cab",
             d + "数据.pl1"},
            {})},
      {"star_in_the_middle", d + "a*1", true, {d + "a.pl1", d + "ab.pl1"}},
      {"matching_nothing", d + "*.dbt", true, {d + "*.dbt"}},
      {"typed_in_quotes", d + "*.pl1", false, {d + "*.pl1"}},
      {"in_a_folder_part", d + "sub*/c.pl1", true, {d + "sub*/c.pl1"}},
      {"in_a_missing_folder", d + "missing/*.pl1", true, {d + "missing/*.pl1"}},
      {"no_wildcard", d + "a.pl1", true, {d + "a.pl1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> names = {"earlier"};
    platform::AppendExpanded({c.text, c.wildcards}, names);
    std::vector<std::string> expected = {"earlier"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(names, expected);
  }
}

}  // namespace
