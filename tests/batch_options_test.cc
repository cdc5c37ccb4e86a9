#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/test_support.h"

namespace {

// What the user typed for -j (or the dialog's field would hold), and the
// threads it comes to; 0 for a refusal, which leaves the options as they
// were.
TEST(BatchOptions, JobsAreAWholeNumberUpToTheMostOrOnePerCore) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  struct Case {
    const char* text;
    unsigned jobs;
  } cases[] = {
      {"1", 1},      {"8", 8},     {"1024", kMaxJobs}, {"0001", 1}, {"0", cores}, {"0000", cores},
      {"1025", 0},   {"9999", 0},  {"00001", 0},       {"", 0},     {"-1", 0},    {"+2", 0},
      {" 2", 0},     {"2x", 0},    {"1e3", 0},         {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    ConversionOptions options;
    options.jobs = 3;
    std::string why;
    EXPECT_EQ(SetJobs(options, c.text, why), c.jobs != 0);
    EXPECT_EQ(options.jobs, c.jobs != 0 ? c.jobs : 3u);
    EXPECT_EQ(why, c.jobs != 0 ? "" : std::string("invalid number of jobs '") + c.text +
                                          "' (a whole number, at most 1024; 0: one per core)");
  }
}

// Refused before anything is read, as every cabinet would fail alike; an
// empty name is not the system's default, which the user gets by naming
// none.
TEST(BatchOptions, NameEncodingIsACodePageOfThisSystemOrBytes) {
  struct Case {
    std::string encoding;
    bool taken;
  } cases[] = {{"936", true}, {"GBK", true}, {kNameEncodingBytes, true}, {"no-such-code-page", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.encoding + "'");
    ConversionOptions options;
    options.nameEncoding = "932";
    std::string why;
    EXPECT_EQ(SetNameEncoding(options, c.encoding, why), c.taken);
    EXPECT_EQ(options.nameEncoding, c.taken ? c.encoding : "932");
    EXPECT_EQ(why, c.taken ? "" : "unknown name encoding '" + c.encoding + "' (a code page such as 936, or bytes)");
  }
}

// A missing folder is taken to be made later, as long as the nearest folder
// above it is one; nothing is made here.
TEST(BatchOptions, OutputFolderIsAFolderOrOneToMakeKeptEndingInASeparator) {
  test::TempDir dir;
  test::MakeFolder(dir / "out");
  test::WriteFile(dir / "file", "");
  struct Case {
    std::string folder;
    std::string taken;   // the options' folder after it; empty: refused
    bool toMake;
    std::string reason;  // of a refusal, after "FOLDER: cannot use as the output folder: "
  } cases[] = {
      {dir / "out", dir / "out" + test::kJoin, false, ""},
      {dir / "out/", dir / "out/", false, ""},
      {dir / "missing", dir / "missing" + test::kJoin, true, ""},
      {dir / "missing/deeper/", dir / "missing/deeper/", true, ""},
      {dir / "file", "", false, test::SystemText(test::Cause::kNotAFolder)},
      {dir / "file/below", "", false, dir / "file: " + test::SystemText(test::Cause::kNotAFolder)},
      {"", "", false, test::SystemText(test::Cause::kEmptyName)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.folder + "'");
    ConversionOptions options;
    options.outputFolder = "before/";
    std::string why;
    bool toMake = !c.toMake;
    EXPECT_EQ(SetOutputFolder(options, c.folder, toMake, why), !c.taken.empty());
    EXPECT_EQ(options.outputFolder, c.taken.empty() ? "before/" : c.taken);
    EXPECT_EQ(toMake, c.toMake);
    const std::string shown = c.folder.empty() ? "''" : c.folder;
    EXPECT_EQ(why, c.taken.empty() ? shown + ": cannot use as the output folder: " + c.reason : "");
  }
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"file", "out"}));
}

}  // namespace
