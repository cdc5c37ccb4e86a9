// tessival: converts pulse record (.pl1), cabinet (.cab) and DBT (.dbt)
// files into ORG files written beside them.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "cli/cli_front_end.h"
#include "cli/waveform_name.h"
#include "core/conversion_options.h"
#include "platform/interrupt_cleanup.h"
#include "platform/text_file.h"

namespace {

// Exit statuses.
constexpr int kExitAllConverted = 0;
constexpr int kExitSomeNotConverted = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFileError = 3;

constexpr const char kVersion[] = "tessival " TESSIVAL_VERSION "\n";

constexpr const char kHelp[] =
    "Usage: tessival [OPTION]... FILE...\n"
    "Convert waveform files into ORG files (comma-separated text) written beside them.\n"
    "\n"
    "  FILE.pl1   pulse record file; gives FILE.org\n"
    "  FILE.cab   cabinet holding FILE.pl1; extracted into its folder, converted\n"
    "             to FILE.org, and the extracted FILE.pl1 removed again\n"
    "  FILE.dbt   DBT frame stream; gives FILE_H.org and FILE_L.org\n"
    "\n"
    "Only names ending in .pl1, .cab or .dbt (letters in any case) are taken;\n"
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
    "  -f, --force    replace a symbolic link at an ORG file's name (the link,\n"
    "                 never what it leads to), and a file in a cabinet's folder\n"
    "                 that bears a stored file's name but holds other bytes\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file was converted\n"
    "  1  some file was not converted or was not a waveform file, or a row\n"
    "     could not be written to standard output\n"
    "  2  usage error\n"
    "  3  an ORG file could not be written; later files were not visited\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessival: %s\nTry 'tessival --help' for more information.\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  ConversionOptions options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-f" || arg == "--force") {
      options.force = true;
    } else if (arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitAllConverted;
    } else if (arg == "--version") {
      std::fputs(kVersion, stdout);
      return kExitAllConverted;
    } else if (arg.rfind("--", 0) == 0) {
      return UsageError("unrecognized option '" + arg + "'");
    } else {
      return UsageError("invalid option -- '" + arg.substr(1, 1) + "'");
    }
  }
  if (paths.empty()) return UsageError("missing file operand");

  CCliFrontEnd frontEnd(stdout, stderr, isatty(STDERR_FILENO) != 0);
  // Other names are set aside before the list is sorted, named in the order
  // given.
  std::vector<std::string> waveforms;
  bool someSkipped = false;
  for (const std::string& path : paths) {
    if (IsWaveformFileName(path)) {
      waveforms.push_back(path);
    } else {
      frontEnd.Diagnose(path + ": skipped: not a waveform file (.pl1, .cab or .dbt)");
      someSkipped = true;
    }
  }
  // Before anything is written: an interrupt must find every temporary.
  platform::InstallInterruptCleanup();
  CBatchDriver driver(frontEnd, options);
  driver.ImportPaths(waveforms);
  try {
    driver.ConvertAll();
  } catch (const platform::CFileException& e) {
    frontEnd.Diagnose(std::string(e.what()) + " (the remaining files were not converted)");
    return kExitFileError;
  }
  const bool allDone = frontEnd.AllConverted() && !someSkipped && !frontEnd.OutputFailed();
  return allDone ? kExitAllConverted : kExitSomeNotConverted;
}
