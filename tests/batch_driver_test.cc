#include "batch/batch_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>

#include "tests/test_support.h"

namespace {

struct Buttons {
  bool importEnabled;
  bool exportEnabled;
  bool operator==(const Buttons&) const = default;
};

// Keeps the refreshes in order, so that comparing the whole list also catches one refresh too many
// or too few.
std::vector<Buttons> ButtonsOf(const test::RecordingFrontEnd& frontEnd) {
  std::vector<Buttons> buttons;
  for (const ControlState& s : frontEnd.refreshes) buttons.push_back({s.importEnabled, s.exportEnabled});
  return buttons;
}

TEST(BatchDriver, ImportOffersExportOnlyForANonEmptyList) {
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd, frontEnd);
  driver.ImportPaths({});
  driver.ImportPaths({"w/only.pl1"});
  EXPECT_EQ(ButtonsOf(frontEnd), (std::vector<Buttons>{{true, false}, {true, true}}));
  EXPECT_EQ(frontEnd.refreshes.back().rows, std::vector<std::string>{"w/only.pl1"});
}

// The second import leaves nothing of w/z.pl1 and comes out sorted. Of w/a.pl1 and w/a.cab, which
// differ in suffix only, the cabinet is the one dropped and reported.
TEST(BatchDriver, ImportReplacesTheListAndReportsDroppedEntries) {
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  driver.ImportPaths({"w/z.pl1"});
  driver.ImportPaths({"w/b.pl1", "w/a.pl1", "w/a.cab"});
  EXPECT_EQ(driver.Entries(), (InputList{"w/a.pl1", "w/b.pl1"}));
  EXPECT_EQ(frontEnd.dropped_, std::vector<std::string>{"w/a.cab < w/a.pl1"});
}

TEST(BatchDriver, BatchDisablesButtonsAndEndsWithImportOnly) {
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", "");
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd, frontEnd);
  driver.ImportPaths({dir / "missing.pl1", dir / "a.pl1"});
  driver.ConvertAll();
  // import; batch start; after a.pl1's mark; batch end (the missing file
  // gets no mark and so no refresh)
  EXPECT_EQ(ButtonsOf(frontEnd), (std::vector<Buttons>{{true, true}, {false, false}, {false, false}, {true, false}}));
  const InputList expected{"成功转换：" + (dir / "a.pl1"), dir / "missing.pl1"};
  EXPECT_EQ(frontEnd.refreshes.back().rows, expected);
  EXPECT_EQ(frontEnd.finished, expected);
  EXPECT_EQ(frontEnd.outcomes, (std::vector<EntryOutcome>{EntryOutcome::kConverted, EntryOutcome::kUnmarked}));
}

// What the dialog's preview draws: the ORG files of converted rows only,
// a DBT entry's H file before its L file.
TEST(BatchDriver, ConvertedOrgFilesAreThoseOfConvertedEntries) {
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", "");
  test::WriteFile(dir / "line.dbt", test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_line.dbt"));
  // A folder: the DBT converter marks it as one it cannot open.
  std::filesystem::create_directory(dir / "z.dbt");
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd);
  driver.ImportPaths({dir / "a.pl1", dir / "line.dbt", dir / "missing.pl1", dir / "notes.txt", dir / "z.dbt"});
  const std::vector<std::string> none;
  EXPECT_EQ(driver.ConvertedOrgFiles(0), none) << "before the batch";
  driver.ConvertAll();
  ASSERT_EQ(driver.Entries().size(), 5u);
  EXPECT_EQ(driver.ConvertedOrgFiles(0), std::vector<std::string>{dir / "a.org"});
  EXPECT_EQ(driver.ConvertedOrgFiles(1), (std::vector<std::string>{dir / "line_H.org", dir / "line_L.org"}));
  for (size_t unconverted : {2, 3, 4, 5}) EXPECT_EQ(driver.ConvertedOrgFiles(unconverted), none) << unconverted;
}

// A front end that asks to stop after an entry ends the batch there: the
// entry is finished, later ones are not visited, the closing refresh is made.
TEST(BatchDriver, StopRequestedAfterAnEntryEndsTheBatchThere) {
  class StoppingFrontEnd : public test::RecordingFrontEnd {
   public:
    bool StopRequested() const override { return !finished.empty(); }
  };
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", "");
  test::WriteFile(dir / "b.pl1", "");
  StoppingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd, frontEnd);
  driver.ImportPaths({dir / "b.pl1", dir / "a.pl1"});
  driver.ConvertAll();
  const InputList expected{"成功转换：" + (dir / "a.pl1"), dir / "b.pl1"};
  EXPECT_EQ(frontEnd.finished, InputList{expected[0]});
  EXPECT_EQ(frontEnd.refreshes.back().rows, expected);
  EXPECT_EQ(ButtonsOf(frontEnd), (std::vector<Buttons>{{true, true}, {false, false}, {false, false}, {true, false}}));
  EXPECT_TRUE(test::FileExists(dir / "a.org"));
  EXPECT_FALSE(test::FileExists(dir / "b.org"));
}

// Memory that runs out while the front end is told of an entry (what it
// keeps of the entries, outside any conversion's care) ends the batch as a
// file error does, on one thread as on several: the error names the entry,
// the entries before it keep their ORG files, and the later ones are not
// visited.
TEST(BatchDriver, MemoryRunningOutOutsideAConversionEndsTheBatch) {
  enum class Call { kStarted, kFinished };
  class RunningOutFrontEnd : public test::RecordingFrontEnd {
   public:
    RunningOutFrontEnd(Call call, size_t at) : m_call(call), m_at(at) {}
    void EntryStarted(size_t index, size_t, const std::string&) override {
      if (m_call == Call::kStarted && index == m_at) throw std::bad_alloc();
    }
    void EntryFinished(size_t index, const std::string& row, EntryOutcome outcome) override {
      if (m_call == Call::kFinished && index == m_at) throw std::bad_alloc();
      RecordingFrontEnd::EntryFinished(index, row, outcome);
    }

   private:
    Call m_call;
    size_t m_at;
  };
  struct Case {
    const char* name;
    Call call;
    unsigned jobs;
  };
  const Case cases[] = {
      {"started_one_thread", Call::kStarted, 1},
      {"finished_one_thread", Call::kFinished, 1},
      {"started_two_threads", Call::kStarted, 2},
      {"finished_two_threads", Call::kFinished, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    for (const char* name : {"a.pl1", "b.pl1", "c.pl1"}) test::WriteFile(dir / name, test::Pl1TwoSentenceFile());
    RunningOutFrontEnd frontEnd(c.call, 1);
    ConversionOptions options;
    options.jobs = c.jobs;
    CBatchDriver driver(frontEnd, options);
    driver.ImportPaths({dir / "a.pl1", dir / "b.pl1", dir / "c.pl1"});
    try {
      driver.ConvertAll();
      ADD_FAILURE() << "the batch went on";
    } catch (const CBatchFileError& e) {
      EXPECT_EQ(e.Path(), dir / "b.pl1");
      EXPECT_STREQ(e.what(), (dir / "b.pl1" + ": cannot go on with the batch: out of memory").c_str());
    }
    EXPECT_EQ(frontEnd.finished, InputList{"成功转换：" + (dir / "a.pl1")});
    EXPECT_TRUE(test::FileExists(dir / "a.org"));
    // With two threads b.pl1 ran beside a.pl1 before it was told of.
    EXPECT_EQ(test::FileExists(dir / "b.org"), c.jobs > 1 || c.call == Call::kFinished);
    if (c.jobs == 1) {
      EXPECT_FALSE(test::FileExists(dir / "c.org"));
    }
  }
}

// Each entry of a batch on several threads gets its share of them for its
// own file, so that lanes times shares stay within what was asked for; an
// entry alone in the batch, or in the one lane there is, gets them all.
// Only the threads' count would show it, which no result does: the test
// sees each entry's options.
TEST(BatchDriver, EachEntryGetsItsShareOfTheThreads) {
  static std::mutex seenMutex;
  static std::vector<unsigned> seen;
  struct Observed {
    Observed() {
      SetEntryOptionsObserverForTests([](const ConversionOptions& options) {
        const std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back(options.jobs);
      });
    }
    ~Observed() { SetEntryOptionsObserverForTests(nullptr); }
  };
  struct Case {
    const char* name;
    unsigned jobs;
    std::vector<std::string> files;  // each pulse record or DBT file a lane of its own
    unsigned share;
  };
  const Case cases[] = {
      {"four_lanes_of_eight_threads", 8, {"a.pl1", "b.pl1", "c.pl1", "d.pl1"}, 2},
      {"three_lanes_of_eight_threads", 8, {"a.pl1", "b.pl1", "c.pl1"}, 2},
      {"more_lanes_than_threads", 2, {"a.pl1", "b.pl1", "c.pl1", "d.pl1"}, 1},
      {"one_entry", 8, {"a.pl1"}, 8},
      {"one_lane", 8, {"a.cab", "b.pl1"}, 8},
      // A chain's files run at once.
      {"a_chain_of_three", 8, {"a.dbt", "b.dbt", "c.dbt"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::vector<std::string> paths;
    for (const std::string& name : c.files) {
      test::WriteFile(dir / name, name.back() == '1' ? test::Pl1TwoSentenceFile() : "");
      paths.push_back(dir / name);
    }
    test::RecordingFrontEnd frontEnd;
    ConversionOptions options;
    options.jobs = c.jobs;
    CBatchDriver driver(frontEnd, options);
    driver.ImportPaths(paths);
    seen.clear();
    {
      const Observed observed;
      driver.ConvertAll();
    }
    EXPECT_EQ(seen, std::vector<unsigned>(c.files.size(), c.share));
    EXPECT_EQ(frontEnd.finished.size(), c.files.size());
  }
}

// The marks are texts users and their scripts read: each outcome's, exactly.
TEST(EntryOutcome, MarkTexts) {
  struct Case {
    EntryOutcome outcome;
    const char* mark;  // null: unmarked
  } cases[] = {
      {EntryOutcome::kUnmarked, nullptr},
      {EntryOutcome::kConverted, "成功转换："},
      {EntryOutcome::kDbtCannotOpen, "转换失败_getFileAtrribute："},
      {EntryOutcome::kDbtCannotView, "转换失败_createMapViewOfFile："},
      {EntryOutcome::kDbtNoReadBuffer, "转换失败ReadBuffer申请内存出错："},
      {EntryOutcome::kDbtNoPayloadBuffer, "转换失败orderRead申请内存出错："},
  };
  for (const Case& c : cases) {
    const char* mark = MarkOf(c.outcome);
    if (c.mark == nullptr) {
      EXPECT_EQ(mark, nullptr);
    } else {
      ASSERT_NE(mark, nullptr);
      EXPECT_STREQ(mark, c.mark);
    }
    // A mark alone does not mean success: the four failure outcomes have one too, so only
    // kConverted may pass.
    EXPECT_EQ(IsConverted(c.outcome), c.outcome == EntryOutcome::kConverted);
  }
}

TEST(BatchDriver, EmptyListBatchOnlyRefreshes) {
  test::RecordingFrontEnd frontEnd;
  CBatchDriver driver(frontEnd, frontEnd);
  driver.ConvertAll();
  EXPECT_EQ(ButtonsOf(frontEnd), (std::vector<Buttons>{{false, false}, {true, false}}));
}

// Which converter took a missing file shows in how it answered: the DBT
// converter marks it, the cabinet branch says it was not extracted, the PL1
// converter shows the system error box. Each gives only its kind's marks.
TEST(BatchDriver, DispatchesByTheExtensionInAnyCase) {
  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {
      {"a.dbt", "dbt"}, {"a.Dbt", "dbt"}, {"a.dBT", "dbt"}, {"a.cab", "cab"},
      {"a.CaB", "cab"}, {"a.pl1", "pl1"}, {"a.PL1", "pl1"}, {"a.txt.pl1", "pl1"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    test::RecordingFrontEnd frontEnd;
    CBatchDriver driver(frontEnd);
    driver.ImportPaths({path});
    driver.ConvertAll();
    const std::string kind = c.kind;
    EXPECT_EQ(driver.Entries()[0], kind == "dbt" ? "转换失败_getFileAtrribute：" + path : path);
    EXPECT_EQ(frontEnd.systemErrors.size(), kind == "pl1" ? 1u : 0u);
    EXPECT_EQ(!frontEnd.problems.empty() && frontEnd.problems[0].find("not extracted") != std::string::npos,
              kind == "cab");
    const InputKind* of = KindOf(path);
    ASSERT_NE(of, nullptr);
    EXPECT_EQ(KindName(*of), kind);
    const EntryOutcome outcome = frontEnd.outcomes.at(0);
    EXPECT_TRUE(outcome == EntryOutcome::kUnmarked ||
                std::find(of->marks.begin(), of->marks.end(), outcome) != of->marks.end());
  }
}

// A name of no kind that reaches the driver (the dialog's file dialog takes
// a typed name whatever the filter) is refused, whether or not it holds a
// pulse record file's bytes, on one thread and on several; the rest of the
// batch goes on.
TEST(BatchDriver, RefusesAnEntryOfNoKind) {
  const std::string records = test::Pl1Sentence("1,x,a,b,c,5,6,7,8");
  const char* const refused[] = {"a.pl1x", "apl1", "notes.txt"};
  for (unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    test::TempDir dir;
    std::vector<std::string> paths{dir / "b.pl1"};
    test::WriteFile(dir / "b.pl1", records);
    for (const char* name : refused) {
      test::WriteFile(dir / name, records);
      paths.push_back(dir / name);
    }
    test::RecordingFrontEnd frontEnd;
    ConversionOptions options;
    options.jobs = jobs;
    CBatchDriver driver(frontEnd, frontEnd, options);
    driver.ImportPaths(paths);
    driver.ConvertAll();
    const std::string why = ": not a waveform file (.pl1, .cab or .dbt)";
    EXPECT_EQ(frontEnd.problems, (std::vector<std::string>{dir / "a.pl1x" + why, dir / "apl1" + why,
                                                           dir / "notes.txt" + why}));
    const InputList rows{dir / "a.pl1x", dir / "apl1", "成功转换：" + (dir / "b.pl1"), dir / "notes.txt"};
    EXPECT_EQ(frontEnd.finished, rows);
    EXPECT_EQ(frontEnd.refreshes.back().rows, rows);
    EXPECT_EQ(frontEnd.outcomes, (std::vector<EntryOutcome>{EntryOutcome::kUnmarked, EntryOutcome::kUnmarked,
                                                            EntryOutcome::kConverted, EntryOutcome::kUnmarked}));
    EXPECT_TRUE(frontEnd.systemErrors.empty());
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.pl1x", "apl1", "b.org", "b.pl1", "notes.txt"}));
    for (const char* name : refused) EXPECT_EQ(test::ReadFile(dir / name), records) << name;
  }
}

// The entry is changed in place, with nothing added between mark and path.
TEST(MarkEntry, PutsTheMarkInFront) {
  std::string entry = "D:\\w\\a.pl1";
  MarkEntry(entry, "成功转换：");
  EXPECT_EQ(entry, "成功转换：D:\\w\\a.pl1");
}

}  // namespace
