// The tessival command's front end: row texts on stdout as entries finish,
// diagnostics on stderr, and a progress line for slow files on a terminal.
// Rows that cannot be written (a full disk, a closed pipe) are reported once
// and end the batch after the entry that was finished.
#ifndef TESSIVAL_CLI_CLI_FRONT_END_H_
#define TESSIVAL_CLI_CLI_FRONT_END_H_

#include <chrono>
#include <cstdio>
#include <string>

#include "core/front_end.h"

class CCliFrontEnd : public IFrontEnd {
 public:
  // `showProgress`: stderr is a terminal.
  CCliFrontEnd(std::FILE* out, std::FILE* err, bool showProgress);

  void RefreshControls(const ControlState& state) override;
  void ShowSystemError(const std::string& path, const std::string& text) override;
  void ReportProblem(const std::string& path, const std::string& message) override;
  void EntryDropped(const std::string& dropped, const std::string& kept) override;
  void EntryFinished(size_t index, const std::string& row, EntryOutcome outcome) override;
  void Progress(const std::string& path, uint64_t done, uint64_t total) override;
  bool StopRequested() const override { return m_bOutputFailed; }

  // Prints "tessival: TEXT" on stderr, clearing a progress line first.
  void Diagnose(const std::string& text);

  // Every entry finished so far was converted.
  bool AllConverted() const { return m_bAllConverted; }
  // A row could not be written to the standard output.
  bool OutputFailed() const { return m_bOutputFailed; }

 private:
  using Clock = std::chrono::steady_clock;
  void EraseProgress();

  std::FILE* m_out;
  std::FILE* m_err;
  bool m_showProgress;
  bool m_progressShown = false;
  bool m_bAllConverted = true;
  bool m_bOutputFailed = false;
  std::string m_progressPath;
  Clock::time_point m_fileStart;
  Clock::time_point m_lastShown;
};

#endif  // TESSIVAL_CLI_CLI_FRONT_END_H_
