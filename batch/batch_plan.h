// What a batch would do with each entry, found by looking only: which
// entries an update leaves alone, and the plan a dry run prints. Nothing is
// read beyond what the file system tells of names, and nothing is made,
// opened for reading or locked.
#ifndef TESSIVAL_BATCH_BATCH_PLAN_H_
#define TESSIVAL_BATCH_BATCH_PLAN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/input_list.h"
#include "core/conversion_options.h"
#include "core/reason.h"

// For each entry, whether its ORG files all bear their names as regular
// files last written after its input (for a cabinet, the cabinet) was. An
// entry of a chain (`chains`, batch/batch_lanes.h CarryChains) is up to
// date only when every entry of its chain is: what is carried into a file
// comes from the files before it, so a chain is converted whole or not at
// all. A time the system cannot tell counts as not up to date.
std::vector<bool> UpToDateEntries(const InputList& entries, const ConversionOptions& options,
                                  const std::vector<size_t>& chains);

struct EntryPlan {
  enum class Action {
    kConvert,   // would be converted into `outputs`
    kRefused,   // would not be converted, for `reason`
    kUpToDate,  // an update would leave it alone
    kNoKind,    // not a waveform file
  };
  Action action = Action::kConvert;
  // The ORG files it would write, in the order the converter names them.
  std::vector<std::string> outputs;
  // For a cabinet, the folder its files would be extracted into ("" for the
  // current folder) and the pulse record file converted there.
  bool extracts = false;
  std::string extractedInto;
  std::string extractedFile;
  // kRefused: the diagnostic the run would give, without the path
  // ("not converted: ..."), and its code.
  Reason reason;
};

// The plan for each entry: refused for `meeting` (CBatchDriver::
// MeetingOutputs) first, then an input that cannot be looked up, then up to
// date (`upToDate`, empty without an update), then the first ORG file the
// run would refuse to replace (a link, a read-only file, the input itself,
// a folder...), else converted.
std::vector<EntryPlan> PlanEntries(const InputList& entries, const ConversionOptions& options,
                                   const std::vector<std::optional<Reason>>& meeting,
                                   const std::vector<bool>& upToDate);

#endif  // TESSIVAL_BATCH_BATCH_PLAN_H_
