// Input files and their views: bytes as the file had them at Open, zeros
// past its end, and a file that becomes shorter or longer meanwhile.
#include "platform/read_only_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "tests/test_support.h"

namespace {

using platform::FileView;
using platform::ReadOnlyFile;
using platform::Sharing;

constexpr uint64_t kAlign = FileView::kViewAlignment;

std::string ViewBytes(const FileView& view, size_t length) {
  return std::string(reinterpret_cast<const char*>(view.Data()), length);
}

struct ViewCall {
  uint64_t offset;
  size_t length;
};

// One view object serves every call in turn, as the readers use it: each
// view holds the file's bytes and zeros past its end, whatever the view
// before it held.
TEST(FileView, EachViewHoldsTheFilesBytesAndZerosPastItsEnd) {
  struct Case {
    const char* name;
    size_t size;
    std::vector<ViewCall> calls;
  };
  const Case cases[] = {
      {"inside_then_tail_then_past_the_end",
       3 * kAlign + 100,
       {{0, 2 * kAlign}, {2 * kAlign, 2 * kAlign}, {4 * kAlign, kAlign}, {kAlign, kAlign}}},
      // A larger view after a smaller one, then a smaller tail again.
      {"growing_then_shrinking_views", 5 * kAlign + 1, {{0, kAlign}, {kAlign, 4 * kAlign}, {5 * kAlign, kAlign}}},
      {"file_smaller_than_a_view", 10, {{0, 4 * kAlign}, {0, kAlign}}},
      {"empty_file", 0, {{0, 4 * kAlign}, {kAlign, kAlign}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "in";
    const std::string content = test::ViewPattern(c.size);
    test::WriteFile(path, content);
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path, Sharing::kShared));
    // An empty file needs no mapping.
    if (c.size != 0) {
      ASSERT_TRUE(file.CreateMapping());
    }
    FileView view;
    for (const ViewCall& call : c.calls) {
      SCOPED_TRACE(std::to_string(call.offset) + "+" + std::to_string(call.length));
      ASSERT_TRUE(view.Map(file, call.offset, call.length)) << platform::LastErrorText();
      EXPECT_TRUE(ViewBytes(view, call.length) == test::ExpectedView(content, call.offset, call.length));
    }
    view.Release();
    EXPECT_EQ(view.Data(), nullptr);
    EXPECT_EQ(test::ReadFile(path), content);
  }
}

// Another program truncates the file after it was opened: a view or read
// that needs the bytes that are gone fails and says why; one that lies in
// what is left still reads it.
TEST(FileView, FileThatBecameShorterFailsWhereItsBytesAreGone) {
  const uint64_t size = 4 * kAlign + 300;
  const uint64_t shortened = 2 * kAlign + 5;
  struct Case {
    const char* name;
    uint64_t offset;
    size_t length;
    bool succeeds;
  };
  const Case cases[] = {
      {"view_in_what_is_left", kAlign, kAlign, true},
      {"view_across_the_new_end", 2 * kAlign, kAlign, false},
      {"view_past_the_new_end", 3 * kAlign, 2 * kAlign, false},
      // Zeros past the old end are no bytes of the file: still, the file's
      // part of this view is gone.
      {"tail_view_past_the_old_end", 4 * kAlign, 4 * kAlign, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "in";
    const std::string content = test::ViewPattern(size);
    test::WriteFile(path, content);
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path, Sharing::kExclusive));
    ASSERT_TRUE(file.CreateMapping());
    FileView view;
    ASSERT_TRUE(view.Map(file, 0, kAlign));  // memory for views is at hand
    if (!test::ShortenFile(path, shortened)) {
      ASSERT_TRUE(test::kOnWindows);
      GTEST_SKIP() << test::kNoShortening;
    }

    const bool mapped = view.Map(file, c.offset, c.length);
    const int mapError = platform::LastErrorCode();
    std::string bytes(std::min<uint64_t>(c.length, size - c.offset), '\0');
    const bool read = file.ReadAt(c.offset, bytes.data(), bytes.size());
    const int readError = platform::LastErrorCode();
    EXPECT_EQ(mapped, c.succeeds);
    EXPECT_EQ(read, c.succeeds);
    if (c.succeeds) {
      EXPECT_TRUE(ViewBytes(view, c.length) == test::ExpectedView(content, c.offset, c.length));
      EXPECT_TRUE(bytes == content.substr(c.offset, bytes.size()));
    } else {
      EXPECT_EQ(view.Data(), nullptr);
      EXPECT_EQ(mapError, platform::FileShrankErrorCode());
      EXPECT_EQ(readError, platform::FileShrankErrorCode());
      EXPECT_EQ(platform::SystemErrorText(mapError), "the file became shorter while it was being read");
    }
    EXPECT_EQ(file.Size(), size);
  }
}

// A file that grows after it was opened is read as it was then.
TEST(FileView, FileThatGrewIsSeenAsItWasAtOpen) {
  test::TempDir dir;
  const std::string path = dir / "in";
  const std::string content = test::ViewPattern(kAlign + 10);
  test::WriteFile(path, content);
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path, Sharing::kShared));
  ASSERT_TRUE(file.CreateMapping());
  test::WriteAt(path, content.size(), test::ViewPattern(3 * kAlign));
  FileView view;
  ASSERT_TRUE(view.Map(file, 0, 2 * kAlign));
  EXPECT_TRUE(ViewBytes(view, 2 * kAlign) == test::ExpectedView(content, 0, 2 * kAlign));
  ASSERT_TRUE(view.Map(file, 2 * kAlign, kAlign));
  EXPECT_TRUE(ViewBytes(view, kAlign) == std::string(kAlign, '\0'));
}

// Held shared, a file may be cut short by another program before anything
// was mapped (on Windows the only way it can shrink under a reader): reads
// and views of the lost bytes fail with the shrinking named, the bytes left
// still read.
TEST(FileView, SharedFileCutShortBeforeItWasMappedFailsWhereItsBytesAreGone) {
  test::TempDir dir;
  const std::string path = dir / "in";
  const std::string content = test::ViewPattern(3 * kAlign);
  test::WriteFile(path, content);
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path, Sharing::kShared));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kAlign)), 0);

  std::string bytes(16, '\0');
  EXPECT_TRUE(file.ReadAt(kAlign - bytes.size(), bytes.data(), bytes.size()));
  EXPECT_TRUE(bytes == content.substr(kAlign - bytes.size(), bytes.size()));
  EXPECT_FALSE(file.ReadAt(kAlign, bytes.data(), bytes.size()));
  EXPECT_EQ(platform::LastErrorCode(), platform::FileShrankErrorCode());
  // Windows refuses the mapping itself, POSIX the view that needs the bytes.
  FileView view;
  EXPECT_FALSE(file.CreateMapping() && view.Map(file, kAlign, kAlign));
  EXPECT_EQ(platform::LastErrorCode(), platform::FileShrankErrorCode());
  EXPECT_EQ(file.Size(), content.size());
}

}  // namespace
