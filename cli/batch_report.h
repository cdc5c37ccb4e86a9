// The machine-readable report of a batch (--report): every name the command
// was given, in list order, with what became of it, and the batch's totals
// and exit status, as one JSON document. The field names are part of the
// command's interface; README.md lists them with their types.
//
// Paths and texts are bytes, JSON strings UTF-8: a path or row that is not
// valid UTF-8 is given with each invalid byte as U+FFFD, and its exact bytes
// in hex beside it ("path_hex", "row_hex").
//
// An interrupt may write the report from the clean-up's thread
// (platform/interrupt_cleanup.h) at any moment: every call holds a lock of
// the report's own, so that it finds each entry either before or after a
// change, never inside one. The lock is held only while the report's own
// fields change, never around a system call, so that the batch, which tells
// the report while holding its own lock, never waits for a file being made.
#ifndef TESSIVAL_CLI_BATCH_REPORT_H_
#define TESSIVAL_CLI_BATCH_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_plan.h"
#include "core/entry_outcome.h"
#include "core/reason.h"

class CBatchReport {
 public:
  // How the run was made: the carry-over's word (batch/batch_options.h),
  // and whether it only planned (a dry run).
  void SetRun(std::string carryOver, bool dryRun) {
    m_carryOver = std::move(carryOver);
    m_bDryRun = dryRun;
  }
  // A name set aside before the list was made, with why.
  void NotAWaveformFile(const std::string& path, const Reason& reason);
  // An entry dropped on import for `kept`. Told in list order.
  void Dropped(const std::string& dropped, const std::string& kept, const Reason& reason);
  // The input list as imported (sorted, duplicates dropped): every entry is
  // "not visited" until it is started.
  void SetList(const std::vector<std::string>& entries);

  // With more than one job: the entry is in progress, told only later.
  void Running(size_t index);
  void Started(size_t index);
  // What was told of the entry in progress. Each reason and warning is
  // written as its code and its text.
  void Reason(ReasonCode code, const std::string& text);
  void Warning(ReasonCode code, const std::string& text);
  void Output(const std::string& path, uint64_t bytes, uint64_t lines, uint64_t samples);
  // The entry in progress is a cabinet: `member` is the file of it that is
  // converted (empty: none), `staying` the files it extracted that stay.
  void Extracted(const std::string& member, const std::vector<std::string>& staying);
  void Finished(size_t index, const std::string& row, EntryOutcome outcome, double seconds);
  // What a dry run found the entry at `index` would come to; `reason`
  // with the path, as the run would tell it.
  void Planned(size_t index, const EntryPlan& plan, const ::Reason& reason);
  // The entry in progress ended the batch with a file error: not converted.
  void FileError(ReasonCode code, const std::string& text, double seconds);
  // Not tied to an entry (standard output that cannot be written).
  void Error(const std::string& text);

  // The whole report, ending in a line end. `interrupted`: the batch was cut
  // short there, and every entry in progress is not converted.
  std::string Json(int exitStatus, bool interrupted = false) const;

 private:
  struct OutputFile {
    std::string path;
    uint64_t bytes = 0;
    uint64_t lines = 0;
    uint64_t samples = 0;
  };
  struct Entry {
    std::string input;
    std::string outcome;
    std::optional<std::string> row;
    std::optional<std::string> keptInstead;
    std::vector<::Reason> reasons;
    std::vector<::Reason> warnings;
    std::optional<std::string> member;
    std::vector<std::string> extracted;
    std::vector<OutputFile> outputs;
    std::vector<std::string> wouldWrite;  // a dry run's
    double seconds = 0;
    bool waveform = true;
  };
  Entry* Current();

  std::vector<Entry> m_entries;
  std::vector<Entry> m_dropped;   // until SetList puts them in their places
  std::vector<size_t> m_listAt;   // list index -> index in m_entries
  std::optional<size_t> m_current;
  // By list index: begun (Running, Started) and not yet finished. Sized by
  // SetList, so that marking needs no memory.
  std::vector<bool> m_inProgress;
  size_t m_currentIndex = 0;  // list index of m_current
  std::vector<std::string> m_errors;
  std::string m_carryOver = "batch";
  bool m_bDryRun = false;
  mutable std::recursive_mutex m_lock;  // Finished tells Started
};

#endif  // TESSIVAL_CLI_BATCH_REPORT_H_
