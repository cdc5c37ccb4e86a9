// The cabinet branch of the batch: extract, convert the pulse record file of
// the cabinet's base name, delete it again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <optional>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "batch/batch_driver.h"
#include "cabinet/convert_cab_entry.h"
#include "platform/interrupt_cleanup.h"
#include "platform/read_only_file.h"
#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

using test::Pl1Sample;
using test::Pl1Sentence;

const std::string kMark = "成功转换：";
const std::string kOneLine = "1,,x,,,,,6,7,8,,,,,,,,,,,5#0,5,,,,,,,,,,,,,,\r\n";
const std::string kRecords = Pl1Sample(3) + Pl1Sentence("1,x,a,b,c,5,6,7,8");
const std::string kOtherRecords = Pl1Sentence("2,y,a,b,c,9,6,7,8");
const std::string kOtherLine = "2,,y,,,,,6,7,8,,,,,,,,,,,9#0,9,,,,,,,,,,,,,,\r\n";

struct EntryCase {
  const char* label;
  std::string cabinetName;           // inside the folder "w"
  std::vector<test::CabEntry> files;  // what the cabinet holds
  std::function<void(const test::TempDir&)> setup;
  std::string entryAfter;  // relative to the temporary folder
  bool refreshed;          // the entry was marked and the controls refreshed
  std::string org;         // expected bytes of w/a.org; "-" when none was written
  std::string pl1After;    // expected bytes of w/a.pl1; "-" when absent
  std::string reportHas;   // a problem or system error naming the cause; "" for none
  bool force = false;      // -f
  std::string reportAlsoHas = "";  // a second thing the reports must say
};

bool IsRegularFile(const std::string& path) { return test::KindAt(path) == "file"; }

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }

class ConvertCabEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ConvertCabEntryTest, ExtractsConvertsAndDeletes) {
  const EntryCase& c = GetParam();
  test::TempDir dir;
  test::MakeFolder(dir / "w");
  test::CabContents contents;
  contents.files = c.files;
  const std::string cabPath = dir / ("w/" + c.cabinetName);
  test::WriteFile(cabPath, test::BuildStoredCabinet(contents));
  if (c.setup) c.setup(dir);
  const std::string cabBytes = test::ReadFile(cabPath);

  test::RecordingFrontEnd frontEnd;
  ConversionOptions options;
  options.force = c.force;
  CBatchDriver driver(frontEnd, frontEnd, options);
  std::string entry = cabPath;
  driver.ConvertEntry(entry);

  const std::string expectedEntry =
      c.refreshed ? kMark + dir.Path() + "/" + c.entryAfter : dir.Path() + "/" + c.entryAfter;
  EXPECT_EQ(entry, expectedEntry);
  EXPECT_EQ(frontEnd.refreshes.size(), c.refreshed ? 1u : 0u);
  if (c.org == "-") {
    EXPECT_FALSE(IsRegularFile(dir / "w/a.org"));
  } else {
    EXPECT_EQ(test::ReadFile(dir / "w/a.org"), c.org);
  }
  if (c.pl1After == "-") {
    EXPECT_FALSE(test::FileExists(dir / "w/a.pl1"));
  } else {
    EXPECT_EQ(test::ReadFile(dir / "w/a.pl1"), c.pl1After);
  }
  std::string reports;
  for (const std::string& p : frontEnd.problems) reports += p + "\n";
  for (const std::string& e : frontEnd.systemErrors) reports += e + "\n";
  if (c.reportHas.empty()) {
    EXPECT_EQ(reports, "");
  } else {
    EXPECT_NE(reports.find(c.reportHas), std::string::npos) << reports;
  }
  EXPECT_NE(reports.find(c.reportAlsoHas), std::string::npos) << reports;
  EXPECT_EQ(test::ReadFile(cabPath), cabBytes);
  EXPECT_EQ(test::TemporariesIn(dir / "w"), std::vector<std::string>{});
}

auto Writes(const std::string& name, const std::string& bytes) {
  return [name, bytes](const test::TempDir& dir) { test::WriteFile(dir / name, bytes); };
}

// `count` small files, none of them a pulse record file.
std::vector<test::CabEntry> ManyFiles(int count) {
  std::vector<test::CabEntry> files;
  for (int i = 0; i < count; ++i) files.push_back({"f" + std::to_string(i) + ".txt", "x"});
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCabEntryTest,
    ::testing::Values(
        EntryCase{"ConvertsAndDeletesTheExtractedFile", "a.cab", {{"a.pl1", kRecords}, {"readme.txt", "r"}}, nullptr,
                  "w/a.pl1", true, kOneLine, "-", ""},
        EntryCase{"UpperCaseSuffixGivesLowerCasePl1", "a.CAB", {{"a.pl1", kRecords}}, nullptr, "w/a.pl1", true,
                  kOneLine, "-", ""},
        EntryCase{"NotExtractedKeepsTheCabinetEntry", "a.cab", {}, Writes("w/a.cab", std::string(100, 'x')),
                  "w/a.cab", false, "-", "-", "not extracted: not a cabinet"},
        // The extraction fails after its pulse record file: that goes again,
        // made only to be converted.
        EntryCase{"FailedExtractionRemovesThePl1ItMade", "a.cab", {{"a.pl1", kRecords}, {"nosub\\x", "x"}}, nullptr,
                  "w/a.cab", false, "-", "-", "not extracted: cannot create"},
        // The cabinet holds no a.pl1: the conversion reports the missing
        // file, and what the cabinet holds is named.
        EntryCase{"CabinetWithoutItsPl1", "a.cab", {{"b.pl1", kRecords}, {"sub\\a.pl1", kRecords}},
                  [](const test::TempDir& d) { test::MakeFolder(d / "w/sub"); }, "w/a.pl1", false, "-", "-",
                  test::SystemText(test::Cause::kNoSuchFile), false,
                  "w/a.cab holds b.pl1, sub/a.pl1, not a.pl1; was it renamed?; this run extracted and left in "},
        EntryCase{"ManyFilesAreNamedShort", "a.cab", ManyFiles(25), nullptr, "w/a.pl1", false, "-", "-",
                  "its files: f0.txt, f1.txt, f2.txt", false, "f19.txt and 5 more"},
        // A pulse record file that was there before is the user's: it is
        // converted when the cabinet's is the same or replaced it (-f), and
        // never deleted. One of other bytes stops the extraction.
        EntryCase{"PreexistingIdenticalPl1IsConvertedAndKept", "a.cab", {{"a.pl1", kRecords}},
                  Writes("w/a.pl1", kRecords), "w/a.pl1", true, kOneLine, kRecords, ""},
        EntryCase{"PreexistingDifferentPl1StopsTheExtraction", "a.cab", {{"a.pl1", kRecords}},
                  Writes("w/a.pl1", kOtherRecords), "w/a.cab", false, "-", kOtherRecords,
                  "w/a.pl1 holds other bytes than the stored file of that name; it was left untouched (move it away, "
                  "or use -f, which replaces your file with the cabinet's; yours is lost)"},
        EntryCase{"PreexistingDifferentPl1IsReplacedWithForceButKept", "a.cab", {{"a.pl1", kRecords}},
                  Writes("w/a.pl1", kOtherRecords), "w/a.pl1", true, kOneLine, kRecords, "", true},
        EntryCase{"PreexistingPl1NotInTheCabinetIsKept", "a.cab", {{"b.txt", "b"}}, Writes("w/a.pl1", kOtherRecords),
                  "w/a.pl1", true, kOtherLine, kOtherRecords, ""},
        // The conversion fails after the extraction: the file goes all the same.
        EntryCase{"FailedConversionStillDeletes", "a.cab", {{"a.pl1", kRecords}},
                  [](const test::TempDir& d) { test::MakeFolder(d / "w/a.org"); }, "w/a.pl1", false, "-",
                  "-", "cannot create"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.label; });

// A file error while writing the ORG file (a file size limit, in a child
// process, that the extracted file stays within) passes on; the file the
// extraction made only to convert it goes, as after any conversion, and
// the ORG file that was there stays.
TEST(ConvertCabEntry, FileErrorPassesAndRemovesTheExtractedFile) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoFileSizeLimit;
#ifndef _WIN32
  // Sentences of long tokens make ORG lines longer than their 512-byte
  // records: 400 records, 200 KiB of pulse records, some 215 KB of lines.
  constexpr int kSentences = 400;
  constexpr uint64_t kFileSizeLimit = 206 * 1024;
  const std::string t(124, 't');
  std::string records;
  for (int i = 0; i < kSentences; ++i) records += Pl1Sentence("1,x,,,," + t + "," + t + "," + t + "," + t);
  test::TempDir dir;
  test::CabContents contents;
  contents.files = {{"a.pl1", records}};
  test::WriteFile(dir / "a.cab", test::BuildStoredCabinet(contents));
  test::WriteFile(dir / "a.org", "an earlier ORG file\r\n");
  const std::string result = test::InChildProcess([&] {
    if (!test::LimitFileSize(kFileSizeLimit)) return std::string("no limit");
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    std::string entry = dir / "a.cab";
    try {
      driver.ConvertEntry(entry);
    } catch (const CBatchFileError& e) {
      return std::string(e.what());
    }
    return std::string("no file error");
  });
  EXPECT_EQ(result, dir / "a.org: cannot write: File too large");
  EXPECT_EQ(test::ReadFile(dir / "a.org"), "an earlier ORG file\r\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.cab", "a.org"}));
#endif
}

// A write refused while extracting (a file size limit, in a child process)
// leaves the entry unmarked, with nothing converted.
TEST(ConvertCabEntry, RefusedWriteWhileExtractingConvertsNothing) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoFileSizeLimit;
#ifndef _WIN32
  constexpr uint64_t kFileSizeLimit = 65536;
  std::string records;
  while (records.size() <= 2 * kFileSizeLimit) records += kRecords;
  test::TempDir dir;
  test::CabContents contents;
  contents.files = {{"a.pl1", records}};
  test::WriteFile(dir / "a.cab", test::BuildStoredCabinet(contents));
  const std::string entry = test::InChildProcess([&] {
    if (!test::LimitFileSize(kFileSizeLimit)) return std::string("no limit");
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    driver.ImportPaths({dir / "a.cab"});
    driver.ConvertAll();
    return driver.Entries().at(0);
  });
  EXPECT_EQ(entry, dir / "a.cab");
  EXPECT_FALSE(test::FileExists(dir / "a.org"));
#endif
}

// Whether the file system under `folder` takes the names `a` and `b` for one
// file (Windows' does when they differ in case only), tried in a folder of
// its own there.
bool OneFileUnderBoth(const std::string& folder, const std::string& a, const std::string& b) {
  const std::string probe = folder + "/probe";
  test::MakeFolder(probe);
  test::WriteFile(probe + "/" + a, "x");
  const bool one = test::FileExists(probe + "/" + b);
  std::filesystem::remove_all(test::FsPath(probe));
  return one;
}

// As on Windows, a stored name that differs from the entry's in case only
// is the cabinet's pulse record file; an exact one wins. The entry's text
// and the ORG name follow the entry all the same. Where the file system
// itself takes the two names for one file, two stored files of other bytes
// cannot both be extracted: refused, and nothing of the cabinet's is left.
TEST(ConvertCabEntry, TakesTheStoredFileWhoseNameDiffersInCaseOnly) {
  struct Outcome {
    std::string entryAfter;               // in w/
    std::string org;                      // the ORG file in w/ ("" for none) and its bytes
    std::string orgBytes;
    std::vector<std::string> namesAfter;  // what w/ holds afterwards, sorted
    std::string problem = "";             // what the "not extracted" report says ("" for nothing asked)
  };
  struct Case {
    const char* label;
    std::string cabinet;                        // in w/
    std::vector<test::CabEntry> files;          // what the cabinet holds
    std::map<std::string, std::string> before;  // files in w/ before the run
    Outcome apart;  // where the stored names and the entry's are names of their own
    std::optional<Outcome> asOne = std::nullopt;  // where the file system takes them for one file, when that differs
  };
  const std::string kTwoNamesForOne =
      "the cabinet's LINE.PL1 and line.pl1 differ, but the file system takes both names for one file in ";
  const Case cases[] = {
      {"upper-case stored name", "line.cab", {{"LINE.PL1", kRecords}}, {},
       {"line.pl1", "line.org", kOneLine, {"line.cab", "line.org"}}},
      {"mixed-case entry", "Line.CAB", {{"lINE.pl1", kRecords}}, {},
       {"Line.pl1", "Line.org", kOneLine, {"Line.CAB", "Line.org"}}},
      {"exact name after", "line.cab", {{"LINE.PL1", kOtherRecords}, {"line.pl1", kRecords}}, {},
       {"line.pl1", "line.org", kOneLine, {"LINE.PL1", "line.cab", "line.org"}},
       Outcome{"line.cab", "", "", {"line.cab"}, kTwoNamesForOne}},
      {"exact name before", "line.cab", {{"line.pl1", kRecords}, {"LINE.PL1", kOtherRecords}}, {},
       {"line.pl1", "line.org", kOneLine, {"LINE.PL1", "line.cab", "line.org"}},
       Outcome{"line.cab", "", "", {"line.cab"}, "the cabinet's line.pl1 and LINE.PL1 differ"}},
      // The same bytes under both names are one file there, read and removed.
      {"same bytes under both names", "line.cab", {{"LINE.PL1", kRecords}, {"line.pl1", kRecords}}, {},
       {"line.pl1", "line.org", kOneLine, {"LINE.PL1", "line.cab", "line.org"}},
       Outcome{"line.pl1", "line.org", kOneLine, {"line.cab", "line.org"}}},
      // A name means one path only: a "." part fails the extraction.
      {"name under a dot part", "line.cab", {{".\\LINE.PL1", kRecords}}, {},
       {"line.cab", "", "", {"line.cab"}, "the stored name \".\\LINE.PL1\" holds an empty or \".\" part"}},
      // The user's own line.pl1 beside it is another file here: left alone.
      // Where it is the stored file's name too, it is not replaced.
      {"user's file of the entry's name", "line.cab", {{"LINE.PL1", kRecords}}, {{"line.pl1", kOtherRecords}},
       {"line.pl1", "line.org", kOneLine, {"line.cab", "line.org", "line.pl1"}},
       Outcome{"line.cab", "", "", {"line.cab", "line.pl1"}, "LINE.PL1 holds other bytes than the stored file"}},
      // Only ASCII letters fold here: "ÄB" (stored as UTF-8, archive) is not
      // "äb". A file system that folds them too leads to the stored file.
      {"non-ASCII letters", "\xC3\xA4" "b.cab", {{"\xC3\x84" "B.PL1", kRecords, 0xA0}}, {},
       {"\xC3\xA4" "b.pl1", "", "", {"\xC3\x84" "B.PL1", "\xC3\xA4" "b.cab"}},
       Outcome{"\xC3\xA4" "b.pl1", "\xC3\xA4" "b.org", kOneLine, {"\xC3\xA4" "b.cab", "\xC3\xA4" "b.org"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    // Decided by the stored names that are not the entry's own spelling.
    bool asOne = false;
    for (const test::CabEntry& file : c.files) {
      const std::string leaf = file.name.substr(file.name.find_last_of('\\') + 1);
      if (leaf != c.apart.entryAfter && OneFileUnderBoth(dir.Path(), leaf, c.apart.entryAfter)) asOne = true;
    }
    const Outcome& expected = asOne && c.asOne ? *c.asOne : c.apart;
    test::MakeFolder(dir / "w");
    test::CabContents contents;
    contents.files = c.files;
    test::WriteFile(dir / ("w/" + c.cabinet), test::BuildStoredCabinet(contents));
    for (const auto& [name, bytes] : c.before) test::WriteFile(dir / ("w/" + name), bytes);
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    std::string entry = dir / ("w/" + c.cabinet);
    const EntryOutcome outcome = driver.ConvertEntry(entry);
    const std::string entryPath = dir / ("w/" + expected.entryAfter);
    if (expected.org.empty()) {
      EXPECT_EQ(outcome, EntryOutcome::kUnmarked);
      EXPECT_EQ(entry, entryPath);
    } else {
      EXPECT_EQ(outcome, EntryOutcome::kConverted);
      EXPECT_EQ(entry, kMark + entryPath);
      if (test::FileExists(dir / ("w/" + expected.org))) {
        EXPECT_EQ(test::ReadFile(dir / ("w/" + expected.org)), expected.orgBytes);
      } else {
        ADD_FAILURE() << "no " << expected.org;
      }
    }
    if (!expected.problem.empty()) {
      ASSERT_EQ(frontEnd.problems.size(), 1u);
      EXPECT_EQ(frontEnd.problems[0].find(dir / ("w/" + c.cabinet) + ": not extracted: "), 0u)
          << frontEnd.problems[0];
      EXPECT_NE(frontEnd.problems[0].find(expected.problem), std::string::npos) << frontEnd.problems[0];
    }
    if (expected.problem == kTwoNamesForOne) {
      EXPECT_EQ(frontEnd.problems[0], dir / ("w/" + c.cabinet) + ": not extracted: " + kTwoNamesForOne +
                                          dir / "w/" + "; neither was kept");
    }
    for (const auto& [name, bytes] : c.before) EXPECT_EQ(test::ReadFile(dir / ("w/" + name)), bytes) << name;
    EXPECT_EQ(test::NamesIn(dir / "w"), expected.namesAfter);
    EXPECT_EQ(test::TemporariesIn(dir / "w"), std::vector<std::string>{});
  }
}

// A front end that, whenever the conversion tells its progress, tries what
// another run on the cabinet would: hold it.
class CabinetProber : public test::RecordingFrontEnd {
 public:
  explicit CabinetProber(std::string cabinet) : m_cabinet(std::move(cabinet)) {}
  void Progress(const std::string&, uint64_t, uint64_t) override {
    platform::ReadOnlyFile other;
    ++probes;
    if (other.Open(m_cabinet, platform::Sharing::kExclusive)) ++held;
  }
  int probes = 0;
  int held = 0;  // how often the other run got the cabinet

 private:
  std::string m_cabinet;
};

// The cabinet is held from before the extraction until the extracted file
// is gone: held by another run, nothing is done; while converting, no other
// run can hold it.
TEST(ConvertCabEntry, HoldsTheCabinetForTheWholeEntry) {
  test::TempDir dir;
  test::CabContents contents;
  contents.files = {{"a.pl1", kRecords}};
  test::WriteFile(dir / "a.cab", test::BuildStoredCabinet(contents));

  platform::ReadOnlyFile otherRun;
  ASSERT_TRUE(otherRun.Open(dir / "a.cab", platform::Sharing::kExclusive));
  test::RecordingFrontEnd refused;
  std::string entry = dir / "a.cab";
  EXPECT_EQ(CBatchDriver(refused).ConvertEntry(entry), EntryOutcome::kUnmarked);
  EXPECT_EQ(entry, dir / "a.cab");
  ASSERT_EQ(refused.problems.size(), 1u);
  EXPECT_EQ(refused.problems[0], dir / "a.cab" +
                                     ": not extracted: the cabinet is in use by another run (it is locked); try again "
                                     "once that run has finished");
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.cab"});
  otherRun.Close();

  CabinetProber prober(dir / "a.cab");
  EXPECT_EQ(CBatchDriver(prober).ConvertEntry(entry), EntryOutcome::kConverted);
  EXPECT_GT(prober.probes, 0);
  EXPECT_EQ(prober.held, 0);
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.cab", "a.org"}));
}

// An interrupt while converting removes the extracted file, but never one
// that was there before the extraction, whatever its bytes were; the ORG
// file of an earlier run stays as it was.
struct InterruptCase {
  const char* label;
  std::string before;  // a.pl1 before; "" for none
  bool force;
  std::string stored = "a.pl1";
  std::string other = "readme.txt";  // another file the cabinet holds: it stays
};

std::vector<InterruptCase> InterruptCases() {
  std::vector<InterruptCase> cases = {
      {"extracted", "", false},
      {"extracted under a name in other case", "", false, "A.PL1"},
      {"identical before", kRecords, false},
      {"other bytes before, replaced", kOtherRecords, true},
  };
  // A file system that ignores case holds only one of the two names.
  if (!test::kOnWindows) cases.push_back({"extracted beside one in other case", "", false, "a.pl1", "A.PL1"});
  return cases;
}

// The cabinet of `c`, and what a run before left, in `folder`.
void PrepareInterruptCase(const InterruptCase& c, const std::string& folder) {
  test::CabContents holding;
  holding.files = {{c.stored, kRecords}, {c.other, "r"}};
  test::WriteFile(folder + "/a.cab", test::BuildStoredCabinet(holding));
  if (!c.before.empty()) test::WriteFile(folder + "/a.pl1", c.before);
  test::WriteFile(folder + "/a.org", "an earlier ORG file\r\n");
}

void ExpectLeftAfterInterrupt(const InterruptCase& c, const std::string& folder) {
  std::vector<std::string> names = {"a.cab", "a.org", c.other};
  if (!c.before.empty()) {
    names.push_back("a.pl1");
    EXPECT_EQ(test::ReadFile(folder + "/a.pl1"), kRecords);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(test::NamesIn(folder), names);
  EXPECT_EQ(test::ReadFile(folder + "/a.org"), "an earlier ORG file\r\n");
}

// A front end that interrupts the run, as Ctrl-C would, once the conversion
// has begun.
class Interrupter : public test::RecordingFrontEnd {
 public:
  void Progress(const std::string&, uint64_t, uint64_t) override { test::InterruptThisProcess(SIGINT); }
};

TEST(ConvertCabEntry, InterruptWhileConvertingRemovesOnlyTheExtractedFile) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  for (const InterruptCase& c : InterruptCases()) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    PrepareInterruptCase(c, dir.Path());
    const std::string told = test::InChildProcess([&] {
      if (!platform::InstallInterruptCleanup()) return std::string("no handlers");
      Interrupter frontEnd;
      ConversionOptions options;
      options.force = c.force;
      std::string entry = dir / "a.cab";
      CBatchDriver(frontEnd, options).ConvertEntry(entry);
      return std::string("not interrupted");
    });
    EXPECT_EQ(told, "\n(the child process did not end normally)");
    ExpectLeftAfterInterrupt(c, dir.Path());
  }
#endif
}

#ifdef _WIN32
// The folder of a case, for the death test's child, which runs the test
// again from its start and would make a folder of its own: the parent's,
// named in the environment the child inherits (one variable per case, as
// the child passes the cases before its own too).
std::string FolderVariable(size_t index) { return "TESSIVAL_CAB_INTERRUPT_FOLDER_" + std::to_string(index); }
constexpr int kInterruptedStatus = static_cast<int>(STATUS_CONTROL_C_EXIT);
// The child's status when the system would not send the event.
constexpr int kNotSent = 103;

// Ctrl-C, once the conversion has begun: the extracted file is open and
// mapped then.
class CtrlCPresser : public test::RecordingFrontEnd {
 public:
  void Progress(const std::string&, uint64_t, uint64_t) override {
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) std::exit(kNotSent);
    // The clean-up ends the process meanwhile; an event it passed on ends
    // the wait.
    test::WaitForConsoleEventPassedOn();
    std::exit(102);
  }
};
#endif

// Ctrl-C takes the signal's place on Windows: the extracted file goes
// although the conversion holds it open.
TEST(ConvertCabEntry, CtrlCWhileConvertingRemovesOnlyTheExtractedFile) {
  if (!test::kOnWindows) GTEST_SKIP() << "the console's control events are Windows'; POSIX's signals are tested above";
#ifdef _WIN32
  const std::vector<InterruptCase> cases = InterruptCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const InterruptCase& c = cases[i];
    SCOPED_TRACE(c.label);
    const std::string variable = FolderVariable(i);
    std::optional<test::TempDir> own;
    std::string folder;
    if (const char* given = std::getenv(variable.c_str())) {
      folder = given;
    } else {
      own.emplace();
      folder = own->Path();
      PrepareInterruptCase(c, folder);
      ASSERT_EQ(::_putenv_s(variable.c_str(), folder.c_str()), 0);
    }
    int status = 0;
    EXPECT_EXIT(
        {
          // A console of its own, so that the event reaches nobody else.
          ::FreeConsole();
          if (!::AllocConsole() || !test::CatchConsoleEventsPassedOn() || !platform::InstallInterruptCleanup()) {
            std::exit(100);
          }
          CtrlCPresser frontEnd;
          ConversionOptions options;
          options.force = c.force;
          std::string entry = folder + "/a.cab";
          CBatchDriver(frontEnd, options).ConvertEntry(entry);
          std::exit(101);
        },
        [&status](int exitStatus) {
          status = exitStatus;
          return exitStatus == kInterruptedStatus || exitStatus == kNotSent;
        },
        "");
    ::_putenv_s(variable.c_str(), "");
    if (status == kNotSent) GTEST_SKIP() << "the system would not send Ctrl-C";
    ExpectLeftAfterInterrupt(c, folder);
  }
#endif
}

}  // namespace
