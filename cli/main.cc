// tessival: converts pulse record (.pl1), cabinet (.cab) and DBT (.dbt)
// files into ORG files written beside them.
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/batch_options.h"
#include "batch/input_kinds.h"
#include "batch/report_file.h"
#include "cli/batch_report.h"
#include "cli/cli_front_end.h"
#include "cli/name_list.h"
#include "cli/option_parser.h"
#include "cli/report_name.h"
#include "cli/plot_command.h"
#include "cli/text_output.h"
#include "cli/waveform_name.h"
#include "core/conversion_options.h"
#include "platform/command_line.h"
#include "platform/console_output.h"
#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"
#include "platform/system_error.h"

namespace {

// Exit statuses.
constexpr int kExitAllConverted = 0;
constexpr int kExitSomeNotConverted = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFileError = 3;

constexpr const char kVersion[] = "tessival " TESSIVAL_VERSION "\n";

// The name that stands for standard input or output.
constexpr const char kStandardStream[] = "-";

// TESSIVAL_COMMAND is what a user types to run the command (on Windows a
// name apart from the dialog's).
constexpr const char kHelpUsage[] =
    "Usage: " TESSIVAL_COMMAND " [OPTION]... FILE...\n"
    "  or:  " TESSIVAL_COMMAND " plot [OPTION]... FILE.org...   (see '" TESSIVAL_COMMAND " plot --help')\n"
    "Convert waveform files into ORG files (comma-separated text) written beside them.\n"
    "\n";
// The input kinds (KindsHelp), then this and their extensions.
constexpr const char kHelpTaken[] = "\nOnly names ending in ";
constexpr const char kHelpAfterKinds[] =
    " (letters in any case) are taken;\n"
    "any other is named on stderr and skipped. The files are then sorted\n"
    "byte-wise; a file whose path less its last three characters begins the\n"
    "next file's path is skipped (of a.cab, a.dbt and a.pl1 only a.pl1 is\n"
    "converted). Each file's result is printed as it finishes: the result mark\n"
    "and the path, or the bare path when it was not converted (the reason goes\n"
    "to stderr). When a row cannot be written to standard output, the files\n"
    "after the one just finished are not visited.\n"
    "Inputs are only read; existing ORG files are replaced. An input that\n"
    "becomes shorter while it is read is not converted.\n"
    "\n"
    "  -d, --output-dir=DIR  write the ORG files into DIR (which must exist), and\n"
    "                        extract cabinets there; inputs whose ORG files would\n"
    "                        meet in DIR are all refused\n"
    "  -f, --force           replace a symbolic link at an ORG file's name (the link,\n"
    "                        never what it leads to), and a file in a cabinet's folder\n"
    "                        that bears a stored file's name but holds other bytes\n"
    "      --files-from=FILE also convert the files named in FILE, one per line\n"
    "                        ('-': standard input)\n"
    "  -0, --null            names in --files-from end with a NUL byte, not a line end\n"
    "      --report=FILE     write a JSON report of the batch to FILE ('-': standard\n"
    "                        output, which then holds no rows)\n"
    "  -q, --quiet           print no rows and no warnings; only errors\n"
    "  -v, --verbose         after each converted file, print its lines, samples,\n"
    "                        bytes and speed on stderr\n"
    "  -j, --jobs=N          convert N files at once (at most 1024; 0: one per core;\n"
    "                        default 1), with the results of one at a time: .dbt\n"
    "                        files, and a cabinet with the files in its folder, still\n"
    "                        go one after another; rows keep list order\n"
    "      --name-encoding=ENC\n"
    "                        read the names stored in a cabinet without the UTF-8\n"
    "                        flag in code page ENC (936, SHIFT_JIS, ...; default:\n"
    "                        the system's, 936 on Linux), or 'bytes' to keep them\n"
    "                        as stored\n";
// After --plot (cli/plot_command.h): the last options and the exit statuses.
constexpr const char kHelpStatus[] =
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file was converted\n"
    "  1  some file was not converted or was not a waveform file, a row could\n"
    "     not be written to standard output, or a picture (--plot) was not written\n"
    "  2  usage error (also an output folder or name list that cannot be used)\n"
    "  3  an ORG file or the report could not be written; later files were not\n"
    "     visited (with -j: files not yet started)\n";

enum OptionId {
  kOutputDir, kForce, kFilesFrom, kNull, kReport, kQuiet, kVerbose, kJobs, kNameEncoding, kHelpOption, kVersionOption,
  kPlot, kPair
};

const std::vector<OptionDef> kOptions = {
    {kOutputDir, "output-dir", 'd', true}, {kForce, "force", 'f', false},     {kFilesFrom, "files-from", 0, true},
    {kNull, "null", '0', false},           {kReport, "report", 0, true},      {kQuiet, "quiet", 'q', false},
    {kVerbose, "verbose", 'v', false},     {kJobs, "jobs", 'j', true},        {kHelpOption, "help", 'h', false},
    {kNameEncoding, "name-encoding", 0, true}, {kVersionOption, "version", 0, false}, {kPlot, "plot", 0, false},
    {kPair, "pair", 0, false},
};

// Where the help's text on each input kind begins: after "  FILE.pl1" and
// this many spaces, its further lines indented to match.
constexpr size_t kHelpKindGap = 3;
constexpr const char kHelpFile[] = "  FILE";

// A line of the help per input kind, as the batch's table has them: what
// the kind is and gives.
std::string KindsHelp() {
  std::string text;
  for (const InputKind& kind : InputKinds()) {
    const std::string lead = kHelpFile + std::string(kind.extension) + std::string(kHelpKindGap, ' ');
    text += lead;
    for (char c : kind.help) {
      text += c;
      if (c == '\n') text += std::string(lead.size(), ' ');
    }
    text += '\n';
  }
  return text;
}

// The whole of --help.
std::string HelpText() {
  return kHelpUsage + KindsHelp() + kHelpTaken + ExtensionsInWords() + kHelpAfterKinds + PlotOptionHelp() +
         kHelpStatus;
}

// The subcommand that draws ORG files rather than converting.
constexpr const char kPlotCommand[] = "plot";

CStandardStreamOutput s_stdout(platform::StandardStream::kOutput);
CStandardStreamOutput s_stderr(platform::StandardStream::kError);

int UsageError(const std::string& message) {
  s_stderr.Write("tessival: " + message + "\nTry '" TESSIVAL_COMMAND " --help' for more information.\n");
  return kExitUsage;
}

// A name or folder the batch cannot start without: said, and status 2.
int CannotStart(const std::string& text) {
  s_stderr.Write("tessival: " + text + "\n");
  return kExitUsage;
}

// Why a list of names, or the batch made of them, could not be had.
constexpr const char kOutOfMemory[] = "out of memory";

// How a name list is named in messages.
std::string ListName(const std::string& list) { return list == kStandardStream ? "standard input" : list; }

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareStandardStreams();
  std::vector<std::string> arguments = platform::CommandArguments(argc, argv);
  if (!arguments.empty() && arguments.front() == kPlotCommand) {
    arguments.erase(arguments.begin());
    return RunPlotCommand(arguments, s_stdout, s_stderr);
  }
  bool plotAfter = false;
  bool pairPictures = false;
  const ParsedArguments parsed = ParseArguments(arguments, kOptions);
  ConversionOptions options;
  CliSettings settings;
  std::vector<std::string> lists;
  bool nulSeparated = false;
  std::optional<std::string> outputDir;
  std::optional<std::string> reportPath;
  std::string why;
  for (const ParsedOption& option : parsed.options) {
    switch (option.id) {
      case kOptionError:
        return UsageError(option.value);
      case kOutputDir:
        // Checked once the names are read, as the last one given.
        outputDir = option.value;
        break;
      case kForce:
        options.force = true;
        break;
      case kFilesFrom:
        // An empty name would read as the standard input, which '-' asks for.
        if (option.value.empty()) return UsageError("option '--files-from' needs a file name ('-': standard input)");
        lists.push_back(option.value);
        break;
      case kNull:
        nulSeparated = true;
        break;
      case kReport:
        // Refused now: the report is opened before the batch, and an empty
        // name would fail only once every file had been converted.
        if (option.value.empty()) return UsageError("option '--report' needs a file name ('-': standard output)");
        reportPath = option.value;
        break;
      case kQuiet:
        settings.quiet = true;
        settings.verbose = false;
        break;
      case kVerbose:
        settings.verbose = true;
        settings.quiet = false;
        break;
      case kJobs:
        if (!SetJobs(options, option.value, why)) return UsageError(why);
        break;
      case kNameEncoding:
        if (!SetNameEncoding(options, option.value, why)) return UsageError(why);
        break;
      case kPlot:
        if (!PlottingAvailable()) return UsageError(std::string("--plot: ") + kPlottingLeftOut);
        plotAfter = true;
        break;
      case kPair:
        if (!PlottingAvailable()) return UsageError(std::string("--pair: ") + kPlottingLeftOut);
        pairPictures = true;
        break;
      case kHelpOption:
        s_stdout.Write(HelpText());
        return kExitAllConverted;
      case kVersionOption:
        s_stdout.Write(kVersion);
        return kExitAllConverted;
    }
  }
  std::vector<std::string> paths = parsed.operands;
  if (paths.empty() && lists.empty()) return UsageError("missing file operand");
  for (const std::string& list : lists) {
    // A list too large for memory stops the command as one that cannot be
    // read; its bytes are let go before that is said.
    try {
      std::string bytes;
      if (!platform::ReadWholeInput(list == kStandardStream ? std::string() : list, bytes)) {
        return CannotStart(ListName(list) + ": cannot read the list of files: " + platform::LastErrorText());
      }
      size_t badLine = 0;
      if (!SplitNameList(bytes, nulSeparated, paths, badLine)) {
        return CannotStart(ListName(list) + ": line " + std::to_string(badLine) +
                           ": a name holds a NUL byte (names ended by NUL need -0)");
      }
    } catch (const std::bad_alloc&) {
      paths = {};
      return CannotStart(ListName(list) + ": cannot read the list of files: " + kOutOfMemory);
    }
  }
  if (pairPictures && !plotAfter) return UsageError("--pair: only with --plot (or '" TESSIVAL_COMMAND " plot --pair')");
  if (outputDir && !SetOutputFolder(options, *outputDir, why)) return CannotStart(why);

  // Before anything is written, and before the drawing module or the batch
  // starts a thread: an interrupt must find every temporary, and reach no
  // thread but the clean-up's.
  platform::InstallInterruptCleanup();
  std::shared_ptr<CPlotter> plotter;
  if (plotAfter) {
    std::string problem;
    plotter = PreparePlotting(problem);
    if (!plotter) return CannotStart("--plot: " + problem);
  }

  CBatchReport report;
  CReportFile reportFile;
  const bool reportToStdout = reportPath && *reportPath == kStandardStream;
  if (reportPath && !reportToStdout) {
    if (IsWaveformFileName(*reportPath)) {
      return CannotStart(*reportPath + ": cannot use as the report: it is a waveform file's name");
    }
    // The report is replaced last: over an ORG file of the batch it would
    // take the place of a conversion.
    if (IsOrgFileName(*reportPath)) {
      return CannotStart(*reportPath + ": cannot use as the report: it is an ORG file's name");
    }
    const std::string meets = WhyNotTheReport(*reportPath, lists, paths, options, plotAfter, pairPictures);
    if (!meets.empty()) return CannotStart(*reportPath + ": cannot use as the report: " + meets);
    // No file a cabinet holds may land there meanwhile.
    options.reservedNames.push_back(*reportPath);
    // Opened now, so that a report that cannot be made stops the batch
    // before it starts; it takes its name once it is complete.
    const bool opened = reportFile.Open(*reportPath, options.force, why);
    // The report's own, told before anything of the batch (in no entry).
    for (const platform::LeftoverTemporary& leftover : reportFile.Leftovers()) {
      if (!settings.quiet) {
        s_stderr.Write("tessival: " + leftover.path + ": warning: " + platform::LeftoverTemporaryText(leftover) + "\n");
      }
    }
    if (!opened) return CannotStart(*reportPath + ": cannot write the report: " + why);
  }
  settings.showProgress = platform::IsTerminal(platform::StandardStream::kError);
  settings.rowsToTerminal = platform::IsTerminal(platform::StandardStream::kOutput);
  settings.printRows = !reportToStdout;
  CCliFrontEnd frontEnd(s_stdout, s_stderr, settings, reportPath ? &report : nullptr);
  if (plotter) frontEnd.SetConvertedHook(MakePlotHook(plotter, options.force, pairPictures, frontEnd));
  // Memory that runs out before the first entry starts (the names sorted,
  // the report's list, the batch's lanes) stops the command as a list that
  // cannot be read does; once the batch runs, the driver ends it as at a
  // file error (batch/batch_driver.h).
  std::vector<std::string> waveforms;
  const auto cannotPrepare = [&lists, &paths, &waveforms] {
    // Let go first: the message needs memory too.
    paths = {};
    waveforms = {};
    return CannotStart((lists.empty() ? std::string("command line") : ListName(lists.back())) +
                       ": cannot prepare the batch: " + kOutOfMemory);
  };
  // Other names are set aside before the list is sorted, named in the order
  // given.
  bool someSkipped = false;
  CBatchDriver driver(frontEnd, options);
  try {
    for (const std::string& path : paths) {
      if (IsWaveformFileName(path)) {
        waveforms.push_back(path);
      } else {
        frontEnd.NotAWaveformFile(path);
        someSkipped = true;
      }
    }
    paths = {};
    driver.ImportPaths(waveforms);
    waveforms = {};
    // Only a report that is written keeps an entry per name.
    if (reportPath) report.SetList(driver.Entries());
  } catch (const std::bad_alloc&) {
    return cannotPrepare();
  }
  int status;
  try {
    driver.ConvertAll();
    const bool allDone = frontEnd.AllConverted() && !someSkipped && !frontEnd.OutputFailed();
    status = frontEnd.FileErrorSeen() ? kExitFileError : allDone ? kExitAllConverted : kExitSomeNotConverted;
  } catch (const CBatchFileError& e) {
    frontEnd.FileError(std::string(e.what()) + " (the remaining files were not converted)");
    status = kExitFileError;
  } catch (const std::bad_alloc&) {
    return cannotPrepare();
  }
  if (!reportPath) return status;

  const std::string json = report.Json(status);
  if (reportToStdout) {
    if (!s_stdout.Write(json)) {
      frontEnd.StandardOutputFailed(platform::LastErrorCode());
      return status == kExitAllConverted ? kExitSomeNotConverted : status;
    }
    return status;
  }
  try {
    reportFile.WriteAndClose(json);
  } catch (const CBatchFileError& e) {
    frontEnd.Diagnose(std::string(e.what()) + " (the report was not written)");
    return kExitFileError;
  }
  return status;
}
