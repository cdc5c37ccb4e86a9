// The controls of a front end that shows the input list with buttons (the
// Windows dialog), kept in step with the list by the batch driver. Only
// such a front end gives them to the driver: the command has no buttons and
// prints each row once, as its entry finishes (core/front_end.h).
#ifndef TESSIVAL_CORE_DIALOG_CONTROLS_H_
#define TESSIVAL_CORE_DIALOG_CONTROLS_H_

#include <string>
#include <vector>

// The state of the dialog's controls after a refresh.
struct ControlState {
  bool importEnabled = true;
  bool exportEnabled = false;
  std::vector<std::string> rows;  // one per input list entry, in list order
};

class IDialogControls {
 public:
  virtual ~IDialogControls() = default;

  // The buttons' enable flags and the list box rows, rebuilt. Called as
  // the other front-end calls are: one at a time (core/front_end.h).
  virtual void RefreshControls(const ControlState& state) = 0;
};

#endif  // TESSIVAL_CORE_DIALOG_CONTROLS_H_
