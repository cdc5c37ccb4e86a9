// The output text file: exact bytes through both ways of writing, emptying
// of existing files, and write errors.
#include "platform/text_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.h"

// While set, write() to any file but the standard streams moves nothing and
// reports success: an answer some devices give and no file at hand does.
// After a few such answers it fails with ENOSPC, so that a writer that would
// keep asking ends instead of hanging the test.
bool g_writesMoveNothing = false;
int g_nothingMovedAnswers = 0;
constexpr int kNothingMovedAnswers = 8;

// Replaces the system's write() for this program.
extern "C" ssize_t write(int fd, const void* bytes, size_t length) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto system = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  if (!g_writesMoveNothing || fd <= STDERR_FILENO || length == 0) return system(fd, bytes, length);
  if (++g_nothingMovedAnswers > kNothingMovedAnswers) {
    errno = ENOSPC;
    return -1;
  }
  return 0;
}

namespace {

using platform::CFileException;
using platform::CStdioFile;

constexpr size_t kBuffer = CStdioFile::kBufferSize;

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
  size_t used = 0;
};

struct WriteCase {
  const char* name;
  std::vector<Op> ops;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

std::vector<WriteCase> WriteCases() {
  std::vector<Op> manySmall;
  for (int i = 0; i < 3000; ++i) manySmall.push_back({i % 3 != 0, 997, static_cast<size_t>(i % 3 == 1 ? 990 : 0)});
  return {
      {"reserve_commit_small", {{true, 16, 5}}},
      {"commit_nothing", {{false, 10}, {true, 64, 0}, {false, 3}}},
      {"uncommitted_room_not_written", {{true, 100, 40}, {false, 7}, {true, 100, 1}}},
      {"reserve_whole_buffer", {{true, kBuffer, kBuffer}}},
      {"reserve_flushes_what_went_before", {{false, kBuffer - 10}, {true, 11, 11}, {false, 5}}},
      {"reserve_fits_exactly", {{false, kBuffer - 11}, {true, 11, 11}, {true, 1, 1}}},
      {"large_write_between_reserves", {{true, 50, 20}, {false, 3 * kBuffer + 17}, {true, 50, 50}}},
      {"many_small_across_flushes", manySmall},
  };
}

class TextFileWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TextFileWriteTest, FileHoldsExactlyWhatWasWrittenAndCommitted) {
  const test::TempDir dir;
  const std::string path = dir / "out.org";
  std::string expected;
  {
    CStdioFile file;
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
      } else {
        const std::string text = Pattern(op.size, ++seed);
        file.WriteString(text);
        expected += text;
      }
    }
    file.Close();
  }
  const std::string written = test::ReadFile(path);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);  // not EXPECT_EQ: no megabytes in the log
}

INSTANTIATE_TEST_SUITE_P(Sequences, TextFileWriteTest, ::testing::ValuesIn(WriteCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening empties what was there and gives the file a new modification
// time, as truncating it does, also when it was empty already.
TEST(TextFileOpen, EmptiesAndTouchesExistingFiles) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
  };
  const Case cases[] = {{"absent", nullptr}, {"empty", ""}, {"with_text", "old text\r\n"}};
  constexpr time_t kLongAgo = 1000000000;  // 2001
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    const std::string path = dir / "out.org";
    if (c.before != nullptr) {
      test::WriteFile(path, c.before);
      const struct timespec old[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    }
    CStdioFile file;
    ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
    file.Close();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_GT(st.st_mtim.tv_sec, kLongAgo);
  }
}

// A device that refuses every write, reached through a link as an output
// name may be. Collected bytes are kept until a flush: the refusal is raised
// by the call that hands bytes to the system, not earlier.
TEST(TextFileErrors, RefusedWritesRaiseFileException) {
  enum class Raised {
    kByTheLastCall,  // the last op, or the Flush after them
    kOnlyAtClose,    // every call before Close kept its bytes
  };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    bool flush;  // Flush after the ops
    Raised raised;
  };
  const Case cases[] = {
      {"collected_text_at_close", {{false, 10}}, false, Raised::kOnlyAtClose},
      {"committed_text_at_close", {{true, 10, 10}}, false, Raised::kOnlyAtClose},
      {"collected_text_at_flush", {{false, 10}}, true, Raised::kByTheLastCall},
      {"reserve_that_flushes", {{false, kBuffer - 5}, {true, 6, 6}}, false, Raised::kByTheLastCall},
      {"large_write", {{false, kBuffer + 1}}, false, Raised::kByTheLastCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool throwsOnClose = c.raised == Raised::kOnlyAtClose;
    const size_t calls = c.ops.size() + (c.flush ? 1 : 0);  // before Close
    const test::TempDir dir;
    const std::string path = dir / "full.org";
    ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
    CStdioFile file;
    ASSERT_EQ(file.Open(path, {}), CStdioFile::OpenResult::kOpened);
    size_t completed = 0;  // calls that returned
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
      EXPECT_EQ(completed, throwsOnClose ? calls : calls - 1) << "raised after " << completed << " calls";
    }
    if (throwsOnClose) {
      EXPECT_FALSE(file.IsOpen());  // a failed close still closes
    }
  }
}

// A write that moves nothing is a failure, not a reason to ask again.
TEST(TextFileErrors, WriteThatMovesNothingRaisesFileException) {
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
}

}  // namespace
