// The standard streams as the command writes them when they are redirected
// to a file: UTF-8 bytes as given, each line end the system's own; a stream
// that cannot be written says why.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

#include <functional>
#include <string>

#include "platform/console_output.h"
#include "platform/system_error.h"
#include "tests/test_support.h"

namespace {

#ifdef _WIN32
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

// Runs `write` with `stream` redirected to the file `path`, opened for
// writing (or, when `readOnly`, for reading only, so that every write
// fails), and puts the stream back after.
bool WithStreamIn(platform::StandardStream stream, const std::string& path, bool readOnly,
                  const std::function<bool()>& write) {
#ifdef _WIN32
  const DWORD which = stream == platform::StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE file = ::CreateFileA(path.c_str(), readOnly ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, readOnly ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = ::GetStdHandle(which);
  ::SetStdHandle(which, file);
  const bool ok = write();
  const DWORD error = ::GetLastError();
  ::SetStdHandle(which, saved);
  ::CloseHandle(file);
  ::SetLastError(error);
#else
  const int fd = stream == platform::StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  std::fflush(nullptr);
  const int file = ::open(path.c_str(), readOnly ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(file, 0);
  const int saved = ::dup(fd);
  ::dup2(file, fd);
  const bool ok = write();
  const int error = errno;
  // What a failed write left in the stream's buffer is not the next test's.
  std::fflush(nullptr);
  std::clearerr(stream == platform::StandardStream::kOutput ? stdout : stderr);
  ::dup2(saved, fd);
  ::close(saved);
  ::close(file);
  errno = error;
#endif
  return ok;
}

TEST(ConsoleOutput, RedirectedStreamGetsTheUtf8BytesWithTheSystemsLineEnds) {
  using platform::StandardStream;
  struct Case {
    const char* name;
    StandardStream stream;
    std::string text;
    std::string expected;
  };
  const std::string row = "成功转换：第一 记录.pl1";
  const Case cases[] = {
      {"rows", StandardStream::kOutput, row + "\n" + row + "\n",
       row + kLineEnd + row + kLineEnd},
      {"a_message", StandardStream::kError, "tessival: 线路.cab: 失败\n",
       std::string("tessival: 线路.cab: 失败") + kLineEnd},
      {"a_progress_line_has_no_line_end", StandardStream::kError, "\r\033[K1/2 线路.pl1",
       "\r\033[K1/2 线路.pl1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "stream.txt";
    EXPECT_TRUE(WithStreamIn(c.stream, path, false, [&] { return platform::WriteLines(c.stream, c.text); }));
    EXPECT_EQ(test::ReadFile(path), c.expected);
  }
}

TEST(ConsoleOutput, StreamThatCannotBeWrittenSaysWhy) {
  for (const platform::StandardStream stream : {platform::StandardStream::kOutput, platform::StandardStream::kError}) {
    test::TempDir dir;
    const std::string path = dir / "read-only.txt";
    test::WriteFile(path, "");
    int error = 0;
    EXPECT_FALSE(WithStreamIn(stream, path, true, [&] {
      platform::SetLastErrorCode(0);
      const bool ok = platform::WriteLines(stream, "row\n");
      error = platform::LastErrorCode();
      return ok;
    }));
    EXPECT_NE(error, 0);
    EXPECT_EQ(test::ReadFile(path), "");
  }
}

}  // namespace
