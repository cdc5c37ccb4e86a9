#include "plot/plot_org_file.h"

#include <functional>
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
    reporter.ReportProblem(picturePath, ReasonCode::kPictureNotWritten, "cannot write the picture: " + refusal);
    return false;
  }
  try {
    file.WriteString(bytes);
    file.Close();
  } catch (const platform::CFileException& e) {
    reporter.ReportProblem(e.Path(), ReasonCode::kPictureNotWritten, e.Operation() + ": " + e.Reason());
    return false;
  }
  return true;
}

}  // namespace

bool PlotOrgFile(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter) {
  OrgPlotter plotter;
  return plotter.Plot(orgPath, settings, reporter);
}

bool OrgPlotter::Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter) {
  std::string bytes;
  std::string failure;
  platform::FileIdentity input;
  const bool drawn = Draw(orgPath, settings, reporter, input, [&](PictureDrawing& drawing, const PictureContent& content) {
    if (drawing.Finish(content, bytes, failure)) return true;
    reporter.ReportProblem(PictureNameFor(orgPath, settings), ReasonCode::kPictureNotWritten,
                           "cannot draw the picture: " + failure);
    return false;
  });
  return drawn && WritePicture(PictureNameFor(orgPath, settings), bytes, input, settings, reporter);
}

bool OrgPlotter::DrawPixels(const std::string& orgPath, IConversionReporter& reporter, RasterPicture& pixels) {
  PlotSettings settings;
  platform::FileIdentity input;
  return Draw(orgPath, settings, reporter, input, [&](PictureDrawing& drawing, const PictureContent& content) {
    pixels = drawing.Raster(content);
    if (pixels.width > 0) return true;
    reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten, "cannot draw the picture: " + drawing.Failure());
    return false;
  });
}

bool OrgPlotter::Draw(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter,
                      platform::FileIdentity& input,
                      const std::function<bool(PictureDrawing&, const PictureContent&)>& finish) {
  platform::ReadOnlyFile file;
  PictureContentReader reader(std::string(LeafOf(orgPath)), settings.stripLimit);
  try {
    if (!file.Open(orgPath, platform::Sharing::kShared)) {
      reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten, "cannot read: " + platform::LastErrorText());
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
      reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten, "cannot read: " + reason);
      return false;
    }
    // Lines there, and none of them an ORG line: not an ORG file (a pulse
    // record file named by mistake, say), which a picture of nothing would
    // pass for drawn. An ORG file of no line (a conversion can write one)
    // still gets its picture.
    const PictureContent& content = reader.Content();
    if (content.strips.empty() && content.leftOut == 0 && content.skipped > 0) {
      drawer.Drop();
      reporter.ReportProblem(
          orgPath, ReasonCode::kPictureNotWritten,
          "no picture: not an ORG file (none of its " + std::to_string(content.skipped) + " lines is an ORG line)");
      return false;
    }
    bool drawn = false;
    onDrawer([&] { drawn = finish(*drawing, reader.Content()); });
    drawer.Wait();
    if (!drawn) return false;
  } catch (const std::bad_alloc&) {
    reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten, "cannot draw the picture: out of memory");
    return false;
  }
  input = file.Identity();
  return true;
}

bool SavePicturePng(const std::string& picturePath, const RasterPicture& pixels, const std::string& orgPath,
                    IConversionReporter& reporter) {
  std::string bytes;
  std::string failure;
  if (!EncodePngOf(pixels, bytes, failure)) {
    reporter.ReportProblem(picturePath, ReasonCode::kPictureNotWritten, "cannot draw the picture: " + failure);
    return false;
  }
  // The ORG file drawn is never written over, as when the command draws it.
  platform::ReadOnlyFile file;
  if (!file.Open(orgPath, platform::Sharing::kShared)) {
    reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten, "cannot read: " + platform::LastErrorText());
    return false;
  }
  PlotSettings settings;
  settings.force = false;
  return WritePicture(picturePath, bytes, file.Identity(), settings, reporter);
}
