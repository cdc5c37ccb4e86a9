// End-to-end: every reason code the README lists, reached through the built
// command and read back from its report, beside the text stderr shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cabinet_builder.h"
#include "tests/test_support.h"

namespace {

using Json = nlohmann::json;

const std::string kMark = "成功转换：";
constexpr const char kReport[] = "report.json";

std::string TwoSentences() { return test::Pl1TwoSentenceFile(); }

std::string Cabinet(const std::vector<test::CabEntry>& files, uint16_t flags = 0) {
  test::CabContents contents;
  contents.files = files;
  contents.flags = flags;
  return test::BuildStoredCabinet(contents);
}

// How the command is run.
enum class Runner {
  kPlain,
  // As a user the folder modes bind: the superuser reads and writes any
  // file, so it runs as nobody then.
  kAsAUser,
  // Every file it writes limited to 32 KiB (a full disk, as the command
  // sees it).
  kSmallFiles,
  // Its address space limited to 12 MiB: its libraries fit, its samples
  // soon do not.
  kLittleMemory,
};

// What a case needs of the system it runs on; a case whose need is not met
// is skipped, saying why, and the others run.
enum class Need { kNothing, kPosix, kSymlinks, kShorterSysFile, kPictures, kHugeSparseFile };

// 2^31 pulse records and a byte: more than their count holds.
constexpr uint64_t kTooManyRecordsSize = (uint64_t{1} << 31) * 512 + 1;

struct Case;
void PrintTo(const Case& c, std::ostream* out);

struct Case {
  const char* code;
  bool warning;       // a warning's code, not a reason's
  std::string entry;  // the input of the report's entry that carries it
  // Makes the inputs in the folder; what it returns lives while the command
  // runs (a lock held on an input).
  std::function<std::shared_ptr<void>(const test::TempDir& dir)> prepare;
  std::vector<std::string> args;  // --report is added
  int status;
  std::string out;
  std::vector<std::string> namesAfter;  // every path in the folder after, the report aside
  Runner runner = Runner::kPlain;
  Need need = Need::kNothing;
  // Done once a temporary of each of these outputs, in the folder `out`, is
  // armed, while the command waits there (POSIX).
  std::vector<std::string> pauseAt = {};
  std::function<void(const test::TempDir& dir)> whilePaused = nullptr;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.code; }

#ifndef _WIN32
constexpr const char* kSetpriv = "/usr/bin/setpriv";
#endif

// Why what `need` names is not here; empty when it is.
std::string Unmet(Need need) {
  switch (need) {
    case Need::kNothing:
      return {};
    case Need::kPosix:
      return test::kOnWindows ? "needs POSIX file modes, locks or limits" : "";
    case Need::kSymlinks: {
      test::TempDir probe;
      return test::MakeSymlink("elsewhere", probe / "link") ? "" : test::kNoSymlinks;
    }
    case Need::kShorterSysFile:
#ifndef _WIN32
      return test::FileShorterThanItsSize() != nullptr ? "" : "no kernel attribute file that reads shorter than its size";
#else
      return "needs the kernel attribute files of Linux (/sys)";
#endif
    case Need::kHugeSparseFile:
      try {
        test::TempDir probe;
        test::MakeSparseFile(probe / "huge", kTooManyRecordsSize);
        return {};
      } catch (const std::exception&) {
        return "the temporary file system cannot hold a 1 TiB sparse file";
      }
    case Need::kPictures:
#if TESSIVAL_PLOTTING
      return {};
#else
      return "a build without pictures";
#endif
  }
  return {};
}

// The command and its arguments as kAsAUser runs it.
std::vector<std::string> AsAUser(const std::vector<std::string>& args) {
  std::vector<std::string> command;
#ifndef _WIN32
  if (::geteuid() == 0) command = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
#endif
  command.push_back(TESSIVAL_BINARY);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Why the case `c` cannot run here; empty when it can.
std::string WhyNotHere(const Case& c) {
  if (std::string unmet = Unmet(c.need); !unmet.empty()) return unmet;
#ifndef _WIN32
  if (c.runner == Runner::kAsAUser && ::geteuid() == 0 && ::access(kSetpriv, X_OK) != 0) {
    return "needs setpriv, to run as another user";
  }
#endif
  return {};
}

test::CommandResult Run(const Case& c, const test::TempDir& dir) {
  std::vector<std::string> args{std::string("--report=") + kReport};
  args.insert(args.end(), c.args.begin(), c.args.end());
#ifndef _WIN32
  if (c.whilePaused) {
    // The folders are the user's to write in, as they are their own.
    ::chmod(dir.Path().c_str(), 0777);
    ::chmod((dir / "out").c_str(), 0777);
    std::vector<std::string> command = c.runner == Runner::kAsAUser ? AsAUser(args) : args;
    const std::string program = c.runner == Runner::kAsAUser ? command.front() : TESSIVAL_BINARY;
    if (c.runner == Runner::kAsAUser) command.erase(command.begin());
    test::TemporaryPause pause(c.pauseAt);
    test::StartedProgram run(program, command, dir.Path());
    test::CommandResult result;
    EXPECT_TRUE(test::WaitForTemporaries(run, pause, dir / "out"));
    c.whilePaused(dir);
    pause.Release();
    result.status = test::ExitStatusOf(run.Wait());
    result.out = run.Out();
    result.err = run.Err();
    return result;
  }
#endif
  switch (c.runner) {
    case Runner::kPlain:
      break;
    case Runner::kAsAUser: {
#ifndef _WIN32
      if (::geteuid() != 0) break;
      // The folder is the user's to write in, as it is their own.
      ::chmod(dir.Path().c_str(), 0777);
      std::vector<std::string> command = AsAUser(args);
      const std::string program = command.front();
      command.erase(command.begin());
      return test::RunProgram(program, command, dir.Path());
#else
      break;
#endif
    }
    case Runner::kSmallFiles:
      return test::RunTessivalWithFileSizeLimit(32, args, dir.Path());
    case Runner::kLittleMemory: {
      std::vector<std::string> shellArgs{"-c", "ulimit -v 12288 && exec \"$0\" \"$@\"", TESSIVAL_BINARY};
      shellArgs.insert(shellArgs.end(), args.begin(), args.end());
      return test::RunProgram("/bin/bash", shellArgs, dir.Path());
    }
  }
  return test::RunTessival(args, dir.Path());
}

// Every path below `root`, folders with a '/' after them, sorted.
std::vector<std::string> PathsIn(const std::string& root) {
  std::vector<std::string> paths;
  for (auto it = std::filesystem::recursive_directory_iterator(test::FsPath(root));
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // Links are named, never followed.
    const std::string relative = test::Utf8Path(it->path().lexically_relative(test::FsPath(root)));
    std::error_code error;
    const bool folder =
        std::filesystem::symlink_status(it->path(), error).type() == std::filesystem::file_type::directory;
    // A temporary's random letters are not the test's to know.
    std::string shown = relative;
    if (const size_t at = shown.find(".tessival-"); at != std::string::npos) {
      shown = shown.substr(0, at) + ".tessival-XXXXXX";
    }
    paths.push_back(shown + (folder ? "/" : ""));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A file this large (the sparse ones) is known by its size and time rather
// than read.
constexpr uint64_t kReadUpTo = 16 << 20;

// The bytes of every regular file below `root` that can be read.
std::map<std::string, std::string> FilesIn(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const std::string& path : PathsIn(root)) {
    const std::string full = root + "/" + path;
    std::error_code error;
    if (std::filesystem::symlink_status(test::FsPath(full), error).type() != std::filesystem::file_type::regular) {
      continue;
    }
    try {
      const uint64_t size = std::filesystem::file_size(test::FsPath(full));
      files[path] = size <= kReadUpTo ? test::ReadFile(full)
                                      : std::to_string(size) + " bytes of " + std::to_string(test::ModifiedTime(full));
    } catch (const std::exception&) {
    }
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs `c` and checks the command's status, standard output, that its
// inputs are unchanged, what the folder holds after, and that the report's
// entry carries the code, every text of the report being a line of stderr
// and every line of stderr a text of the report. `outcomeOf`, when given,
// tells the status and output to expect from the status the command gave,
// for a case that may end in one of two ways.
void Check(const Case& given, const std::function<void(Case&, int status)>& outcomeOf = nullptr) {
  Case c = given;
  test::TempDir dir;
  const std::shared_ptr<void> held = c.prepare(dir);
  const std::map<std::string, std::string> before = FilesIn(dir.Path());
  const test::CommandResult r = Run(c, dir);
  if (outcomeOf) outcomeOf(c, r.status);
  // What a case turned read-only may be read and removed again.
  if (c.whilePaused) test::SetMode(dir / "out", 0755);

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  const std::map<std::string, std::string> after = FilesIn(dir.Path());
  for (const auto& [path, bytes] : before) {
    // What a run that did not finish left is removed; everything else
    // stays as it was.
    if (path.find(".tessival-") != std::string::npos) continue;
    const auto found = after.find(path);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << path << " changed";
  }
  std::vector<std::string> names = PathsIn(dir.Path());
  names.erase(std::remove(names.begin(), names.end(), kReport), names.end());
  EXPECT_EQ(names, c.namesAfter);

  const Json report = Json::parse(test::ReadFile(dir / kReport));
  std::multiset<std::string> texts;
  bool found = false;
  for (const Json& entry : report["entries"]) {
    for (const char* list : {"reasons", "warnings"}) {
      for (const Json& item : entry[list]) {
        texts.insert("tessival: " + item["text"].get<std::string>());
        if (entry["input"]["path"] == c.entry && item["code"] == c.code && (list[0] == 'w') == c.warning) {
          found = true;
        }
      }
    }
  }
  for (const Json& error : report["errors"]) texts.insert("tessival: " + error.get<std::string>());
  EXPECT_TRUE(found) << c.entry << " has no " << (c.warning ? "warning " : "reason ") << c.code << " in\n"
                     << report.dump(2);
  const std::vector<std::string> lines = Lines(r.err);
  EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), texts) << r.err;
}

std::shared_ptr<void> Files(const test::TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) test::WriteFile(dir / name, bytes);
  return nullptr;
}

// The codes of the README's table of reason codes.
std::set<std::string> DocumentedCodes() {
  std::ifstream in(test::FsPath(std::string(TESSIVAL_SOURCE_DIR) + "/README.md"));
  std::set<std::string> codes;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "| code | reason or warning | what it means |") {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| `", 0) != 0) break;
    codes.insert(line.substr(3, line.find('`', 3) - 3));
  }
  return codes;
}

// A case per code but out_of_memory (CliReasonCodes.MemoryThatRunsOut)
// and interrupted (the report an interrupted run writes:
// CliInterrupt.SignalWritesTheReportSoFar).
std::vector<Case> ReasonCases() {
  return {
      // The input.
      {"not_found",
       false,
       "missing.pl1",
       [](const test::TempDir&) { return nullptr; },
       {"missing.pl1"},
       1,
       "missing.pl1\n",
       {}},
      {"permission_denied",
       false,
       "a.pl1",
       [](const test::TempDir& dir) {
         test::WriteFile(dir / "a.pl1", TwoSentences());
         test::SetMode(dir / "a.pl1", 0);
         return nullptr;
       },
       {"a.pl1"},
       1,
       "a.pl1\n",
       {"a.pl1"},
       Runner::kAsAUser,
       Need::kPosix},
      {"locked",
       false,
       "held.pl1",
       [](const test::TempDir& dir) -> std::shared_ptr<void> {
         test::WriteFile(dir / "held.pl1", TwoSentences());
         return std::make_shared<test::HeldFile>(dir / "held.pl1");
       },
       {"held.pl1"},
       1,
       "held.pl1\n",
       {"held.pl1"},
       Runner::kPlain,
       Need::kPosix},
      {"not_regular_file",
       false,
       "f.pl1",
       [](const test::TempDir& dir) {
         test::MakeFolder(dir / "f.pl1");
         return nullptr;
       },
       // Windows refuses to open a folder as it refuses a file it may not
       // read: permission_denied there.
       {"f.pl1"},
       1,
       "f.pl1\n",
       {"f.pl1/"},
       Runner::kPlain,
       Need::kPosix},
      {"became_shorter",
       false,
       "a.pl1",
       [](const test::TempDir& dir) {
#ifndef _WIN32
         if (const char* shorter = test::FileShorterThanItsSize()) test::MakeSymlink(shorter, dir / "a.pl1");
#else
         (void)dir;
#endif
         return nullptr;
       },
       {"a.pl1"},
       1,
       "a.pl1\n",
       {"a.pl1"},
       Runner::kPlain,
       Need::kShorterSysFile},
      {"empty_file",
       false,
       "c.dbt",
       [](const test::TempDir& dir) {
         return Files(dir, {{"c.dbt", ""}});
       },
       {"c.dbt"},
       1,
       "转换失败_getFileAtrribute：c.dbt\n",
       {"c.dbt"}},
      // A link that leads to itself: no failure of a kind of its own.
      {"cannot_read",
       false,
       "loop.pl1",
       [](const test::TempDir& dir) {
         test::MakeSymlink("loop.pl1", dir / "loop.pl1");
         return nullptr;
       },
       {"loop.pl1"},
       1,
       "loop.pl1\n",
       {"loop.pl1"},
       Runner::kPlain,
       Need::kSymlinks},
      {"too_many_records",
       false,
       "huge.pl1",
       [](const test::TempDir& dir) {
         test::MakeSparseFile(dir / "huge.pl1", kTooManyRecordsSize);
         return nullptr;
       },
       {"huge.pl1"},
       1,
       "huge.pl1\n",
       {"huge.pl1"},
       Runner::kPlain,
       Need::kHugeSparseFile},
      // out_of_memory: CliReasonCodes.MemoryThatRunsOut.
      // The outputs.
      {"cannot_create",
       false,
       "a.pl1",
       [](const test::TempDir& dir) {
         test::WriteFile(dir / "a.pl1", TwoSentences());
         test::MakeFolder(dir / "a.org");
         return nullptr;
       },
       {"a.pl1"},
       1,
       "a.pl1\n",
       {"a.org/", "a.pl1"}},
      {"is_input",
       false,
       "a.pl1",
       [](const test::TempDir& dir) {
         test::WriteFile(dir / "a.pl1", TwoSentences());
         test::MakeHardLink(dir / "a.pl1", dir / "a.org");
         return nullptr;
       },
       {"a.pl1"},
       1,
       "a.pl1\n",
       {"a.org", "a.pl1"}},
      {"symbolic_link",
       false,
       "a.pl1",
       [](const test::TempDir& dir) {
         test::WriteFile(dir / "a.pl1", TwoSentences());
         test::MakeSymlink("elsewhere.org", dir / "a.org");
         return nullptr;
       },
       {"a.pl1"},
       1,
       "a.pl1\n",
       {"a.org", "a.pl1"},
       Runner::kPlain,
       Need::kSymlinks},
      {"read_only_target",
       false,
       "a.pl1",
       [](const test::TempDir& dir) {
         test::WriteFile(dir / "a.pl1", TwoSentences());
         test::WriteFile(dir / "a.org", "an earlier file\r\n");
         test::MakeReadOnly(dir / "a.org");
         return nullptr;
       },
       {"a.pl1"},
       1,
       "a.pl1\n",
       {"a.org", "a.pl1"}},
      // The cabinet would extract over the ORG file the batch wrote first
      // (-f: a file of the user's would be replaced).
      {"written_this_run",
       false,
       "z.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"b.pl1", TwoSentences()}, {"z.cab", Cabinet({{"b.org", "other bytes"}})}});
       },
       {"-f", "b.pl1", "z.cab"},
       1,
       kMark + "b.pl1\nz.cab\n",
       {"b.org", "b.pl1", "z.cab"}},
      {"differs",
       false,
       "c.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"c.cab", Cabinet({{"readme.txt", "about"}, {"c.pl1", TwoSentences()}})},
                            {"readme.txt", "the user's own"}});
       },
       {"c.cab"},
       1,
       "c.cab\n",
       {"c.cab", "readme.txt"}},
      {"names_meet",
       false,
       "e.dbt",
       [](const test::TempDir& dir) {
         return Files(dir, {{"e.dbt", test::ReadFile(std::string(TESSIVAL_SOURCE_DIR) + "/examples/survey_line.dbt")},
                            {"e_H.pl1", TwoSentences()}});
       },
       {"e.dbt", "e_H.pl1"},
       1,
       "e.dbt\ne_H.pl1\n",
       {"e.dbt", "e_H.pl1"}},
      {"write_failed",
       false,
       "d.pl1",
       [](const test::TempDir& dir) {
         return Files(dir, {{"d.pl1", test::Pl1ManySentences(1000)}});
       },
       {"d.pl1"},
       3,
       "",
       {"d.pl1"},
       Runner::kSmallFiles,
       Need::kPosix},
      // The cabinet.
      {"not_a_cabinet",
       false,
       "x.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"x.cab", "not a cabinet"}});
       },
       {"x.cab"},
       1,
       "x.cab\n",
       {"x.cab"}},
      {"cabinet_set",
       false,
       "s.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"s.cab", Cabinet({{"s.pl1", TwoSentences()}}, 2)}});
       },
       {"s.cab"},
       1,
       "s.cab\n",
       {"s.cab"}},
      {"stored_name_refused",
       false,
       "c.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"c.cab", Cabinet({{"../c.pl1", TwoSentences()}})}});
       },
       {"c.cab"},
       1,
       "c.cab\n",
       {"c.cab"}},
      {"member_missing",
       false,
       "c.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"c.cab", Cabinet({{"other.pl1", TwoSentences()}})}});
       },
       {"c.cab"},
       1,
       "c.pl1\n",
       {"c.cab", "other.pl1"}},
      // The list.
      {"not_a_waveform_file",
       false,
       "notes.txt",
       [](const test::TempDir& dir) {
         return Files(dir, {{"notes.txt", "notes"}, {"a.pl1", TwoSentences()}});
       },
       {"notes.txt", "a.pl1"},
       0,
       "成功转换：a.pl1\n",
       {"a.org", "a.pl1", "notes.txt"}},
      {"outside_output_folder",
       false,
       "sub/../a.pl1",
       [](const test::TempDir& dir) {
         test::MakeFolder(dir / "sub");
         test::MakeFolder(dir / "out");
         return Files(dir, {{"a.pl1", TwoSentences()}});
       },
       {"-d", "out", "--relative", "sub/../a.pl1"},
       1,
       "sub/../a.pl1\n",
       {"a.pl1", "out/", "sub/"}},
      {"same_base_name",
       false,
       "a.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"a.cab", Cabinet({{"a.pl1", TwoSentences()}})}, {"a.pl1", TwoSentences()}});
       },
       {"a.cab", "a.pl1"},
       0,
       kMark + "a.pl1\n",
       {"a.cab", "a.org", "a.pl1"}},
      // Pictures.
      {"picture_not_written",
       false,
       "a.pl1",
       [](const test::TempDir& dir) {
         test::WriteFile(dir / "a.pl1", TwoSentences());
         test::MakeFolder(dir / "a.png");
         return nullptr;
       },
       {"--plot", "a.pl1"},
       1,
       kMark + "a.pl1\n",
       {"a.org", "a.pl1", "a.png/"},
       Runner::kPlain,
       Need::kPictures},
      // A channel's ORG file whose partner is missing: a pulse record file
      // that bears a channel's name.
      {"drawn_alone",
       true,
       "x_H.pl1",
       [](const test::TempDir& dir) { return Files(dir, {{"x_H.pl1", TwoSentences()}}); },
       {"--plot", "--pair", "x_H.pl1"},
       0,
       kMark + "x_H.pl1\n",
       {"x_H.org", "x_H.pl1", "x_H.png"},
       Runner::kPlain,
       Need::kPictures},
      // Warnings.
      {"record_cut_short",
       true,
       "a.pl1",
       [](const test::TempDir& dir) {
         return Files(dir, {{"a.pl1", TwoSentences() + "cut"}});
       },
       {"a.pl1"},
       0,
       kMark + "a.pl1\n",
       {"a.org", "a.pl1"}},
      {"no_org_line",
       true,
       "a.pl1",
       [](const test::TempDir& dir) {
         return Files(dir, {{"a.pl1", test::Pl1ZeroRecord()}});
       },
       {"a.pl1"},
       0,
       kMark + "a.pl1\n",
       {"a.org", "a.pl1"}},
      {"left_by_earlier_run",
       true,
       "a.pl1",
       [](const test::TempDir& dir) {
         return Files(dir, {{"a.pl1", TwoSentences()}, {".a.org.tessival-AbC123", "half an ORG file"}});
       },
       {"a.pl1"},
       0,
       kMark + "a.pl1\n",
       {"a.org", "a.pl1"}},
      // The output folder turns read-only while the file extracted to be
      // converted is: it stays (and its ORG file cannot take its name).
      {"cannot_remove",
       true,
       "c.cab",
       [](const test::TempDir& dir) {
         test::WriteFile(dir / "c.cab", Cabinet({{"c.pl1", TwoSentences()}}));
         test::MakeFolder(dir / "out");
         return nullptr;
       },
       {"-d", "out", "c.cab"},
       3,
       "",
       {"c.cab", "out/", "out/.c.org.tessival-XXXXXX", "out/.c.pl1.extracted-by-tessival", "out/c.pl1"},
       Runner::kAsAUser,
       Need::kPosix,
       {"c.org"},
       [](const test::TempDir& dir) { test::SetMode(dir / "out", 0555); }},
      {"files_stay",
       true,
       "c.cab",
       [](const test::TempDir& dir) {
         return Files(dir, {{"c.cab", Cabinet({{"c.pl1", TwoSentences()}, {"readme.txt", "about"}})}});
       },
       {"c.cab"},
       0,
       kMark + "c.pl1\n",
       {"c.cab", "c.org", "readme.txt"}},
  };
}

class CliReasonCode : public ::testing::TestWithParam<Case> {};

TEST_P(CliReasonCode, IsReachedAndReported) {
  const Case& given = GetParam();
  if (const std::string why = WhyNotHere(given); !why.empty()) GTEST_SKIP() << why;
  // With one thread and with two, whose entries' reasons are kept and told
  // again in list order.
  for (const char* jobs : {"-j1", "-j2"}) {
    SCOPED_TRACE(jobs);
    Case c = given;
    c.args.insert(c.args.begin(), jobs);
    Check(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, CliReasonCode, ::testing::ValuesIn(ReasonCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.code); });

TEST(CliReasonCodes, EveryDocumentedCodeHasACase) {
  // Each reached by a test of its own: MemoryThatRunsOut below, and
  // CliInterrupt.SignalWritesTheReportSoFar.
  std::set<std::string> reached{"out_of_memory", "interrupted"};
  for (const Case& c : ReasonCases()) reached.insert(c.code);
  const std::set<std::string> documented = DocumentedCodes();
  EXPECT_FALSE(documented.empty());
  for (const std::string& code : documented) EXPECT_EQ(reached.count(code), 1u) << code << " has no case";
}

// Samples that do not fit: the entry fails (or, should memory run out for
// the batch's own bookkeeping first, the batch ends: which allocation fails
// first depends on the size of the system's libraries), out_of_memory
// either way.
TEST(CliReasonCodes, MemoryThatRunsOut) {
  if (test::kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a limit cannot make the samples' "
                    "growth fail";
  }
  const Case c{"out_of_memory",
               false,
               "big.pl1",
               [](const test::TempDir& dir) {
                 // Eight million zero records, each a sample of value 0.
                 test::MakeSparseFile(dir / "big.pl1", uint64_t{4} << 30);
                 return nullptr;
               },
               {"big.pl1"},
               1,
               "big.pl1\n",
               {"big.pl1"},
               Runner::kLittleMemory,
               Need::kPosix};
  if (const std::string why = WhyNotHere(c); !why.empty()) GTEST_SKIP() << why;
  Check(c, [](Case& expected, int status) {
    if (status == 3) {
      expected.status = 3;
      expected.out = "";
    }
  });
}

}  // namespace
