// End-to-end: the built tessival command on DBT files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

using dbt_test::HeaderFrame;
using dbt_test::Line;
using dbt_test::SampleFrame;

const std::string kMark = "成功转换：";
const std::string kCannotOpen = "转换失败_getFileAtrribute：";

struct CliCase {
  const char* name;
  std::function<void(const test::TempDir&)> setup;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;  // exact
  std::map<std::string, std::optional<std::string>> files;  // nullopt: must not exist
};

std::vector<CliCase> Cases() {
  const std::string a = SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4);
  const std::string b = SampleFrame(5, 6) + HeaderFrame(2);
  const std::string one = SampleFrame(1, 2) + HeaderFrame(1);
  return {
      {"two_files_samples_carry_over",
       [=](const test::TempDir& d) {
         test::WriteFile(d / "b.dbt", b);
         test::WriteFile(d / "a.dbt", a);
       },
       {"b.dbt", "a.dbt"},
       0,
       kMark + "a.dbt\n" + kMark + "b.dbt\n",
       "",
       {{"a_H.org", Line(1, "0.010", "1.50")},
        {"a_L.org", Line(1, "0.020", "-1.00")},
        {"b_H.org", Line(2, "0.030*0.050", "2.50")},
        {"b_L.org", Line(2, "0.040*0.060", "-2.00")},
        {"a.dbt", a},
        {"b.dbt", b}}},
      {"upper_case_extension",
       [=](const test::TempDir& d) { test::WriteFile(d / "Line7.DBT", one); },
       {"Line7.DBT"},
       0,
       kMark + "Line7.DBT\n",
       "",
       {{"Line7_H.org", Line(1, "0.010", "1.50")}, {"Line7_L.org", Line(1, "0.020", "-1.00")}}},
      {"missing_and_empty_inputs",
       [=](const test::TempDir& d) {
         test::WriteFile(d / "empty.dbt", "");
         test::WriteFile(d / "ok.dbt", one);
       },
       {"missing.dbt", "ok.dbt", "empty.dbt"},
       1,
       kCannotOpen + "empty.dbt\n" + kCannotOpen + "missing.dbt\n" + kMark + "ok.dbt\n",
       "tessival: empty.dbt: not converted: the file is empty\n"
       "tessival: missing.dbt: not converted: cannot read: " + test::SystemText(test::Cause::kNoSuchFile) + "\n",
       {{"missing.dbt", std::nullopt},
        {"missing_H.org", std::nullopt},
        {"empty_H.org", std::nullopt},
        {"empty_L.org", std::nullopt},
        {"ok_H.org", Line(1, "0.010", "1.50")}}},
      {"noise_only",
       [=](const test::TempDir& d) { test::WriteFile(d / "n.dbt", std::string(30000, '$')); },
       {"n.dbt"},
       0,
       kMark + "n.dbt\n",
       "tessival: n.dbt: warning: no ORG line: the file holds no header frame; n_H.org and n_L.org are empty\n",
       {{"n_H.org", ""}, {"n_L.org", ""}}},
      // The two outputs are one result: an L file that cannot be made
      // leaves the H file as it was.
      {"l_file_cannot_be_created",
       [=](const test::TempDir& d) {
         test::WriteFile(d / "c.dbt", one);
         test::WriteFile(d / "c_H.org", "an earlier H\r\n");
         test::MakeFolder(d / "c_L.org");
       },
       {"c.dbt"},
       1,
       "c.dbt\n",
       "tessival: c.dbt: not converted: cannot create c_L.org: " + test::SystemText(test::Cause::kIsAFolder) + "\n",
       {{"c_H.org", "an earlier H\r\n"}}},
      {"output_names_the_input",
       [=](const test::TempDir& d) {
         test::WriteFile(d / "c.dbt", one);
         test::MakeSymlinkForCase("c.dbt", d / "c_H.org");
       },
       {"c.dbt"},
       1,
       "c.dbt\n",
       "tessival: c.dbt: not converted: the ORG file c_H.org would be the input file itself; it was left "
       "untouched\n",
       {{"c.dbt", one}, {"c_L.org", std::nullopt}}},
  };
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CliDbt : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliDbt, StatusRowsDiagnosticsAndFiles) {
  const CliCase& c = GetParam();
  test::TempDir dir;
  try {
    c.setup(dir);
  } catch (const test::NoSymlinks&) {
    GTEST_SKIP() << test::kNoSymlinks << " " << c.name;
  }
  const test::CommandResult r = test::RunTessival(c.args, dir.Path());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  for (const auto& [name, content] : c.files) {
    SCOPED_TRACE(name);
    if (!content) {
      EXPECT_FALSE(test::FileExists(dir / name));
    } else {
      ASSERT_TRUE(test::FileExists(dir / name));
      EXPECT_EQ(test::ReadFile(dir / name), *content);
    }
  }
  EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Dbt, CliDbt, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// `headers` header frames, each after `samples` sample frames whose H
// samples take 5 characters and whose L samples take 9.
std::string ShortHLongL(int headers, int samples) {
  std::string bytes;
  for (int i = 0; i < headers; ++i) {
    for (int j = 0; j < samples; ++j) bytes += SampleFrame(1, 0x7FFFFF);
    bytes += HeaderFrame(i);
  }
  return bytes;
}

// A full disk (every file limited to 8 KiB): the output that cannot be
// written ends the batch with status 3, and neither ORG file of the entry
// changes, also when the other one was complete; no temporary is left, and
// later files are not visited.
TEST(CliDbtWriteError, EndsTheBatchAndChangesNeitherOutput) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoFileSizeLimit;
#ifndef _WIN32
  constexpr uint64_t kLimitKiB = 8;
  struct Case {
    const char* name;
    std::string input;
    const char* failing;
  };
  const Case cases[] = {
      {"h_and_l_too_large", ShortHLongL(200, 1), "a_H.org"},  // some 16 KB each
      {"only_l_too_large", ShortHLongL(1, 1200), "a_L.org"},  // some 7 KB of H, 12 KB of L
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "a.dbt", c.input);
    test::WriteFile(dir / "b.dbt", SampleFrame(1, 2) + HeaderFrame(1));
    test::WriteFile(dir / "a_H.org", "an earlier H\r\n");
    test::WriteFile(dir / "a_L.org", "an earlier L\r\n");
    // One thread: the batch ends at the failing file (with -j, cli_jobs_test).
    const test::CommandResult r =
        test::RunTessivalWithFileSizeLimit(kLimitKiB, {"-j1", "a.dbt", "b.dbt"}, dir.Path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tessival: " + std::string(c.failing) +
                         ": cannot write: File too large (the remaining files were not converted)\n");
    EXPECT_EQ(test::ReadFile(dir / "a_H.org"), "an earlier H\r\n");
    EXPECT_EQ(test::ReadFile(dir / "a_L.org"), "an earlier L\r\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.dbt", "a_H.org", "a_L.org", "b.dbt"}));
  }
#endif
}

}  // namespace
