// The half of cli/plot_command.h for a build without the plot library:
// `plot` and --plot fail, saying why.
#include "cli/plot_command.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

bool PlottingAvailable() { return false; }

std::string PlotPictureNameFor(const std::string&, bool) { return {}; }

const char* PlotOptionHelp() {
  return "      --pair            with --plot: not in this build either\n"
         "      --plot            not in this build, which draws no pictures of ORG files\n"
         "                        (nor does '" TESSIVAL_COMMAND " plot'): it was made without\n"
         "                        the drawing libraries\n";
}

int RunPlotCommand(const std::vector<std::string>&, ITextOutput&, ITextOutput& err) {
  err.Write(std::string("tessival: plot: ") + kPlottingLeftOut + "\n");
  return kExitUsage;
}

std::shared_ptr<CPlotter> PreparePlotting(std::string& problem) {
  problem = kPlottingLeftOut;
  return nullptr;
}

PlotHook MakePlotHook(std::shared_ptr<CPlotter>, bool, bool, IConversionReporter&) {
  return [](const std::vector<std::string>&) { return false; };
}
