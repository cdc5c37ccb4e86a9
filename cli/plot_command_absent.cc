// The half of cli/plot_command.h for a build without the drawing libraries.
#include <cstdio>

#include "cli/plot_command.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

bool PlottingAvailable() { return false; }

const char* PlotOptionHelp() {
  return "      --plot            (plotting is not in this build)\n";
}

int RunPlotCommand(const std::vector<std::string>&) {
  std::fputs("tessival: plot: plotting is not in this build\n", stderr);
  return kExitUsage;
}

PlotHook MakePlotHook(bool, IConversionReporter&) {
  return [](const std::vector<std::string>&) { return false; };
}
