// End-to-end: -j runs a batch on several threads with every outcome of one
// thread: the same files, rows, messages, report and exit status; and a
// file error with -j starts nothing more, lets the running entries finish,
// and reports each entry as it truly is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cabinet_builder.h"
#include "tests/dbt_test_frames.h"
#include "tests/test_support.h"

namespace {

using Json = nlohmann::json;
using dbt_test::Frame;
using dbt_test::HeaderFrame;
using dbt_test::SampleFrame;
using test::Pl1Sample;
using test::Pl1Sentence;

const std::string kMark = "成功转换：";

std::string TwoSentences() { return test::Pl1TwoSentenceFile(); }

// `sentences` sentences, each after two samples.
std::string Sentences(int sentences, int first = 0) {
  std::string records;
  for (int i = first; i < first + sentences; ++i) {
    records += Pl1Sample(100 + i) + Pl1Sample(7) +
               Pl1Sentence(std::to_string(i) + ",2018-07-16 08:30:05,a,b,c,12.5,x,y,z");
  }
  return records;
}

std::string Cabinet(const std::vector<test::CabEntry>& files) {
  test::CabContents contents;
  contents.files = files;
  return test::BuildStoredCabinet(contents);
}

void MakeFolder(const std::string& path) { test::MakeFolder(path); }

// Every file below `root` (relative path) and its bytes; folders as "/",
// links as "-> " and where they lead.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(test::FsPath(root))) {
    const std::string name = test::Utf8Path(std::filesystem::relative(item.path(), test::FsPath(root)));
    if (item.is_symlink()) {
      tree[name] = "-> " + test::Utf8Path(std::filesystem::read_symlink(item.path()));
    } else {
      tree[name] = item.is_directory() ? "/" : test::ReadFile(test::Utf8Path(item.path()));
    }
  }
  return tree;
}

// The report less what timing puts in it.
Json Untimed(Json report) {
  for (Json& entry : report["entries"]) entry.erase("seconds");
  report["totals"].erase("seconds");
  return report;
}

struct Outcome {
  test::CommandResult result;
  std::map<std::string, std::string> tree;
  Json report;
};

// The same files with the same bytes; a file that differs is named, not
// printed (some hold megabytes).
void ExpectSameTree(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  std::vector<std::string> gotNames, wantNames;
  for (const auto& [name, bytes] : got) gotNames.push_back(name);
  for (const auto& [name, bytes] : want) wantNames.push_back(name);
  EXPECT_EQ(gotNames, wantNames);
  for (const auto& [name, bytes] : want) {
    const auto at = got.find(name);
    if (at != got.end()) {
      EXPECT_TRUE(at->second == bytes) << name << " differs";
    }
  }
}

// A batch: its files, and the command's arguments (run in its folder).
struct Batch {
  const char* name;
  std::function<void(const test::TempDir&)> make;
  std::vector<std::string> args;
};

Outcome RunBatch(const Batch& batch, const std::string& jobs) {
  test::TempDir dir;
  batch.make(dir);
  std::vector<std::string> args{"-j" + jobs, "--report=report.json"};
  args.insert(args.end(), batch.args.begin(), batch.args.end());
  Outcome outcome;
  outcome.result = test::RunTessival(args, dir.Path());
  outcome.report = Untimed(Json::parse(test::ReadFile(dir / "report.json")));
  outcome.tree = Tree(dir.Path());
  outcome.tree.erase("report.json");
  return outcome;
}

// Two cabinets whose members bear the names of other inputs in their folder
// and below it; the large member first, so that the files after it come
// late.
void CabinetsMeetingOtherInputs(const test::TempDir& dir) {
  MakeFolder(dir / "sub");
  test::WriteFile(dir / "c.cab", Cabinet({{"c.pl1", Sentences(4000)},
                                          {"z.org", "a cabinet's z.org"},
                                          {"x.pl1", Sentences(2, 50)},
                                          {"sub/k.pl1", Sentences(3, 60)}}));
  test::WriteFile(dir / "d.cab", Cabinet({{"d.pl1", Sentences(2)}, {"x.pl1", Sentences(3, 70)}}));
  test::WriteFile(dir / "x.pl1", TwoSentences());
  test::WriteFile(dir / "z.pl1", TwoSentences());
  test::WriteFile(dir / "sub/k.pl1", TwoSentences());
  test::WriteFile(dir / "sub/m.cab", Cabinet({{"m.pl1", Sentences(4)}}));
}

// The file named through links: large enough that converting it takes
// longer than starting the entries beside it.
constexpr uint64_t kLinkedInputBytes = 32u << 20;

// A boundary of the ranges in which several threads read a DBT file (every
// 512 KiB window's end is one).
constexpr size_t kDbtRange = 2u << 20;

// DBT frames up to `size` bytes (a header frame every 40), padded with
// noise up to it.
std::string DbtFrames(size_t size, int& record, uint32_t seed) {
  std::string s;
  for (uint32_t i = 0; s.size() + 200 < size; ++i) {
    s += i % 40 == 39 ? HeaderFrame(++record) : SampleFrame(seed * 1000 + i % 997, i % 13);
  }
  s.append(size - s.size(), 'n');
  return s;
}

// A DBT file of some 4.5 MiB whose `piece` starts `before` bytes ahead of
// a range boundary, so that the boundary falls inside it.
std::string DbtAcrossRange(const std::string& piece, size_t before, uint32_t seed) {
  int record = static_cast<int>(seed) * 100000;
  std::string s = DbtFrames(kDbtRange - before, record, seed) + piece;
  s += DbtFrames(kDbtRange + kDbtRange / 4 - s.size() % kDbtRange, record, seed + 1);
  return s + SampleFrame(1, 2) + SampleFrame(3, 4);  // carried to the next file
}

// Noise that holds false syncs: lengths out of range, a frame with a wrong
// checksum, syncs one after another, a frame cut short.
std::string FalseSyncs() {
  std::string damaged = HeaderFrame(9);
  damaged[damaged.size() - 3] ^= 1;
  std::string s;
  for (int i = 0; i < 300; ++i) {
    s += "$DE$DE\x01\x02\x03\xff\xff" + damaged + "$D" + HeaderFrame(8).substr(0, 40) + "$";
  }
  return s;
}

// A long frame whose data hold whole frames: a scan that starts inside it
// finds them, the scan from the start never does.
std::string FrameHoldingFrames() {
  std::string data(6000, 'q');
  data[0] = '\0';
  const std::string inside = SampleFrame(55, 66) + HeaderFrame(77) + "$DE" + HeaderFrame(78);
  data.replace(3100, inside.size(), inside);
  return Frame(data);
}

// A DBT file cut short while it is read where the system can show one;
// elsewhere an empty one, which fails too.
void DbtFileCutShort(const std::string& path) {
#ifndef _WIN32
  if (const char* shorter = test::FileShorterThanItsSize(); shorter != nullptr && test::MakeSymlink(shorter, path)) return;
#endif
  test::WriteFile(path, "");
}

// A chain of DBT files in three folders, each read in ranges, with
// failures between them: samples carry from one to the next (a failing
// one passes them on as it got them).
void DbtChainInRanges(const test::TempDir& dir) {
  for (const char* folder : {"x", "y", "z"}) MakeFolder(dir / folder);
  test::WriteFile(dir / "x/a.dbt", DbtAcrossRange(SampleFrame(5, 6) + HeaderFrame(1), 10, 1));  // inside a frame
  test::WriteFile(dir / "x/b.dbt", "");  // empty
  test::WriteFile(dir / "x/c.dbt", DbtAcrossRange(HeaderFrame(2), 1, 2));  // "$" | "DE": missed
  test::WriteFile(dir / "y/d.dbt", DbtAcrossRange(HeaderFrame(3), 2, 3));  // "$D" | "E"
  test::WriteFile(dir / "y/d_H.org", "read-only");
  test::MakeReadOnly(dir / "y/d_H.org");  // refused
  DbtFileCutShort(dir / "y/dd.dbt");
  test::WriteFile(dir / "y/e.dbt", DbtAcrossRange(FalseSyncs(), 9000, 4));
  test::WriteFile(dir / "z/f.dbt", DbtAcrossRange(FrameHoldingFrames(), 3000, 5));
  MakeFolder(dir / "z/g.dbt");  // not a file
  // On a window's end inside the first range, and on the boundary itself.
  std::string h = DbtAcrossRange(HeaderFrame(4), 0, 6);
  h.replace(512 * 1024 - 20, HeaderFrame(5).size(), HeaderFrame(5));
  test::WriteFile(dir / "z/h.dbt", h);
  // The last one ends in a header frame that is still carried when the
  // data end (the pass of the last chunk ends after a frame of half a
  // chunk), then zeros up to a final byte that is not zero.
  constexpr size_t kChunk = 8192;
  const size_t end = kDbtRange + kDbtRange / 2;
  int record = 700000;
  std::string data = dbt_test::SampleData(5, 5);
  data.resize(kChunk / 2 - 12, '\x11');
  std::string last = DbtFrames(end - 2 * kChunk, record, 7) + std::string(kChunk, 'n') + Frame(data) +
                     HeaderFrame(++record);
  last.resize(end - 1, '\0');
  test::WriteFile(dir / "z/i.dbt", last + '\x01');
}

const std::vector<Batch> kBatches = {
    {"failures and duplicates",
     [](const test::TempDir& dir) {
       MakeFolder(dir / "w");
       test::WriteFile(dir / "a.pl1", TwoSentences());
       test::WriteFile(dir / "a.cab", "dropped for a.pl1");
       test::WriteFile(dir / "b.pl1", TwoSentences() + "cut");  // warned of
       test::WriteFile(dir / "c.pl1", "");                      // no line
       MakeFolder(dir / "d.pl1");                               // not a file
       test::WriteFile(dir / "e.dbt", "");                      // empty
       test::WriteFile(dir / "e.pl1", Sentences(3));
       test::WriteFile(dir / "f.cab", "not a cabinet");
       test::WriteFile(dir / "w/g.pl1", Sentences(40));
       test::WriteFile(dir / "w/g.org", "an earlier run's");
       // Refused without -f; where no link can be made, a plain conversion.
       test::MakeSymlink("elsewhere", dir / "w/h.org");
       test::WriteFile(dir / "w/h.pl1", TwoSentences());
       for (int i = 0; i < 12; ++i) test::WriteFile(dir / ("w/n" + std::to_string(i) + ".pl1"), Sentences(i, i));
     },
     {"a.pl1", "a.cab", "b.pl1", "c.pl1", "d.pl1", "e.pl1", "e.dbt", "f.cab", "missing.pl1", "notes.txt",
      "--files-from=list"}},
    // Samples carry over from one DBT file to the next, in list order,
    // whatever folder each is in and whatever runs between them.
    {"a DBT chain among other entries",
     [](const test::TempDir& dir) {
       MakeFolder(dir / "x");
       MakeFolder(dir / "y");
       test::WriteFile(dir / "x/1.dbt", SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4));
       test::WriteFile(dir / "x/2.pl1", Sentences(30));
       test::WriteFile(dir / "x/3.dbt", SampleFrame(5, 6));
       test::WriteFile(dir / "y/4.dbt", "");  // fails; the chain goes on
       test::WriteFile(dir / "y/5.pl1", Sentences(5));
       test::WriteFile(dir / "y/6.dbt", SampleFrame(7, 8) + HeaderFrame(2) + SampleFrame(9, 9));
       test::WriteFile(dir / "y/7.dbt", HeaderFrame(3));
       for (int i = 0; i < 8; ++i) test::WriteFile(dir / ("y/p" + std::to_string(i) + ".pl1"), Sentences(i + 1));
     },
     {"y", "x/3.dbt", "y/7.dbt", "x/1.dbt", "y/6.dbt", "y/4.dbt", "x/2.pl1", "y/5.pl1", "--files-from=list"}},
    // With -f a cabinet replaces the files of other inputs in its folder;
    // without, it refuses them: which one comes first decides.
    {"cabinets meeting other inputs in their folder",
     CabinetsMeetingOtherInputs,
     {"c.cab", "d.cab", "x.pl1", "z.pl1", "sub/k.pl1", "sub/m.cab"}},
    {"cabinets, with -f",
     CabinetsMeetingOtherInputs,
     {"-f", "c.cab", "d.cab", "x.pl1", "z.pl1", "sub/k.pl1", "sub/m.cab"}},
    // Into one folder: cabinets extract there, ORG files that would meet
    // there are refused, a DBT chain goes on.
    {"everything into one folder with -d",
     [](const test::TempDir& dir) {
       MakeFolder(dir / "out");
       MakeFolder(dir / "p");
       MakeFolder(dir / "q");
       test::WriteFile(dir / "p/s.pl1", TwoSentences());
       test::WriteFile(dir / "q/s.pl1", Sentences(3));  // meets p/s.pl1 in out/
       test::WriteFile(dir / "p/t.cab", Cabinet({{"t.pl1", Sentences(300)}, {"u.pl1", Sentences(2, 9)}}));
       test::WriteFile(dir / "q/u.pl1", Sentences(4));
       test::WriteFile(dir / "p/v.dbt", SampleFrame(1, 2) + HeaderFrame(1) + SampleFrame(3, 4));
       test::WriteFile(dir / "q/w.dbt", HeaderFrame(2));
       for (int i = 0; i < 6; ++i) test::WriteFile(dir / ("q/r" + std::to_string(i) + ".pl1"), Sentences(i + 1));
     },
     {"-d", "out", "p/s.pl1", "q/s.pl1", "p/t.cab", "q/u.pl1", "p/v.dbt", "q/w.dbt", "q/r0.pl1", "q/r1.pl1",
      "q/r2.pl1", "q/r3.pl1", "q/r4.pl1", "q/r5.pl1"}},
    // One file under several names: each entry holds its input locked
    // while it reads, and one thread converts them one after the other. A
    // large file keeps the first busy while the others would start.
    {"a DBT chain read in ranges", DbtChainInRanges,
     {"x/a.dbt", "x/b.dbt", "x/c.dbt", "y/d.dbt", "y/dd.dbt", "y/e.dbt", "z/f.dbt", "z/g.dbt", "z/h.dbt", "z/i.dbt"}},
    {"DBT chains per folder", DbtChainInRanges,
     {"--carry-over=folder", "x/a.dbt", "x/b.dbt", "x/c.dbt", "y/d.dbt", "y/dd.dbt", "y/e.dbt", "z/f.dbt", "z/g.dbt",
      "z/h.dbt", "z/i.dbt"}},
    {"DBT files without carry-over", DbtChainInRanges,
     {"--carry-over=none", "x/a.dbt", "x/b.dbt", "x/c.dbt", "y/d.dbt", "y/dd.dbt", "y/e.dbt", "z/f.dbt", "z/g.dbt",
      "z/h.dbt", "z/i.dbt"}},
    {"one file named through links",
     [](const test::TempDir& dir) {
       MakeFolder(dir / "x");
       test::WriteLargePl1(dir / "x/big.pl1", kLinkedInputBytes);
       test::MakeHardLink(dir / "x/big.pl1", dir / "x/hard.pl1");
       // Where no link can be made, another copy, converted alone.
       if (!test::MakeSymlink("big.pl1", dir / "x/soft.pl1")) test::WriteFile(dir / "x/soft.pl1", Sentences(3));
       for (int i = 0; i < 4; ++i) test::WriteFile(dir / ("x/r" + std::to_string(i) + ".pl1"), Sentences(i + 1));
     },
     {"x/big.pl1", "x/hard.pl1", "x/soft.pl1", "x/r0.pl1", "x/r1.pl1", "x/r2.pl1", "x/r3.pl1"}},
};

// The list files of the batches that read one.
void WriteLists(const test::TempDir& dir) {
  if (test::FileExists(dir / "w")) {
    std::string names;
    for (const std::string& name : test::NamesIn(dir / "w")) names += "w/" + name + "\n";
    test::WriteFile(dir / "list", names);
  }
  if (test::FileExists(dir / "y")) {
    std::string more;
    for (int i = 0; i < 8; ++i) more += "y/p" + std::to_string(i) + ".pl1\n";
    test::WriteFile(dir / "list", more);
  }
}

TEST(CliJobs, EveryOutcomeIsThatOfOneThread) {
  for (const Batch& batch : kBatches) {
    SCOPED_TRACE(batch.name);
    Batch withLists = batch;
    withLists.make = [&batch](const test::TempDir& dir) {
      batch.make(dir);
      WriteLists(dir);
    };
    const Outcome one = RunBatch(withLists, "1");
    ASSERT_NE(one.result.status, -1);
    for (const char* jobs : {"2", "3", "8", "0"}) {
      SCOPED_TRACE(std::string("-j") + jobs);
      const Outcome many = RunBatch(withLists, jobs);
      EXPECT_EQ(many.result.status, one.result.status);
      EXPECT_EQ(many.result.out, one.result.out);
      EXPECT_EQ(many.result.err, one.result.err);
      ExpectSameTree(many.tree, one.tree);
      EXPECT_EQ(many.report, one.report);
    }
  }
}

// The runs behind the table: what one thread does with these batches is
// what the other tests of the command hold it to; here, that they are not
// trivially alike (every entry failing, say).
TEST(CliJobs, TheBatchesConvertSomeAndRefuseSome) {
  int notConverted = 0;
  for (const Batch& batch : kBatches) {
    SCOPED_TRACE(batch.name);
    Batch withLists = batch;
    withLists.make = [&batch](const test::TempDir& dir) {
      batch.make(dir);
      WriteLists(dir);
    };
    const Outcome one = RunBatch(withLists, "1");
    EXPECT_GT(one.report["totals"]["converted"].get<int>(), 1);
    notConverted += one.report["totals"]["not_converted"].get<int>();
  }
  EXPECT_GT(notConverted, 0);
}

// A file error with -j: entries before the failing one (started before it)
// are converted, it is not (the earlier ORG file stays), no entry starts
// after it, and each entry's state in the report, rows and files agree.
TEST(CliJobs, FileErrorStopsNewEntriesAndReportsEachAsItIs) {
  if (test::kOnWindows) GTEST_SKIP() << test::kNoFileSizeLimit;
#ifndef _WIN32
  constexpr uint64_t kLimitKiB = 64;
  constexpr int kBefore = 6;
  constexpr int kAfter = 60;
  test::TempDir dir;
  std::vector<std::string> names;
  // Every entry reads about 1 MiB (samples before the first sentence give
  // nothing) and writes one line: those after the failing one take long
  // enough that not all of them can have started before it fails.
  const std::string slow = [] {
    std::string samples;
    for (int i = 0; i < 2048; ++i) samples += Pl1Sample(i);
    return samples;
  }() + TwoSentences();
  for (int i = 0; i < kBefore + kAfter; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.pl1", i < kBefore ? i : i + 1);
    names.push_back(name);
    test::WriteFile(dir / name, slow);
  }
  const std::string failing = std::to_string(kBefore);
  const std::string failingName = std::string(3 - failing.size(), '0') + failing;
  test::WriteFile(dir / (failingName + ".pl1"), Sentences(1000));  // some 80 KB of ORG lines
  test::WriteFile(dir / (failingName + ".org"), "an earlier run's\r\n");
  names.insert(names.begin() + kBefore, failingName + ".pl1");

  for (const char* jobs : {"2", "4"}) {
    SCOPED_TRACE(std::string("-j") + jobs);
    for (const std::string& name : names) {
      if (name != failingName + ".pl1") std::filesystem::remove(dir / (name.substr(0, 3) + ".org"));
    }
    std::vector<std::string> args{"-j", jobs, "--report=report.json"};
    args.insert(args.end(), names.begin(), names.end());
    const test::CommandResult r = test::RunTessivalWithFileSizeLimit(kLimitKiB, args, dir.Path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "tessival: " + failingName +
                         ".org: cannot write: File too large (the files not yet started were not converted)\n");
    EXPECT_EQ(test::ReadFile(dir / (failingName + ".org")), "an earlier run's\r\n");
    EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});

    const Json report = Json::parse(test::ReadFile(dir / "report.json"));
    EXPECT_EQ(report["exit_status"], 3);
    ASSERT_EQ(report["entries"].size(), names.size());
    std::string rows;
    int notVisited = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const Json& entry = report["entries"][i];
      EXPECT_EQ(entry["input"]["path"], names[i]);
      const bool orgThere = test::FileExists(dir / (names[i].substr(0, 3) + ".org"));
      if (static_cast<int>(i) < kBefore) {
        EXPECT_EQ(entry["outcome"], "converted");
      } else if (static_cast<int>(i) == kBefore) {
        EXPECT_EQ(entry["outcome"], "not_converted");
        EXPECT_EQ(entry["reasons"][0]["text"], r.err.substr(10, r.err.size() - 11));
        EXPECT_EQ(entry["reasons"][0]["code"], "write_failed");
        continue;
      }
      if (entry["outcome"] == "converted") {
        EXPECT_TRUE(orgThere);
        EXPECT_EQ(entry["row"], kMark + names[i]);
        rows += kMark + names[i] + "\n";
      } else {
        EXPECT_EQ(entry["outcome"], "not_visited");
        EXPECT_FALSE(orgThere);
        EXPECT_EQ(entry["row"], nullptr);
        ++notVisited;
      }
    }
    EXPECT_EQ(r.out, rows);
    EXPECT_GT(notVisited, 0);
    EXPECT_EQ(report["totals"]["not_visited"], notVisited);
  }
#endif
}

}  // namespace
