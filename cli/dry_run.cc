/*
 * Turns the plans of a batch into one line of text per entry and sums them up for the caller.
 * PrintPlan walks entries and plans in step, takes each line from PlanLine, hands it to the report
 * and then, if wanted, to the output. The two lists are matched by index alone, so they must share
 * one order and `plans` must not be the shorter.
 */
#include "cli/dry_run.h"

#include "cli/shown_text.h"

namespace {

// "A", "A and B", "A, B and C".
std::string InWords(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 < names.size() ? ", " : " and ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string PlanLine(const std::string& entry, const EntryPlan& plan) {
  switch (plan.action) {
    case EntryPlan::Action::kConvert:
      if (plan.extracts) {
        return entry + ": would extract into " + (plan.extractedInto.empty() ? "./" : plan.extractedInto) +
               " and convert " + plan.extractedFile + " into " + InWords(plan.outputs);
      }
      return entry + ": would convert into " + InWords(plan.outputs);
    case EntryPlan::Action::kUpToDate:
      return entry + ": up to date";
    case EntryPlan::Action::kRefused:
      return entry + ": " + plan.reason.text;
    case EntryPlan::Action::kNoKind:
      break;
  }
  // Reached through kNoKind, whose plan's own reason is not read; PrintPlan gives the report
  // kNotAWaveformFile for the same case.
  return entry + ": not converted: not a waveform file";
}

DryRunResult PrintPlan(const std::vector<std::string>& entries, const std::vector<EntryPlan>& plans,
                       ITextOutput& out, const DryRunSettings& settings, CBatchReport* report) {
  DryRunResult result;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EntryPlan& plan = plans[i];
    const bool refused = plan.action == EntryPlan::Action::kRefused || plan.action == EntryPlan::Action::kNoKind;
    if (refused) result.allWouldConvert = false;
    const std::string line = PlanLine(entries[i], plan);
    if (report != nullptr) report->Planned(i, plan, {plan.action == EntryPlan::Action::kNoKind ? ReasonCode::kNotAWaveformFile : plan.reason.code, line});
    if (!settings.printLines || result.outputFailed || (settings.quiet && !refused)) continue;
    // Byte for byte into a pipe or a file, as rows are.
    if (!out.Write((settings.linesToTerminal ? ShownText(line) : line) + "\n")) result.outputFailed = true;
  }
  return result;
}
