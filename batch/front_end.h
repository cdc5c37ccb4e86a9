// What the conversion core tells its front end (the Windows dialog, or the
// tessival command). The core calls; the front end shows. Nothing here calls
// back into the core.
#ifndef TESSIVAL_BATCH_FRONT_END_H_
#define TESSIVAL_BATCH_FRONT_END_H_

#include <cstdint>
#include <string>
#include <vector>

// The state of the dialog's controls after a refresh.
struct ControlState {
  bool importEnabled = true;
  bool exportEnabled = false;
  std::vector<std::string> rows;  // one per input list entry, in list order
};

class IFrontEnd {
 public:
  virtual ~IFrontEnd() = default;

  // The buttons' enable flags and the list box rows, rebuilt.
  virtual void RefreshControls(const ControlState& state) = 0;

  // The system error box: `text` is the system's message for the failed call
  // on the input `path`.
  virtual void ShowSystemError(const std::string& path, const std::string& text) = 0;

  // Why an entry was left as it was, where the system error box says nothing
  // (an output that cannot be created, an input that must not be
  // overwritten, a branch that is not available). The dialog may ignore it.
  virtual void ReportProblem(const std::string& path, const std::string& message) = 0;

  // An entry was removed on import because the entry after it has the same
  // base name (`kept`).
  virtual void EntryDropped(const std::string& dropped, const std::string& kept) {
    (void)dropped;
    (void)kept;
  }

  // `ConvertAll` finished with the entry at `index`; `row` is its text now.
  virtual void EntryFinished(size_t index, const std::string& row) {
    (void)index;
    (void)row;
  }

  // Progress within the input `path`: `done` of `total` bytes. Called at
  // most once per view, so it may be cheap or ignored.
  virtual void Progress(const std::string& path, uint64_t done, uint64_t total) {
    (void)path;
    (void)done;
    (void)total;
  }
};

#endif  // TESSIVAL_BATCH_FRONT_END_H_
