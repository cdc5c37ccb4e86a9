#include "plot/plot_org_file.h"

#include <memory>
#include <new>

#include "core/entry_text.h"
#include "core/path_parts.h"
#include "org/org_output.h"
#include "platform/job_thread.h"
#include "platform/read_only_file.h"
#include "platform/system_error.h"
#include "platform/text_file.h"
#include "plot/org_file_reading.h"
#include "plot/picture_content.h"

namespace {

bool WritePicture(const std::string& picturePath, const std::string& bytes, const platform::FileIdentity& input,
                  const PlotSettings& settings, IConversionReporter& reporter) {
  platform::CStdioFile file;
  const auto links = settings.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
  const platform::CStdioFile::OpenResult opened = file.Open(picturePath, input, links);
  const std::string refusal = platform::OpenRefusalText(opened);
  ReportLeftoverTemporaries(reporter, file.Leftovers());
  if (opened != platform::CStdioFile::OpenResult::kOpened) {
    reporter.ReportProblem(picturePath, "cannot write the picture: " + refusal);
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

bool PlotOrgFile(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter) {
  OrgPlotter plotter;
  return plotter.Plot(orgPath, settings, reporter);
}

bool OrgPlotter::Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter,
                      PictureSummary* summary) {
  platform::ReadOnlyFile file;
  PictureContentReader reader(std::string(LeafOf(orgPath)), settings.stripLimit, kTraceWidth, settings.firstLine,
                              settings.scale);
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
    const bool read = ReadOrgFile(file, orgPath, reader, reporter, [&] {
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
    // Lines there, and none of them an ORG line: not an ORG file (a pulse
    // record file named by mistake, say), which a picture of nothing would
    // pass for drawn. An ORG file of no line (a conversion can write one)
    // still gets its picture.
    const PictureContent& content = reader.Content();
    if (content.strips.empty() && content.leftOut == 0 && content.skipped > 0) {
      drawer.Drop();
      reporter.ReportProblem(orgPath, "no picture: not an ORG file (none of its " + std::to_string(content.skipped) +
                                          " lines is an ORG line)");
      return false;
    }
    if (content.firstLine > content.overview.lines) {
      reporter.Warning(orgPath, "lines " + std::to_string(content.firstLine) + " to " +
                                    std::to_string(LastLineAsked(content)) + " are past the end of the file (" +
                                    std::to_string(content.overview.lines) + " lines); none is drawn");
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
  if (!WritePicture(PictureNameFor(orgPath, settings), bytes, file.Identity(), settings, reporter)) return false;
  if (summary != nullptr) {
    const PictureContent& content = reader.Content();
    summary->picture = PictureNameFor(orgPath, settings);
    summary->lines = content.overview.lines;
    summary->drawn = content.strips.size();
    summary->leftOut = content.leftOut;
    summary->skipped = content.skipped;
    if (!DrawnLineSpan(content, summary->firstDrawn, summary->lastDrawn)) summary->firstDrawn = summary->lastDrawn = 0;
  }
  return true;
}
