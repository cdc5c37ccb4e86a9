#include "batch/batch_plan.h"

#include <cstdint>

#include "batch/input_kinds.h"
#include "core/entry_text.h"
#include "core/path_parts.h"
#include "org/org_output.h"
#include "org/system_reason.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

namespace {

// Whether every ORG file of the entry is newer than its input.
bool OutputsNewer(const std::string& entry, const InputKind& kind, const ConversionOptions& options) {
  int64_t input = 0;
  if (!platform::LastWriteTimeOfNamedFile(entry, input)) return false;
  for (const std::string& org : kind.orgFiles(entry, options)) {
    int64_t written = 0;
    // Equal times say nothing of which came first: converted again.
    if (!platform::LastWriteTimeOfRegularFile(org, written) || written <= input) return false;
  }
  return true;
}

}  // namespace

std::vector<bool> UpToDateEntries(const InputList& entries, const ConversionOptions& options,
                                  const std::vector<size_t>& chains) {
  std::vector<bool> upToDate(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    const InputKind* kind = KindOf(entries[i]);
    upToDate[i] = kind != nullptr && OutputsNewer(entries[i], *kind, options);
  }
  // A chain's first entry stands for the chain: it comes first in list
  // order, so one pass gathers the chain, a second hands its verdict on.
  std::vector<bool> chainUpToDate(entries.size(), true);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!upToDate[i]) chainUpToDate[chains[i]] = false;
  }
  for (size_t i = 0; i < entries.size(); ++i) upToDate[i] = upToDate[i] && chainUpToDate[chains[i]];
  return upToDate;
}

std::vector<EntryPlan> PlanEntries(const InputList& entries, const ConversionOptions& options,
                                   const std::vector<std::optional<Reason>>& meeting,
                                   const std::vector<bool>& upToDate) {
  std::vector<EntryPlan> plans(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    EntryPlan& plan = plans[i];
    const InputKind* kind = KindOf(entry);
    if (kind == nullptr) {
      plan.action = EntryPlan::Action::kNoKind;
      continue;
    }
    plan.outputs = kind->orgFiles(entry, options);
    if (kind->lanes == LaneRule::kIntoFolder) {
      plan.extracts = true;
      // Named as the cabinet's conversion names it: its own name less the
      // kind's letters, in the folder it extracts into.
      plan.extractedFile = options.Placed(std::string(WithoutLast(entry, kKindLength)) + "pl1");
      plan.extractedInto = std::string(FolderPartOf(plan.extractedFile));
    }
    if (meeting[i]) {
      plan.action = EntryPlan::Action::kRefused;
      plan.reason = *meeting[i];
      continue;
    }
    const platform::FileIdentity input = platform::IdentityOfNamedFile(entry);
    if (!input.known) {
      plan.action = EntryPlan::Action::kRefused;
      const Reason system = LastErrorReason(ReasonCode::kCannotRead);
      plan.reason = {system.code, "not converted: cannot read: " + system.text};
      continue;
    }
    if (!upToDate.empty() && upToDate[i]) {
      plan.action = EntryPlan::Action::kUpToDate;
      continue;
    }
    for (const std::string& org : plan.outputs) {
      std::optional<Reason> why = WhyOrgOutputRefused(org, input, options);
      if (!why) continue;
      plan.action = EntryPlan::Action::kRefused;
      plan.reason = std::move(*why);
      break;
    }
  }
  return plans;
}
