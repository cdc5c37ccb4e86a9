// What the batch driver tells its front end (the Windows dialog, or the
// tessival command). The core calls; the front end shows. Nothing here calls
// back into the core.
#ifndef TESSIVAL_CORE_FRONT_END_H_
#define TESSIVAL_CORE_FRONT_END_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/conversion_reporter.h"
#include "core/entry_outcome.h"

// The state of the dialog's controls after a refresh.
struct ControlState {
  bool importEnabled = true;
  bool exportEnabled = false;
  std::vector<std::string> rows;  // one per input list entry, in list order
};

class IFrontEnd : public IConversionReporter {
 public:
  // The buttons' enable flags and the list box rows, rebuilt.
  virtual void RefreshControls(const ControlState& state) = 0;

  // An entry was removed on import because the entry after it has the same
  // base name (`kept`).
  virtual void EntryDropped(const std::string& dropped, const std::string& kept) {
    (void)dropped;
    (void)kept;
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

  // Asked after each EntryFinished: true ends the batch there, with the
  // entry just finished complete and the later ones not visited (the
  // command's rows can no longer be written, say).
  virtual bool StopRequested() const { return false; }
};

#endif  // TESSIVAL_CORE_FRONT_END_H_
