// What the batch driver tells every front end (the Windows dialog, and the
// tessival command) of the entries as they go. The core calls; the front end
// shows. Nothing here calls back into the core. With more than one job the
// calls come from the batch's threads, but one at a time (the driver holds a
// lock around each), so a front end needs no lock of its own. The dialog's
// buttons and list rows are not here: only a front end that has them hands
// them to the driver (core/dialog_controls.h).
#ifndef TESSIVAL_CORE_FRONT_END_H_
#define TESSIVAL_CORE_FRONT_END_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"

class IFrontEnd : public IConversionReporter {
 public:
  // An entry was removed on import because the entry after it has the same
  // base name (`kept`).
  virtual void EntryDropped(const std::string& dropped, const std::string& kept) {
    (void)dropped;
    (void)kept;
  }

  // The entry `entry` is of no input kind the batch converts: it is left as
  // it was, unmarked, and `message` says so, naming the kinds there are. A
  // front end that keeps such names out of the list is never told.
  virtual void EntryNotAWaveformFile(const std::string& entry, const std::string& message) {
    ReportProblem(entry, ReasonCode::kNotAWaveformFile, message);
  }

  // `ConvertAll` is about to convert the entry at `index` of `count`, whose
  // text is `entry`.
  virtual void EntryStarted(size_t index, size_t count, const std::string& entry) {
    (void)index;
    (void)count;
    (void)entry;
  }

  // `ConvertAll` finished with the entry at `index`; `row` is its text now
  // and `outcome` what its converter returned.
  virtual void EntryFinished(size_t index, const std::string& row, EntryOutcome outcome) {
    (void)index;
    (void)row;
    (void)outcome;
  }

  // With more than one job: the entry at `index` has begun on a thread of
  // the batch. It is told (below) once it and every entry before it are
  // done; until then it is in progress.
  virtual void EntryRunning(size_t index) { (void)index; }

  // With more than one job each entry is told after the fact, in list
  // order, once it and every entry before it are done: EntryStarted, what
  // its converter told, EntryTimed with how long it ran, then EntryFinished
  // or EntryFileError.
  virtual void EntryTimed(size_t index, double seconds) {
    (void)index;
    (void)seconds;
  }

  // With more than one job: the entry at `index` ended with the file error
  // `text` (an ORG file that cannot be written or closed: `code`
  // write_failed; or memory that ran out), in place of its EntryFinished.
  // No entry starts after it; those running finish.
  virtual void EntryFileError(size_t index, ReasonCode code, const std::string& text) {
    (void)index;
    (void)code;
    (void)text;
  }

  // With more than one job, as the batch goes on: `finished` of `count`
  // entries done, `running` in progress, `bytesRead` input bytes read in
  // all so far. Called often, so it must be cheap or ignored.
  virtual void BatchProgress(size_t finished, size_t count, size_t running, uint64_t bytesRead) {
    (void)finished;
    (void)count;
    (void)running;
    (void)bytesRead;
  }

  // With more than one job, while the entry at `index` of `count` is the
  // only one running: its progress, as Progress would tell it with one job
  // (`path` is the file being read: a cabinet, then its pulse record file).
  // Called often, so it must be cheap or ignored.
  virtual void LoneEntryProgress(size_t index, size_t count, const std::string& path, uint64_t done,
                                 uint64_t total) {
    (void)index;
    (void)count;
    (void)path;
    (void)done;
    (void)total;
  }

  // Asked after each EntryFinished: true ends the batch there, with the
  // entry just finished complete and the later ones not visited (the
  // command's rows can no longer be written, say).
  virtual bool StopRequested() const { return false; }
};

#endif  // TESSIVAL_CORE_FRONT_END_H_
