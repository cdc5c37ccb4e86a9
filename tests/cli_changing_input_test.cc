// End-to-end: inputs that turn out shorter than they were when opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

TEST(CliChangingInput, FileThatReadsShorterThanItsSizeIsNotConverted) {
  if (test::kOnWindows) GTEST_SKIP() << "needs the kernel attribute files of Linux (/sys)";
#ifndef _WIN32
  const char* shorter = test::FileShorterThanItsSize();
  if (shorter == nullptr) GTEST_SKIP() << "no kernel attribute file that reads shorter than its size";
  test::TempDir dir;
  ASSERT_EQ(::symlink(shorter, (dir / "a.pl1").c_str()), 0);
  ASSERT_EQ(::symlink(shorter, (dir / "d.dbt").c_str()), 0);
  test::WriteFile(dir / "b.pl1", test::Pl1TwoSentenceFile());
  const test::CommandResult r = test::RunTessival({"d.dbt", "b.pl1", "a.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  // The pulse record file is found shorter by its first view; the DBT file
  // by the search for its data end, when it is opened.
  EXPECT_EQ(r.out, "a.pl1\n成功转换：b.pl1\n转换失败_getFileAtrribute：d.dbt\n");
  EXPECT_EQ(r.err,
            "tessival: a.pl1: the file became shorter while it was being read\n"
            "tessival: d.dbt: not converted: cannot read: the file became shorter while it was being read\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.pl1", "b.org", "b.pl1", "d.dbt"}));
  EXPECT_EQ(test::ReadFile(dir / "b.org"), test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2);
#endif
}

}  // namespace
