#include "pl1/convert_pl1_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <functional>
#include <stdexcept>

#include "batch/batch_driver.h"
#include "pl1/sentence_line.h"
#include "pl1/sentence_tokens.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> Texts(const CSentenceTokens& tokens) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < tokens.TokenCount(); ++i) texts.emplace_back(tokens.Token(i));
  return texts;
}

using test::Pl1Record;
using test::Pl1Sample;
using test::Pl1Sentence;

const std::string kMark = "成功转换：";

// Converts `path` alone in a batch; returns the entry's text afterwards.
std::string ConvertOne(test::RecordingFrontEnd& frontEnd, const std::string& path) {
  CBatchDriver driver(frontEnd, frontEnd);
  driver.ImportPaths({path});
  driver.ConvertAll();
  return driver.Entries().at(0);
}

TEST(ConvertPl1File, TwoSentenceExampleByteForByte) {
  test::TempDir dir;
  const std::string path = dir / "line7.pl1";
  test::WriteFile(path, test::Pl1TwoSentenceFile());
  test::RecordingFrontEnd frontEnd;
  EXPECT_EQ(ConvertOne(frontEnd, path), kMark + path);
  EXPECT_EQ(test::ReadFile(dir / "line7.org"), test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2);
  // import, batch start, after the mark, batch end
  ASSERT_EQ(frontEnd.refreshes.size(), 4u);
  EXPECT_FALSE(frontEnd.refreshes[2].importEnabled);
  EXPECT_EQ(frontEnd.refreshes[2].rows, std::vector<std::string>{kMark + path});
  EXPECT_TRUE(frontEnd.systemErrors.empty());
  EXPECT_TRUE(frontEnd.problems.empty());
}

struct SentenceCase {
  const char* name;
  std::string text;
  std::vector<uint16_t> samples;
  bool first;
  const char* line;  // null: no line
};

void PrintTo(const SentenceCase& c, std::ostream* os) { *os << c.name; }

class FormatSentenceTest : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(FormatSentenceTest, Formats) {
  const SentenceCase& c = GetParam();
  std::vector<uint16_t> samples = c.samples;
  bool first = c.first;
  std::string line = "old";
  CSentenceTokens tokens;
  const bool produced = FormatSentence(line, tokens, c.text, samples, first);
  if (c.line == nullptr) {
    EXPECT_FALSE(produced);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(samples, c.samples);
  } else {
    EXPECT_TRUE(produced);
    EXPECT_EQ(line, c.line);
    EXPECT_FALSE(first);
    EXPECT_TRUE(samples.empty());
  }
}

// An output text file's interface over a string, with junk in the room it
// hands out, as a file's buffer may hold.
class StringOutput {
 public:
  void WriteString(std::string_view part) { text.append(part); }
  char* Reserve(size_t room) {
    m_nUsed = text.size();
    text.append(room, '?');
    return text.data() + m_nUsed;
  }
  void Commit(size_t used) { text.resize(m_nUsed + used); }
  std::string text;

 private:
  size_t m_nUsed = 0;
};

// Written straight to an output, the same line.
TEST_P(FormatSentenceTest, WritesTheSameLineToAnOutput) {
  const SentenceCase& c = GetParam();
  std::vector<uint16_t> samples = c.samples;
  bool first = c.first;
  std::string line = "old";
  CSentenceTokens tokens;
  StringOutput output;
  output.text = "before,";
  const bool produced = WriteSentenceLine(output, line, tokens, c.text, samples, first);
  EXPECT_EQ(produced, c.line != nullptr);
  EXPECT_EQ(output.text, std::string("before,") + (c.line != nullptr ? c.line : ""));
  EXPECT_EQ(first, c.line == nullptr && c.first);
  EXPECT_EQ(samples.empty(), c.line != nullptr || c.samples.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatSentenceTest,
    ::testing::Values(
        SentenceCase{"EightTokensGiveNoLine", "1,2,3,4,5,6,7,8", {5}, true, nullptr},
        SentenceCase{"LaterSentenceWithoutSamples", "3,2018-07-16 08:30:05,a,b,c,t5,x,y,z", {}, false,
                     "3,2018-07-16,08:30:05,,,,,x,y,z,,,,,,,,,,,#0,t5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"FirstSentenceTakesT5AndDropsSamples", "3,2018-07-16 08:30:05,a,b,c,t5,x,y,z", {100}, true,
                     "3,2018-07-16,08:30:05,,,,,x,y,z,,,,,,,,,,,t5#0,t5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"ShortT1IsAllTime", "1,08:30:05,a,b,c,5,6,7,8", {}, false,
                     "1,,08:30:05,,,,,6,7,8,,,,,,,,,,,#0,5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"TenCharacterT1Overlaps", "1,2018-07-16,a,b,c,5,6,7,8", {}, false,
                     "1,2018-07-16,18-07-16,,,,,6,7,8,,,,,,,,,,,#0,5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"LeadingCommasSkipped", ",,9,t1,a,b,c,5,6,7,8", {250}, false,
                     "9,,t1,,,,,6,7,8,,,,,,,,,,,2.500#0,5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"SamplesJoinedByStars", "9,t1,a,b,c,5,6,7,8", {5, 1234, 65535}, false,
                     "9,,t1,,,,,6,7,8,,,,,,,,,,,0.050*12.340*655.350#0,5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"EmptyTokensStay", "1,,,,,,,,", {}, false, nullptr},
        SentenceCase{"NineWithEmptyOnes", "1,,,,,,,,z", {}, false,
                     "1,,,,,,,,,z,,,,,,,,,,,#0,,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"NonNumericT0IsZero", "n/a,x,a,b,c,5,6,7,8", {}, false,
                     "0,,x,,,,,6,7,8,,,,,,,,,,,#0,5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"HugeT0Saturates", "99999999999,x,a,b,c,5,6,7,8", {}, false,
                     "2147483647,,x,,,,,6,7,8,,,,,,,,,,,#0,5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"HugeNegativeT0Saturates", "-99999999999,x,a,b,c,5,6,7,8", {}, false,
                     "-2147483648,,x,,,,,6,7,8,,,,,,,,,,,#0,5,,,,,,,,,,,,,,\r\n"},
        SentenceCase{"TokensAfterT8Unused", "1,x,a,b,c,5,6,7,8,9,10", {1, 2}, false,
                     "1,,x,,,,,6,7,8,,,,,,,,,,,0.010*0.020#0,5,,,,,,,,,,,,,,\r\n"}),
    [](const ::testing::TestParamInfo<SentenceCase>& info) { return info.param.name; });

TEST(ConvertPl1File, RecordKinds) {
  test::TempDir dir;
  const std::string path = dir / "kinds.pl1";
  const std::string full508(508, 'q');
  test::WriteFile(path, Pl1Sentence("1,x,a,b,c,5,6,7,8") +  // first line: t5 in field 21
                            Pl1Record(0x82000000, "zz") + Pl1Record(0x84000000, "") +
                            Pl1Record(0x88000000, "\x05") + test::Pl1Sample(300) +
                            std::string(512, '\0') +  // a zero record inside the count: sample 0
                            Pl1Record(0x81000001, "") +  // not a sentence tag: a sample
                            Pl1Sentence("2,y,a,b,c,5,6,7," + std::string(490, 'q')) + test::Pl1Sample(9));
  test::RecordingFrontEnd frontEnd;
  EXPECT_EQ(ConvertOne(frontEnd, path), kMark + path);
  // The second sentence fills its record without a NUL: 508 text bytes.
  EXPECT_EQ(test::ReadFile(dir / "kinds.org"),
            "1,,x,,,,,6,7,8,,,,,,,,,,,5#0,5,,,,,,,,,,,,,,\r\n"
            "2,,y,,,,,6,7," + std::string(490, 'q') + ",,,,,,,,,,,3.000*0.000*0.000#0,5,,,,,,,,,,,,,,\r\n");
}

// The converter's own rule, whatever the name: the batch hands it only
// pulse record files' names, but a cabinet's member may be named otherwise.
TEST(ConvertPl1File, NamesTheOrgFileByReplacingTheLastThreeCharacters) {
  test::TempDir dir;
  struct Case {
    const char* input;
    const char* org;
  } cases[] = {{"a.txt", "a.org"}, {"b.PL1", "b.org"}, {"c.pl1x", "c.porg"}};
  for (const Case& c : cases) {
    test::WriteFile(dir / c.input, "");
    test::RecordingFrontEnd frontEnd;
    EXPECT_EQ(ConvertPl1File(frontEnd, dir / c.input, {}), EntryOutcome::kConverted) << c.input;
    EXPECT_EQ(test::ReadFile(dir / c.org), "") << c.input;  // no records: empty, and a success
  }
}

TEST(ConvertPl1File, ReplacesAnExistingOrgFileEntirely) {
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", Pl1Sentence("1,x,a,b,c,5,6,7,8"));
  test::WriteFile(dir / "a.org", std::string(5000, 'o'));
  test::RecordingFrontEnd frontEnd;
  ConvertOne(frontEnd, dir / "a.pl1");
  EXPECT_EQ(test::ReadFile(dir / "a.org"), "1,,x,,,,,6,7,8,,,,,,,,,,,5#0,5,,,,,,,,,,,,,,\r\n");
}

// An ORG path that leads to the input itself would destroy the input.
TEST(ConvertPl1File, RefusesToOverwriteItsOwnInput) {
  test::TempDir dir;
  const std::string records = Pl1Sentence("1,x,a,b,c,5,6,7,8") + Pl1Sample(5);
  struct Case {
    const char* name;
    std::function<std::string()> setUp;  // returns the input path, or "" when the system cannot make the case
  } cases[] = {
      {"InputNamedOrg", [&] { test::WriteFile(dir / "x.org", records); return dir / "x.org"; }},
      {"OrgIsSymlinkToInput",
       [&] {
         test::WriteFile(dir / "s.pl1", records);
         return test::MakeSymlink("s.pl1", dir / "s.org") ? dir / "s.pl1" : std::string();
       }},
      {"OrgIsHardLinkToInput",
       [&] {
         test::WriteFile(dir / "h.pl1", records);
         test::MakeHardLink(dir / "h.pl1", dir / "h.org");
         return dir / "h.pl1";
       }},
  };
  std::string leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = c.setUp();
    if (input.empty()) {
      leftOut += std::string(" ") + c.name;
      continue;
    }
    // The converter's own refusal: the batch would not hand it x.org.
    test::RecordingFrontEnd frontEnd;
    EXPECT_EQ(ConvertPl1File(frontEnd, input, {}), EntryOutcome::kUnmarked);
    EXPECT_EQ(test::ReadFile(input), records);
    ASSERT_EQ(frontEnd.problems.size(), 1u);
    EXPECT_NE(frontEnd.problems[0].find("would be the input file itself"), std::string::npos);
  }
  if (!leftOut.empty()) GTEST_SKIP() << "left out, as no symbolic links can be made here (Wine makes none):" << leftOut;
}

TEST(ConvertPl1File, LeavesEntryUnmarkedWhenTheOrgFileCannotBeCreated) {
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", Pl1Sample(1));
  test::MakeFolder(dir / "a.org");
  test::RecordingFrontEnd frontEnd;
  EXPECT_EQ(ConvertOne(frontEnd, dir / "a.pl1"), dir / "a.pl1");
  EXPECT_EQ(frontEnd.problems,
            std::vector<std::string>{dir / "a.pl1" + ": not converted: cannot create " + (dir / "a.org") +
                                     ": " + test::SystemText(test::Cause::kIsAFolder)});
  EXPECT_EQ(frontEnd.refreshes.size(), 3u);  // no refresh for the unmarked entry
}

TEST(ConvertPl1File, MissingInputShowsTheSystemErrorAndMakesNoFile) {
  test::TempDir dir;
  test::RecordingFrontEnd frontEnd;
  EXPECT_EQ(ConvertOne(frontEnd, dir / "gone.pl1"), dir / "gone.pl1");
  EXPECT_EQ(frontEnd.systemErrors, std::vector<std::string>{dir / "gone.pl1" + ": " + test::SystemText(test::Cause::kNoSuchFile)});
  EXPECT_FALSE(test::FileExists(dir / "gone.org"));
  EXPECT_FALSE(test::FileExists(dir / "gone.pl1"));
}

// Another program truncates the input while it is converted; the record
// that can no longer be read must not end as a success, and the program must
// not end either (a mapped page past the new end would have raised SIGBUS).
// A file cut inside its only block, read whole before the cut is seen, is
// caught once it has been read.
TEST(ConvertPl1File, UnreadableRecordStopsAndRemovesThePartialOrgFile) {
  struct Case {
    const char* name;
    int blocks;
    uint64_t shortened;
    const char* unreadable;
  };
  const Case cases[] = {
      {"at_the_end_of_the_block_being_read", 3, 262144, "record 512 cannot be read"},
      {"inside_the_block_being_read", 3, 1000, "record 512 cannot be read"},
      {"inside_the_only_block", 1, 1000, "record 0 cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "shrinks.pl1";
    std::string bytes;
    for (int i = 0; i < c.blocks * 512; ++i) bytes += i % 10 == 9 ? Pl1Sentence("1,x,a,b,c,5,6,7,8") : Pl1Sample(7);
    test::WriteFile(path, bytes);
    bool refused = false;
    test::ActingFrontEnd frontEnd([&](const std::string&) {
      refused = !test::ShortenFile(path, c.shortened);
      EXPECT_TRUE(!refused || test::kOnWindows);
    });
    const std::string entry = ConvertOne(frontEnd, path);
    if (refused) GTEST_SKIP() << test::kNoShortening;
    EXPECT_EQ(entry, path);
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"shrinks.pl1"});
    EXPECT_EQ(frontEnd.systemErrors,
              std::vector<std::string>{path + ": the file became shorter while it was being read"});
    ASSERT_EQ(frontEnd.problems.size(), 1u);
    EXPECT_NE(frontEnd.problems[0].find(c.unreadable), std::string::npos) << frontEnd.problems[0];
  }
}

// Samples that do not fit in memory (the address space is limited, in a
// child process) fail their entry and leave no ORG file; the batch
// goes on with the next file.
TEST(ConvertPl1File, SamplesThatDoNotFitFailTheEntryAndTheBatchGoesOn) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a child process with an address space limit (fork, setrlimit), which Windows lacks";
  if (test::kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit cannot make the samples' "
                    "growth fail";
  }
  test::TempDir dir;
  const std::string big = dir / "a.pl1";
  // Two million zero records (each a sample of value 0) and a last block of
  // samples, far more than the room below holds.
  constexpr uint64_t kZeroBytes = uint64_t{1} << 30;
  test::MakeSparseFile(big, kZeroBytes);
  std::string lastBlock;
  for (int i = 0; i < 512; ++i) lastBlock += Pl1Sample(1);
  test::WriteAt(big, kZeroBytes, lastBlock);
  test::WriteFile(dir / "b.pl1", test::Pl1TwoSentenceFile());
  const auto sizeBefore = std::filesystem::file_size(test::FsPath(big));
  const auto timeBefore = std::filesystem::last_write_time(test::FsPath(big));
  constexpr uint64_t kRoom = 4 * 1024 * 1024;  // a view, the output's buffer and some samples
  const std::string outcome = test::InChildProcess([&] {
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    driver.ImportPaths({big, dir / "b.pl1"});
    if (!test::LimitAddressSpace(kRoom)) return std::string("no limit");
    driver.ConvertAll();
    std::string text;
    for (const std::string& entry : driver.Entries()) text += entry + "\n";
    for (const std::string& problem : frontEnd.problems) text += problem.substr(0, problem.find(" before")) + "\n";
    return text;
  });
  EXPECT_EQ(outcome, big + "\n" + kMark + (dir / "b.pl1") + "\n" + big +
                         ": not converted: out of memory: the samples\n");
  EXPECT_EQ(test::ReadFile(dir / "b.org"), test::kTwoSentenceOrgLine1 + test::kTwoSentenceOrgLine2);
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.pl1", "b.org", "b.pl1"}));
  EXPECT_EQ(std::filesystem::file_size(test::FsPath(big)), sizeBefore);
  EXPECT_EQ(std::filesystem::last_write_time(test::FsPath(big)), timeBefore);
}

// A pulse record file of `sentences` sentences: some 75 bytes of ORG lines
// each.
std::string ManySentences(int sentences) {
  std::string records;
  for (int i = 0; i < sentences; ++i) records += Pl1Sample(7) + Pl1Sentence(std::to_string(i) + ",x,a,b,c,5,6,7,8");
  return records;
}

// A full disk (a file size limit, in a child process): the file error ends
// the batch at that entry, and the ORG file that was there stays.
TEST(ConvertAll, FileErrorEndsTheBatchAtThatEntry) {
  if (test::kOnWindows) GTEST_SKIP() << "needs a child process with a file size limit (fork, setrlimit), which Windows lacks";
  constexpr uint64_t kFileSizeLimit = 4096;
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", ManySentences(200));
  test::WriteFile(dir / "b.pl1", Pl1Sentence("1,x,a,b,c,5,6,7,8"));
  test::WriteFile(dir / "a.org", "an earlier ORG file\r\n");
  const std::string result = test::InChildProcess([&] {
    if (!test::LimitFileSize(kFileSizeLimit)) return std::string("no limit");
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd, frontEnd);
    driver.ImportPaths({dir / "b.pl1", dir / "a.pl1"});
    std::string raised = "no file error";
    try {
      driver.ConvertAll();
    } catch (const CBatchFileError& e) {
      raised = e.Path() + " | " + e.what();
    }
    std::string entries;
    for (const std::string& entry : driver.Entries()) entries += entry + "\n";
    // The batch's closing refresh was not made: both buttons stay disabled.
    return raised + "\n" + entries + (frontEnd.refreshes.back().importEnabled ? "enabled" : "disabled");
  });
  EXPECT_EQ(result, dir / "a.org | " + (dir / "a.org") + ": cannot write: File too large\n" + (dir / "a.pl1") + "\n" +
                        (dir / "b.pl1") + "\ndisabled");
  EXPECT_EQ(test::ReadFile(dir / "a.org"), "an earlier ORG file\r\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "a.pl1", "b.pl1"}));
}

// What is at the ORG file's name: a symbolic link is refused unless forced
// (and then the link itself is replaced, never what it leads to), a
// read-only file and a pipe are refused, and a hard link to another
// recording is detached, never written through. Whatever is refused stays
// as it was, and no temporary is left.
TEST(ConvertPl1File, WhatIsAtTheOrgName) {
  const std::string records = Pl1Sentence("1,x,a,b,c,5,6,7,8");
  const std::string line = "1,,x,,,,,6,7,8,,,,,,,,,,,5#0,5,,,,,,,,,,,,,,\r\n";
  const std::string other = "another recording\r\n";
  struct Case {
    const char* name;
    std::function<bool(const test::TempDir&)> setup;
    bool force;
    const char* problem;  // nullptr: converted
    const char* orgKind;  // what a.org is afterwards: "link", "file", "pipe"
  };
  // A set-up returns false when the system cannot make its case.
  auto linkToOther = [&](const test::TempDir& d) {
    test::WriteFile(d / "other", other);
    return test::MakeSymlink("other", d / "a.org");
  };
  auto readOnly = [&](const test::TempDir& d) {
    test::WriteFile(d / "other", other);
    test::WriteFile(d / "a.org", other);
    test::MakeReadOnly(d / "a.org");
    return true;
  };
  const Case cases[] = {
      {"symbolic_link_refused", linkToOther, false,
       "a.org is a symbolic link; it was left untouched (-f replaces the link itself, never what it leads to)",
       "link"},
      {"symbolic_link_replaced_when_forced", linkToOther, true, nullptr, "file"},
      {"read_only_file_refused_even_when_forced", readOnly, true, "a.org is read-only; it was left untouched",
       "file"},
      {"pipe_refused", [&](const test::TempDir& d) {
         test::WriteFile(d / "other", other);
         return test::MakeNamedPipe(d / "a.org");
       },
       false, "a.org is not a regular file; it was left untouched", "pipe"},
      {"hard_link_to_another_recording_detached",
       [&](const test::TempDir& d) {
         test::WriteFile(d / "other", other);
         test::MakeHardLink(d / "other", d / "a.org");
         return true;
       },
       false, nullptr, "file"},
  };
  std::string leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string input = dir / "a.pl1";
    test::WriteFile(input, records);
    if (!c.setup(dir)) {
      leftOut += std::string(" ") + c.name;
      continue;
    }
    test::RecordingFrontEnd frontEnd;
    ConversionOptions options;
    options.force = c.force;
    CBatchDriver driver(frontEnd, options);
    driver.ImportPaths({input});
    driver.ConvertAll();
    if (c.problem == nullptr) {
      EXPECT_EQ(driver.Entries().at(0), kMark + input);
      EXPECT_TRUE(frontEnd.problems.empty());
      EXPECT_EQ(test::ReadFile(dir / "a.org"), line);
    } else {
      EXPECT_EQ(driver.Entries().at(0), input);
      ASSERT_EQ(frontEnd.problems.size(), 1u);
      EXPECT_EQ(frontEnd.problems[0], input + ": not converted: the ORG file " + (dir / c.problem));
    }
    EXPECT_EQ(test::KindAt(dir / "a.org"), c.orgKind);
    EXPECT_EQ(test::ReadFile(dir / "other"), other);
    EXPECT_EQ(test::ReadFile(input), records);
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "a.pl1", "other"}));
  }
  if (!leftOut.empty()) {
    GTEST_SKIP() << "left out, as the system makes no symbolic links (Wine) or named pipes (Windows):" << leftOut;
  }
}

// An exception passing through the conversion (from the front end, say)
// leaves the ORG file that was there, and no temporary. The file's first
// view is made only once the ORG file is open: the record count looks at
// the last one alone.
TEST(ConvertPl1File, ExceptionPassingThroughLeavesTheEarlierOrgFile) {
  constexpr int kRecordsPerView = 512;
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", ManySentences(3 * kRecordsPerView / 2));
  test::WriteFile(dir / "a.org", "an earlier ORG file\r\n");
  test::ActingFrontEnd frontEnd([](const std::string&) { throw std::runtime_error("from the front end"); });
  CBatchDriver driver(frontEnd);
  std::string entry = dir / "a.pl1";
  EXPECT_THROW(driver.ConvertEntry(entry), std::runtime_error);
  EXPECT_EQ(test::ReadFile(dir / "a.org"), "an earlier ORG file\r\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "a.pl1"}));
}

// One object for the whole table, as for a file's sentences: each text's
// tokens replace those of a longer one before it.
TEST(SentenceTokens, CutsAtCommas) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V tokens;
  } cases[] = {
      {"", V{}},
      {"abc", V{"abc"}},
      {"a,,b", V{"a", "", "b"}},
      {"a,b,", V{"a", "b"}},
      {",a", V{"a"}},
      {",,a,,b,,", V{"a", "", "b", ""}},
      {",,,", V{}},
      {",", V{}},
      {"a,", V{"a"}},
      {"a long first token of a sentence,b", V{"a long first token of a sentence", "b"}},
      {"c", V{"c"}},
      {"\xB2\xE2,\xCA\xD4", V{"\xB2\xE2", "\xCA\xD4"}},  // GBK bytes pass unchanged
  };
  CSentenceTokens tokens;
  for (const Case& c : cases) {
    tokens.Split(c.text);
    EXPECT_EQ(Texts(tokens), c.tokens) << '"' << c.text << '"';
  }
}

}  // namespace
