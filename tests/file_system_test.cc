// Removing a file and asking whether a name is taken, as the cabinet branch
// does with the pulse record file it extracted only to convert it.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_error.h"
#include "tests/test_support.h"

namespace {

// A stored file may be read-only; the extracted copy goes all the same, as
// any file of a folder the caller may write in.
TEST(RemoveFile, RemovesPlainAndReadOnlyFiles) {
  struct Case {
    const char* name;
    bool readOnly;
  };
  const Case cases[] = {{"plain", false}, {"read_only", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    const std::string path = dir / "a.pl1";
    test::WriteFile(path, "records");
    if (c.readOnly) test::MakeReadOnly(path);
    ASSERT_TRUE(platform::PathExists(path));
    EXPECT_TRUE(platform::RemoveFile(path)) << platform::LastErrorText();
    EXPECT_FALSE(platform::PathExists(path));
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{});
  }
}

TEST(RemoveFile, MissingFileFailsWithTheSystemsReason) {
  const test::TempDir dir;
  platform::SetLastErrorCode(0);
  EXPECT_FALSE(platform::RemoveFile(dir / "gone.pl1"));
  EXPECT_NE(platform::LastErrorCode(), 0);
  EXPECT_FALSE(platform::PathExists(dir / "gone.pl1"));
}

// A link is a name of its own: it is seen though it leads nowhere, and
// removing it leaves what it leads to.
TEST(RemoveFile, RemovesALinkAndNotWhatItLeadsTo) {
  const test::TempDir dir;
  test::WriteFile(dir / "target.pl1", "records");
  if (!test::MakeSymlink("target.pl1", dir / "link.pl1") || !test::MakeSymlink("nowhere", dir / "dangling")) {
    GTEST_SKIP() << "no symbolic links here (Windows without the privilege; under Wine the call makes nothing)";
  }
  EXPECT_TRUE(platform::PathExists(dir / "dangling"));
  EXPECT_TRUE(platform::RemoveFile(dir / "link.pl1")) << platform::LastErrorText();
  EXPECT_TRUE(platform::RemoveFile(dir / "dangling")) << platform::LastErrorText();
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"target.pl1"});
  EXPECT_EQ(test::ReadFile(dir / "target.pl1"), "records");
}

// Two paths have one key exactly when they name one file in one folder,
// whatever the spelling of the way there; names are compared as the system
// compares them (bytes on POSIX, letters folded on Windows).
TEST(NameKeyOf, EqualForOneFileWhateverTheWayThere) {
  test::TempDir dir;
  test::MakeFolder(dir / "x");
  test::MakeFolder(dir / "y");
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {dir / "x/a.org", dir / "x/a.org", true},
      {dir / "x/a.org", dir / "x/../x/a.org", true},
      {dir / "x/a.org", dir / "./x//a.org", true},
      {dir / "x/a.org", dir / "y/a.org", false},
      {dir / "x/a.org", dir / "x/b.org", false},
      {dir / "x/a.org", dir / "x/A.ORG", test::kOnWindows},
      // A folder that is not there is known by its path alone.
      {dir / "gone/a.org", dir / "gone/a.org", true},
      {dir / "gone/a.org", dir / "x/a.org", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NameKeyOf(c.a) == platform::NameKeyOf(c.b), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
