// The output text file: exact bytes through both ways of writing, files
// replaced only when complete, what is refused at the final name, and
// write, close and rename errors.
#include "platform/text_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "tests/test_support.h"

// Refused writes are made by replacing write(), which the POSIX half calls;
// the Win32 half's WriteFile cannot be replaced so, and those cases skip.
constexpr const char* kNoWriteReplacement =
    "refused writes are made by replacing write(), which Windows' WriteFile bypasses";
#ifndef _WIN32
// While set, write() to any file but the standard streams moves nothing and
// reports success: an answer some devices give and no file at hand does.
// After a few such answers it fails with ENOSPC, so that a writer that would
// keep asking ends instead of hanging the test.
bool g_writesMoveNothing = false;
int g_nothingMovedAnswers = 0;
constexpr int kNothingMovedAnswers = 8;
// While set, write() to any file but the standard streams fails with
// ENOSPC, as on a full disk.
// (Atomic: a file written behind writes on a thread of its own.)
std::atomic<bool> g_writesFail{false};

// Replaces the system's write() for this program.
extern "C" ssize_t write(int fd, const void* bytes, size_t length) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto system = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  if (g_writesFail && fd > STDERR_FILENO) {
    errno = ENOSPC;
    return -1;
  }
  if (!g_writesMoveNothing || fd <= STDERR_FILENO || length == 0) return system(fd, bytes, length);
  if (++g_nothingMovedAnswers > kNothingMovedAnswers) {
    errno = ENOSPC;
    return -1;
  }
  return 0;
}
#endif

namespace {

using platform::CFileException;
using platform::CStdioFile;

constexpr size_t kBuffer = CStdioFile::kBufferSize;

// Every write fails while one of these lives (POSIX only).
struct WritesFail {
#ifndef _WIN32
  WritesFail() { g_writesFail = true; }
  ~WritesFail() { g_writesFail = false; }
#else
  WritesFail() {}
#endif
  WritesFail(const WritesFail&) = delete;
  WritesFail& operator=(const WritesFail&) = delete;
};

// Bytes that differ from one position to the next, so that a lost, doubled
// or misplaced stretch shows.
std::string Pattern(size_t n, size_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('!' + (i * 7 + seed * 13) % 90);
  return s;
}

// One call on the file: WriteString of `size` bytes, or Reserve(size), the
// room filled with junk and then `used` bytes of text, and Commit(used).
struct Op {
  bool reserve;
  size_t size;
  size_t used = 0;  // reserved: the bytes committed; taken over: where the text starts
  bool takenOver = false;
};

struct WriteCase {
  const char* name;
  std::vector<Op> ops;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

std::vector<WriteCase> WriteCases() {
  std::vector<Op> manySmall;
  for (int i = 0; i < 3000; ++i) manySmall.push_back({i % 3 != 0, 997, static_cast<size_t>(i % 3 == 1 ? 990 : 0)});
  // More taken over than may wait to be written at once, between lines.
  std::vector<Op> manyTakenOver;
  for (int i = 0; i < 60; ++i) {
    manyTakenOver.push_back({false, 200000 + static_cast<size_t>(i), static_cast<size_t>(i % 7), true});
    manyTakenOver.push_back({false, static_cast<size_t>(1 + i % 5) * 40});
  }
  return {
      {"reserve_commit_small", {{true, 16, 5}}},
      {"commit_nothing", {{false, 10}, {true, 64, 0}, {false, 3}}},
      {"uncommitted_room_not_written", {{true, 100, 40}, {false, 7}, {true, 100, 1}}},
      {"reserve_whole_buffer", {{true, kBuffer, kBuffer}}},
      {"reserve_flushes_what_went_before", {{false, kBuffer - 10}, {true, 11, 11}, {false, 5}}},
      {"reserve_fits_exactly", {{false, kBuffer - 11}, {true, 11, 11}, {true, 1, 1}}},
      {"large_write_between_reserves", {{true, 50, 20}, {false, 3 * kBuffer + 17}, {true, 50, 50}}},
      {"large_write_after_a_full_buffer", {{false, kBuffer - 3}, {true, 4, 4}, {false, 2 * kBuffer}, {false, 9}}},
      {"buffers_handed_over_back_to_back", {{true, kBuffer, kBuffer}, {true, kBuffer, kBuffer}, {true, 1, 1}}},
      {"many_small_across_flushes", manySmall},
      {"small_text_taken_over", {{false, 10}, {false, 1000, 3, true}, {false, 5}}},
      {"taken_over_between_lines", {{false, 100}, {false, 200000, 17, true}, {true, 50, 20}, {false, 70000, 0, true}}},
      {"taken_over_after_much_collected", {{false, 100000}, {false, 300000, 0, true}, {false, 1}}},
      {"taken_over_larger_than_a_buffer", {{false, 9}, {false, kBuffer + 5, 2, true}, {true, 8, 8}}},
      {"many_taken_over", manyTakenOver},
  };
}

class TextFileWriteTest : public ::testing::TestWithParam<WriteCase> {};

// In both ways of handing full buffers over: in the call, and behind.
TEST_P(TextFileWriteTest, FileHoldsExactlyWhatWasWrittenAndCommitted) {
  for (const bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "written behind" : "written in the call");
    const test::TempDir dir;
    const std::string path = dir / "out.org";
    std::string expected;
    {
      CStdioFile file;
      file.SetWritingBehind(behind);
      ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
      size_t seed = 0;
      for (const Op& op : GetParam().ops) {
        if (op.reserve) {
          char* room = file.Reserve(op.size);
          std::memset(room, '#', op.size);  // junk the commit must leave out
          const std::string text = Pattern(op.used, ++seed);
          std::memcpy(room, text.data(), text.size());
          file.Commit(op.used);
          expected += text;
        } else if (op.takenOver) {
          std::string text = Pattern(op.size, ++seed);
          expected += text.substr(op.used);
          file.WriteTakingOver(text, op.used);
          ASSERT_TRUE(text.empty());
        } else {
          const std::string text = Pattern(op.size, ++seed);
          file.WriteString(text);
          expected += text;
        }
        ASSERT_EQ(file.BytesWritten(), expected.size());
      }
      file.Close();
    }
    const std::string written = test::ReadFile(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);  // not EXPECT_EQ: no megabytes in the log
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, TextFileWriteTest, ::testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing replaces what was there with the new file, which has a new
// modification time, also when the old one was empty already.
TEST(TextFileOpen, EmptiesAndTouchesExistingFiles) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
  };
  const Case cases[] = {{"absent", nullptr}, {"empty", ""}, {"with_text", "old text\r\n"}};
  namespace fs = std::filesystem;
  // Twenty years ago, long before any run of the test.
  const fs::file_time_type longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    const std::string path = dir / "out.org";
    if (c.before != nullptr) {
      test::WriteFile(path, c.before);
      fs::last_write_time(test::FsPath(path), longAgo);
    }
    CStdioFile file;
    ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
    file.Close();
    EXPECT_EQ(fs::file_size(test::FsPath(path)), 0u);
    EXPECT_GT(fs::last_write_time(test::FsPath(path)), longAgo + std::chrono::hours(24));
  }
}

// A disk that refuses every write. Collected bytes are kept until a flush:
// the refusal is raised by the call that hands bytes to the system, not
// earlier. Written behind, a full buffer's refusal waits for the next call
// that hands bytes over (a later one, or Close); Flush and a write too large
// for the buffer wait for the thread, so they raise it themselves.
TEST(TextFileErrors, RefusedWritesRaiseFileException) {
  if (test::kOnWindows) GTEST_SKIP() << kNoWriteReplacement;
#ifndef _WIN32
  constexpr size_t kAtClose = ~size_t{0};
  struct Case {
    const char* name;
    std::vector<Op> ops;
    bool flush;  // Flush after the ops
    // The calls that return before the refusal is raised, in the call and
    // behind; kAtClose: every one before Close.
    size_t returned;
    size_t returnedBehind;
  };
  const Case cases[] = {
      {"collected_text_at_close", {{false, 10}}, false, kAtClose, kAtClose},
      {"committed_text_at_close", {{true, 10, 10}}, false, kAtClose, kAtClose},
      {"collected_text_at_flush", {{false, 10}}, true, 1, 1},
      {"reserve_that_flushes", {{false, kBuffer - 5}, {true, 6, 6}}, false, 1, kAtClose},
      {"flush_after_a_full_buffer", {{false, kBuffer - 5}, {true, 6, 6}}, true, 1, 2},
      // Nothing collected after the full buffer: Flush has only the
      // thread's failure to raise.
      {"flush_after_a_hand_over_and_nothing", {{false, kBuffer}, {true, 1, 0}}, true, 1, 2},
      {"next_hand_over", {{false, kBuffer - 5}, {true, 6, 6}, {false, kBuffer - 10}, {true, 11, 11}}, false, 1, 3},
      {"large_write", {{false, kBuffer + 1}}, false, 0, 0},
      {"large_write_after_a_full_buffer", {{false, kBuffer - 5}, {true, 6, 6}, {false, kBuffer}}, false, 1, 2},
  };
  for (const Case& c : cases) {
    for (const bool behind : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (behind ? ", written behind" : ", written in the call"));
      const size_t returned = behind ? c.returnedBehind : c.returned;
      const bool throwsOnClose = returned == kAtClose;
      const size_t calls = c.ops.size() + (c.flush ? 1 : 0);  // before Close
      const test::TempDir dir;
      const std::string path = dir / "full.org";
      CStdioFile file;
      file.SetWritingBehind(behind);
      ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
      size_t completed = 0;  // calls that returned
      const WritesFail full;
      try {
        for (const Op& op : c.ops) {
          if (op.reserve) {
            std::memset(file.Reserve(op.size), 'x', op.used);
            file.Commit(op.used);
          } else {
            file.WriteString(Pattern(op.size, 1));
          }
          ++completed;
        }
        if (c.flush) {
          file.Flush();
          ++completed;
        }
        EXPECT_TRUE(throwsOnClose) << "no exception from the writes";
        file.Close();
        ADD_FAILURE() << "no exception";
      } catch (const CFileException& e) {
        EXPECT_EQ(e.Path(), path);
        EXPECT_EQ(e.Operation(), "cannot write");
        EXPECT_EQ(e.Reason(), std::strerror(ENOSPC));
        EXPECT_EQ(completed, throwsOnClose ? calls : returned) << "raised after " << completed << " calls";
      }
      if (throwsOnClose) {
        EXPECT_FALSE(file.IsOpen());  // a failed close still closes
      }
      file.Abandon();
      EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{});
    }
  }
#endif
}

// A write that moves nothing is a failure, not a reason to ask again.
TEST(TextFileErrors, WriteThatMovesNothingRaisesFileException) {
  if (test::kOnWindows) GTEST_SKIP() << kNoWriteReplacement;
#ifndef _WIN32
  const test::TempDir dir;
  const std::string path = dir / "out.org";
  CStdioFile file;
  ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
  file.WriteString("text");
  g_writesMoveNothing = true;
  g_nothingMovedAnswers = 0;
  try {
    file.Close();
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.Path(), path);
    EXPECT_EQ(e.Operation(), "cannot write");
    EXPECT_EQ(e.Reason(), std::strerror(EIO));
  }
  g_writesMoveNothing = false;
  EXPECT_FALSE(file.IsOpen());
#endif
}

#ifndef _WIN32
// What the file at `path` is: its kind and permission bits, or "absent".
std::string KindAndMode(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  char text[32];
  const char* kind = S_ISREG(st.st_mode)   ? "file"
                     : S_ISLNK(st.st_mode) ? "link"
                     : S_ISDIR(st.st_mode) ? "folder"
                                           : "other";
  std::snprintf(text, sizeof text, "%s %04o", kind, static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

platform::FileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
}

// Sets the umask for as long as it lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
  ~Umask() { ::umask(m_old); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t m_old;
};
#endif

const std::string kNew = "new text\r\n";
const std::string kOld = "old text, longer than the new\r\n";

// What is at the final name "a.org" decides what Open does; whatever it
// refuses stays as it was, and no temporary is left either way.
TEST(TextFileOpen, WhatIsAtTheNameDecides) {
  if (test::kOnWindows) GTEST_SKIP() << "POSIX modes, umask and named pipes, which Windows lacks";
#ifndef _WIN32
  using R = CStdioFile::OpenResult;
  using Links = CStdioFile::Links;
  // Name -> bytes; "=name" -> its kind and mode (umask 027 applies to what
  // a case makes, too).
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::function<void(const test::TempDir&)> setup;
    Links links;
    bool mustNotBeTheName;  // the name's file is the one to keep
    R result;
    Files after;  // every name in the folder afterwards
    // Only the superuser may write a file its owner may not write but
    // others may: the case is left out for anyone else.
    bool asSuperuser = false;
  };
  auto writes = [](const char* name, const std::string& bytes, mode_t mode) {
    return [=](const test::TempDir& d) {
      test::WriteFile(d / name, bytes);
      ASSERT_EQ(::chmod((d / name).c_str(), mode), 0);
    };
  };
  const Case cases[] = {
      {"new_file_gets_the_mode_a_created_file_gets", [](const test::TempDir&) {}, Links::kRefuse, false, R::kOpened,
       {{"a.org", kNew}, {"=a.org", "file 0640"}}},
      {"replaced_file_keeps_its_mode", writes("a.org", kOld, 0604), Links::kRefuse, false, R::kOpened,
       {{"a.org", kNew}, {"=a.org", "file 0604"}}},
      // The set-id bits are not taken over: the new file may belong to
      // whoever runs the command.
      {"replaced_file_drops_its_set_id_bits", writes("a.org", kOld, 02755), Links::kRefuse, false, R::kOpened,
       {{"a.org", kNew}, {"=a.org", "file 0755"}}},
      {"read_only_file_refused", writes("a.org", kOld, 0444), Links::kReplace, false, R::kReadOnly,
       {{"a.org", kOld}, {"=a.org", "file 0444"}}},
      // Read-only is no write permission for anyone, not the owner's alone.
      {"file_its_group_may_write_replaced", writes("a.org", kOld, 0464), Links::kRefuse, false, R::kOpened,
       {{"a.org", kNew}, {"=a.org", "file 0464"}}, true},
      {"symbolic_link_refused",
       [](const test::TempDir& d) {
         test::WriteFile(d / "target", kOld);
         ASSERT_EQ(::symlink("target", (d / "a.org").c_str()), 0);
       },
       Links::kRefuse, false, R::kIsLink, {{"=a.org", "link 0777"}, {"target", kOld}}},
      {"dangling_symbolic_link_refused",
       [](const test::TempDir& d) { ASSERT_EQ(::symlink("nowhere", (d / "a.org").c_str()), 0); }, Links::kRefuse,
       false, R::kIsLink, {{"=a.org", "link 0777"}}},
      {"symbolic_link_replaced_and_its_target_untouched",
       [](const test::TempDir& d) {
         test::WriteFile(d / "target", kOld);
         ASSERT_EQ(::chmod((d / "target").c_str(), 0600), 0);
         ASSERT_EQ(::symlink("target", (d / "a.org").c_str()), 0);
       },
       Links::kReplace, false, R::kOpened, {{"a.org", kNew}, {"=a.org", "file 0640"}, {"target", kOld}}},
      {"symbolic_link_to_a_read_only_file_replaced",
       [](const test::TempDir& d) {
         test::WriteFile(d / "target", kOld);
         ASSERT_EQ(::chmod((d / "target").c_str(), 0444), 0);
         ASSERT_EQ(::symlink("target", (d / "a.org").c_str()), 0);
       },
       Links::kReplace, false, R::kOpened, {{"a.org", kNew}, {"target", kOld}, {"=target", "file 0444"}}},
      {"hard_link_detached",
       [](const test::TempDir& d) {
         test::WriteFile(d / "recording.pl1", kOld);
         ASSERT_EQ(::link((d / "recording.pl1").c_str(), (d / "a.org").c_str()), 0);
       },
       Links::kRefuse, false, R::kOpened, {{"a.org", kNew}, {"recording.pl1", kOld}}},
      {"the_file_to_keep_refused", writes("a.org", kOld, 0644), Links::kRefuse, true, R::kIsInput,
       {{"a.org", kOld}}},
      {"symbolic_link_to_the_file_to_keep_refused_even_when_replacing_links",
       [](const test::TempDir& d) {
         test::WriteFile(d / "input.pl1", kOld);
         ASSERT_EQ(::symlink("input.pl1", (d / "a.org").c_str()), 0);
       },
       Links::kReplace, true, R::kIsInput, {{"=a.org", "link 0777"}, {"input.pl1", kOld}}},
      {"folder_cannot_be_replaced",
       [](const test::TempDir& d) { ASSERT_EQ(::mkdir((d / "a.org").c_str(), 0755), 0); }, Links::kReplace, false,
       R::kFailed, {{"=a.org", "folder 0750"}}},
      {"pipe_refused", [](const test::TempDir& d) { ASSERT_EQ(::mkfifo((d / "a.org").c_str(), 0644), 0); },
       Links::kReplace, false, R::kNotRegular, {{"=a.org", "other 0640"}}},
  };
  const Umask umask(027);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asSuperuser && ::geteuid() != 0) continue;
    const test::TempDir dir;
    c.setup(dir);
    const std::string path = dir / "a.org";
    // The name's own file when that is the one to keep; else another's.
    const platform::FileIdentity keep = c.mustNotBeTheName ? IdentityOf(path) : IdentityOf(dir.Path());
    {
      CStdioFile file;
      const R result = file.Open(path, keep, c.links);
      ASSERT_EQ(result, c.result);
      if (result == R::kFailed) {
        EXPECT_EQ(errno, EISDIR);
      }
      if (result == R::kOpened) {
        file.WriteString(kNew);
        file.Close();
      } else {
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.TemporaryPath(), "");
      }
    }
    std::vector<std::string> names;
    for (const auto& [key, what] : c.after) {
      const bool kind = key[0] == '=';
      const std::string name = kind ? key.substr(1) : key;
      EXPECT_EQ(kind ? KindAndMode(dir / name) : test::ReadFile(dir / name), what) << key;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(test::NamesIn(dir.Path()), names);
  }
#endif
}

// A file the caller may not write is not replaced, though its folder would
// let it be (checked as another user: the superuser may write anything).
TEST(TextFileOpen, SomeoneElsesFileThatMayNotBeWrittenIsNotReplaced) {
  if (test::kOnWindows) GTEST_SKIP() << "POSIX users and modes, which Windows lacks";
#ifndef _WIN32
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser, to act as another user";
  const test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir / "a.org";
  test::WriteFile(path, kOld);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  constexpr uid_t kNobody = 65534;
  const std::string result = test::InChildProcess([&] {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return std::string("cannot become nobody");
    CStdioFile file;
    const auto opened = file.Open(path, {});
    return std::to_string(static_cast<int>(opened)) + " " + std::strerror(errno);
  });
  EXPECT_EQ(result, std::to_string(static_cast<int>(CStdioFile::OpenResult::kFailed)) + " " + std::strerror(EACCES));
  EXPECT_EQ(test::ReadFile(path), kOld);
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.org"});
#endif
}

// A replaced file keeps its owner and group where the caller may give them
// (the superuser replacing a user's file).
TEST(TextFileOpen, ReplacedFileKeepsItsOwner) {
  if (test::kOnWindows) GTEST_SKIP() << "POSIX owners, which Windows lacks";
#ifndef _WIN32
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser, to give a file away";
  constexpr uid_t kNobody = 65534;
  const test::TempDir dir;
  const std::string path = dir / "a.org";
  test::WriteFile(path, kOld);
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  CStdioFile file;
  ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
  file.WriteString(kNew);
  file.Close();
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(test::ReadFile(path), kNew);
#endif
}

// While the file is written the old one stays at the name, and the new
// bytes go to a hidden temporary beside it that says what it is; once
// finished, the new file is complete but still not at the name.
TEST(TextFileReplace, TheNameChangesOnlyWhenTheFileIsMovedIntoPlace) {
  const test::TempDir dir;
  const std::string path = dir / "a.org";
  test::WriteFile(path, kOld);
  CStdioFile file;
  ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
  const std::string temporary = file.TemporaryPath();
  ASSERT_EQ(temporary.substr(0, dir.Path().size() + 1), dir.Path() + "/");
  const std::string name = temporary.substr(dir.Path().size() + 1);
  EXPECT_TRUE(test::IsTemporaryOf(name, "a.org")) << name;
  EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{name, "a.org"}));
  file.WriteString(std::string(3 * kBuffer, 'n'));  // past the buffer: in the temporary already
  EXPECT_EQ(test::ReadFile(temporary).size(), 3 * kBuffer);
  EXPECT_EQ(test::ReadFile(path), kOld);
  file.Finish();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(test::ReadFile(path), kOld);
  file.MoveIntoPlace();
  EXPECT_EQ(test::ReadFile(path), std::string(3 * kBuffer, 'n'));
  EXPECT_EQ(file.TemporaryPath(), "");
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.org"});
}

// Two files for one name at once get temporaries of their own; a final
// name too long to take the temporary's additions still gets one.
TEST(TextFileReplace, TemporaryNames) {
  const test::TempDir dir;
  const std::string longName = std::string(250, 'x') + ".org";
  for (const std::string& name : {std::string("a.org"), longName}) {
    SCOPED_TRACE(name.size());
    CStdioFile first;
    CStdioFile second;
    ASSERT_EQ(first.Open(dir / name, {}), CStdioFile::OpenResult::kOpened);
    ASSERT_EQ(second.Open(dir / name, {}), CStdioFile::OpenResult::kOpened);
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    first.WriteString("first");
    second.WriteString("second");
    first.Close();
    EXPECT_EQ(test::ReadFile(dir / name), "first");
    second.Close();
    EXPECT_EQ(test::ReadFile(dir / name), "second");
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{name});
    ASSERT_TRUE(std::filesystem::remove(test::FsPath(dir / name)));
  }
}

// Every way a file can fail to be completed leaves the old file at the name
// and no temporary.
TEST(TextFileReplace, AnIncompleteFileLeavesTheOldOneAndNoTemporary) {
  struct Case {
    const char* name;
    std::function<void(CStdioFile&)> use;  // on an opened file, some text written
    const char* raised;                     // the CFileException's operation; nullptr: none
    bool refusesWrites = false;             // POSIX only
  };
  const Case cases[] = {
      {"write_fails_mid_file",
       [](CStdioFile& f) {
         const WritesFail full;
         f.WriteString(std::string(2 * kBuffer, 'n'));
       },
       "cannot write", true},
      {"write_fails_at_close",
       [](CStdioFile& f) {
         const WritesFail full;
         f.Close();
       },
       "cannot write", true},
      {"text_taken_over_fails",
       [](CStdioFile& f) {
         const WritesFail full;
         std::string text(300000, 't');
         f.WriteTakingOver(text, 0);
         f.Close();
       },
       "cannot write", true},
      {"exception_passes_through", [](CStdioFile&) { throw std::runtime_error("memory"); }, nullptr},
      {"destroyed_with_texts_taken_over",
       [](CStdioFile& f) {
         for (int i = 0; i < 30; ++i) {
           std::string text(200000, 't');
           f.WriteTakingOver(text, 0);
         }
       },
       nullptr},
      {"destroyed_without_being_closed", [](CStdioFile&) {}, nullptr},
      {"abandoned", [](CStdioFile& f) { f.Abandon(); }, nullptr},
      {"abandoned_once_finished",
       [](CStdioFile& f) {
         f.Finish();
         f.Abandon();
       },
       nullptr},
      {"destroyed_once_finished", [](CStdioFile& f) { f.Finish(); }, nullptr},
  };
  std::string leftOut;
  for (const Case& c : cases) {
    if (c.refusesWrites && test::kOnWindows) {
      leftOut += std::string(" ") + c.name;
      continue;
    }
    for (const bool behind : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (behind ? ", written behind" : ", written in the call"));
      const test::TempDir dir;
      const std::string path = dir / "a.org";
      test::WriteFile(path, kOld);
      std::string raised;
      try {
        CStdioFile file;
        file.SetWritingBehind(behind);
        ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
        // A full buffer first: behind, it is in the thread's hands.
        file.WriteString(std::string(kBuffer - 1, 'n'));
        file.WriteString(kNew);
        c.use(file);
      } catch (const CFileException& e) {
        EXPECT_EQ(e.Path(), path);
        raised = e.Operation();
      } catch (const std::runtime_error&) {
      }
      EXPECT_EQ(raised, c.raised ? c.raised : "");
      EXPECT_EQ(test::ReadFile(path), kOld);
      EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.org"});
    }
  }
  if (!leftOut.empty()) GTEST_SKIP() << "left out, as " << kNoWriteReplacement << ":" << leftOut;
}

// A rename that fails is a file error; the temporary goes and what is at
// the name stays.
TEST(TextFileErrors, FailedRenameRaisesFileException) {
  const test::TempDir dir;
  const std::string path = dir / "a.org";
  CStdioFile file;
  ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
  file.WriteString(kNew);
  file.Finish();
  // A folder that is not empty appears at the name meanwhile.
  test::MakeFolder(path);
  test::WriteFile(dir / "a.org/inside", kOld);
  try {
    file.MoveIntoPlace();
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.Path(), path);
    EXPECT_EQ(e.Operation(), "cannot rename into place");
    EXPECT_EQ(e.Reason(), test::SystemText(test::Cause::kIsAFolder));
  }
  EXPECT_EQ(file.TemporaryPath(), "");
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.org"});
  EXPECT_EQ(test::ReadFile(dir / "a.org/inside"), kOld);
}

// An interrupt while the file is written removes the temporary; the old
// file stays.
TEST(TextFileReplace, InterruptRemovesTheTemporary) {
  if (test::kOnWindows) GTEST_SKIP() << "needs POSIX signals and fork, which Windows lacks";
#ifndef _WIN32
  const test::TempDir dir;
  const std::string path = dir / "a.org";
  test::WriteFile(path, kOld);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!platform::InstallInterruptCleanup()) ::_exit(100);
    CStdioFile file;
    if (file.Open(path, {}) != CStdioFile::OpenResult::kOpened) ::_exit(101);
    file.WriteString(std::string(2 * kBuffer, 'n'));
    test::InterruptThisProcess(SIGTERM);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(test::ReadFile(path), kOld);
  EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"a.org"});
#endif
}

}  // namespace
