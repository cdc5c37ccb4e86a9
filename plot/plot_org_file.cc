#include "plot/plot_org_file.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/entry_text.h"
#include "core/path_parts.h"
#include "platform/job_thread.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"
#include "platform/text_file.h"
#include "plot/file_lines.h"
#include "plot/picture_content.h"

namespace {

constexpr std::string_view kOrgExtension = ".org";
// The lines after the drawn ones are only checked, on several threads when
// there are enough of them: each takes a range of at least this many bytes,
// and at most this many threads run (reading from memory, more gain little).
constexpr uint64_t kBytesPerChecker = 8 << 20;
constexpr unsigned kMaxCheckers = 8;

// What the lines of one range came to.
struct RangeCheck {
  uint64_t lines = 0;
  uint64_t malformed = 0;
  // The first malformed ones (as many as are named): line within the range
  // (from 0) and reason.
  std::vector<std::pair<uint64_t, std::string>> named;
  bool read = true;
  int error = 0;  // when not read
};

void CheckRange(const platform::ReadOnlyFile& file, uint64_t origin, uint64_t begin, uint64_t end, RangeCheck& check) {
  uint64_t stoppedAt = 0;
  check.read = ReadLines(
      file, origin, begin, end,
      [&](std::string_view line) {
        std::string reason = MalformedReason(line.data(), line.size());
        if (!reason.empty()) {
          if (check.named.size() < kMalformedLinesNamed) check.named.emplace_back(check.lines, std::move(reason));
          ++check.malformed;
        }
        ++check.lines;
        return true;
      },
      stoppedAt);
  if (!check.read) check.error = platform::LastErrorCode();
}

// Reads the lines of `file` into `reader`, warning of malformed ones; false
// (the reason in the last error) when the file cannot be read. Once the
// lines to draw are read, `drawnLinesRead` is called; the lines after them
// are only checked and counted, while it goes on.
bool ReadOrgLines(const platform::ReadOnlyFile& file, const std::string& path, PictureContentReader& reader,
                  IConversionReporter& reporter, const std::function<void()>& drawnLinesRead) {
  uint64_t lineNumber = 0;
  uint64_t malformed = 0;
  auto warn = [&](uint64_t line, const std::string& reason) {
    if (++malformed <= kMalformedLinesNamed) {
      reporter.Warning(path, "line " + std::to_string(line) + ": " + reason + "; skipped");
    }
  };
  // The drawn lines, in order; then the rest, in ranges.
  uint64_t rest = 0;
  const bool read = ReadLines(
      file, 0, 0, file.Size(),
      [&](std::string_view line) {
        ++lineNumber;
        const std::string reason = reader.AddLine(line.data(), line.size());
        if (!reason.empty()) warn(lineNumber, reason);
        return !reader.Full();
      },
      rest);
  if (!read) return false;
  drawnLinesRead();
  const uint64_t left = file.Size() - rest;
  const unsigned checkers = static_cast<unsigned>(std::clamp<uint64_t>(
      left / kBytesPerChecker, 1, std::min(kMaxCheckers, std::max(1u, std::thread::hardware_concurrency()))));
  std::vector<RangeCheck> checks(checkers);
  std::vector<std::unique_ptr<platform::JobThread>> threads;
  for (unsigned i = 0; i < checkers; ++i) {
    const uint64_t begin = rest + left * i / checkers;
    const uint64_t end = rest + left * (i + 1) / checkers;
    RangeCheck& check = checks[i];
    auto job = [&file, rest, begin, end, &check] { CheckRange(file, rest, begin, end, check); };
    // The last range is checked here; so is any whose thread cannot start.
    if (i + 1 < checkers) {
      threads.push_back(std::make_unique<platform::JobThread>());
      if (threads.back()->Post(job)) continue;
    }
    job();
  }
  for (const auto& thread : threads) thread->Wait();
  for (const RangeCheck& check : checks) {
    if (!check.read) {
      platform::SetLastErrorCode(check.error);
      return false;
    }
    for (const auto& [line, reason] : check.named) warn(lineNumber + line + 1, reason);
    // Those not named are counted all the same.
    malformed += check.malformed - check.named.size();
    reader.CountLinesNotDrawn(check.lines - check.malformed, check.malformed);
    lineNumber += check.lines;
  }
  if (malformed > kMalformedLinesNamed) {
    reporter.Warning(path, std::to_string(malformed - kMalformedLinesNamed) + " more malformed lines skipped");
  }
  return true;
}

std::string RefusalText(platform::CStdioFile::OpenResult result) {
  using Result = platform::CStdioFile::OpenResult;
  switch (result) {
    case Result::kIsInput:
      return "it is the ORG file itself";
    case Result::kIsLink:
      return "is a symbolic link; it was left untouched (-f replaces the link itself)";
    case Result::kReadOnly:
      return "is read-only; it was left untouched";
    case Result::kNotRegular:
      return "is not a regular file; it was left untouched";
    default:
      return platform::LastErrorText();
  }
}

bool WritePicture(const std::string& picturePath, const std::string& bytes, const platform::FileIdentity& input,
                  const PlotSettings& settings, IConversionReporter& reporter) {
  platform::CStdioFile file;
  const auto links = settings.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
  const platform::CStdioFile::OpenResult opened = file.Open(picturePath, input, links);
  if (opened != platform::CStdioFile::OpenResult::kOpened) {
    reporter.ReportProblem(picturePath, "cannot write the picture: " + RefusalText(opened));
    return false;
  }
  try {
    file.WriteString(bytes);
    file.Close();
  } catch (const platform::CFileException& e) {
    reporter.ReportProblem(e.Path(), e.Operation() + ": " + e.Reason());
    return false;
  }
  return true;
}

}  // namespace

std::string PictureNameFor(std::string_view orgPath, const PlotSettings& settings) {
  std::string_view stem = orgPath;
  if (EndsWithIgnoringAsciiCase(stem, kOrgExtension)) stem.remove_suffix(kOrgExtension.size());
  std::string name(settings.outputFolder.empty() ? stem : LeafOf(stem));
  name = settings.outputFolder + name + (settings.format == PictureFormat::kSvg ? ".svg" : ".png");
  return name;
}

bool PlotOrgFile(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter) {
  OrgPlotter plotter;
  return plotter.Plot(orgPath, settings, reporter);
}

bool OrgPlotter::Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter) {
  platform::ReadOnlyFile file;
  PictureContentReader reader(std::string(LeafOf(orgPath)), settings.stripLimit);
  std::string bytes;
  std::string failure;
  try {
    if (!file.Open(orgPath, platform::Sharing::kShared)) {
      reporter.ReportProblem(orgPath, "cannot read: " + platform::LastErrorText());
      return false;
    }
    // The strips are drawn on a thread of their own while the lines after
    // them are checked, and the heading there too once they are counted
    // (the texts of one picture are laid out on one thread).
    std::unique_ptr<PictureDrawing> drawing;
    platform::JobThread& drawer = m_drawer;
    // A picture being given up is waited for before it goes, whatever
    // leaves here.
    struct WaitForDrawer {
      platform::JobThread& drawer;
      ~WaitForDrawer() { drawer.Drop(); }
    } waitFirst{drawer};
    auto onDrawer = [&drawer](const platform::JobThread::Job& job) {
      if (!drawer.Post(job)) job();
    };
    const bool read = ReadOrgLines(file, orgPath, reader, reporter, [&] {
      drawing = std::make_unique<PictureDrawing>(settings.format, reader.Content().strips.size());
      onDrawer([&] { drawing->DrawStrips(reader.Content()); });
    });
    if (!read) {
      // The reason first: waiting for the drawing may set the last error.
      const std::string reason = platform::LastErrorText();
      drawer.Drop();
      reporter.ReportProblem(orgPath, "cannot read: " + reason);
      return false;
    }
    bool drawn = false;
    onDrawer([&] { drawn = drawing->Finish(reader.Content(), bytes, failure); });
    drawer.Wait();
    if (!drawn) {
      reporter.ReportProblem(PictureNameFor(orgPath, settings), "cannot draw the picture: " + failure);
      return false;
    }
  } catch (const std::bad_alloc&) {
    reporter.ReportProblem(orgPath, "cannot draw the picture: out of memory");
    return false;
  }
  return WritePicture(PictureNameFor(orgPath, settings), bytes, file.Identity(), settings, reporter);
}
