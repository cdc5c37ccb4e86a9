// Pictures of ORG files: the `tessival plot` command, and a picture of each
// ORG file a conversion wrote (--plot). A build without the plot library
// has the other half of this pair, which says that plotting is not in the
// build.
#ifndef TESSIVAL_CLI_PLOT_COMMAND_H_
#define TESSIVAL_CLI_PLOT_COMMAND_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/text_output.h"
#include "core/conversion_reporter.h"

bool PlottingAvailable();

// What a build without the drawing libraries says of `plot` and --plot.
inline constexpr char kPlottingLeftOut[] =
    "this build draws no pictures of ORG files (it was made without the drawing libraries)";

// The picture --plot draws of the ORG file `orgPath` (NAME.png beside
// NAME.org; with `pair`, NAME.png for NAME_H.org and NAME_L.org alike);
// empty in a build that draws none.
std::string PlotPictureNameFor(const std::string& orgPath, bool pair = false);

// The line of the conversion's --help that tells of --plot.
const char* PlotOptionHelp();

// `tessival plot ARG...` (`args` without "plot"), its texts to `out` and
// `err`: the exit status.
int RunPlotCommand(const std::vector<std::string>& args, ITextOutput& out, ITextOutput& err);

// What draws the pictures (cli/plotter.h).
class CPlotter;

// Readies the drawing for --plot, before the batch starts: null when no
// picture can be drawn, `problem` then saying why.
std::shared_ptr<CPlotter> PreparePlotting(std::string& problem);

// What --plot does after each converted file: the hook draws, with
// `plotter`, the picture of each of its `orgPaths` beside it (NAME.png for
// NAME.org; with `pair`, NAME_H.org with NAME_L.org into NAME.png);
// `force` replaces a symbolic link at a picture's name. What
// fails goes to `reporter`; the hook returns false when some picture was
// not written. One hook serves a whole batch: its pictures share one
// drawing thread.
using PlotHook = std::function<bool(const std::vector<std::string>& orgPaths)>;
PlotHook MakePlotHook(std::shared_ptr<CPlotter> plotter, bool force, bool pair, IConversionReporter& reporter);

#endif  // TESSIVAL_CLI_PLOT_COMMAND_H_
