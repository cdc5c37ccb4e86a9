// tessival: converts pulse record (.pl1), cabinet (.cab) and DBT (.dbt)
// files into ORG files written beside them.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/batch_options.h"
#include "batch/input_kinds.h"
#include "batch/list_text.h"
#include "batch/report_file.h"
#include "cli/batch_report.h"
#include "cli/cli_front_end.h"
#include "cli/dry_run.h"
#include "cli/name_list.h"
#include "cli/option_parser.h"
#include "cli/report_name.h"
#include "cli/plot_command.h"
#include "cli/text_output.h"
#include "cli/waveform_name.h"
#include "core/conversion_options.h"
#include "platform/command_line.h"
#include "platform/console_output.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/leftover_temporaries.h"
#include "platform/system_error.h"

namespace {

// Exit statuses.
constexpr int kExitAllConverted = 0;
constexpr int kExitSomeNotConverted = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFileError = 3;

constexpr const char kVersion[] =
    "tessival " TESSIVAL_VERSION "\n"
    "Copyright (c) 2027 The Tessival developers\n"
    "License: MIT (the LICENSE file; in the Debian package /usr/share/doc/tessival/copyright)\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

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
    "the others are skipped (one line names a few, -v each) and change no exit\n"
    "status; a folder is walked with -r. The files are then sorted\n"
    "byte-wise; a file whose path less its last three characters begins the\n"
    "next file's path is skipped (of a.cab, a.dbt and a.pl1 only a.pl1 is\n"
    "converted). Each file's result is printed as it finishes: the result mark\n"
    "and the path, or the bare path when it was not converted (the reason goes\n"
    "to stderr). When a row cannot be written to standard output, the files\n"
    "after the one just finished are not visited.\n"
    "Inputs are only read; existing ORG files are replaced. An input that\n"
    "becomes shorter while it is read is not converted.\n"
    "\n"
    "  -d, --output-dir=DIR  write the ORG files into DIR (made with its parents\n"
    "                        if missing), and extract cabinets there; inputs whose\n"
    "                        ORG files would meet in DIR are all refused\n"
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
    "                        bytes and speed on stderr; name each name skipped;\n"
    "                        end with the summary a terminal shows\n"
    "  -j, --jobs=N          use N threads (at most 1024; 0, the default: one per\n"
    "                        core; 1: one file after another on one thread), with\n"
    "                        the results of one thread: N files at once, a large\n"
    "                        file read by several, the .dbt files of a chain at\n"
    "                        once; a cabinet with the files in its folder still\n"
    "                        goes one after another; rows keep list order\n"
    "      --name-encoding=ENC\n"
    "                        read the names stored in a cabinet without the UTF-8\n"
    "                        flag in code page ENC (936, SHIFT_JIS, ...; default:\n"
    "                        the system's, 936 on Linux), or 'bytes' to keep them\n"
    "                        as stored\n"
    // What DBT files carry over, re-runs and plans.
    "      --carry-over=MODE samples after a DBT file's last header frame open the\n"
    "                        next DBT file's first lines: 'batch' (the default) in\n"
    "                        list order over the whole batch, 'folder' only within\n"
    "                        one folder (each folder a chain of its own), 'none'\n"
    "                        never (each file alone)\n"
    "  -u, --update          leave alone a file whose ORG files all exist and are\n"
    "                        newer than it (a DBT chain only when every file of it\n"
    "                        is); no row is printed for it\n"
    "  -n, --dry-run         print what each file would come to (the ORG files it\n"
    "                        would write, or why not, or up to date) and write,\n"
    "                        extract and lock nothing; --report writes the plan\n"
    "  -r, --recursive       convert the waveform files in the folders given and\n"
    "                        below them (links to folders are not followed)\n"
    "      --relative        with -d, keep each input's path below DIR: a/x.pl1\n"
    "                        gives DIR/a/x.org (a path holding '..' is refused)\n";
// After --plot (cli/plot_command.h): the last options and the exit statuses.
constexpr const char kHelpStatus[] =
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file was converted, or left alone as up to date (-u), or with\n"
    "     -n would be (names that are not waveform files aside)\n"
    "  1  some file was not converted, names were given but none is a waveform\n"
    "     file (nothing to convert), a folder could not be read (-r), a row could\n"
    "     not be written to standard output, or a picture (--plot) was not written\n"
    "  2  usage error (also an output folder or name list that cannot be used)\n"
    "  3  an ORG file or the report could not be written; later files were not\n"
    "     visited (with -j: files not yet started)\n";

enum OptionId {
  kOutputDir, kForce, kFilesFrom, kNull, kReport, kQuiet, kVerbose, kJobs, kNameEncoding, kHelpOption, kVersionOption,
  kPlot,
  kCarryOver, kUpdate, kDryRun,
  // Folders walked.
  kRecursive,
  // Inputs' folders kept below the output folder.
  kRelative,
  kPair,
};

const std::vector<OptionDef> kOptions = {
    {kOutputDir, "output-dir", 'd', true}, {kForce, "force", 'f', false},     {kFilesFrom, "files-from", 0, true},
    {kNull, "null", '0', false},           {kReport, "report", 0, true},      {kQuiet, "quiet", 'q', false},
    {kVerbose, "verbose", 'v', false},     {kJobs, "jobs", 'j', true},        {kHelpOption, "help", 'h', false},
    {kNameEncoding, "name-encoding", 0, true}, {kVersionOption, "version", 0, false}, {kPlot, "plot", 0, false},
    {kCarryOver, "carry-over", 0, true},       {kUpdate, "update", 'u', false},       {kDryRun, "dry-run", 'n', false},
    // Folders walked.
    {kRecursive, "recursive", 'r', false},
    // Inputs' folders kept below the output folder.
    {kRelative, "relative", 0, false},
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

// At file scope so that the helpers below can write too, and so that both streams outlive the
// front end, which holds references to them.
CStandardStreamOutput s_stdout(platform::StandardStream::kOutput);
CStandardStreamOutput s_stderr(platform::StandardStream::kError);

// Writes to the stream directly, as there is no front end yet while the options are read.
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

// While it lives, an interrupt first puts the report so far in place of
// FILE (--report=FILE): made once the report's temporary is open, gone
// before the report and its file are. A report on standard output is not
// written on an interrupt: a pipe that nobody reads would keep the
// interrupt from ever ending the command.
class ReportOnInterrupt {
 public:
  ReportOnInterrupt(const CBatchReport& report, CReportFile& file, const std::string& path) {
    platform::SetInterruptHook([&report, &file, path](int exitStatus) {
      try {
        file.WriteAndClose(report.Json(exitStatus, true));
      } catch (const CBatchFileError& e) {
        s_stderr.Write("tessival: " + std::string(e.what()) + " (the report was not written)\n");
      } catch (const std::bad_alloc&) {
        s_stderr.Write("tessival: " + path + ": cannot write the report: " + kOutOfMemory + "\n");
      }
    });
  }
  ~ReportOnInterrupt() { Finish(); }
  ReportOnInterrupt(const ReportOnInterrupt&) = delete;
  ReportOnInterrupt& operator=(const ReportOnInterrupt&) = delete;
  // The report is written by the run itself from here on (call holding
  // platform::InterruptsHeld, so that no interrupt writes it meanwhile).
  void Finish() { platform::SetInterruptHook(nullptr); }
};

// For the tests of the progress line, which cannot wait on the clock: the
// milliseconds before a progress line shows, and between two, instead of a
// second and a fifth of one.
constexpr const char kProgressDelayVariable[] = "TESSIVAL_PROGRESS_DELAY_MS";
// The most that variable is taken up to: a minute.
constexpr long kLongestProgressDelay = 60000;

// What a folder given without -r is told.
constexpr const char kFolderWithoutRecursive[] = "is a folder (use -r to convert the waveform files under it)";

// How a name list is named in messages.
std::string ListName(const std::string& list) { return list == kStandardStream ? "standard input" : list; }

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareStandardStreams();
  const std::vector<platform::CommandArgument> typed = platform::CommandArguments(argc, argv);
  std::vector<std::string> arguments;
  for (const platform::CommandArgument& argument : typed) arguments.push_back(argument.text);
  if (!arguments.empty() && arguments.front() == kPlotCommand) {
    arguments.erase(arguments.begin());
    return RunPlotCommand(arguments, s_stdout, s_stderr);
  }
  bool plotAfter = false;
  bool dryRun = false;
  bool pairPictures = false;
  const ParsedArguments parsed = ParseArguments(arguments, kOptions);
  ConversionOptions options;
  // Every core unless -j says otherwise; -j1 is the one-thread path.
  options.jobs = JobsPerCore();
  CliSettings settings;
  std::vector<std::string> lists;
  bool nulSeparated = false;
  std::optional<std::string> outputDir;
  bool recursive = false;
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
      case kRecursive:
        recursive = true;
        break;
      case kRelative:
        options.relative = true;
        break;
      case kPlot:
        if (!PlottingAvailable()) return UsageError(std::string("--plot: ") + kPlottingLeftOut);
        plotAfter = true;
        break;
      case kCarryOver:
        if (!SetCarryOver(options, option.value, why)) return UsageError(why);
        break;
      case kUpdate:
        options.update = true;
        break;
      case kDryRun:
        dryRun = true;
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
  // Wildcards that the console left to the command (Windows) are expanded
  // in the file operands, never in an option's value.
  std::vector<std::string> paths;
  for (const size_t at : parsed.operandIndices) platform::AppendExpanded(typed[at], paths);
  if (paths.empty() && lists.empty()) return UsageError("missing file operand");
  // Beside the inputs, every ORG file keeps its input's folder already.
  if (options.relative && !outputDir) return UsageError("option '--relative' needs -d (--output-dir)");
  for (const std::string& list : lists) {
    // A list too large for memory stops the command as one that cannot be
    // read; its bytes are let go before that is said.
    try {
      std::string bytes;
      if (!platform::ReadWholeInput(list == kStandardStream ? std::string() : list, bytes)) {
        return CannotStart(ListName(list) + ": cannot read the list of files: " + platform::LastErrorText());
      }
      size_t badLine = 0;
      // A list made on Windows is text in one of its encodings; elsewhere
      // it holds the names' bytes.
      const std::string codePage = platform::NameListCodePage();
      if (!codePage.empty()) {
        std::string text;
        if (!ReadListText(bytes, nulSeparated, codePage, text, badLine, why)) {
          return CannotStart(ListName(list) + ": line " + std::to_string(badLine) + ": " + why);
        }
        bytes = std::move(text);
      }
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
  bool outputDirToMake = false;
  if (outputDir && !SetOutputFolder(options, *outputDir, outputDirToMake, why)) return CannotStart(why);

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
  std::optional<ReportOnInterrupt> reportOnInterrupt;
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
    if (const std::optional<std::string> meets = WhyNotTheReport(*reportPath, lists, paths, options, plotAfter, pairPictures)) {
      return CannotStart(*reportPath + ": cannot use as the report: " + *meets);
    }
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
    reportOnInterrupt.emplace(report, reportFile, *reportPath);
  }
  settings.showProgress = platform::IsTerminal(platform::StandardStream::kError);
  settings.rowsToTerminal = platform::IsTerminal(platform::StandardStream::kOutput);
  settings.printRows = !reportToStdout;
  settings.summary = settings.showProgress || settings.verbose;
  if (const char* delay = std::getenv(kProgressDelayVariable)) {
    char* end = nullptr;
    const long ms = std::strtol(delay, &end, 10);
    if (*delay != '\0' && *end == '\0' && ms >= 0 && ms <= kLongestProgressDelay) {
      settings.progressDelay = settings.progressInterval = std::chrono::milliseconds(ms);
    }
  }
  CCliFrontEnd frontEnd(s_stdout, s_stderr, settings, reportPath ? &report : nullptr);
  // A plan draws nothing.
  if (plotter && !dryRun) frontEnd.SetConvertedHook(MakePlotHook(plotter, options.force, pairPictures, frontEnd));
  report.SetRun(std::string(CarryOverName(options.carryOver)), dryRun);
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
  // given; folders given with -r are walked for the waveform files under
  // them, in place of their names.
  const bool namesGiven = !paths.empty();
  bool someFolderWalked = false;
  bool nothingToConvert = false;
  bool someFolderUnread = false;
  CBatchDriver driver(frontEnd, options);
  try {
    const auto takeWalked = [&waveforms](const std::string& path) {
      if (IsWaveformFileName(path)) waveforms.push_back(path);
    };
    const auto unreadable = [&frontEnd, &someFolderUnread](const std::string& folder) {
      frontEnd.FolderNotRead(folder, platform::LastErrorText());
      someFolderUnread = true;
    };
    // The names of the command line come first, then those of the lists.
    const size_t operandCount = parsed.operands.size();
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string& path = paths[i];
      // Whether a name is a folder is looked up only for one that is no
      // waveform file's, and in a list only with -r: a list that find made
      // of files costs no look per name (bench/walk.sh: 200000 names read
      // in 0.05 s rather than 0.3 s).
      const bool mayBeFolder = !IsWaveformFileName(path) && (recursive || i < operandCount);
      if (mayBeFolder && platform::IsFolder(path)) {
        if (recursive) {
          platform::WalkFolder(path, takeWalked, unreadable);
          someFolderWalked = true;
        } else {
          frontEnd.FolderSetAside(path, kFolderWithoutRecursive);
        }
      } else if (IsWaveformFileName(path)) {
        waveforms.push_back(path);
      } else {
        frontEnd.NotAWaveformFile(path);
      }
    }
    paths = {};
    frontEnd.TellNamesSetAside();
    // Names were given, and none of them is (or holds) a waveform file: a
    // mistyped pattern, most likely, which must not pass for success.
    if (namesGiven && waveforms.empty() && !someFolderUnread) {
      frontEnd.Diagnose(someFolderWalked ? "nothing to convert: no name given, nor any file in the folders walked, is "
                                           "a waveform file (" + ExtensionsInWords() + ")"
                                         : "nothing to convert: no name given is a waveform file (" +
                                               ExtensionsInWords() + ")");
      nothingToConvert = true;
    }
    driver.ImportPaths(waveforms);
    waveforms = {};
    // Only a report that is written keeps an entry per name.
    if (reportPath) report.SetList(driver.Entries());
  } catch (const std::bad_alloc&) {
    return cannotPrepare();
  }
  // Made last: every check the command makes before the batch has passed.
  // A plan makes nothing.
  if (outputDirToMake && !dryRun && !MakeOutputFolder(options, why)) return CannotStart(why);
  int status;
  if (dryRun) {
    try {
      const DryRunResult planned =
          PrintPlan(driver.Entries(), driver.Plan(), s_stdout,
                    {.printLines = !reportToStdout, .quiet = settings.quiet, .linesToTerminal = settings.rowsToTerminal},
                    reportPath ? &report : nullptr);
      if (planned.outputFailed) frontEnd.StandardOutputFailed(platform::LastErrorCode());
      status = planned.allWouldConvert && !nothingToConvert && !someFolderUnread && !planned.outputFailed ? kExitAllConverted
                                                                                : kExitSomeNotConverted;
    } catch (const std::bad_alloc&) {
      return cannotPrepare();
    }
  } else {
    try {
      driver.ConvertAll();
      const bool allDone = frontEnd.AllConverted() && !nothingToConvert && !someFolderUnread && !frontEnd.OutputFailed();
      status = frontEnd.FileErrorSeen() ? kExitFileError : allDone ? kExitAllConverted : kExitSomeNotConverted;
    } catch (const CBatchFileError& e) {
      frontEnd.FileError(e.Code(), std::string(e.what()) + " (the remaining files were not converted)");
      status = kExitFileError;
    } catch (const std::bad_alloc&) {
      return cannotPrepare();
    }
  }
  if (!dryRun) frontEnd.BatchEnded(driver.Entries().size());
  if (!reportPath) return status;

  if (reportToStdout) {
    const std::string json = report.Json(status);
    if (!s_stdout.Write(json)) {
      frontEnd.StandardOutputFailed(platform::LastErrorCode());
      return status == kExitAllConverted ? kExitSomeNotConverted : status;
    }
    return status;
  }
  // Made and written holding the lock: an interrupt meanwhile waits, and
  // finds the report in place rather than writing its own.
  const platform::InterruptsHeld held;
  reportOnInterrupt->Finish();
  const std::string json = report.Json(status);
  try {
    reportFile.WriteAndClose(json);
  } catch (const CBatchFileError& e) {
    frontEnd.Diagnose(std::string(e.what()) + " (the report was not written)");
    return kExitFileError;
  }
  return status;
}
