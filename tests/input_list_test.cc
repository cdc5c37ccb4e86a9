#include "batch/input_list.h"

#include <gtest/gtest.h>

namespace {

struct SortCase {
  const char* name;
  InputList imported;
  InputList expected;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class SortAndRemoveDuplicatesTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortAndRemoveDuplicatesTest, LeavesExpectedEntries) {
  InputList list = GetParam().imported;
  SortAndRemoveDuplicates(list);
  EXPECT_EQ(list, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortAndRemoveDuplicatesTest,
    ::testing::Values(
        SortCase{"SortsAndDropsCabBesidePl1", {"D:\\w\\b.pl1", "D:\\w\\a.pl1", "D:\\w\\a.cab"},
                 {"D:\\w\\a.pl1", "D:\\w\\b.pl1"}},
        SortCase{"Pl1WinsOverDbtAndCab", {"D:\\w\\a.cab", "D:\\w\\a.dbt", "D:\\w\\a.pl1"}, {"D:\\w\\a.pl1"}},
        SortCase{"UpperCaseSortsFirstAndIsDropped", {"D:\\w\\a.PL1", "D:\\w\\a.cab"}, {"D:\\w\\a.cab"}},
        SortCase{"LongerBaseNameStays", {"D:\\w\\a.pl1", "D:\\w\\ab.pl1"}, {"D:\\w\\a.pl1", "D:\\w\\ab.pl1"}},
        SortCase{"TextTestOnlyDropsPrefixedEntry", {"D:\\w\\a.pl1", "D:\\w\\a.pl1.cab"}, {"D:\\w\\a.pl1.cab"}},
        SortCase{"SingleEntryStays", {"x"}, {"x"}},
        SortCase{"EmptyStaysEmpty", {}, {}},
        // High bytes (GBK paths) sort after ASCII: bytes compare unsigned.
        SortCase{"BytesCompareUnsigned", {"\xB2\xE2.pl1", "z.pl1"}, {"z.pl1", "\xB2\xE2.pl1"}},
        // Entries of three characters or fewer have n = 0: the empty prefix
        // begins every text, so each is dropped in favour of its successor.
        SortCase{"ShortEntriesDropToLast", {"ab", "b", "abc"}, {"b"}},
        SortCase{"ExactDuplicatesKeepOne", {"a.pl1", "a.pl1"}, {"a.pl1"}},
        // The pass goes on with the successor of a dropped entry.
        SortCase{"RunOfThreeKeepsLast", {"w/a.cab", "w/a.dbt", "w/a.pl1", "w/b.cab"}, {"w/a.pl1", "w/b.cab"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST(SortAndRemoveDuplicates, ReportsEachDroppedEntryWithItsSuccessor) {
  InputList list{"w/a.pl1", "w/a.cab", "w/a.dbt"};
  std::vector<std::string> dropped;
  SortAndRemoveDuplicates(list, [&](const std::string& d, const std::string& k) { dropped.push_back(d + ">" + k); });
  EXPECT_EQ(dropped, (std::vector<std::string>{"w/a.cab>w/a.dbt", "w/a.dbt>w/a.pl1"}));
}

}  // namespace
