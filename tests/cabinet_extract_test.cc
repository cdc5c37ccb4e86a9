// CCabinet::Extract on real cabinets (made by gcab, compared with what
// cabextract makes of them) and on cabinets built here for the failure and
// safety cases.
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/inotify.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

#include "cabinet/cabinet.h"
#include "platform/interrupt_cleanup.h"
#include "platform/read_only_file.h"
#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

using test::BuildStoredCabinet;
using test::CabContents;
using test::CabEntry;

// 2019-03-04 05:06:08, the builder's default stored time, read as UTC.
constexpr time_t kStoredTimeUtc = 1551675968;
constexpr time_t kHour = 3600;

// A failed ASSERT leaves this helper alone, not the test that called it, so the caller still goes
// on to compare the files and reports those differences too. The command goes through the system's
// shell with no quoting added here.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

using test::CreatedMode;
using test::ModeOf;

// Regular files of a folder (not descending), name -> bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder, const std::vector<std::string>& names) {
  // A name that is not in the folder gets no entry, so a missing file differs from an empty one
  // when the map is compared. Files whose names are not asked for go unnoticed.
  std::map<std::string, std::string> files;
  for (const std::string& name : names) {
    if (test::FileExists(folder + "/" + name)) files[name] = test::ReadFile(folder + "/" + name);
  }
  return files;
}

// A pulse record file of `records` records: sentences among samples.
std::string PulseRecords(int records) {
  // The bytes depend on the count alone, so a test can call this again to get the expected content
  // instead of keeping it.
  std::string bytes;
  for (int i = 0; i < records; ++i) {
    // Records 49, 99, 149 and so on are sentences, so 400 records hold 8 of them. The
    // multiplication spreads the sample values over 16 bits: record 9 gives 71271 % 65536 = 5735.
    bytes += i % 50 == 49 ? test::Pl1Sentence(std::to_string(i) + ",2018-07-16 08:30:05,a,b,c,12.5,x,y,z")
                          : test::Pl1Sample(static_cast<uint32_t>(i * 7919 % 65536));
  }
  return bytes;
}

// 2019-07-01 10:20:30 local time, a time given to a file before gcab
// stores it.
int64_t LocalTime20190701() {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 2019 is stored as 119 and July as 6.
  t.tm_year = 2019 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 1;
  t.tm_hour = 10;
  t.tm_min = 20;
  // Cabinets store seconds in steps of two. An even value comes back exactly, where 31 could not.
  t.tm_sec = 30;
  // -1 lets mktime find out whether summer time applies on that day. A fixed 0 or 1 could shift
  // the result by an hour in some zones.
  t.tm_isdst = -1;
  return std::mktime(&t);
}
// Computed before main runs, thus in the time zone the program starts with and not in one that a
// test sets later through TZ.
const int64_t kReadmeTime = LocalTime20190701();

// Real cabinets: our extraction gives the same files, bytes, times and
// permissions as cabextract.
TEST(CabinetExtract, MatchesCabextractOnGcabCabinets) {
  struct Case {
    const char* label;
    const char* gcabFlags;
  } cases[] = {{"stored", ""}, {"mszip", "-z"}};
  const std::map<std::string, std::string> inputs = {
      {"a.pl1", PulseRecords(600)},  // several 32 KiB blocks
      {"readme.txt", "notes\r\n"},
      {"empty.dat", ""},
  };
  std::vector<std::string> names;
  for (const auto& [name, bytes] : inputs) names.push_back(name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const std::string src = dir / "src";
    test::MakeFolder(src);
    for (const auto& [name, bytes] : inputs) test::WriteFile(src + "/" + name, bytes);
    test::SetModifiedTime(src + "/readme.txt", kReadmeTime);
    if (!test::MakeGcabCabinet(src, dir / "a.cab", c.gcabFlags, {"a.pl1", "readme.txt", "empty.dat"})) {
      GTEST_SKIP() << test::kNoGcabCabinet;
    }
    const std::string cabBytes = test::ReadFile(dir / "a.cab");

    const std::string ours = dir / "ours";
    test::MakeFolder(ours);
    test::WriteFile(ours + "/a.cab", cabBytes);
    Reason why;
    ASSERT_TRUE(CCabinet().Extract(ours + "/a.cab", why)) << why.text;
    EXPECT_EQ(FilesIn(ours, names), inputs);
    EXPECT_EQ(test::ModifiedTime(ours + "/readme.txt"), kReadmeTime);
    EXPECT_EQ(test::ReadFile(ours + "/a.cab"), cabBytes);
    // cabextract is a Linux tool: Windows compares with the inputs alone.
    if (test::kOnWindows) continue;
    const std::string theirs = dir / "theirs";
    test::MakeFolder(theirs);
    Shell("cabextract -q -d " + theirs + " " + dir.Path() + "/a.cab");
    EXPECT_EQ(FilesIn(theirs, names), inputs);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(test::ModifiedTime(ours + "/" + name), test::ModifiedTime(theirs + "/" + name));
      EXPECT_EQ(ModeOf(ours + "/" + name), ModeOf(theirs + "/" + name));
    }
  }
}

// Crafted cabinets: what is written, and what refuses the extraction.
struct ExtractCase {
  const char* label;
  CabContents contents;
  // Prepares the folder (`dir` holds the cabinet's folder "in" and a
  // neighbour "out").
  std::function<void(const test::TempDir&)> setup;
  bool ok;
  std::string whyHas;
  std::function<void(const test::TempDir&)> check;
  bool force = false;  // -f: replace a file of other bytes
};

// GoogleTest finds this function by its name and argument type. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.label; }

class CabinetExtractCase : public ::testing::TestWithParam<ExtractCase> {};

// Thrown by a set-up that needs a named pipe where there is none.
struct NoNamedPipes {};

TEST_P(CabinetExtractCase, WritesOrRefuses) {
  const ExtractCase& c = GetParam();
  test::TempDir dir;
  test::MakeFolder(dir / "in");
  test::MakeFolder(dir / "out");
  const std::string cabPath = dir / "in/a.cab";
  test::WriteFile(cabPath, BuildStoredCabinet(c.contents));
  try {
    if (c.setup) c.setup(dir);
  } catch (const test::NoSymlinks&) {
    GTEST_SKIP() << test::kNoSymlinks << " " << c.label;
  } catch (const NoNamedPipes&) {
    GTEST_SKIP() << "Windows has no named pipes";
  }
  const std::string cabBytes = test::ReadFile(cabPath);
  Reason why;
  ConversionOptions options;
  options.force = c.force;
  EXPECT_EQ(CCabinet().Extract(cabPath, options, why), c.ok) << why.text;
  if (!c.ok) {
    EXPECT_NE(why.text.find(c.whyHas), std::string::npos) << why.text;
  }
  EXPECT_EQ(test::ReadFile(cabPath), cabBytes);
  EXPECT_EQ(test::TemporariesIn(dir / "in"), std::vector<std::string>{});
  if (c.check) c.check(dir);
}

CabContents Holding(std::vector<CabEntry> files, uint16_t flags = 0) {
  CabContents contents;
  contents.files = std::move(files);
  contents.flags = flags;
  return contents;
}

// The name is captured by value because the returned function runs long after this call has ended.
// Names here and in the helpers below are relative to the test's folder, so they start with "in/"
// or "out/".
auto Absent(const std::string& name) {
  return [name](const test::TempDir& dir) { EXPECT_FALSE(test::FileExists(dir / name)) << name; };
}

auto Holds(const std::string& name, const std::string& bytes) {
  return [name, bytes](const test::TempDir& dir) {
    // Leaves only this lambda when the file is missing, so the read is not tried, while a second
    // check joined by Both still runs.
    ASSERT_TRUE(test::FileExists(dir / name)) << name;
    EXPECT_EQ(test::ReadFile(dir / name), bytes) << name;
  };
}

// Runs a strictly before b, which lets a case write a file first and then link to it. Calls can be
// nested to join three or more steps.
auto Both(std::function<void(const test::TempDir&)> a, std::function<void(const test::TempDir&)> b) {
  return [a, b](const test::TempDir& dir) {
    a(dir);
    b(dir);
  };
}

auto Writes(const std::string& name, const std::string& bytes) {
  return [name, bytes](const test::TempDir& dir) { test::WriteFile(dir / name, bytes); };
}

// A file of `bytes` with permissions `mode` and an old last-write time.
auto WritesOld(const std::string& name, const std::string& bytes, unsigned mode) {
  return [name, bytes, mode](const test::TempDir& dir) {
    test::WriteFile(dir / name, bytes);
    // One hour before the stored time, and far from the present, so a file that was rewritten
    // shows it whether it got the stored time or the current one.
    test::SetModifiedTime(dir / name, kStoredTimeUtc - kHour);
    // Comes last, so that the content and the time are set while the file is still writable; some
    // cases pass 0444.
    test::SetMode(dir / name, mode);
  };
}

// The file holds `bytes`, has permissions `mode`, and (`old`) the time
// WritesOld gave it.
auto HoldsWith(const std::string& name, const std::string& bytes, unsigned mode, bool old) {
  return [name, bytes, mode, old](const test::TempDir& dir) {
    Holds(name, bytes)(dir);
    EXPECT_EQ(ModeOf(dir / name), test::ModeAsKept(mode)) << name;
    // With old true the time must be the one from WritesOld. With old false it only has to differ
    // from it; the new value is not checked here.
    EXPECT_EQ(test::ModifiedTime(dir / name) == kStoredTimeUtc - kHour, old) << name;
  };
}

// A stored file larger than the piece an existing file is compared by
// (64 KiB), and the same bytes with another last byte.
std::string StoredLarge() { return test::ViewPattern(70000); }
std::string LastByteOtherThan(std::string bytes) {
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  return bytes;
}

auto Links(const std::string& link, const std::string& target) {
  // The arguments go to the helper target first, link second. The target need not exist, as the
  // dangling link case shows.
  return [link, target](const test::TempDir& dir) { test::MakeSymlinkForCase(dir / target, dir / link); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CabinetExtractCase,
    ::testing::Values(
        ExtractCase{"WritesEveryFileIntoTheCabinetsFolder",
                    Holding({{"a.pl1", "records"}, {"readme.txt", "text"}}), nullptr, true, "",
                    Both(Holds("in/a.pl1", "records"), Holds("in/readme.txt", "text"))},
        ExtractCase{"StoredFolderThatExists", Holding({{"sub\\x.txt", "deep"}}),
                    [](const test::TempDir& d) { test::MakeFolder(d / "in/sub"); }, true, "",
                    Holds("in/sub/x.txt", "deep")},
        // Told with the system's separator within the stored name too.
        ExtractCase{"FileOfOtherBytesInAStoredFolder", Holding({{"sub\\x.txt", "deep"}}),
                    Both([](const test::TempDir& d) { test::MakeFolder(d / "in/sub"); }, Writes("in/sub/x.txt", "old")),
                    false, std::string("in/sub") + test::kJoin + "x.txt holds other bytes", Holds("in/sub/x.txt", "old")},
        ExtractCase{"LongestNameAFileSystemTakes", Holding({{std::string(255, 'n'), "long"}}), nullptr, true, "",
                    Holds("in/" + std::string(255, 'n'), "long")},
        // A file already at a stored file's name.
        ExtractCase{"IdenticalFileIsLeftAsItIs", Holding({{"a.pl1", "records", 0x21}}),
                    WritesOld("in/a.pl1", "records", 0640), true, "", HoldsWith("in/a.pl1", "records", 0640, true)},
        ExtractCase{"IdenticalReadOnlyFileIsLeftAsItIs", Holding({{"a.pl1", "records"}}),
                    WritesOld("in/a.pl1", "records", 0444), true, "", HoldsWith("in/a.pl1", "records", 0444, true)},
        ExtractCase{"FileOfOtherBytesIsLeftUntouched", Holding({{"a.pl1", "new"}}),
                    WritesOld("in/a.pl1", std::string(100000, 'o'), 0640), false,
                    "in/a.pl1 holds other bytes than the stored file of that name; it was left untouched (move it "
                    "away, or use -f, which replaces your file with the cabinet's; yours is lost)",
                    HoldsWith("in/a.pl1", std::string(100000, 'o'), 0640, true)},
        ExtractCase{"FileOfOtherBytesButTheSameSize", Holding({{"a.pl1", "new"}}), Writes("in/a.pl1", "old"), false,
                    "holds other bytes", Holds("in/a.pl1", "old")},
        // Compared to the end, past the first piece read (64 KiB).
        ExtractCase{"FileOfOtherBytesInItsLastByteOnly", Holding({{"a.pl1", StoredLarge()}}),
                    Writes("in/a.pl1", LastByteOtherThan(StoredLarge())), false, "holds other bytes",
                    Holds("in/a.pl1", LastByteOtherThan(StoredLarge()))},
        ExtractCase{"ForceReplacesALongerFileEntirelyKeepingItsPermissions", Holding({{"a.pl1", "new"}}),
                    WritesOld("in/a.pl1", std::string(100000, 'o'), 0640), true, "",
                    HoldsWith("in/a.pl1", "new", 0640, false), true},
        // A read-only file is its owner's protected recording: kept, with -f too.
        ExtractCase{"ForceKeepsAReadOnlyFile", Holding({{"a.pl1", "new"}}), WritesOld("in/a.pl1", "old", 0444),
                    false, "in/a.pl1 is read-only and holds other bytes than the stored file of that name; it was "
                    "left untouched (move it away, or make it writable if the cabinet's is to replace it)",
                    HoldsWith("in/a.pl1", "old", 0444, true), true},
        // A hard link at the name is replaced, never written through.
        ExtractCase{"ForceDetachesAHardLink", Holding({{"a.pl1", "new"}}),
                    [](const test::TempDir& d) {
                      test::WriteFile(d / "out/v", "kept");
                      test::MakeHardLink(d / "out/v", d / "in/a.pl1");
                    },
                    true, "", Both(Holds("in/a.pl1", "new"), Holds("out/v", "kept")), true},
        // Failures of the extraction.
        ExtractCase{"NotACabinet", CabContents{}, Writes("in/a.cab", std::string(200, 'x')), false, "not a cabinet",
                    nullptr},
        ExtractCase{"CabinetCutShort", Holding({{"a.pl1", std::string(5000, 'r')}}),
                    [](const test::TempDir& d) {
                      const std::string bytes = test::ReadFile(d / "in/a.cab");
                      test::WriteFile(d / "in/a.cab", bytes.substr(0, bytes.size() - 100));
                    },
                    false, "a.pl1", Absent("in/a.pl1")},  // the incomplete file it created is removed
        ExtractCase{"FolderOfTheStoredNameMissing", Holding({{"nosub\\x.txt", "x"}}), nullptr, false,
                    test::SystemText(test::Cause::kNoSuchFolder), Absent("in/nosub")},
        ExtractCase{"ReadOnlyExistingFile", Holding({{"a.pl1", "new"}}),
                    [](const test::TempDir& d) {
                      test::WriteFile(d / "in/a.pl1", "old");
                      test::SetMode(d / "in/a.pl1", 0444);
                    },
                    false, "in/a.pl1 is read-only and holds other bytes", Holds("in/a.pl1", "old")},
        ExtractCase{"ExistingFolderAtTheTarget", Holding({{"a.pl1", "new"}}),
                    [](const test::TempDir& d) { test::MakeFolder(d / "in/a.pl1"); }, false,
                    test::SystemText(test::Cause::kIsAFolder), nullptr},
        ExtractCase{"PipeAtTheTarget", Holding({{"a.pl1", "new"}}),
                    [](const test::TempDir& d) {
                      if (!test::MakeNamedPipe(d / "in/a.pl1")) throw NoNamedPipes{};
                    }, false,
                    "is not a regular file", nullptr, true},
        ExtractCase{"DifferentFileStopsTheFilesAfterIt",
                    Holding({{"first.txt", "1"}, {"a.pl1", "new"}, {"last.txt", "3"}}), Writes("in/a.pl1", "old"),
                    false, "a.pl1", Both(Holds("in/first.txt", "1"), Both(Holds("in/a.pl1", "old"), Absent("in/last.txt")))},
        // Stored files never replace one another: of one name stored twice
        // with other bytes, neither is kept (-f or not); with the same bytes
        // it is one file.
        ExtractCase{"NameStoredTwiceWithOtherBytes",
                    Holding({{"first.txt", "1"}, {"a.txt", "one"}, {"a.txt", "two"}}), nullptr, false,
                    "the cabinet holds two files named a.txt of different bytes; neither was kept",
                    Both(Holds("in/first.txt", "1"), Absent("in/a.txt"))},
        ExtractCase{"NameStoredTwiceWithOtherBytesEvenWithForce", Holding({{"a.txt", "one"}, {"a.txt", "two"}}),
                    nullptr, false, "two files named a.txt", Absent("in/a.txt"), true},
        // With -f the first replaced a file of the user's, which is gone:
        // it stays, as what the name held is not brought back.
        ExtractCase{"NameStoredTwiceAfterReplacingAFileWithForce", Holding({{"a.txt", "one"}, {"a.txt", "two"}}),
                    Writes("in/a.txt", "old"), false, "two files named a.txt", Holds("in/a.txt", "one"), true},
        ExtractCase{"NameStoredTwiceWithTheSameBytes", Holding({{"a.txt", "one"}, {"a.txt", "one"}}), nullptr, true,
                    "", Holds("in/a.txt", "one")},
        // The first of the two found the user's file of its bytes in place:
        // it counts as this extraction's all the same, and stays.
        ExtractCase{"NameStoredTwiceAfterAFileFoundInPlace", Holding({{"a.txt", "one"}, {"a.txt", "two"}}),
                    Writes("in/a.txt", "one"), false, "two files named a.txt of different bytes; ",
                    Holds("in/a.txt", "one")},
        ExtractCase{"NameStoredTwiceAfterAFileFoundInPlaceEvenWithForce", Holding({{"a.txt", "one"}, {"a.txt", "two"}}),
                    Writes("in/a.txt", "one"), false, "two files named a.txt of different bytes; ",
                    Holds("in/a.txt", "one"), true},
        ExtractCase{"FilesBeforeAFailureStay", Holding({{"first.txt", "1"}, {"nosub\\x", "2"}, {"last.txt", "3"}}),
                    nullptr, false, std::string("nosub") + test::kJoin + "x", Both(Holds("in/first.txt", "1"), Absent("in/last.txt"))},
        ExtractCase{"ContinuesInANextCabinet",
                    Holding({{"first.txt", "1"}, {"a.pl1", "part", 0x20, test::kDosDate20190304,
                                                  test::kDosTime050608, 0xFFFE}},
                            2),
                    nullptr, false, "next.cab", Both(Absent("in/first.txt"), Absent("in/a.pl1"))},
        ExtractCase{"ContinuedFromAPreviousCabinet",
                    Holding({{"a.pl1", "part", 0x20, test::kDosDate20190304, test::kDosTime050608, 0xFFFD}}, 1),
                    nullptr, false, "prev.cab", Absent("in/a.pl1")},
        // Safety: stored names and targets that could reach other files.
        ExtractCase{"ParentName", Holding({{"..\\out\\x", "evil"}}), nullptr, false, "leads out", Absent("out/x")},
        ExtractCase{"DriveLetterName", Holding({{"C:x", "evil"}}), nullptr, false, "drive letter", Absent("in/C:x")},
        ExtractCase{"EmptyName", Holding({{"", "evil"}}), nullptr, false, "", nullptr},
        ExtractCase{"LinkAtTheTarget", Holding({{"a.pl1", "evil"}}), Both(Writes("out/v", "kept"), Links("in/a.pl1", "out/v")),
                    false, "symbolic link", Holds("out/v", "kept")},
        ExtractCase{"LinkAtTheTargetEvenWithForce", Holding({{"a.pl1", "evil"}}),
                    Both(Writes("out/v", "kept"), Links("in/a.pl1", "out/v")), false, "symbolic link",
                    Holds("out/v", "kept"), true},
        ExtractCase{"HardLinkAtTheTargetWithoutForce", Holding({{"a.pl1", "evil"}}),
                    [](const test::TempDir& d) {
                      test::WriteFile(d / "out/v", "kept");
                      test::MakeHardLink(d / "out/v", d / "in/a.pl1");
                    },
                    false, "holds other bytes", Holds("out/v", "kept")},
        ExtractCase{"DanglingLinkAtTheTarget", Holding({{"a.pl1", "evil"}}), Links("in/a.pl1", "out/new"), false,
                    "symbolic link", Absent("out/new")},
        ExtractCase{"LinkOnTheWay", Holding({{"sub\\x", "evil"}}), Links("in/sub", "out"), false, "symbolic link",
                    Absent("out/x")},
        ExtractCase{"StoredFileNamedLikeTheCabinet", Holding({{"a.cab", "evil"}}), nullptr, false,
                    "the cabinet itself", nullptr},
        ExtractCase{"HardLinkToTheCabinet", Holding({{"h.txt", "evil"}}),
                    [](const test::TempDir& d) { test::MakeHardLink(d / "in/a.cab", d / "in/h.txt"); },
                    false, "the cabinet itself", nullptr},
        ExtractCase{"HardLinkToTheCabinetEvenWithForce", Holding({{"h.txt", "evil"}}),
                    [](const test::TempDir& d) { test::MakeHardLink(d / "in/a.cab", d / "in/h.txt"); },
                    false, "the cabinet itself", nullptr, true}),
    [](const ::testing::TestParamInfo<ExtractCase>& info) { return info.param.label; });

TEST(CabinetExtract, AbsoluteStoredNameIsNotWritten) {
  test::TempDir dir;
  const std::string target = dir / "victim.txt";
  test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{target, "evil"}})));
  Reason why;
  EXPECT_FALSE(CCabinet().Extract(dir / "a.cab", why));
  // A Windows absolute name starts with its drive letter.
  EXPECT_NE(why.text.find(test::kOnWindows ? "starts with a drive letter" : "absolute"), std::string::npos) << why.text;
  EXPECT_FALSE(test::FileExists(target));
}

// Bytes that a Windows file name cannot hold are refused there before
// anything is made: a ':' would name a stream of another file ("ab" for
// "ab:c.pl1"), which would be made and left behind. Elsewhere they are
// bytes of a name like any other.
TEST(CabinetExtract, NamesThatWindowsCannotHold) {
  for (const std::string name : {"ab:c.pl1", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "a\x01" "b", "a\x1f" "b"}) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{name, "x"}})));
    Reason why;
    const bool extracted = CCabinet().Extract(dir / "a.cab", why);
    if (test::kOnWindows) {
      EXPECT_FALSE(extracted);
      EXPECT_NE(why.text.find("cannot create " + dir / name + ": "), std::string::npos) << why.text;
      EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.cab"});
    } else {
      EXPECT_TRUE(extracted) << why.text;
      EXPECT_EQ(test::ReadFile(dir / name), "x");
    }
  }
}

TEST(CabinetExtract, FailsForMissingOrUnreadableCabinet) {
  test::TempDir dir;
  test::MakeFolder(dir / "folder.cab");
  struct Case {
    std::string path;
    std::string whyHas;
  } cases[] = {{dir / "missing.cab", test::SystemText(test::Cause::kNoSuchFile)}, {dir / "folder.cab", test::SystemText(test::Cause::kIsAFolder)}};
  for (const Case& c : cases) {
    Reason why;
    EXPECT_FALSE(CCabinet().Extract(c.path, why));
    EXPECT_NE(why.text.find(c.whyHas), std::string::npos) << why.text;
  }
}

// A write the system refuses (a file size limit, in a child process) fails
// the extraction rather than leaving a file cut short.
TEST(CabinetExtract, RefusedWriteFailsTheExtraction) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoFileSizeLimit;
#ifndef _WIN32
  constexpr uint64_t kFileSizeLimit = 65536;  // two stored blocks
  test::TempDir dir;
  test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{"a.pl1", PulseRecords(400)}})));
  const std::string why = test::InChildProcess([&] {
    if (!test::LimitFileSize(kFileSizeLimit)) return std::string("no limit");
    Reason reason;
    return CCabinet().Extract(dir / "a.cab", reason) ? std::string("extracted") : reason.text;
  });
  EXPECT_NE(why.find(dir / "a.pl1"), std::string::npos) << why;
  EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.cab"});
#endif
}

// Each file is written under a hidden name that says whose it is, and takes
// its own name only once complete.
TEST(CabinetExtract, WritesUnderATemporaryNameAndRenames) {
  if (test::kOnWindows) GTEST_SKIP() << "watches the folder with inotify, which Windows lacks";
#ifndef _WIN32
  test::TempDir dir;
  test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{"a.pl1", PulseRecords(100)}})));
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO), 0);
  Reason why;
  ASSERT_TRUE(CCabinet().Extract(dir / "a.cab", why)) << why.text;
  std::vector<std::string> events;
  alignas(struct inotify_event) char buffer[4096];
  const ssize_t got = ::read(watch, buffer, sizeof buffer);
  ::close(watch);
  for (ssize_t at = 0; at < got;) {
    const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
    const char* what = (e->mask & IN_CREATE) ? "create " : (e->mask & IN_MOVED_FROM) ? "from " : "to ";
    events.push_back(what + std::string(e->name));
    at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
  }
  ASSERT_EQ(events.size(), 3u);
  ASSERT_TRUE(events[0].starts_with("create ")) << events[0];
  const std::string created = events[0].substr(sizeof "create " - 1);
  EXPECT_TRUE(test::IsTemporaryOf(created, "a.pl1")) << events[0];
  EXPECT_EQ(events[1], "from " + created);
  EXPECT_EQ(events[2], "to a.pl1");
  EXPECT_EQ(test::ReadFile(dir / "a.pl1"), PulseRecords(100));
#endif
}

// Another run holding the cabinet refuses the extraction before anything
// is written.
TEST(CabinetExtract, CabinetHeldByAnotherRunIsRefused) {
  test::TempDir dir;
  test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{"a.pl1", "records"}})));
  platform::ReadOnlyFile held;
  ASSERT_TRUE(held.Open(dir / "a.cab", platform::Sharing::kExclusive));
  Reason why;
  EXPECT_FALSE(CCabinet().Extract(dir / "a.cab", why));
  EXPECT_EQ(why.text, "the cabinet is in use by another run (it is locked); try again once that run has finished");
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.cab"});
  held.Close();
  EXPECT_TRUE(CCabinet().Extract(dir / "a.cab", why)) << why.text;
}

// The extraction tells how it left each file, and a created file the caller
// asked for stays armed: an interrupt then removes it, and nothing else.
TEST(CabinetExtract, TellsEachFileAndKeepsTheAskedOneArmed) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoSignals;
#ifndef _WIN32
  test::TempDir dir;
  test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{"new.pl1", "n"}, {"same.pl1", "s"}, {"other.pl1", "o"},
                                                             {"plain.txt", "p"}})));
  test::WriteFile(dir / "same.pl1", "s");
  test::WriteFile(dir / "other.pl1", "before");
  const std::string told = test::InChildProcess([&] {
    if (!platform::InstallInterruptCleanup()) return std::string("no handlers");
    platform::ReadOnlyFile cabinet;
    Reason why;
    if (!CCabinet::Hold(cabinet, dir / "a.cab", why)) return why.text;
    CabinetExtraction extraction;
    extraction.keepArmed = [](const std::string& name) { return name.find(".pl1") != std::string::npos; };
    ConversionOptions force;
    force.force = true;
    if (!CCabinet().Extract(cabinet, dir / "a.cab", force, extraction, why)) return why.text;
    std::string text;
    for (const ExtractedFile& f : extraction.files) {
      const char* how = f.how == ExtractedFile::How::kCreated     ? "created"
                        : f.how == ExtractedFile::How::kIdentical ? "identical"
                                                                  : "replaced";
      text += f.name + " " + how + (f.armed ? " armed" : "") + "\n";
    }
    if (text != "new.pl1 created armed\nsame.pl1 identical\nother.pl1 replaced\nplain.txt created\n") return text;
    test::InterruptThisProcess(SIGTERM);
  });
  EXPECT_EQ(told, "\n(the child process did not end normally)");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.cab", "other.pl1", "plain.txt", "same.pl1"}));
  EXPECT_EQ(test::ReadFile(dir / "other.pl1"), "o");
#endif
}

// A path without a folder names a cabinet in the current folder.
TEST(CabinetExtract, PathWithoutFolderWritesIntoTheCurrentFolder) {
  test::TempDir dir;
  test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{"a.pl1", "records"}})));
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  Reason why;
  const bool ok = CCabinet().Extract("a.cab", why);
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_TRUE(ok) << why.text;
  EXPECT_EQ(test::ReadFile(dir / "a.pl1"), "records");
}

// Read-only clears every write bit; hidden, system and archive have no
// counterpart; other bits are ignored.
TEST(CabinetExtract, KeepsTheReadOnlyAttributeOnly) {
  struct Case {
    uint16_t attribs;
    unsigned mode;
  } cases[] = {
      {0x00, CreatedMode()},
      {0x01, CreatedMode() & ~0222},
      {0x21, CreatedMode() & ~0222},
      {0x26, CreatedMode()},  // hidden, system, archive
      {0x40, CreatedMode()},  // "executable": outside the kept bits
      {0xC1, CreatedMode() & ~0222},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{"x.txt", "x", c.attribs}})));
    Reason why;
    ASSERT_TRUE(CCabinet().Extract(dir / "a.cab", why)) << why.text;
    EXPECT_EQ(ModeOf(dir / "x.txt"), c.mode) << std::hex << c.attribs;
  }
}

// The stored date and time are local time; the last access is not set.
TEST(CabinetExtract, SetsLastWriteTimeFromLocalDateAndTime) {
  if (test::kOnWindows) GTEST_SKIP() << "sets the time zone through TZ, which the Windows C runtime does not read as POSIX does";
#ifndef _WIN32
  struct Case {
    const char* zone;
    uint16_t date;
    time_t mtime;  // 0: left as the system set it
    uint16_t time = test::kDosTime050608;
  } cases[] = {
      {"UTC0", test::kDosDate20190304, kStoredTimeUtc},
      {"CST-8", test::kDosDate20190304, kStoredTimeUtc - 8 * kHour},  // UTC+8
      {"EST5", test::kDosDate20190304, kStoredTimeUtc + 5 * kHour},
      {"UTC0", static_cast<uint16_t>((39 << 9) | (13 << 5) | 4), 0},  // month 13
      // 2019-07-15 12:00:00 in summer time (UTC+2), a rule that needs no
      // time zone files: 10:00:00 UTC.
      {"CET-1CEST,M3.5.0,M10.5.0/3", static_cast<uint16_t>((39 << 9) | (7 << 5) | 15), 1563184800,
       static_cast<uint16_t>(12 << 11)},
  };
  const char* savedZone = std::getenv("TZ");
  const std::string saved = savedZone ? savedZone : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    test::TempDir dir;
    test::WriteFile(dir / "a.cab", BuildStoredCabinet(Holding({{"x.txt", "x", 0x20, c.date, c.time}})));
    const time_t before = std::time(nullptr);
    Reason why;
    EXPECT_TRUE(CCabinet().Extract(dir / "a.cab", why)) << why.text;
    struct stat st {};
    EXPECT_EQ(::lstat((dir / "x.txt").c_str(), &st), 0);
    if (c.mtime != 0) {
      EXPECT_EQ(st.st_mtime, c.mtime);
    } else {
      EXPECT_GE(st.st_mtime, before);
    }
    EXPECT_GE(st.st_atime, before);
  }
  if (savedZone) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
#endif
}

}  // namespace
