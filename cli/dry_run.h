// The command's dry run (-n): what each entry of the list would come to,
// one line each on the standard output, in list order, instead of the
// batch. Nothing is converted, extracted, made or locked.
#ifndef TESSIVAL_CLI_DRY_RUN_H_
#define TESSIVAL_CLI_DRY_RUN_H_

#include <string>
#include <vector>

#include "batch/batch_plan.h"
#include "cli/batch_report.h"
#include "cli/text_output.h"

struct DryRunSettings {
  bool printLines = true;       // false: the report is the standard output
  bool quiet = false;           // only the entries that would not be converted
  bool linesToTerminal = false;  // shown safely (cli/shown_text.h)
};

struct DryRunResult {
  bool allWouldConvert = true;  // every entry would be converted, or is up to date
  bool outputFailed = false;    // a line could not be written (the reason in the last error)
};

// The line of one entry: "PATH: would convert into A.org", "PATH: would
// convert into A_H.org and A_L.org", "PATH: would extract into DIR/ and
// convert DIR/A.pl1 into DIR/A.org", "PATH: up to date", or "PATH: " and the
// reason the run would give for not converting it.
std::string PlanLine(const std::string& entry, const EntryPlan& plan);

// Prints each entry's line (PlanLine) on `out`, and tells `report` (may be
// null) of each. After a line that cannot be written no more are tried; the
// report is still told of every entry.
DryRunResult PrintPlan(const std::vector<std::string>& entries, const std::vector<EntryPlan>& plans,
                       ITextOutput& out, const DryRunSettings& settings, CBatchReport* report);

#endif  // TESSIVAL_CLI_DRY_RUN_H_
