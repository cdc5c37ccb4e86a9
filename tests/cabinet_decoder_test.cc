// What every cabinet decoder must do with cabinets that cannot be read
// whole, whichever library decodes them.
#include <gtest/gtest.h>

#include "cabinet/cabinet.h"
#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

// A cabinet whose data ends inside its second file: the first file is in
// place, the second must not be, not even in part.
TEST(CabinetDecoder, FileCutShortIsRemovedAndNamed) {
  test::TempDir dir;
  test::WriteFile(dir / "c.cab", test::ReadFile(std::string(TESSIVAL_FIXTURES) + "/cab_file_cut_short.cab"));
  Reason why;
  EXPECT_FALSE(CCabinet().Extract(dir / "c.cab", why));
  EXPECT_NE(why.text.find("cannot extract \"b.pl1\""), std::string::npos) << why.text;
  EXPECT_EQ(test::ReadFile(dir / "a.txt"), "first\r\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.txt", "c.cab"}));
}

// The system cabinet library seeks with a 32-bit offset, so a Windows build
// refuses a cabinet file past 2 GiB before anything is written; libmspack
// reads it as any other (the bytes after the cabinet are not its).
TEST(CabinetDecoder, CabinetFilePast2GiB) {
  constexpr uint64_t kPast2GiB = (uint64_t{1} << 31) + 1;
  test::TempDir dir;
  test::CabContents contents;
  contents.files = {{"a.txt", "a"}};
  test::MakeSparseFile(dir / "c.cab", kPast2GiB);
  test::WriteAt(dir / "c.cab", 0, test::BuildStoredCabinet(contents));
  Reason why;
  if (test::kOnWindows) {
    EXPECT_FALSE(CCabinet().Extract(dir / "c.cab", why));
    EXPECT_EQ(why.text, "the cabinet is larger than 2 GiB, more than the system cabinet library can read");
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"c.cab"});
  } else {
    EXPECT_TRUE(CCabinet().Extract(dir / "c.cab", why)) << why.text;
    EXPECT_EQ(test::ReadFile(dir / "a.txt"), "a");
  }
}

}  // namespace
