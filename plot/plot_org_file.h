// The picture of one ORG file (plot/picture_render.h), written beside it or
// into the output folder. Like an ORG file, a picture is written under a
// temporary name and takes its name only once complete (platform/
// text_file.h): a picture already there stays as it was until then, and
// when anything fails.
#ifndef TESSIVAL_PLOT_PLOT_ORG_FILE_H_
#define TESSIVAL_PLOT_PLOT_ORG_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/conversion_reporter.h"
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

 private:
  platform::JobThread m_drawer;
};

// One picture, by a plotter of its own.
bool PlotOrgFile(const std::string& orgPath, const PlotSettings& settings, IConversionReporter& reporter);

#endif  // TESSIVAL_PLOT_PLOT_ORG_FILE_H_
