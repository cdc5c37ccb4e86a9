// The half of cli/plot_command.h that draws (plot/plot_org_file.h).
#include "cli/plot_command.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_front_end.h"
#include "cli/option_parser.h"
#include "cli/plotter.h"
#include "core/path_parts.h"
#include "core/reason.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/system_error.h"
#include "plot/plot_org_file.h"

namespace {

constexpr int kExitAllWritten = 0;
constexpr int kExitSomeNotWritten = 1;
constexpr int kExitUsage = 2;

constexpr const char kPlotHelp[] =
    "Usage: " TESSIVAL_COMMAND " plot [OPTION]... FILE.org...\n"
    "Draw a picture of each ORG file, written beside it: FILE.png (or FILE.svg).\n"
    "\n"
    "Each line of the file becomes a waveform strip, in file order: its samples\n"
    "(field 21) across, labelled with its record number, date and time, fields\n"
    "8 to 10 and the range of its values. A line without samples shows as an\n"
    "empty strip. A malformed line (not 36 fields, a sample that is not a\n"
    "number) is skipped with a warning naming its line number; the picture says\n"
    "how many were skipped and how many lines were left out. A picture already\n"
    "there is replaced only once the new one is complete.\n"
    "\n"
    "  -d, --output-dir=DIR  write the pictures into DIR (which must exist)\n"
    "  -f, --force           replace a symbolic link at a picture's name (the link)\n"
    "      --format=FORMAT   png (the default) or svg\n"
    "      --lines=N         draw at most N lines (1 to 500; default 32)\n"
    "  -q, --quiet           print no warnings; only errors\n"
    "  -h, --help            display this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every picture was written\n"
    "  1  some picture was not (the reason is on stderr)\n"
    "  2  usage error\n";

enum OptionId { kOutputDir, kForce, kFormat, kLines, kQuiet, kHelpOption };

const std::vector<OptionDef> kOptions = {
    {kOutputDir, "output-dir", 'd', true}, {kForce, "force", 'f', false}, {kFormat, "format", 0, true},
    {kLines, "lines", 0, true},            {kQuiet, "quiet", 'q', false}, {kHelpOption, "help", 'h', false},
};

int UsageError(ITextOutput& err, const std::string& message) {
  err.Write("tessival: plot: " + message + "\nTry '" TESSIVAL_COMMAND " plot --help' for more information.\n");
  return kExitUsage;
}

// Why each ORG file named in `orgPaths` is not drawn, if it is not: two that would
// write one picture (x/a.org and y/a.org into one folder; z and z.org) are
// both refused, as conversions that would write one ORG file are, rather
// than the second silently replacing the first's picture.
std::vector<std::optional<Reason>> MeetingPictures(const std::vector<std::string>& orgPaths,
                                                   const PlotSettings& settings) {
  std::map<platform::NameKey, std::vector<size_t>> writers;
  platform::NameKeys keys;
  std::vector<std::string> pictures;
  for (size_t i = 0; i < orgPaths.size(); ++i) {
    pictures.push_back(PictureNameFor(orgPaths[i], settings));
    writers[keys.Of(pictures.back())].push_back(i);
  }
  std::vector<std::optional<Reason>> refusals(orgPaths.size());
  for (const auto& [key, those] : writers) {
    if (those.size() < 2) continue;
    for (size_t i : those) {
      std::string others;
      for (size_t j : those) {
        if (j != i) others += (others.empty() ? "" : " and ") + orgPaths[j];
      }
      refusals[i] =
          Reason{ReasonCode::kNamesMeet, "not drawn: " + others + " would write the same picture " + pictures[i] +
                                             "; " + (those.size() == 2 ? "neither is" : "none of them is") + " drawn"};
    }
  }
  return refusals;
}

// "N", 1 to kMaxStripCount.
bool ParseLines(const std::string& text, size_t& lines) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const size_t value = std::stoul(text);
  if (value == 0 || value > kMaxStripCount) return false;
  lines = value;
  return true;
}

}  // namespace

bool PlottingAvailable() { return true; }

std::string PlotPictureNameFor(const std::string& orgPath) { return PictureNameFor(orgPath, PlotSettings{}); }

const char* PlotOptionHelp() {
  return "      --plot            after each file is converted, draw a picture of each\n"
         "                        ORG file beside it (NAME.png; see '" TESSIVAL_COMMAND " plot --help')\n";
}

std::shared_ptr<CPlotter> PreparePlotting(std::string& problem) {
  auto plotter = std::make_shared<CPlotter>();
  if (plotter->Ready()) return plotter;
  problem = plotter->Problem();
  return nullptr;
}

PlotHook MakePlotHook(std::shared_ptr<CPlotter> plotter, bool force, IConversionReporter& reporter) {
  PlotSettings settings;
  settings.force = force;
  return [plotter, settings, &reporter](const std::vector<std::string>& orgPaths) {
    bool all = true;
    for (const std::string& path : orgPaths) {
      if (!plotter->Plot(path, settings, reporter)) all = false;
    }
    return all;
  };
}

int RunPlotCommand(const std::vector<std::string>& args, ITextOutput& out, ITextOutput& err) {
  const ParsedArguments parsed = ParseArguments(args, kOptions);
  PlotSettings settings;
  CliSettings cli;
  bool outputDirGiven = false;
  for (const ParsedOption& option : parsed.options) {
    switch (option.id) {
      case kOptionError:
        return UsageError(err, option.value);
      case kOutputDir:
        outputDirGiven = true;
        settings.outputFolder = option.value;
        break;
      case kForce:
        settings.force = true;
        break;
      case kFormat:
        if (option.value == "png") {
          settings.format = PictureFormat::kPng;
        } else if (option.value == "svg") {
          settings.format = PictureFormat::kSvg;
        } else {
          return UsageError(err, "invalid picture format '" + option.value + "' (png or svg)");
        }
        break;
      case kLines:
        if (!ParseLines(option.value, settings.stripLimit)) {
          return UsageError(err, "invalid number of lines '" + option.value + "' (1 to " +
                            std::to_string(kMaxStripCount) + ")");
        }
        break;
      case kQuiet:
        cli.quiet = true;
        break;
      case kHelpOption:
        out.Write(kPlotHelp);
        return kExitAllWritten;
    }
  }
  if (parsed.operands.empty()) return UsageError(err, "missing ORG file operand");
  if (outputDirGiven) {
    std::string& dir = settings.outputFolder;
    if (!platform::IsFolder(dir)) {
      err.Write("tessival: " + (dir.empty() ? std::string("''") : dir) +
                ": cannot use as the output folder: " + platform::LastErrorText() + "\n");
      return kExitUsage;
    }
    if (!IsFolderSeparator(dir.back())) dir += kJoinSeparator;
  }
  // Before the drawing module can start a thread: an interrupt must reach
  // no thread but the clean-up's.
  platform::InstallInterruptCleanup();
  CPlotter plotter;
  if (!plotter.Ready()) {
    err.Write("tessival: plot: " + plotter.Problem() + "\n");
    return kExitUsage;
  }
  CCliFrontEnd frontEnd(out, err, cli);
  const std::vector<std::optional<Reason>> refusals = MeetingPictures(parsed.operands, settings);
  bool all = true;
  for (size_t i = 0; i < parsed.operands.size(); ++i) {
    if (refusals[i]) {
      frontEnd.ReportProblem(parsed.operands[i], refusals[i]->code, refusals[i]->text);
      all = false;
    } else if (!plotter.Plot(parsed.operands[i], settings, frontEnd)) {
      all = false;
    }
  }
  return all ? kExitAllWritten : kExitSomeNotWritten;
}
