// Views of a file read from start to end: the file's bytes and zeros past
// its end wherever a view lies against the windows they are handed out of,
// and a file cut short meanwhile, whose lost bytes must neither end the
// process nor pass for the file's.
#include "platform/scanning_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/read_only_file.h"
#include "platform/system_error.h"
#include "tests/test_support.h"

namespace {

using platform::FileView;
using platform::ReadOnlyFile;
using platform::ScanningView;
using platform::Sharing;

constexpr uint64_t kAlign = FileView::kViewAlignment;
constexpr uint64_t kWindow = ScanningView::kWindowSize;

std::string ViewBytes(const ScanningView& view, size_t length) {
  return std::string(reinterpret_cast<const char*>(view.Data()), length);
}

// One view object over views in turn, as a scan takes them and out of
// order: each holds what the file holds there and zeros past its end.
TEST(ScanningView, EachViewHoldsTheFilesBytesAndZerosPastItsEnd) {
  test::TempDir dir;
  const std::string path = dir / "in";
  const std::string content = test::ViewPattern(2 * kWindow + 3 * kAlign + 300);
  test::WriteFile(path, content);
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path, Sharing::kExclusive));
  ASSERT_TRUE(file.CreateMapping());
  struct Case {
    const char* name;
    uint64_t offset;
    size_t length;
  };
  const Case cases[] = {
      {"first_block", 0, 4 * kAlign},
      {"next_block", 4 * kAlign, 4 * kAlign},
      {"last_block_of_a_window", kWindow - 4 * kAlign, 4 * kAlign},
      {"across_a_window_end", kWindow - kAlign, 2 * kAlign},
      {"back_in_the_first_window", kAlign, kAlign},
      {"last_whole_block", 2 * kWindow, 3 * kAlign},
      {"across_the_file_end", 2 * kWindow + 2 * kAlign, 4 * kAlign},
      {"past_the_file_end", 3 * kWindow, kAlign},
      {"a_whole_window", kWindow, kWindow},
  };
  // Views copied, as beside other scanning threads, hold the same.
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "copied" : "in place");
    ScanningView each;
    each.CopyEveryView(copied);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(each.Map(file, c.offset, c.length));
      EXPECT_TRUE(ViewBytes(each, c.length) == test::ExpectedView(content, c.offset, c.length));
    }
    EXPECT_TRUE(each.StillWhole(file));
  }
  ScanningView view;
  ASSERT_TRUE(view.Map(file, 0, kAlign));

  // Another file after Close: its own bytes, not the window of the first.
  const std::string otherPath = dir / "other";
  const std::string other = std::string(kAlign, 'x') + test::ViewPattern(kAlign);
  test::WriteFile(otherPath, other);
  view.Close();
  ReadOnlyFile otherFile;
  ASSERT_TRUE(otherFile.Open(otherPath, Sharing::kExclusive));
  ASSERT_TRUE(otherFile.CreateMapping());
  ASSERT_TRUE(view.Map(otherFile, 0, 2 * kAlign));
  EXPECT_TRUE(ViewBytes(view, 2 * kAlign) == other);
}

// Another program cuts the file short while it is read: the bytes it kept
// read as before, the lost ones read as zeros instead of ending the process
// (SIGBUS), the next view fails, and the reader is told at the end even
// when no view came after, or when the file has grown back to its size
// meanwhile (the zeros read were still not its bytes).
TEST(ScanningView, FileCutShortWhileViewedIsToldNeverFatal) {
  const uint64_t size = 2 * kWindow;
  struct Case {
    const char* name;
    uint64_t shortened;
    bool nextView;   // whether a view is asked for after the cut
    bool grownBack;  // whether the file is as long as before once read
  };
  const Case cases[] = {
      {"cut_inside_the_view_then_a_view", 2 * kAlign + 100, true, false},
      {"cut_inside_the_view_at_the_end", 2 * kAlign + 100, false, false},
      {"cut_past_the_view_in_its_window", 6 * kAlign, true, false},
      {"cut_inside_the_view_then_grown_back", 2 * kAlign + 100, true, true},
      {"cut_inside_the_view_then_grown_back_at_the_end", 2 * kAlign + 100, false, true},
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
    ScanningView view;
    ASSERT_TRUE(view.Map(file, 0, 4 * kAlign));
    if (!test::ShortenFile(path, c.shortened)) {
      ASSERT_TRUE(test::kOnWindows);
      GTEST_SKIP() << test::kNoShortening;
    }
    const std::string bytes = ViewBytes(view, 4 * kAlign);
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(c.shortened, bytes.size()));
    EXPECT_TRUE(bytes.substr(0, kept) == content.substr(0, kept));
    EXPECT_TRUE(bytes.substr(kept) == std::string(bytes.size() - kept, '\0'));
    if (c.grownBack) std::filesystem::resize_file(test::FsPath(path), size);
    if (c.nextView) {
      EXPECT_FALSE(view.Map(file, 4 * kAlign, 4 * kAlign));
      EXPECT_EQ(platform::LastErrorCode(), platform::FileShrankErrorCode());
      EXPECT_EQ(view.Data(), nullptr);
    }
    EXPECT_FALSE(view.StillWhole(file));
    EXPECT_EQ(platform::LastErrorCode(), platform::FileShrankErrorCode());
  }
}

}  // namespace
