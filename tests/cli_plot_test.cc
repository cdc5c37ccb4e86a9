// End-to-end: `tessival plot` and the pictures of --plot, run as a user
// runs them.
// A build without the drawing libraries (TESSIVAL_PLOTTING 0) is checked to
// refuse both, saying why. The Windows build draws with GDI+.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

#if TESSIVAL_PLOTTING

#include <filesystem>
#include <nlohmann/json.hpp>
#endif

namespace {

using test::RunTessival;

// What a conversion prints on stdout before each converted file's name. The colon is the
// full-width one and no space follows it, so the tests append the name and a newline directly.
const std::string kMark = "成功转换：";

// A well-formed line of 36 fields with `samples` as field 21.
std::string Line(int record, const std::string& samples) {
  // The record number doubles as the last digit of the seconds, so record 2 gives 08:30:02; keep
  // it to one digit, since 10 would give 08:30:010. The commas place the samples: 0.00 is field
  // 10, eleven commas later comes field 21, and the 14 commas after 2.2 in field 22 bring the line
  // to 36. Samples are joined by '*' and the field ends in "#0", also when there are none.
  return std::to_string(record) + ",2026-12-01,08:30:0" + std::to_string(record) + ",,,,,L1-ST1,ok,0.00,,,,,,,,,,," +
         samples + "#0,2.2,,,,,,,,,,,,,,\r\n";
}

// Reads from the source tree through an absolute macro path, so the result does not depend on the
// folder the tests are started in.
std::string Example(const std::string& name) {
  return test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/" + name);
}

#if !TESSIVAL_PLOTTING

// Its help says pictures are left out; `plot` and --plot stop before
// anything is read or written.
TEST(CliPlot, ABuildWithoutDrawingSaysSoAndRefuses) {
  const std::string command = test::kCommandName;
  const std::string leftOut = "this build draws no pictures of ORG files (it was made without the drawing libraries)";
  const test::CommandResult help = RunTessival({"--help"}, ".");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--plot            not in this build, which draws no pictures of ORG files"),
            std::string::npos)
      << help.out;

  test::TempDir dir;
  const std::string org = Line(1, "1.000*2.000");
  test::WriteFile(dir / "a.org", org);
  test::WriteFile(dir / "b.pl1", Example("survey_a.pl1"));
  // Each case compares the whole of stderr. Even `plot --help` is refused here, and only the
  // --plot option adds the hint that names the command.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"plot", "a.org"}, "tessival: plot: " + leftOut + "\n"},
      {{"plot", "--help"}, "tessival: plot: " + leftOut + "\n"},
      {{"--plot", "b.pl1"},
       "tessival: --plot: " + leftOut + "\nTry '" + command + " --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, 2) << c.args.front();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The full listing shows that neither a picture nor a converted ORG file appeared beside the two
  // inputs.
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "b.pl1"}));
  EXPECT_EQ(test::ReadFile(dir / "a.org"), org);
}

#else
// The eight bytes that open every PNG file. None of them is zero, so building the string from a
// literal keeps them all.
const std::string kPngSignature = "\x89PNG\r\n\x1A\n";

// Looks at the signature only, not at what was drawn. An empty or short file gives a shorter
// prefix and simply compares unequal.
bool IsPng(const std::string& path) {
  return test::FileExists(path) && test::ReadFile(path).substr(0, 8) == kPngSignature;
}

TEST(CliPlot, WritesAPictureBesideEachFileOrIntoTheFolder) {
  test::TempDir dir;
  test::WriteFile(dir / "a.org", Line(1, "1.000*2.000") + Line(2, "3.000"));
  std::filesystem::create_directory(dir / "sub");
  test::WriteFile(dir / "sub/B.ORG", Line(1, "5.000"));
  test::CommandResult r = RunTessival({"plot", "a.org", "sub/B.ORG"}, dir.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(IsPng(dir / "a.png"));
  EXPECT_TRUE(IsPng(dir / "sub/B.png"));

  std::filesystem::create_directory(dir / "out");
  r = RunTessival({"plot", "--format=svg", "-d", "out", "sub/B.ORG"}, dir.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir / "out/B.svg").substr(0, 5), "<?xml");
  EXPECT_EQ(test::NamesIn(dir / "out"), (std::vector<std::string>{"B.svg"}));
}

// Two ORG files whose pictures would bear one name are both refused, as
// conversions whose ORG files would are: the second would replace the
// first's picture. A picture there before is left as it was; the others
// are drawn.
TEST(CliPlot, FilesThatWouldWriteOnePictureAreRefused) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> outAfter;  // in out/
    std::vector<std::string> zAfter;    // in z/
  } cases[] = {
      {"same name from two folders into one",
       {"-d", "out", "x/a.org", "y/a.org", "y/c.org"},
       std::string("tessival: x/a.org: not drawn: y/a.org would write the same picture out") + test::kJoin +
           "a.png; neither is drawn\n" +
           std::string("tessival: y/a.org: not drawn: x/a.org would write the same picture out") + test::kJoin +
           "a.png; neither is drawn\n",
       {"a.png", "c.png"}, {"z", "z.org"}},
      {"a name with and without .org",
       {"z/z", "z/z.org", "y/c.org"},
       "tessival: z/z: not drawn: z/z.org would write the same picture z/z.png; neither is drawn\n"
       "tessival: z/z.org: not drawn: z/z would write the same picture z/z.png; neither is drawn\n",
       {"a.png"}, {"z", "z.org"}},
      // Paths that differ as strings, one folder all the same.
      {"one file named two ways",
       {"x/a.org", "./x/../x/a.org"},
       "tessival: x/a.org: not drawn: ./x/../x/a.org would write the same picture x/a.png; neither is drawn\n"
       "tessival: ./x/../x/a.org: not drawn: x/a.org would write the same picture ./x/../x/a.png; neither is "
       "drawn\n",
       {"a.png"}, {"z", "z.org"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    for (const char* folder : {"out", "x", "y", "z"}) test::MakeFolder(dir / folder);
    test::WriteFile(dir / "x/a.org", Line(1, "1.000"));
    test::WriteFile(dir / "y/a.org", Line(2, "2.000"));
    test::WriteFile(dir / "y/c.org", Line(3, "3.000"));
    test::WriteFile(dir / "z/z", Line(4, "4.000"));
    test::WriteFile(dir / "z/z.org", Line(5, "5.000"));
    test::WriteFile(dir / "out/a.png", "an earlier picture");
    std::vector<std::string> args = {"plot"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::NamesIn(dir / "out"), c.outAfter);
    EXPECT_EQ(test::ReadFile(dir / "out/a.png"), "an earlier picture");
    EXPECT_EQ(test::NamesIn(dir / "z"), c.zAfter);
    EXPECT_EQ(test::NamesIn(dir / "x"), std::vector<std::string>{"a.org"});
    EXPECT_EQ(test::ReadFile(dir / "x/a.org"), Line(1, "1.000"));
    EXPECT_EQ(test::ReadFile(dir / "z/z"), Line(4, "4.000"));
  }
}

// The page of --index links each picture relative to the page's own
// folder, however the page and the files are named (relative, absolute,
// with "." and ".."), and tells each file's lines and warnings.
TEST(CliPlot, IndexPageLinksEachPictureRelativeToItself) {
  struct Case {
    std::vector<std::string> args;  // after "plot"; "DIR" is the test's folder
    std::vector<std::string> links;
    std::string a;  // a.org as named, whose line 3 is warned of; or none
  } cases[] = {
      {{"--index=index.html", "a.org"}, {"a.png"}, "a.org"},
      {{"--index=site/index.html", "a.org", "x/b.org"}, {"../a.png", "../x/b.png"}, "a.org"},
      {{"--index=./site/../site/index.html", "./x/../a.org"}, {"../a.png"}, "./x/../a.org"},
      {{"--index=DIR/site/index.html", "x/b.org"}, {"../x/b.png"}, ""},
      {{"--index=x/index.html", "DIR/x/b.org", "a.org"}, {"b.png", "../a.png"}, "a.org"},
      {{"--index=index.html", "-d", "site", "x/b.org"}, {"site/b.png"}, ""},
      // A backslash parts folders only where the system has it as a
      // separator; elsewhere it is a name's byte like any other.
      {{"--index=index.html", "-d", "s\\t", "x/b.org"}, {test::kOnWindows ? "s/t/b.png" : "s%5Ct/b.png"}, ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::MakeFolder(dir / "site");
    test::MakeFolder(dir / "x");
    test::MakeFolder(dir / "s");
    test::MakeFolder(dir / "s\\t");
    test::WriteFile(dir / "a.org", Line(1, "1.000*2.000") + Line(2, "3.000") + "bad\r\n");
    test::WriteFile(dir / "x/b.org", Line(1, "5.000"));
    std::vector<std::string> args = {"plot"};
    std::string page;
    for (std::string arg : c.args) {
      const bool absolute = arg.find("DIR") != std::string::npos;
      if (absolute) arg.replace(arg.find("DIR"), 3, dir.Path());
      if (arg.rfind("--index=", 0) == 0) page = absolute ? arg.substr(8) : dir / arg.substr(8);
      args.push_back(arg);
    }
    SCOPED_TRACE(page);
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const bool drawsA = !c.a.empty();
    EXPECT_EQ(r.err, drawsA ? "tessival: " + c.a + ": warning: line 3: 1 field, not 36; skipped\n" : "");
    const std::string html = test::ReadFile(page);
    std::vector<std::string> links;
    for (size_t at = 0; (at = html.find("<img src=\"", at)) != std::string::npos;) {
      at += 10;
      links.push_back(html.substr(at, html.find('"', at) - at));
    }
    EXPECT_EQ(links, c.links);
    if (drawsA) {
      EXPECT_NE(html.find("<p>2 lines drawn (lines 1 to 2) of 3 lines, 0 left out, 1 malformed line skipped</p>"),
                std::string::npos);
      EXPECT_NE(html.find("<li>warning: line 3: 1 field, not 36; skipped</li>"), std::string::npos);
    }
    EXPECT_EQ(test::ReadFile(dir / "x/b.org"), Line(1, "5.000"));
  }
}

// The page is written as every output is: it never replaces one of the
// ORG files it shows, a link at its name is refused unless --force (then
// the link itself is replaced), an earlier page is replaced once the new
// one is complete, and one that cannot be written is told with status 1
// while the pictures are still written.
TEST(CliPlot, IndexPageIsWrittenAsEveryOutput) {
  test::TempDir dir;
  const std::string org = Line(1, "1.000");
  test::WriteFile(dir / "a.org", org);
  test::WriteFile(dir / "elsewhere.html", "not ours");
  test::WriteFile(dir / "old.html", "an earlier page");
  test::MakeHardLink(dir / "a.org", dir / "same.html");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  std::vector<Case> cases = {
      // Named as a file of the run, refused before anything is drawn.
      {{"--index=a.org", "a.org"}, 2, "tessival: a.org: cannot write the page: it is the ORG file a.org\n"},
      {{"--index=./a.png", "a.org"}, 2, "tessival: ./a.png: cannot write the page: it is the picture a.png of a.org\n"},
      // The same file by another name.
      {{"--index=same.html", "a.org"}, 1,
       "tessival: same.html: cannot write the page: it would be a.org, one of the ORG files drawn; it was left "
       "untouched\n"},
      {{"--index=missing/index.html", "a.org"}, 1,
       "tessival: missing/index.html: cannot write the page: " + test::SystemText(test::Cause::kNoSuchFolder) + "\n"},
      {{"--index=old.html", "a.org"}, 0, ""},
  };
  // Symbolic links are POSIX's here.
  const bool links = !test::kOnWindows;
  if (links) {
    std::filesystem::create_symlink("elsewhere.html", dir / "link.html");
    cases.push_back({{"--index=link.html", "a.org"}, 1,
                     "tessival: link.html: cannot write the page: is a symbolic link; it was left untouched (-f "
                     "replaces the link itself, never what it leads to)\n"});
    cases.push_back({{"--index=link.html", "--force", "a.org"}, 0, ""});
  }
  for (const Case& c : cases) {
    std::vector<std::string> args = {"plot"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::filesystem::remove(dir / "a.png");
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(IsPng(dir / "a.png"), c.status != 2) << c.args[0];
    EXPECT_EQ(test::ReadFile(dir / "a.org"), org);
    EXPECT_EQ(test::ReadFile(dir / "elsewhere.html"), "not ours");
  }
  EXPECT_EQ(test::ReadFile(dir / "old.html").substr(0, 15), "<!DOCTYPE html>");
  std::vector<std::string> names = {"a.org", "a.png", "elsewhere.html", "old.html", "same.html"};
  if (links) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "link.html")));
    names.insert(names.begin() + 3, "link.html");
  }
  EXPECT_EQ(test::ReadFile(dir / "same.html"), org);
  EXPECT_EQ(test::NamesIn(dir.Path()), names);
}

// --pair draws a DBT file's two ORG files into one picture, whichever of
// them is named, once when both are; a channel's file without its partner
// is drawn alone with a warning, and any other file alone without one.
TEST(CliPlot, PairDrawsBothChannelsIntoOnePicture) {
  struct Case {
    std::vector<std::string> args;  // after "plot --pair"
    std::vector<std::string> pictures;
    std::string err;
  } cases[] = {
      {{"a_H.org"}, {"a.png"}, ""},
      {{"a_L.org"}, {"a.png"}, ""},
      {{"a_H.org", "a_L.org"}, {"a.png"}, ""},
      {{"a_L.org", "a_H.org", "c.org"}, {"a.png", "c.png"}, ""},
      {{"B_h.ORG"}, {"B.png"}, ""},
      {{"lone_H.org"}, {"lone_H.png"}, "tessival: lone_H.org: warning: drawn alone: no lone_L.org beside it to pair it with\n"},
      {{"-d", "out", "a_H.org", "x/a_H.org"}, {},
       std::string("tessival: a_H.org: not drawn: x/a_H.org with x/a_L.org would write the same picture out") +
           test::kJoin + "a.png; neither is drawn\n" +
           "tessival: x/a_H.org: not drawn: a_H.org with a_L.org would write the same picture out" + test::kJoin +
           "a.png; neither is drawn\n"},
  };
  const std::string high = Line(1, "1.000*2.000") + Line(2, "3.000");
  const std::string low = high + Line(3, "4.000");
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const char* folder : {"out", "x"}) test::MakeFolder(dir / folder);
    for (const char* name : {"a_H.org", "x/a_H.org", "B_h.ORG", "lone_H.org", "c.org"}) test::WriteFile(dir / name, high);
    for (const char* name : {"a_L.org", "x/a_L.org", "B_l.ORG"}) test::WriteFile(dir / name, low);
    std::vector<std::string> args = {"plot", "--pair"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CommandResult r = RunTessival(args, dir.Path());
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.status, c.pictures.empty() ? 1 : 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> pictures;
    for (const std::string& name : test::NamesIn(dir.Path())) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".png") pictures.push_back(name);
    }
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(test::NamesIn(dir / "out"), std::vector<std::string>{});
    for (const char* name : {"a_H.org", "lone_H.org", "c.org"}) EXPECT_EQ(test::ReadFile(dir / name), high);
    EXPECT_EQ(test::ReadFile(dir / "a_L.org"), low);
  }
  // A pair's picture has a strip for each line of the longer file.
  test::TempDir dir;
  test::WriteFile(dir / "a_H.org", high);
  test::WriteFile(dir / "a_L.org", low);
  test::WriteFile(dir / "c.org", high);
  ASSERT_EQ(RunTessival({"plot", "--pair", "a_H.org", "c.org"}, dir.Path()).status, 0);
  const std::string pair = test::ReadFile(dir / "a.png");
  const std::string alone = test::ReadFile(dir / "c.png");
  auto heightOf = [](const std::string& png) {
    return (uint32_t{uint8_t(png[20])} << 24) | (uint32_t{uint8_t(png[21])} << 16) | (uint32_t{uint8_t(png[22])} << 8) |
           uint8_t(png[23]);
  };
  ASSERT_GT(pair.size(), 24u);
  ASSERT_GT(alone.size(), 24u);
  EXPECT_EQ(heightOf(pair) - heightOf(alone), 58u + 6u);  // one strip and its gap more
}

// A file with lines, none of them an ORG line, is no ORG file: no picture,
// status 1. An ORG file of no line, which a conversion may write, is drawn.
TEST(CliPlot, FileWithNoOrgLineGetsNoPicture) {
  test::TempDir dir;
  const std::string pl1 = test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_a.pl1");
  test::WriteFile(dir / "survey_a.pl1", pl1);
  test::WriteFile(dir / "empty.org", "");
  test::CommandResult r = RunTessival({"plot", "survey_a.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tessival: survey_a.pl1: warning: line 1: 26 fields, not 36; skipped\n"
            "tessival: survey_a.pl1: warning: line 2: 9 fields, not 36; skipped\n"
            "tessival: survey_a.pl1: no picture: not an ORG file (none of its 2 lines is an ORG line)\n");
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"empty.org", "survey_a.pl1"}));
  EXPECT_TRUE(test::ReadFile(dir / "survey_a.pl1") == pl1);
  r = RunTessival({"plot", "empty.org"}, dir.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(IsPng(dir / "empty.png"));
}

TEST(CliPlot, WarnsOfMalformedLinesAndStillDraws) {
  test::TempDir dir;
  // "1,2,3" holds two commas and 32 more make 34, which is 35 fields, one short of a full line.
  const std::string thirtyFive = "1,2,3" + std::string(32, ',') + "\r\n";
  test::WriteFile(dir / "m.org", Line(1, "1.000") + thirtyFive + Line(3, "1.000*abc*2.000") + Line(4, ""));
  test::CommandResult r = RunTessival({"plot", "m.org"}, dir.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "tessival: m.org: warning: line 2: 35 fields, not 36; skipped\n"
            "tessival: m.org: warning: line 3: sample 2 is not a number; skipped\n");
  EXPECT_TRUE(IsPng(dir / "m.png"));
  // -q silences the warnings, and the m.png left by the first run does not stop the second.
  r = RunTessival({"plot", "-q", "m.org"}, dir.Path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Status 1 when some picture was not written, with the reason; the others
// are written all the same.
TEST(CliPlot, SaysWhatWasNotWritten) {
  test::TempDir dir;
  test::WriteFile(dir / "good.org", Line(1, "1.000"));
  test::WriteFile(dir / "taken.org", Line(1, "1.000"));
  std::filesystem::create_directory(dir / "taken.png");
  const test::CommandResult r = RunTessival({"plot", "missing.org", "taken.org", "good.org"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tessival: missing.org: cannot read: " + test::SystemText(test::Cause::kNoSuchFile) +
                "\ntessival: taken.png: cannot write the picture: " + test::SystemText(test::Cause::kIsAFolder) + "\n");
  EXPECT_TRUE(IsPng(dir / "good.png"));
  EXPECT_EQ(test::TemporariesIn(dir.Path()), std::vector<std::string>{});
}

TEST(CliPlot, RefusesWhatItCannotUse) {
  auto kBadLines = [](const std::string& value) {
    return "tessival: plot: invalid number of lines '" + value + "' (N, 1 to 500, or FROM-TO, at most 500 lines from line 1 on)\n";
  };
  test::TempDir dir;
  test::WriteFile(dir / "a.org", Line(1, "1.000"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"plot"}, "tessival: plot: missing ORG file operand\n"},
      {{"plot", "--lines=0", "a.org"}, kBadLines("0")},
      {{"plot", "--lines=501", "a.org"}, kBadLines("501")},
      {{"plot", "--lines=0-3", "a.org"}, kBadLines("0-3")},
      {{"plot", "--lines=5-4", "a.org"}, kBadLines("5-4")},
      {{"plot", "--lines=1-501", "a.org"}, kBadLines("1-501")},
      {{"plot", "--lines=3-", "a.org"}, kBadLines("3-")},
      {{"plot", "--lines=-3", "a.org"}, kBadLines("-3")},
      {{"plot", "--lines=1-2-3", "a.org"}, kBadLines("1-2-3")},
      {{"plot", "--lines=18446744073709551616-18446744073709551617", "a.org"},
       kBadLines("18446744073709551616-18446744073709551617")},
      {{"plot", "--scale=log", "a.org"}, "tessival: plot: invalid scale 'log' (strip or common)\n"},
      {{"plot", "--index=", "a.org"}, "tessival: plot: --index: empty name of the page\n"},
      {{"plot", "--format=gif", "a.org"}, "tessival: plot: invalid picture format 'gif' (png or svg)\n"},
      {{"plot", "--jobs=2", "a.org"}, "tessival: plot: unrecognized option '--jobs=2'\n"},
  };
  for (const Case& c : cases) {
    const test::CommandResult r = RunTessival(c.args, dir.Path());
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
  }
  const test::CommandResult r = RunTessival({"plot", "-d", "nowhere", "a.org"}, dir.Path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tessival: nowhere: cannot use as the output folder: " + test::SystemText(test::Cause::kNoSuchFile) +
                       "\n");
  EXPECT_FALSE(test::FileExists(dir / "a.png"));
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org"}));
}

TEST(CliPlot, HelpTellsOfPlotting) {
  const test::CommandResult help = RunTessival({"--help"}, ".");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find(std::string(test::kCommandName) + " plot [OPTION]... FILE.org..."), std::string::npos);
  EXPECT_NE(help.out.find("--plot "), std::string::npos);
  const test::CommandResult plotHelp = RunTessival({"plot", "--help"}, ".");
  EXPECT_EQ(plotHelp.status, 0);
  const std::string usage = "Usage: " + std::string(test::kCommandName) + " plot [OPTION]... FILE.org...";
  EXPECT_EQ(plotHelp.out.substr(0, usage.size()), usage);
  EXPECT_NE(plotHelp.out.find("--lines=N"), std::string::npos);
}

// --plot: each converted file's ORG files get their pictures, with one job
// or several.
TEST(CliPlot, PicturesAfterConversion) {
  for (const std::vector<std::string>& jobs : {std::vector<std::string>{}, std::vector<std::string>{"-j2"}}) {
    test::TempDir dir;
    test::WriteFile(dir / "line.dbt", Example("survey_line.dbt"));
    test::WriteFile(dir / "a.pl1", Example("survey_a.pl1"));
    std::vector<std::string> args = {"--plot", "line.dbt", "a.pl1"};
    args.insert(args.end(), jobs.begin(), jobs.end());
    const test::CommandResult r = RunTessival(args, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kMark + "a.pl1\n" + kMark + "line.dbt\n");
    EXPECT_TRUE(IsPng(dir / "a.png"));
    EXPECT_TRUE(IsPng(dir / "line_H.png"));
    EXPECT_TRUE(IsPng(dir / "line_L.png"));
  }
  // With --pair, a DBT file's two ORG files make one picture; a pulse record
  // file's one is drawn as before.
  {
    test::TempDir dir;
    test::WriteFile(dir / "line.dbt", Example("survey_line.dbt"));
    test::WriteFile(dir / "a.pl1", Example("survey_a.pl1"));
    const test::CommandResult r = RunTessival({"--plot", "--pair", "line.dbt", "a.pl1"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kMark + "a.pl1\n" + kMark + "line.dbt\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "a.pl1", "a.png", "line.dbt", "line.png",
                                                                    "line_H.org", "line_L.org"}));
  }
  // Without --plot, no pictures; a file not converted gets none.
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", Example("survey_a.pl1"));
  std::filesystem::create_directory(dir / "b.org");
  test::WriteFile(dir / "b.pl1", Example("survey_a.pl1"));
  EXPECT_EQ(RunTessival({"a.pl1"}, dir.Path()).status, 0);
  EXPECT_FALSE(test::FileExists(dir / "a.png"));
  const test::CommandResult r = RunTessival({"--plot", "b.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(test::FileExists(dir / "b.png"));
}

// A picture that cannot be written makes the conversion's status 1.
TEST(CliPlot, AFailedPictureAfterConversionIsTold) {
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", Example("survey_a.pl1"));
  std::filesystem::create_directory(dir / "a.png");
  const test::CommandResult r = RunTessival({"--plot", "a.pl1"}, dir.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kMark + "a.pl1\n");
  EXPECT_EQ(r.err, "tessival: a.png: cannot write the picture: " + test::SystemText(test::Cause::kIsAFolder) + "\n");
  EXPECT_TRUE(test::FileExists(dir / "a.org"));
}

// A picture that is not written (--plot) is a reason of its entry, which
// stays converted (its ORG file is in place), and no error of the batch's.
TEST(CliPlot, AFailedPictureIsAReasonOfItsEntryInTheReport) {
  test::TempDir dir;
  test::WriteFile(dir / "a.pl1", test::Pl1TwoSentenceFile());
  test::WriteFile(dir / "b.pl1", test::Pl1TwoSentenceFile());
  test::MakeFolder(dir / "a.png");
  const test::CommandResult r = RunTessival({"--plot", "--report=report.json", "a.pl1", "b.pl1"}, dir.Path());
  const std::string reason = "a.png: cannot write the picture: " + test::SystemText(test::Cause::kIsAFolder);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kMark + "a.pl1\n" + kMark + "b.pl1\n");
  EXPECT_EQ(r.err, "tessival: " + reason + "\n");
  EXPECT_EQ(test::NamesIn(dir.Path()),
            (std::vector<std::string>{"a.org", "a.pl1", "a.png", "b.org", "b.pl1", "b.png", "report.json"}));
  EXPECT_EQ(test::KindAt(dir / "a.png"), "folder");
  EXPECT_EQ(test::ReadFile(dir / "a.pl1"), test::Pl1TwoSentenceFile());
  EXPECT_EQ(test::ReadFile(dir / "b.pl1"), test::Pl1TwoSentenceFile());
  const nlohmann::json report = nlohmann::json::parse(test::ReadFile(dir / "report.json"));
  ASSERT_EQ(report["entries"].size(), 2u);
  const nlohmann::json& a = report["entries"][0];
  EXPECT_EQ(a["outcome"], "converted");
  EXPECT_EQ(a["row"], kMark + "a.pl1");
  EXPECT_EQ(a["reasons"], nlohmann::json::array({{{"code", "picture_not_written"}, {"text", reason}}}));
  ASSERT_EQ(a["outputs"].size(), 1u);
  EXPECT_EQ(a["outputs"][0]["path"], "a.org");
  EXPECT_EQ(report["entries"][1]["reasons"], nlohmann::json::array());
  EXPECT_EQ(report["errors"], nlohmann::json::array());
  EXPECT_EQ(report["totals"]["converted"], 2);
  EXPECT_EQ(report["exit_status"], 1);
}

// The drawing is a module the command loads only to draw. A command that
// finds it nowhere (copied alone into another folder) says so, naming where
// it looked, and neither `plot` nor a conversion with --plot starts.
TEST(CliPlot, DrawingModuleFoundNowhereIsToldBeforeAnythingIsWritten) {
  if (test::kOnWindows) GTEST_SKIP() << "the Windows build links its drawing";
  test::TempDir dir;
  const std::string alone = dir / "tessival";
  std::filesystem::copy_file(TESSIVAL_BINARY, alone);
  test::WriteFile(dir / "a.org", Line(1, "1.000*2.000"));
  test::WriteFile(dir / "b.pl1", Example("survey_a.pl1"));
  struct Case {
    std::vector<std::string> args;
    std::string prefix;
  } cases[] = {
      {{"plot", "a.org"}, "tessival: plot: cannot load the drawing module "},
      {{"--plot", "b.pl1"}, "tessival: --plot: cannot load the drawing module "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const test::CommandResult r = test::RunProgram(alone, c.args, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.prefix.size()), c.prefix) << r.err;
    EXPECT_NE(r.err.find("/tessival-drawing.so: "), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{"a.org", "b.pl1", "tessival"}));
  // Help needs no drawing.
  EXPECT_EQ(test::RunProgram(alone, {"plot", "--help"}, dir.Path()).status, 0);
}

#endif  // TESSIVAL_PLOTTING

}  // namespace
