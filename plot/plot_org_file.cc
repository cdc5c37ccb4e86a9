/*
 * Turns ORG files into pictures: the calling thread reads and checks the lines while a drawing
 * thread paints the strips already read, and the heading follows once the counts are known. Draw
 * does this for both OrgPlotter entry points and leaves the ending to a callback, which encodes a
 * file's bytes for Plot or takes pixels for DrawPixels. Plot and SavePicturePng then share
 * WritePicture, which needs the ORG file's identity. Failures go to the reporter and come back as
 * false.
 */
#include "plot/plot_org_file.h"

#include <functional>
#include <memory>
#include <new>
#include <utility>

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

// `input`, the ORG file's identity, lets Open refuse a picture name that leads to the ORG file
// itself.
bool WritePicture(const std::string& picturePath, const std::string& bytes, const platform::FileIdentity& input,
                  const PlotSettings& settings, IConversionReporter& reporter) {
  platform::CStdioFile file;
  const auto links = settings.force ? platform::CStdioFile::Links::kReplace : platform::CStdioFile::Links::kRefuse;
  const platform::CStdioFile::OpenResult opened = file.Open(picturePath, input, links);
  const std::string refusal = platform::OpenRefusalText(opened);
  // Told before the result is looked at, so that leftovers are reported for a refused open too.
  ReportLeftoverTemporaries(reporter, file.Leftovers());
  if (opened != platform::CStdioFile::OpenResult::kOpened) {
    reporter.ReportProblem(picturePath, ReasonCode::kPictureNotWritten, "cannot write the picture: " + refusal);
    return false;
  }
  try {
    file.WriteString(bytes);
    // Inside the try as well, since a failure on closing must also make the result false.
    file.Close();
  } catch (const platform::CFileException& e) {
    reporter.ReportProblem(e.Path(), ReasonCode::kPictureNotWritten, e.Operation() + ": " + e.Reason());
    return false;
  }
  return true;
}

// Lines there, and none of them an ORG line: not an ORG file (a pulse
// record file named by mistake, say), which a picture of nothing would pass
// for drawn. An ORG file of no line (a conversion can write one) still gets
// its picture. Told to `reporter` when it is not.
bool IsOrgFile(const PictureContent& content, const std::string& path, IConversionReporter& reporter) {
  if (!content.strips.empty() || content.leftOut > 0 || content.skipped == 0) return true;
  reporter.ReportProblem(path, ReasonCode::kPictureNotWritten, "no picture: not an ORG file (none of its " + std::to_string(content.skipped) +
                                   " lines is an ORG line)");
  return false;
}

void WarnOfARangePastTheEnd(const PictureContent& content, const std::string& path, IConversionReporter& reporter) {
  if (content.firstLine <= content.overview.lines) return;
  reporter.Warning(path, ReasonCode::kLineSkipped, "lines " + std::to_string(content.firstLine) + " to " + std::to_string(LastLineAsked(content)) +
                             " are past the end of the file (" + std::to_string(content.overview.lines) +
                             " lines); none is drawn");
}

PictureSummary SummaryOf(const PictureContent& content, const std::string& picturePath) {
  PictureSummary summary;
  summary.picture = picturePath;
  summary.lines = content.overview.lines;
  summary.drawn = content.strips.size();
  summary.leftOut = content.leftOut;
  summary.skipped = content.skipped;
  // With nothing drawn both ends become 0, whatever DrawnLineSpan left in them.
  if (!DrawnLineSpan(content, summary.firstDrawn, summary.lastDrawn)) summary.firstDrawn = summary.lastDrawn = 0;
  return summary;
}

}  // namespace

bool PlotOrgFile(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter) {
  OrgPlotter plotter;
  return plotter.Plot(orgPath, settings, reporter);
}

bool OrgPlotter::Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter,
                      PictureSummary* summary, const std::string& partnerPath) {
  const std::string picturePath = PictureNameFor(orgPath, settings, !partnerPath.empty());
  std::string bytes;
  std::string failure;
  platform::FileIdentity input;
  PictureSummary drawnSummary;
  // The callback fills locals of this frame by reference, on the drawing thread when the job can
  // be posted there. Draw waits for it, so they are complete once Draw returns true.
  const bool drawn = Draw(orgPath, partnerPath, settings, reporter, input,
                          [&](PictureDrawing& drawing, const PictureContent& content) {
                            // Taken here because `content` belongs to a reader local to Draw and
                            // is gone once Draw returns.
                            drawnSummary = SummaryOf(content, picturePath);
                            if (drawing.Finish(content, bytes, failure)) return true;
                            reporter.ReportProblem(picturePath, ReasonCode::kPictureNotWritten, "cannot draw the picture: " + failure);
                            return false;
                          });
  // `input` is set only when Draw succeeds; the short circuit keeps WritePicture from running
  // without it. On failure the caller's `summary` stays untouched.
  if (!drawn || !WritePicture(picturePath, bytes, input, settings, reporter)) return false;
  if (summary != nullptr) *summary = drawnSummary;
  return true;
}

bool OrgPlotter::DrawPixels(const std::string& orgPath, IConversionReporter& reporter, RasterPicture& pixels,
                            const PlotSettings& settings, const std::string& partnerPath, PictureSummary* summary) {
  PlotSettings asPixels = settings;
  asPixels.format = PictureFormat::kPng;  // a raster is drawn on the pixel canvas only
  platform::FileIdentity input;
  PictureSummary drawnSummary;
  const bool drawn = Draw(orgPath, partnerPath, asPixels, reporter, input,
                          [&](PictureDrawing& drawing, const PictureContent& content) {
                            drawnSummary = SummaryOf(content, {});
                            pixels = drawing.Raster(content);
                            // A width of 0 means that no pixels came. `pixels` has been assigned
                            // by then, so callers must go by the result.
                            if (pixels.width > 0) return true;
                            reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten,
                                                   "cannot draw the picture: " + drawing.Failure());
                            return false;
                          });
  if (drawn && summary != nullptr) *summary = drawnSummary;
  return drawn;
}

bool OrgPlotter::Draw(const std::string& orgPath, const std::string& partnerPath, const PlotSettings& settings,
                      IConversionReporter& reporter, platform::FileIdentity& input,
                      const std::function<bool(PictureDrawing&, const PictureContent&)>& finish) {
  const bool paired = !partnerPath.empty();
  platform::ReadOnlyFile file;
  platform::ReadOnlyFile partnerFile;
  PictureContentReader reader(std::string(LeafOf(orgPath)), settings.stripLimit, kTraceWidth, settings.firstLine,
                              settings.scale);
  PictureContentReader partnerReader(std::string(LeafOf(partnerPath)), settings.stripLimit, kTraceWidth,
                                     settings.firstLine, settings.scale);
  try {
    // Both files are opened before either is read, so a partner that cannot be opened ends the
    // work before any drawing starts.
    for (const auto& [opened, path] : {std::pair{&file, &orgPath}, std::pair{&partnerFile, &partnerPath}}) {
      if (path->empty()) continue;
      if (!opened->Open(*path, platform::Sharing::kShared)) {
        reporter.ReportProblem(*path, ReasonCode::kPictureNotWritten, "cannot read: " + platform::LastErrorText());
        return false;
      }
    }
    // The strips are drawn on a thread of their own while the lines after
    // them are checked (of a pair, the second file's), and the heading
    // there too once they are counted (the texts of one picture are laid
    // out on one thread).
    std::unique_ptr<PictureDrawing> drawing;
    platform::JobThread& drawer = m_drawer;
    // A picture being given up is waited for before it goes, whatever
    // leaves here.
    struct WaitForDrawer {
      platform::JobThread& drawer;
      // Locals are destroyed in reverse order, so this runs while `drawing` and the readers, which
      // the jobs use by reference, still exist. Keep it declared after them.
      ~WaitForDrawer() { drawer.Drop(); }
    } waitFirst{drawer};
    // A job that cannot be posted runs at once on the calling thread: the picture is still made,
    // only not alongside the reading.
    auto onDrawer = [&drawer](const platform::JobThread::Job& job) {
      if (!drawer.Post(job)) job();
    };
    // Runs from inside ReadOrgFile, once the lines to draw are in. From then on the drawing thread
    // reads the strips while this thread goes on through the file, so the reading must leave the
    // strips alone.
    auto startDrawing = [&] {
      drawing = std::make_unique<PictureDrawing>(settings.format, StripCount(reader.Content()));
      onDrawer([&] { drawing->DrawStrips(reader.Content()); });
    };
    auto read = [&](const platform::ReadOnlyFile& one, const std::string& path, PictureContentReader& into,
                    const std::function<void()>& drawnLinesRead) {
      if (!ReadOrgFile(one, path, into, reporter, drawnLinesRead)) {
        // The reason first: waiting for the drawing may set the last error.
        const std::string reason = platform::LastErrorText();
        drawer.Drop();
        reporter.ReportProblem(path, ReasonCode::kPictureNotWritten, "cannot read: " + reason);
        return false;
      }
      // This is known only after the whole file is read, when drawing may already be under way;
      // hence the Drop before giving up.
      if (!IsOrgFile(into.Content(), path, reporter)) {
        drawer.Drop();
        return false;
      }
      WarnOfARangePastTheEnd(into.Content(), path, reporter);
      return true;
    };
    if (paired) {
      // The second file's strips are all read before the drawing starts.
      if (!read(file, orgPath, reader, [] {})) return false;
      // The first file is complete by now. Its content is joined with the partner's before
      // startDrawing, because StripCount sizes the picture from the joined content. The rest of
      // the second file is then checked while the strips are drawn.
      if (!read(partnerFile, partnerPath, partnerReader, [&] {
            reader.Pair(&partnerReader.Content());
            startDrawing();
          })) {
        return false;
      }
    } else if (!read(file, orgPath, reader, startDrawing)) {
      return false;
    }
    bool drawn = false;
    // Posted after DrawStrips, as the heading needs the final counts. `drawing` is dereferenced
    // here, so ReadOrgFile must have called its callback before returning true, even for a file
    // with fewer lines than asked.
    onDrawer([&] { drawn = finish(*drawing, reader.Content()); });
    // `drawn` is written by the job, so it may be read only after this wait.
    drawer.Wait();
    if (!drawn) return false;
  } catch (const std::bad_alloc&) {
    reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten, "cannot draw the picture: out of memory");
    return false;
  }
  // For a pair too, this is the identity of the file at `orgPath`.
  input = file.Identity();
  return true;
}

bool SavePicturePng(const std::string& picturePath, const RasterPicture& pixels, const std::string& orgPath,
                    IConversionReporter& reporter) {
  std::string bytes;
  std::string failure;
  // Encoding comes first, so a failure here ends the call before any file is opened.
  if (!EncodePngOf(pixels, bytes, failure)) {
    reporter.ReportProblem(picturePath, ReasonCode::kPictureNotWritten, "cannot draw the picture: " + failure);
    return false;
  }
  // The ORG file drawn is never written over, as when the command draws it.
  platform::ReadOnlyFile file;
  // Opened for its identity alone; no line is read from it.
  if (!file.Open(orgPath, platform::Sharing::kShared)) {
    reporter.ReportProblem(orgPath, ReasonCode::kPictureNotWritten, "cannot read: " + platform::LastErrorText());
    return false;
  }
  PlotSettings settings;
  // WritePicture looks only at `force` in these settings: a link at the picture's name is refused,
  // not replaced.
  settings.force = false;
  return WritePicture(picturePath, bytes, file.Identity(), settings, reporter);
}
