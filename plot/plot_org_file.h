// The picture of one ORG file (plot/picture_render.h), written beside it or
// into the output folder. Like an ORG file, a picture is written under a
// temporary name and takes its name only once complete (platform/
// text_file.h): a picture already there stays as it was until then, and
// when anything fails.
#ifndef TESSIVAL_PLOT_PLOT_ORG_FILE_H_
#define TESSIVAL_PLOT_PLOT_ORG_FILE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/conversion_reporter.h"
#include "platform/file_identity.h"
#include "platform/job_thread.h"
#include "plot/picture_render.h"
#include "plot/plot_settings.h"

// Draws pictures one after another, each on the plotter's drawing thread,
// whose fonts, once loaded, serve every picture after the first. Plot may
// be called from one thread, then another, but not from two at once.
class OrgPlotter {
 public:
  // Reads `orgPath` and writes its picture at PictureNameFor(orgPath). Each
  // malformed line is a warning to `reporter` ("line 7: 35 fields, not 36;
  // skipped"); a file that cannot be read or a picture that cannot be made
  // or written is a problem ("PATH: cannot read: REASON"), and the result
  // is then false. `summary`, when given, is filled in once the picture
  // is written (of the first file, for a pair). With `partnerPath` (--pair:
  // `orgPath` is NAME_H.org, `partnerPath` NAME_L.org), the two are drawn
  // together into PictureNameFor(orgPath, settings, true), NAME.png.
  bool Plot(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter,
            PictureSummary* summary = nullptr, const std::string& partnerPath = {});

  // The picture Plot would write for `settings` and `partnerPath`, as
  // pixels for a window, written nowhere (settings.format aside: always
  // pixels); problems as Plot's. `summary`, when given, is filled in as
  // Plot fills it.
  bool DrawPixels(const std::string& orgPath, IConversionReporter& reporter, RasterPicture& pixels,
                  const PlotSettings& settings = {}, const std::string& partnerPath = {},
                  PictureSummary* summary = nullptr);

 private:
  // Reads and draws `orgPath` (with `partnerPath`, when not empty);
  // `finish` ends the drawing on the drawing thread (false once it has told
  // why it failed). `input` is then the ORG file's identity.
  bool Draw(const std::string& orgPath, const std::string& partnerPath, const PlotSettings& settings,
            IConversionReporter& reporter, platform::FileIdentity& input,
            const std::function<bool(PictureDrawing&, const PictureContent&)>& finish);

  platform::JobThread m_drawer;
};

// Writes `pixels` as a PNG file at `picturePath`, as pictures are written
// (a temporary, then the name; no write through a link, nor over the ORG
// file `orgPath` it shows). A problem goes to `reporter`, and the result is
// then false.
bool SavePicturePng(const std::string& picturePath, const RasterPicture& pixels, const std::string& orgPath,
                    IConversionReporter& reporter);

// One picture, by a plotter of its own.
bool PlotOrgFile(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter);

#endif  // TESSIVAL_PLOT_PLOT_ORG_FILE_H_
